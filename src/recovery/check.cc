// database_check: reads every schema file of a folder and says what is wrong with it.
// It opens files read-only, takes no lock and sets no in_use mark, so that it may run
// while a program has the log open; it then only says so, because the files on disk
// are not up to date until that program closes them. database_check_held is the same
// check run by the process that holds the files itself, once it has written them back:
// the locks and in_use marks of the files it has open are its own, not another
// program's, and those files are checked as they stand.
#include <cerrno>
#include <cstring>
#include <new>

#include "index/index.h"
#include "recovery/data_scan.h"
#include "recovery/folder.h"
#include "recovery/index_look.h"
#include "recovery/problems.h"

namespace logbook {
namespace {

// What keeps the file name in folder from being read, errno error standing; a file
// that is not a regular file marks the report.
std::string cannot_read(const std::string& folder, const std::string& name, int error,
                        CheckReport& report) {
  if (host_not_regular(error)) {
    report.not_regular = true;
    const char* kind = host_file_kind(path_in(folder, name).c_str());
    return (kind != nullptr ? kind + std::string(", ") : std::string()) +
           "not a regular file; move it out of the folder and put the log's own file there";
  }
  return std::string("cannot be read (") + std::strerror(error) + ")";
}

IndexSummary summary_of(const IndexLook& look, bool agrees) {
  IndexSummary s;
  s.key = look.key;
  s.name = look.name;
  s.present = look.present;
  s.sound = look.tree_sound() && agrees;
  s.in_use = look.in_use;
  s.entries = static_cast<long>(look.walk.entries.size());
  s.height = look.walk.height;
  s.nodes = look.walk.nodes;
  return s;
}

// The summary of every index of names with only its name, key and presence.
std::vector<IndexSummary> bare_indexes(const SchemaNames& names) {
  std::vector<IndexSummary> out;
  for (std::size_t x = 0; x < names.indexes.size(); ++x) {
    IndexSummary s;
    s.key = static_cast<KeyNo>(x + 1);
    s.name = names.indexes[x];
    out.push_back(s);
  }
  return out;
}

// How one check goes: over which folder, and whether the process that runs it holds
// files of it open itself.
struct CheckRun {
  std::string folder;
  bool held_here = false;  // the locks of this process's open indexes are its own
  const ProgressFn& progress;
  const RecordRule& rule;
};

// The in_use marks that are the checking process's own, by index of a schema file.
using OwnMarks = std::vector<bool>;

// True when a running program that writes holds an index of the file open; marks
// those in fs. Programs that only read (shared locks) are noted in report. When the
// run is held here, a lock on an index this process has open is its own (a probe from
// another open file description finds it all the same): an index it has open to write
// is held by no other program, and its in_use mark is set in own.
bool held_elsewhere(const CheckRun& run, const SchemaNames& names, FileSummary& fs,
                    CheckReport& report, OwnMarks& own) {
  bool held = false;
  for (std::size_t x = 0; x < names.indexes.size(); ++x) {
    const FileHandle h(host_open_readonly(path_in(run.folder, names.indexes[x]).c_str()));
    if (!h.valid()) continue;
    fs.indexes[x].present = true;
    const Tree* mine = run.held_here ? index_open_on(h.get()) : nullptr;
    if (mine != nullptr && !mine->readonly) {
      own[x] = true;
      continue;
    }
    LockHeld lock = LockHeld::Free;
    if (host_lock_probe(h.get(), lock) != 0) continue;
    if (lock == LockHeld::Shared && mine == nullptr) report.read_elsewhere = true;
    if (lock == LockHeld::Exclusive) {
      fs.indexes[x].in_use = InUse::HeldElsewhere;
      held = true;
    }
  }
  return held;
}

void check_indexes(const CheckRun& run, const SchemaNames& names, const DataScan& scan,
                   const OwnMarks& own, CheckReport& report, FileSummary& fs,
                   ProblemList& problems) {
  for (std::size_t x = 0; x < names.indexes.size(); ++x) {
    const std::string& name = names.indexes[x];
    const KeyColumn& column = scan.keys[x];
    IndexLook look;
    if (look_at_index(path_in(run.folder, name), name, static_cast<KeyNo>(x + 1), column.key_len,
                      look) != 0) {
      fs.indexes[x].regular = !host_not_regular(errno);
      problems.add(name, "file problems", cannot_read(run.folder, name, errno, report));
      fs.indexes[x].present = true;
      continue;
    }
    // The mark of an index this process writes is its own: the file as a clean close
    // would leave it carries none.
    if (own[x] && look.in_use == InUse::LeftOpen) look.in_use = InUse::Clear;
    report_index(look, problems);
    bool agrees = false;
    if (look.tree_sound()) {
      Progress p(run.progress, "checking " + name, static_cast<long>(look.walk.entries.size()));
      agrees = compare_with_data(look.walk.entries, column, scan.state, name, problems, p) == 0;
    }
    fs.indexes[x] = summary_of(look, agrees);
  }
}

void check_file(const CheckRun& run, FileNo file, CheckReport& report, ProblemList& problems) {
  const std::string& folder = run.folder;
  const SchemaNames names = schema_names(file);
  const FileHandle data(host_open_readonly(path_in(folder, names.data).c_str()));
  if (!data.valid()) {
    if (errno != ENOENT) {
      problems.add(names.data, "file problems", cannot_read(folder, names.data, errno, report));
    } else if (file == 0) {
      report.missing_log = missing_log_text(folder, report.nothing_there);
      problems.add(names.data, "file problems", report.missing_log);
    }
    return;
  }
  FileSummary& fs = report.files.emplace_back();
  fs.file = file;
  fs.name = names.data;
  fs.indexes = bare_indexes(names);
  OwnMarks own(names.indexes.size(), false);
  if (held_elsewhere(run, names, fs, report, own)) {
    report.open_elsewhere = true;
    problems.add(names.table, "file problems",
                 "open in another program; its files on disk are not up to date until it "
                 "closes the log");
    return;
  }
  DataScan scan;
  if (scan_data_file(data.get(), file, scan, run.progress, run.rule) != 0) {
    problems.add(names.data, "file problems", cannot_read(folder, names.data, errno, report));
    return;
  }
  fs.records = scan.live;
  fs.freed = scan.freed;
  fs.slots = scan.slots;
  check_data_file(scan, names.data, problems);
  report_faulted(scan, names.data, problems);
  report_shared_values(shared_key_values(scan.keys[0], scan.state), scan.keys[0], names.indexes[0],
                       problems);
  check_indexes(run, names, scan, own, report, fs, problems);
}

int check_folder(const char* folder, bool held_here, const ProgressFn& progress,
                 const RecordRule& rule, CheckReport& report) {
  report = CheckReport{};
  try {
    const CheckRun run{folder, held_here, progress, rule};
    if (host_folder_readable(run.folder.c_str()) != 0) return -1;
    ProblemList problems(report.problems);
    for (FileNo file = 0; file < kFileCount; ++file) check_file(run, file, report, problems);
    problems.finish();
    return report.sound() ? 0 : 1;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

}  // namespace

int database_check(const char* folder, CheckReport& report, const ProgressFn& progress,
                   const RecordRule& rule) {
  return check_folder(folder, false, progress, rule, report);
}

int database_check_held(const char* folder, CheckReport& report, const ProgressFn& progress,
                        const RecordRule& rule) {
  return check_folder(folder, true, progress, rule, report);
}

}  // namespace logbook
