# The test programs for DOS, each an image whose code fits its 64 KB segment;
# scripts/dos_test.sh runs them in DOSBox. The unit tests of the core that
# need neither exceptions nor a host of their own are built as they are,
# with tests/dos/include/gtest/gtest.h in place of GoogleTest.
function(duvor_dos_test name)
  add_executable(${name}_test ${ARGN} tests/dos/test_main.cc tests/dos/jump.cc)
  target_include_directories(${name}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/include)
  target_link_libraries(${name}_test PRIVATE duvor_core)
  duvor_dos_image(${name}_test ${name})
endfunction()

duvor_dos_test(DOSFS tests/dos/dos_file_system_test.cc tests/dos/runtime_test.cc
  tests/dos/harness_test.cc)
# The file system contract on the DOS adapter: a program of its own, for room.
duvor_dos_test(DOSFSC tests/platform/dos_file_system_test.cc)
duvor_dos_test(DOSCORE
  tests/usage/door_name_test.cc
  tests/usage/door_record_test.cc
  tests/commands/batch_text_test.cc)
duvor_dos_test(DOSCON
  tests/console/key_decoder_test.cc
  tests/console/screen_test.cc
  tests/console/renderer_test.cc
  tests/platform/code_page_437_test.cc)

# KEYS.EXE, which drives DUVOR.EXE through the BIOS keyboard and keeps the
# screen it leaves.
add_executable(keys_tool tests/dos/keys_main.cc)
target_link_libraries(keys_tool PRIVATE duvor_core)
duvor_dos_image(keys_tool KEYS)
