# Installs the build in BUILD_DIR into WORK/prefix, then checks what a user of the
# installed tree meets: the programs and their man pages say VERSION, and logbook(1)
# describes every command of `logbook --help`; a project finds the package with
# find_package (asking for this version or an older one of its major version, while a
# newer minor version or another major version is refused), and a compiler given
# `pkg-config --cflags --libs logbook` builds the same program; both programs run, and
# run alike with LOGBOOK_FAULTS set, as does the installed logbook: nothing installed
# arms faults from the environment. Each public header compiles on its own there. CXX and CXX_FLAGS are the compiler and the flags the
# build used for its libraries (the sanitizers of a Debug build).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(prefix ${WORK}/prefix)
fresh_folder(${WORK})
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

run(COMMAND ${prefix}/bin/logbook --version OUTPUT out)
expect_equal("logbook --version" "${out}" "logbook ${VERSION}\n")
foreach(page logbook mklogbook)
  file(STRINGS ${prefix}/share/man/man1/${page}.1 title REGEX "^\\.TH ")
  string(TOUPPER ${page} name)
  expect_equal("title of ${page}(1)" "${title}"
               ".TH ${name} 1 \"\" \"logbook ${VERSION}\" \"User Commands\"")
  if(GROFF)
    run(COMMAND ${GROFF} -man -Tutf8 -ww -z ${prefix}/share/man/man1/${page}.1 ERROR err)
    expect_equal("groff warnings on ${page}(1)" "${err}" "")
  endif()
endforeach()

# logbook(1) has an entry for every command that `logbook --help` lists.
run(COMMAND ${prefix}/bin/logbook --help OUTPUT help)
string(REGEX MATCH "\nCommands:\n.*" commands "${help}")
string(REGEX MATCHALL "\n  [a-z]+ " commands "${commands}")
file(READ ${prefix}/share/man/man1/logbook.1 page)
foreach(command ${commands})
  string(STRIP "${command}" command)
  if(NOT page MATCHES "\n\\.BI? ${command}[ \n]")
    message(FATAL_ERROR "logbook(1) has no entry for `logbook ${command}`")
  endif()
endforeach()

# find_package(logbook VERSION): met by the version installed and by any older one of
# its major version; not by a newer minor version, nor by another major version.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ ${VERSION})
set(major ${CMAKE_MATCH_1})
math(EXPR next_minor "${CMAKE_MATCH_2} + 1")
math(EXPR next_major "${major} + 1")
set(refused ${major}.${next_minor} ${next_major}.0)
if(major GREATER 0)
  math(EXPR last_major "${major} - 1")
  list(APPEND refused ${last_major}.0)
endif()
set(cmake_args -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
foreach(wanted ${refused})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/find_package
                          -B ${WORK}/wants-${wanted} ${cmake_args} -DLOGBOOK_WANTED=${wanted}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "not accepted")
    message(FATAL_ERROR "find_package(logbook ${wanted}) against ${VERSION}:\n${err}")
  endif()
endforeach()
run(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/find_package -B ${WORK}/wants-${major}.0
            ${cmake_args} -DLOGBOOK_WANTED=${major}.0)
run(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/find_package -B ${WORK}/find_package
            ${cmake_args} -DLOGBOOK_WANTED=${VERSION})
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/find_package)
fresh_folder(${WORK}/db-find_package)
run(COMMAND ${WORK}/find_package/consumer ${WORK}/db-find_package OUTPUT out)
expect_equal("find_package consumer" "${out}" "${CONSUMER_OUTPUT}")

# Each of the engine's public headers compiles on its own from the installed tree: none
# of them reaches for a header that is not installed.
foreach(header logbook.h folder.h terminal.h version.h)
  file(WRITE ${WORK}/alone-${header}.cc "#include <logbook/${header}>\n")
  run(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${prefix}/include ${WORK}/alone-${header}.cc)
endforeach()

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(COMMAND pkg-config --modversion logbook OUTPUT out)
expect_equal("pkg-config --modversion logbook" "${out}" "${VERSION}\n")
run(COMMAND pkg-config --cflags --libs logbook OUTPUT out)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
run(COMMAND ${CXX} -std=c++20 ${cxx_flags} ${CMAKE_CURRENT_LIST_DIR}/consumer.cc ${pc_flags}
            -o ${WORK}/pkg-config-consumer)
fresh_folder(${WORK}/db-pkg-config)
run(COMMAND ${WORK}/pkg-config-consumer ${WORK}/db-pkg-config OUTPUT out)
expect_equal("pkg-config consumer" "${out}" "${CONSUMER_OUTPUT}")

# Faults named in the environment reach neither the installed libraries nor the
# installed programs.
set(ENV{LOGBOOK_FAULTS} "create:1,write:1")
fresh_folder(${WORK}/db-faults)
run(COMMAND ${WORK}/pkg-config-consumer ${WORK}/db-faults OUTPUT out)
expect_equal("pkg-config consumer with LOGBOOK_FAULTS" "${out}" "${CONSUMER_OUTPUT}")
fresh_folder(${WORK}/db-faults-tool)
run(COMMAND ${prefix}/bin/logbook -d ${WORK}/db-faults-tool init)
unset(ENV{LOGBOOK_FAULTS})
