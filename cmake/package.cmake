# `make package`: the Debian package logbook_<version>_<arch>.deb of what the install
# rules put under /usr. Depends is worked out by dpkg-shlibdeps (dpkg-dev) from the
# programs (libexpat1 among them, for ADX); the country file is recommended, as `logbook
# prefixes load` reads it, and expat's development files are suggested, which a program
# built on the log library through logbook.pc or the CMake package needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME logbook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The logbook developers")
set(CPACK_PACKAGE_CONTACT "The logbook developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radio-contact logbook on a small embedded record database")
set(CPACK_PACKAGE_DESCRIPTION
    "The logbook command keeps a log of radio contacts in a folder: it adds, finds, lists,\n\
edits and deletes contacts, imports and exports ADIF, counts the log, looks call signs\n\
up in prefix tables loaded from a country file, and checks and repairs the database.\n\
mklogbook makes an empty log. The package also holds the C++ libraries, headers,\n\
CMake package and pkg-config file for programs built on the database.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hamradio-files)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libexpat1-dev)
include(CPack)
