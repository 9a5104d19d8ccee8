// Loading a country file into the prefix tables of a database folder: the three files
// PREFIX, PFX_TRANS and OFFSET made anew and filled, and the file's exact calls written
// to PFX_CALL.bin (exact_calls.h); the LOGBOOK files left alone.
//
// Invariants
//  (1) Nothing in the folder changes unless the country file was read and holds at
//      least one entity, and no running program holds a prefix table open.
//  (2) After a load the three tables hold exactly what prefix_tables_store puts there
//      for the file, and PFX_CALL.bin the exact calls it gathers: loading the same file
//      again gives the same bytes.
//  (3) PFX_CALL.bin is the old file or the new one whole, never a part of one.
//  (4) No LOGBOOK file is opened, made or changed.
// Single-threaded; uses the engine's tables of open files, so nothing may be open in
// the process when it is called.
#ifndef LOGBOOK_LOG_PREFIX_LOAD_H
#define LOGBOOK_LOG_PREFIX_LOAD_H

#include <string>
#include <vector>

#include "log/cty_file.h"
#include "log/prefix_tables.h"

namespace logbook {

// Where Debian's hamradio-files puts the country file.
constexpr const char* kInstalledCtyFile = "/usr/share/hamradio-files/cty.dat";

struct PrefixLoadReport {
  PrefixCounts counts;
  std::vector<CtyProblem> problems;  // the country file's, with their lines
  int read_error = 0;                // errno of reading the file; 0 when it was read
  bool no_entities = false;          // read, but not one entity in it
  bool refused = false;              // a running program holds a prefix table open
};

// Replaces the content of the prefix tables in folder with the country file at path.
// Reads and parses the file first; then takes the lock of every index of the three
// tables that exists, makes their data and index files anew and empty (making them
// where they were missing), lets the locks go, opens the tables, stores the file
// (prefix_tables_store), closes them and writes PFX_CALL.bin (exact_calls_write).
// Returns 0 when stored (problems of the file may remain in report.problems); 1,
// changing nothing, when the file cannot be read (report.read_error), holds no entity
// (report.no_entities) or a table is held open (report.refused); -1 with errno when a
// file of the folder cannot be made, the engine refuses a record or PFX_CALL.bin
// cannot be written (the tables are then the new ones, PFX_CALL.bin the old one).
// Requires: folder + "/" + a file name fits the engine's 64-byte names.
int prefixes_load(const std::string& folder, const std::string& path, PrefixLoadReport& report);

}  // namespace logbook

#endif  // LOGBOOK_LOG_PREFIX_LOAD_H
