# Makes the Debian package of the build in BUILD_DIR into WORK with cpack, then reads
# it as dpkg does: its control fields, the files it installs (of programs, only the two
# that ship), the copyright it carries, a logbook.pc that works where the package's
# tree is put, and a logbook that arms no fault from the environment.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
fresh_folder(${WORK})
run(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK})
file(GLOB deb ${WORK}/logbook_${VERSION}_*.deb)
if(NOT deb)
  message(FATAL_ERROR "no logbook_${VERSION}_ARCH.deb in ${WORK}")
endif()

foreach(field Package Version Depends Recommends Suggests)
  run(COMMAND dpkg-deb -f ${deb} ${field} OUTPUT value)
  string(STRIP "${value}" control_${field})
endforeach()
expect_equal("Package" "${control_Package}" "logbook")
expect_equal("Version" "${control_Version}" "${VERSION}")
expect_equal("Recommends" "${control_Recommends}" "hamradio-files")
expect_equal("Suggests" "${control_Suggests}" "libexpat1-dev")
foreach(library libc6 libstdc\\+\\+6 libexpat1)
  if(NOT control_Depends MATCHES "(^|, )${library} \\(>= [0-9.]+\\)")
    message(FATAL_ERROR "Depends: ${control_Depends}\nnames no version of ${library}")
  endif()
endforeach()

run(COMMAND dpkg-deb -c ${deb} OUTPUT listing)
foreach(file
    usr/bin/logbook usr/bin/mklogbook
    usr/include/logbook/logbook.h usr/include/logbook/version.h
    usr/include/logbook/folder.h usr/include/logbook/terminal.h
    usr/include/logbook/log/contact_rules.h
    usr/lib/liblogbook_engine.a usr/lib/liblogbook_log.a
    usr/lib/cmake/logbook/logbookConfig.cmake usr/lib/cmake/logbook/logbookConfigVersion.cmake
    usr/lib/cmake/logbook/logbookTargets.cmake
    usr/lib/pkgconfig/logbook.pc
    usr/share/man/man1/logbook.1 usr/share/man/man1/mklogbook.1
    usr/share/doc/logbook/copyright)
  if(NOT listing MATCHES " \\./${file}\n")
    message(FATAL_ERROR "dpkg-deb -c ${deb} lists no ${file}:\n${listing}")
  endif()
endforeach()

string(REGEX MATCHALL " \\./usr/bin/[^\n]+" programs "${listing}")
list(SORT programs)
expect_equal("programs of the package" "${programs}" " ./usr/bin/logbook; ./usr/bin/mklogbook")

run(COMMAND dpkg-deb -x ${deb} ${WORK}/root)
file(READ ${WORK}/root/usr/share/doc/logbook/copyright copyright)
if(NOT copyright MATCHES "\nCopyright: 2026 The logbook developers\nLicense: Expat\n")
  message(FATAL_ERROR "the package's copyright:\n${copyright}")
endif()
set(ENV{PKG_CONFIG_PATH} ${WORK}/root/usr/lib/pkgconfig)
run(COMMAND pkg-config --cflags logbook OUTPUT out)
separate_arguments(cflags UNIX_COMMAND "${out}")
list(TRANSFORM cflags REPLACE "^-I" "")
list(GET cflags 0 includes)
if(NOT EXISTS ${includes}/logbook/logbook.h OR NOT EXISTS ${includes}/../lib/liblogbook_engine.a)
  message(FATAL_ERROR "logbook.pc of the package points elsewhere: ${out}")
endif()

# Faults named in the environment do not reach the packaged logbook.
set(ENV{LOGBOOK_FAULTS} "create:1,write:1")
fresh_folder(${WORK}/db)
run(COMMAND ${WORK}/root/usr/bin/logbook -d ${WORK}/db init)
unset(ENV{LOGBOOK_FAULTS})
