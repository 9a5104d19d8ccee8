# What `cmake --install` puts where (GNUInstallDirs): the two libraries and their
# headers (the engine's three public ones and the log library's), the programs and
# their man pages, the CMake package, logbook.pc, and the licence. Every file is placed relative to the prefix, so the tree can be moved (the
# Debian package installs it under /usr).
include(CMakePackageConfigHelpers)

set(LOGBOOK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/logbook)

install(TARGETS logbook_engine logbook_log EXPORT logbookTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS mklogbook logbook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/logbook/logbook.h
              ${PROJECT_SOURCE_DIR}/include/logbook/folder.h
              ${PROJECT_SOURCE_DIR}/include/logbook/terminal.h
              ${PROJECT_BINARY_DIR}/include/logbook/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/logbook)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/log/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/logbook/log
        FILES_MATCHING PATTERN "*.h")

# The man pages say the version of the build.
foreach(page logbook.1 mklogbook.1)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# find_package(logbook [VERSION]): the targets logbook::engine and logbook::log; a
# request is met by any release of the same major version that is not older.
install(EXPORT logbookTargets NAMESPACE logbook:: DESTINATION ${LOGBOOK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/logbookConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/logbookConfig.cmake
                              INSTALL_DESTINATION ${LOGBOOK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/logbookConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/logbookConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/logbookConfigVersion.cmake
        DESTINATION ${LOGBOOK_CMAKE_DIR})

# pkg-config: both libraries, found from where the .pc file lies.
file(RELATIVE_PATH LOGBOOK_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" LOGBOOK_PC_TO_PREFIX "${LOGBOOK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/logbook.pc.in ${PROJECT_BINARY_DIR}/logbook.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/logbook.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/doc/logbook-serve.service
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
