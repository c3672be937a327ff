# DUVOR.DOC, the sysop's guide for DOS, made in the build's top directory from
# doc/manual.txt by scripts/manual.py. The same script makes the manual page
# doc/duvor.1, which is kept in the tree (the package installs it, and a test
# fails when it is older than its source).
find_program(DUVOR_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/DUVOR.DOC
                   COMMAND ${DUVOR_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/manual.py
                           --source ${PROJECT_SOURCE_DIR}/doc/manual.txt
                           --doc ${CMAKE_BINARY_DIR}/DUVOR.DOC
                   DEPENDS doc/manual.txt scripts/manual.py VERBATIM)
add_custom_target(manual_doc ALL DEPENDS ${CMAKE_BINARY_DIR}/DUVOR.DOC)
