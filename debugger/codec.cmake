# The debugger's disassembler (U) and assembler (A), over the CPU's opcode
# table: pure functions of memory and text, no terminal and no files.
add_library(debugger_codec STATIC
  ${CMAKE_CURRENT_LIST_DIR}/codec_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disassembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assembler.cpp)
target_link_libraries(debugger_codec PUBLIC machine)
