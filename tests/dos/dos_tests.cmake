# The test programs for DOS, each an image whose code fits its 64 KB segment;
# tests/dos/dos_test.py runs them in DOSBox. The unit tests of the core that
# need neither exceptions nor a host of their own are built as they are,
# with tests/dos/include/gtest/gtest.h in place of GoogleTest. The harness,
# the way out of a test and the memory file system are built once, into a
# library that every test program links: a program takes only what it uses.
add_library(duvor_dos_test_support STATIC dos/test_main.cc dos/jump.cc dos/heap_room_dos.cc
  dos/program_end_jump.cc support/memory_file_system.cc support/memory_lock_port.cc support/sort_by_uses.cc
  support/failure_sweep.cc)
target_include_directories(duvor_dos_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/dos/include)
target_link_libraries(duvor_dos_test_support PUBLIC duvor_core)
function(duvor_dos_test name)
  add_executable(${name}_test ${ARGN})
  target_link_libraries(${name}_test PRIVATE duvor_dos_test_support)
  duvor_dos_image(${name}_test ${name})
  set_property(GLOBAL APPEND PROPERTY DUVOR_DOS_TEST_PROGRAMS ${name})
endfunction()

duvor_dos_test(DOSFS platform/dos_file_system_test.cc dos/runtime_test.cc
  dos/harness_test.cc)
# The file system contract on the DOS adapter: a program of its own, for room.
duvor_dos_test(DOSFSC platform/dos_file_system_contract_test.cc)
# The lock port's contract and its DOS ways, on the DOS adapter.
duvor_dos_test(DOSLPC platform/dos_lock_port_test.cc)
duvor_dos_test(DOSCORE
  usage/door_name_test.cc
  usage/door_record_test.cc
  commands/batch_text_test.cc
  stop/fatal_stop_test.cc)
duvor_dos_test(DOSCON
  console/key_decoder_test.cc
  console/screen_test.cc
  console/renderer_test.cc
  platform/dos_path_test.cc
  text/code_page_437_test.cc
  text/letter_case_test.cc)
duvor_dos_test(DOSOUT commands/output_file_test.cc)
duvor_dos_test(DOSUSE usage/usage_file_test.cc)
duvor_dos_test(DOSLOCK lock/node_lock_test.cc)
duvor_dos_test(DOSMEM support/memory_file_system_test.cc)
duvor_dos_test(DOSREP usage/report_test.cc)
duvor_embed_file(DOSREP_test data/report_three.bin ReportThreeGolden)
duvor_dos_test(DOSSORT usage/exchange_order_test.cc)
# Test files too big for one program: each built as PARTS programs, the
# part's number after the name (DOSQI0, DOSQI1, ...), every PARTS-th test in
# each (tests/dos/include/gtest/gtest.h).
function(duvor_dos_test_in_parts name parts source)
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    duvor_dos_test(${name}${part} ${source})
    target_compile_definitions(${name}${part}_test PRIVATE
      DUVOR_DOS_TEST_PARTS=${parts} DUVOR_DOS_TEST_PART=${part})
  endforeach()
endfunction()
duvor_dos_test_in_parts(DOSRUN 2 usage/counting_run_test.cc)
duvor_dos_test_in_parts(DOSQI 5 commands/quick_install_test.cc)
duvor_dos_test_in_parts(DOSRES 27 commands/reset_commands_test.cc)
# The console and the menu, on scripted terminals.
duvor_dos_test(DOSMENU console/console_test.cc console/main_menu_test.cc)
# The line editor and the screen mirror, on scripted terminals.
duvor_dos_test(DOSLINE
  console/line_editor_test.cc
  console/screen_mirror_test.cc)

# The programs' names, one to a line, for tests/dos/dos_test.py.
get_property(programs GLOBAL PROPERTY DUVOR_DOS_TEST_PROGRAMS)
list(JOIN programs "\n" programs)
file(WRITE ${CMAKE_BINARY_DIR}/dos_test_programs.txt "${programs}\n")

# KEYS.EXE, which drives DUVOR.EXE through the BIOS keyboard and keeps the
# screen it leaves.
add_executable(keys_tool dos/keys_main.cc dos/exec.cc)
target_link_libraries(keys_tool PRIVATE duvor_core)
duvor_dos_image(keys_tool KEYS)

# HOLD.EXE, a host that keeps files open while it runs a door.
add_executable(hold_tool dos/hold_main.cc dos/exec.cc)
target_link_libraries(hold_tool PRIVATE duvor_core)
duvor_dos_image(hold_tool HOLD)

# LINES.EXE, which takes the lock of the nodes in turn and writes each
# holder's line, for several DOSBox nodes at once (tests/dos/nodes_dos_test.py).
add_executable(holder_lines_tool dos/holder_lines_main.cc)
target_link_libraries(holder_lines_tool PRIVATE duvor_core)
duvor_dos_image(holder_lines_tool LINES)

# STALL.EXE, a counting run that stands still at a chosen step while it
# holds the lock of the nodes, until told to go on
# (tests/dos/stall_dos_test.py).
add_executable(stall_tool dos/stall_main.cc)
target_link_libraries(stall_tool PRIVATE duvor_core)
duvor_dos_image(stall_tool STALL)

# RSTOP.EXE, which ends through one of the runtime's own stops.
add_executable(runtime_stop_tool dos/runtime_stop_main.cc)
target_link_libraries(runtime_stop_tool PRIVATE duvor_core)
duvor_dos_image(runtime_stop_tool RSTOP)

# FLOOR.EXE, bench/dos_counting.sh's floor of a counting run.
add_executable(floor_tool ${PROJECT_SOURCE_DIR}/bench/dos_floor.cc)
target_link_libraries(floor_tool PRIVATE duvor_core)
duvor_dos_image(floor_tool FLOOR)

# QUEST.EXE, bench/dos_console.sh's S with its questions answered at once.
add_executable(quest_tool ${PROJECT_SOURCE_DIR}/bench/dos_questions.cc)
target_link_libraries(quest_tool PRIVATE duvor_core)
duvor_dos_image(quest_tool QUEST)

# The start-up's checks for the processor and DOS, each made to fail through
# the symbols it tests (platform/dos/dos.ld), and once as they are: CHKOK
# (DOSBox's 386 and DOS 3.30), CHK86 (an 8086's FLAGS), CHK286 (an 80286's),
# CHKDOS32 (DOS 3.20) and CHKDOS29 (DOS 3.29).
foreach(check "CHKOK" "CHK86;--defsym=duvor_start_flags_stuck=0xF000"
        "CHK286;--defsym=duvor_start_flags_free=0" "CHKDOS32;--defsym=duvor_start_dos_less=10"
        "CHKDOS29;--defsym=duvor_start_dos_less=1")
  list(POP_FRONT check name)
  add_executable(${name}_tool dos/start_check_main.cc)
  target_link_libraries(${name}_tool PRIVATE duvor_core ${check})
  duvor_dos_image(${name}_tool ${name})
endforeach()
