// Comparing the files the engine writes with and without the block cache.
#ifndef LOGBOOK_BENCH_FILES_H_
#define LOGBOOK_BENCH_FILES_H_

#include <string>

#include "workload.h"

namespace logbook::bench {

// Runs the engine's workload of n records twice under dir, with the block cache at its
// default and with it off, prints each file's size and digest and whether the two runs
// left it byte for byte the same; true when every file is.
bool compare_files(int n, const Workload& w, const std::string& dir);

}  // namespace logbook::bench

#endif  // LOGBOOK_BENCH_FILES_H_
