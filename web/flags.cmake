# Flags of the web build (emcmake cmake): each program becomes a module of
# JavaScript and WebAssembly that the page starts (web/course.js).
#
# Exceptions are off by default in this toolchain; the console ends a
# program by throwing, so they are on, in the JavaScript form (the native
# wasm form does not go together with ASYNCIFY here). ASYNCIFY lets a wait
# for a key await the page without changing the console's blocking reads.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(course_web_program target)
  target_link_options(${target} PRIVATE
    -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=16384
    -sMODULARIZE=1
    -sEXPORT_ES6=1
    -sEXPORT_NAME=createCourseProgram
    -sENVIRONMENT=web
    -sFILESYSTEM=0
    -sMALLOC=emmalloc
    -sEXIT_RUNTIME=0
    -sINITIAL_MEMORY=4194304
    -sTOTAL_STACK=1048576)
  set_property(GLOBAL APPEND PROPERTY COURSE_WEB_PROGRAMS ${target})
endfunction()

# The site is built for size (MinSizeRel): the smallest code the compiler
# and the linker's optimiser make.
add_compile_options($<$<CONFIG:MinSizeRel>:-Oz>)
add_link_options($<$<CONFIG:MinSizeRel>:-Oz>)
