# Reads programs.txt, the one list of the course's programs: sets
# COURSE_PROGRAM_NAMES (in course order) and, for each name,
# COURSE_ABOUT_<name>, its one line of what it teaches.
set(course_program_list ${CMAKE_SOURCE_DIR}/programs.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${course_program_list})
file(READ ${course_program_list} course_program_text)
# The lines hold semicolons, CMake's list separator: they stand aside while
# the text is cut into lines.
string(ASCII 1 course_semicolon)
string(REPLACE ";" "${course_semicolon}" course_program_text "${course_program_text}")
string(REPLACE "\n" ";" course_program_lines "${course_program_text}")
set(COURSE_PROGRAM_NAMES "")
foreach(course_line IN LISTS course_program_lines)
  if(course_line MATCHES "^[ \t\r]*(#|$)")
    continue()
  endif()
  if(NOT course_line MATCHES "^([a-z][a-z0-9]*)[ \t]+([^ \t].*[^ \t\r]|[^ \t\r])[ \t\r]*$")
    message(FATAL_ERROR "programs.txt: a line is a program's name in lower case, then what it teaches: \"${course_line}\"")
  endif()
  set(course_entry "${CMAKE_MATCH_1}")
  string(REPLACE "${course_semicolon}" ";" course_about "${CMAKE_MATCH_2}")
  if(course_entry IN_LIST COURSE_PROGRAM_NAMES)
    message(FATAL_ERROR "programs.txt: ${course_entry} is listed twice")
  endif()
  list(APPEND COURSE_PROGRAM_NAMES ${course_entry})
  set(COURSE_ABOUT_${course_entry} "${course_about}")
endforeach()
