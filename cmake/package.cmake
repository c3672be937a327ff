# Installing: the program and its manual page; `cpack -G DEB` packages them.
include(GNUInstallDirs)
install(TARGETS duvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/duvor.1.gz
                   COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/doc/duvor.1 > duvor.1.gz
                   DEPENDS doc/duvor.1 VERBATIM)
add_custom_target(manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/duvor.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/duvor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's picture, where its link looks for it.
install(FILES doc/bulletin.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)

set(CPACK_PACKAGE_NAME duvor)
set(CPACK_PACKAGE_VENDOR "duvor")
set(CPACK_PACKAGE_CONTACT "duvor maintainers <maintainers@duvor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counts a bulletin-board host's door starts and publishes a ranked report")
set(CPACK_PACKAGE_DESCRIPTION "duvor counts how often each door of a DOS-era bulletin-board host is started, from the first lines of the doors' batch files, and after every start rewrites a ranked usage report for the host to show its callers. Without arguments it gives the sysop a colour text menu: quick install into the doors' batch files, resets, removal of doors and the choice of the report file.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A static program: it needs no shared library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
