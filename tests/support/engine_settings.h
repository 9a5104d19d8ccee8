// The engine's process-wide settings that tests change, and one way to put them back.
//
// A process starts with the default block-cache bound, open_database treating an index
// another program holds as fatal, no host call armed to fail, and no current record in
// any file. The current record outlives close_database, so a test that counts on
// starting from none clears it (clear_current_records). EngineDefaults holds a test to
// these settings: it sets them when it is made and again when it is destroyed, so what
// a test changes is undone on every path out of it, a failed assertion included.
// Header only: the fuzz replayers, which have no test framework, use it too.
#ifndef LOGBOOK_TESTS_SUPPORT_ENGINE_SETTINGS_H_
#define LOGBOOK_TESTS_SUPPORT_ENGINE_SETTINGS_H_

#include <logbook/logbook.h>

#include "platform/host.h"
#include "records/database.h"

namespace logbook::testing {

// Every file without a current record, as at the start of a process.
inline void clear_current_records() {
  for (OpenFile& f : open_files) f.current_record = 0;
}

// Puts every setting above back as a process starts with it. Files stay as they are:
// closing them is the test's own business.
inline void restore_engine_settings() {
  set_cache_limit(kDefaultCacheBytes);
  set_open_answers_busy(false);
  host_clear_faults();
  clear_current_records();
}

// A fixture member (or a local) that gives its test the settings a process starts with
// and restores them when the test ends, however it ends. A fixture that wants another
// cache bound for all its tests sets it in its constructor, after this member is made.
class EngineDefaults {
 public:
  EngineDefaults() { restore_engine_settings(); }
  ~EngineDefaults() { restore_engine_settings(); }
  EngineDefaults(const EngineDefaults&) = delete;
  EngineDefaults& operator=(const EngineDefaults&) = delete;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_ENGINE_SETTINGS_H_
