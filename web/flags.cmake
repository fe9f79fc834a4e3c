# Flags of the web build (emcmake cmake): each program becomes a module of
# JavaScript and WebAssembly that the page starts (web/course.js).
#
# Exceptions are off by default in this toolchain; the console ends a
# program by throwing, so they are on, in the JavaScript form (the native
# wasm form does not go together with ASYNCIFY here). ASYNCIFY lets a wait
# for a key await the page without changing the console's blocking reads.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# ASYNCIFY makes every function that may be on the stack at such a wait able
# to unwind and resume, at a cost in speed and size; a call through a
# pointer counts as one that may wait. The practice PC's CPU (machine/cpu.cpp,
# its functions named Cpu::* and CpuInternals::*) is left out: it calls its
# host through pointers, but the PC's host serves there only what never
# looks at the page or waits (a character written while no look is due) and
# runs every other service after Run has returned (machine/pc.cpp), so
# nothing under Run ever waits. The browser's terminal stops a program that looks at the page
# from under Run (NoWaitZone, console/console.h). A program with the CPU in
# it says so with the property COURSE_WEB_CPU on its target.
set(COURSE_WEB_ASYNCIFY -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=16384)
set(COURSE_WEB_CPU_LINK ${COURSE_WEB_ASYNCIFY} "-sASYNCIFY_REMOVE=['Cpu::*','CpuInternals::*']")

# The link's optimiser puts every function that has one caller into that
# caller, whatever its size. Cpu::ExecuteOne holds the executor's switch a
# second time, and its one caller is Cpu::Run (the closer look between
# instructions): put in Run, it made Run so large that node's V8 gave Run
# its simpler register allocation, the one for functions of more than 8192
# virtual registers, and the CPU took 1.5 to 2.2 times its native time in
# node, against 1.3 to 1.4 with ExecuteOne called. Functions
# of that size stay calls; ones the size of the usual helpers are put in
# place as before (pc.wasm grows by about 100 bytes). Run is about 6,700 of
# V8's virtual registers now; the web tests' report shows the CPU's time in
# node beside its time with the best allocator forced, which parts when Run
# grows past the limit.
list(APPEND COURSE_WEB_CPU_LINK "-sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=5000")

# The CPU itself is built for speed, the rest of the site for size
# (course_web_fast(machine)): the interpreter's switch built for size runs
# at a third of the speed. A size flag anywhere on the compiler's line
# keeps the code small, so MinSizeRel's own -Os is left out here: every
# target gets -Oz below, and the CPU -O2 in its place. Measured on the
# CPU's bench in node and in chromium, none of -O3, a higher inlining
# threshold, -flto on the CPU, -msimd128, a profile of the bench for the
# compiler, or -O2/-O3 in place of -Oz at the link made it faster. The
# CPU's wasm runs within a fifth of the time of the same source built
# natively by this clang, which itself takes about 1.4 times g++'s.
set(CMAKE_CXX_FLAGS_MINSIZEREL "-DNDEBUG")
function(course_web_fast target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  list(REMOVE_ITEM options "$<$<CONFIG:MinSizeRel>:-Oz>")
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options} "$<$<CONFIG:MinSizeRel>:-O2>")
endfunction()

# A program with files (the property COURSE_WEB_FILES on its target: the
# files to pack in, as SOURCE@PLACE) gets a file system, the browser's
# storage for it (IDBFS) and more memory; the others none of these.
function(course_web_program target)
  get_target_property(files ${target} COURSE_WEB_FILES)
  if(files)
    set(memory 33554432)
    set(file_options -sFILESYSTEM=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
        "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency','HEAPU8']")
    foreach(file IN LISTS files)
      list(APPEND file_options "SHELL:--preload-file ${file}")
    endforeach()
  else()
    set(memory 4194304)
    set(file_options -sFILESYSTEM=0)
  endif()
  get_target_property(cpu ${target} COURSE_WEB_CPU)
  if(cpu)
    set(link ${COURSE_WEB_CPU_LINK})
  else()
    set(link ${COURSE_WEB_ASYNCIFY})
  endif()
  target_link_options(${target} PRIVATE
    ${link}
    -sMODULARIZE=1
    -sEXPORT_ES6=1
    -sEXPORT_NAME=createCourseProgram
    -sENVIRONMENT=web
    -sMALLOC=emmalloc
    -sEXIT_RUNTIME=0
    -sINITIAL_MEMORY=${memory}
    -sTOTAL_STACK=1048576
    ${file_options})
  set_property(GLOBAL APPEND PROPERTY COURSE_WEB_PROGRAMS ${target})
endfunction()

# The site is built for size (MinSizeRel): the smallest code the compiler
# and the linker's optimiser make.
add_compile_options($<$<CONFIG:MinSizeRel>:-Oz>)
add_link_options($<$<CONFIG:MinSizeRel>:-Oz>)
