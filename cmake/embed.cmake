# Test data built into the test programs, so that a test needs no path to
# its data at run time (the DOS programs run where the source tree is not):
# duvor_embed_file(TARGET FILE NAME) writes <build>/embedded/data/F.h for
# the data file F.ext, which holds `kNAME`, a std::string_view of the file's
# bytes: #include "data/F.h".
function(duvor_embed_file target file name)
  set(path "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 16 bytes to a literal; adjacent literals join.
  set(lines "")
  set(at 0)
  while(at LESS digits)
    string(SUBSTRING "${hex}" ${at} 32 piece)
    string(REGEX REPLACE "(..)" "\\\\x\\1" piece "${piece}")
    string(APPEND lines "    \"${piece}\"\n")
    math(EXPR at "${at} + 32")
  endwhile()
  if(size EQUAL 0)
    set(lines "    \"\"\n")
  endif()
  get_filename_component(stem "${file}" NAME_WE)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/embedded/data/${stem}.h" CONTENT "#pragma once
// Made by cmake/embed.cmake from ${file}.
#include <string_view>
inline constexpr std::string_view k${name}{
${lines}    , ${size}};
" @ONLY)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/embedded")
endfunction()
