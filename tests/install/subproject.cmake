# Takes the project in SOURCE_DIR into another one with add_subdirectory, with
# GoogleTest out of its reach: it must configure, define its libraries and programs
# and nothing else (no tests, fuzz replayers, benchmarks or examples), and build the
# libraries and the builder for a program that links them, which then runs. The
# `logbook` tool is the same target as in the build being tested, and is left unbuilt
# here to keep the test short.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
fresh_folder(${WORK})
run(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subproject -B ${WORK}/build
            -DLOGBOOK_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CXX}
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE)
file(READ ${WORK}/build/logbook-targets.txt targets)
expect_equal("targets of the subproject" "${targets}"
             "logbook;logbook_cli;logbook_engine;logbook_log;logbook_main;logbook_station;mklogbook;mklogbook_main")
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --parallel ${JOBS}
            --target consumer mklogbook)
fresh_folder(${WORK}/db)
run(COMMAND ${WORK}/build/consumer ${WORK}/db OUTPUT out)
expect_equal("subproject consumer" "${out}" "${CONSUMER_OUTPUT}")
