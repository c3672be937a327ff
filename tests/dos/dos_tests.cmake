# The test programs for DOS, each an image whose code fits its 64 KB segment;
# scripts/dos_test.sh runs them in DOSBox. The unit tests of the core that
# need neither exceptions nor a host of their own are built as they are,
# with tests/dos/include/gtest/gtest.h in place of GoogleTest.
function(duvor_dos_test name)
  add_executable(${name}_test ${ARGN} tests/dos/test_main.cc tests/dos/jump.cc
    tests/dos/heap_room_dos.cc tests/dos/program_end_jump.cc)
  target_include_directories(${name}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/include)
  target_link_libraries(${name}_test PRIVATE duvor_core)
  duvor_dos_image(${name}_test ${name})
  set_property(GLOBAL APPEND PROPERTY DUVOR_DOS_TEST_PROGRAMS ${name})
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
  tests/platform/dos_path_test.cc
  tests/text/code_page_437_test.cc
  tests/text/letter_case_test.cc)
duvor_dos_test(DOSOUT tests/commands/output_file_test.cc tests/support/memory_file_system.cc
  tests/support/failure_sweep.cc)
duvor_dos_test(DOSUSE tests/usage/usage_file_test.cc tests/support/memory_file_system.cc
  tests/support/failure_sweep.cc)
duvor_dos_test(DOSLOCK tests/usage/node_lock_test.cc tests/support/memory_file_system.cc)
duvor_dos_test(DOSMEM tests/support/memory_file_system_test.cc tests/support/memory_file_system.cc
  tests/support/failure_sweep.cc)
duvor_dos_test(DOSREP tests/usage/report_test.cc tests/support/memory_file_system.cc
  tests/support/failure_sweep.cc)
duvor_embed_file(DOSREP_test tests/data/report_three.bin ReportThreeGolden)
duvor_dos_test(DOSSORT tests/usage/exchange_order_test.cc)
# Test files too big for one program: each built as PARTS programs, the
# part's number after the name (DOSQI0, DOSQI1, ...), every PARTS-th test in
# each (tests/dos/include/gtest/gtest.h).
function(duvor_dos_test_in_parts name parts source)
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    duvor_dos_test(${name}${part} ${source} tests/support/memory_file_system.cc
      tests/support/failure_sweep.cc)
    target_compile_definitions(${name}${part}_test PRIVATE
      DUVOR_DOS_TEST_PARTS=${parts} DUVOR_DOS_TEST_PART=${part})
  endforeach()
endfunction()
duvor_dos_test_in_parts(DOSRUN 2 tests/usage/counting_run_test.cc)
duvor_dos_test_in_parts(DOSQI 5 tests/commands/quick_install_test.cc)
duvor_dos_test_in_parts(DOSRES 10 tests/commands/reset_commands_test.cc)
# The console and the menu, on scripted terminals.
duvor_dos_test(DOSMENU tests/console/console_test.cc tests/console/main_menu_test.cc)
# The line editor and the screen mirror, on scripted terminals.
duvor_dos_test(DOSLINE
  tests/console/line_editor_test.cc
  tests/console/screen_mirror_test.cc)

# The programs' names, one to a line, for scripts/dos_test.sh.
get_property(programs GLOBAL PROPERTY DUVOR_DOS_TEST_PROGRAMS)
list(JOIN programs "\n" programs)
file(WRITE ${CMAKE_BINARY_DIR}/dos_test_programs.txt "${programs}\n")

# KEYS.EXE, which drives DUVOR.EXE through the BIOS keyboard and keeps the
# screen it leaves.
add_executable(keys_tool tests/dos/keys_main.cc)
target_link_libraries(keys_tool PRIVATE duvor_core)
duvor_dos_image(keys_tool KEYS)

# QUEST.EXE, bench/dos_console.sh's S with its questions answered at once.
add_executable(quest_tool bench/dos_questions.cc)
target_link_libraries(quest_tool PRIVATE duvor_core)
duvor_dos_image(quest_tool QUEST)
