// database_repair: makes every schema file of a folder sound again, keeping every
// record its data file holds. It first locks every index, as a program opening the
// log would, and refuses when a running program holds one; it keeps those locks, and
// the locks of the files it writes in their place, until its last rename. Everything
// it will change is copied into a backup folder first, and every file is replaced
// whole (replace.h), so a repair ended at any moment leaves a folder that another
// repair finishes.
#include <cerrno>
#include <new>

#include "recovery/build_index.h"
#include "recovery/rejects.h"
#include "recovery/repair_plan.h"
#include "recovery/replace.h"

namespace logbook {
namespace {

// Tells a missing data file from one that cannot be opened: both give false, but error is 0 for
// the first and the errno for the second.
bool data_file_exists(const std::string& folder, const SchemaNames& names, int& error) {
  const FileHandle h(host_open_readonly(path_in(folder, names.data).c_str()));
  error = h.valid() || errno == ENOENT ? 0 : errno;
  return h.valid();
}

// Held means that another program has the lock, Failed any other error. Callers refuse on the
// first and give up with -1 on the second.
enum class Lock { Taken, Missing, Held, Failed };

// Opens the file at path for writing into h and locks it as a program opening it
// would. Failed leaves the reason in errno.
Lock take_lock(const std::string& path, FileHandle& h) {
  h = FileHandle(host_open(path.c_str()));
  if (!h.valid()) return errno == ENOENT ? Lock::Missing : Lock::Failed;
  if (host_lock(h.get()) == 0) return Lock::Taken;
  return errno == EAGAIN ? Lock::Held : Lock::Failed;
}

// n with its thousands set apart for a reader: "63,035".
std::string grouped(long n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string text = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: for "63035" that
    // is at i = 2, with 3 left, giving "63,035".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// "1 record", "2,048 records": n and the phrase, singular or plural.
std::string count_of(long n, const char* one, const char* many) {
  return grouped(n) + " " + (n == 1 ? one : many);
}

// "LOGBOOK.dat", "LOGBOOK.dat and LOGBOOK.x02", "A, B and C".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

// One repair from start to end, driven by run(): lock, clear leftovers, plan, back up, set records
// aside, replace. The steps share files_, the schema files whose data file exists, and plans_,
// which has one plan for each of them in the same order. The steps that can fail return -1 with
// the reason in errno, and run() stops there. The locks and replacements are members so that they
// last as long as the object.
class Repair {
 public:
  Repair(const std::string& folder, const RepairOptions& options, RepairReport& report)
      : folder_(folder), options_(options), report_(report) {}

  // Returns 0 when done or when there was nothing to do, 1 when refused, -1 on an error. Every
  // file is planned before the first is written, so an error in planning comes before any schema
  // file is replaced.
  int run() {
    if (take_locks() != 0) return -1;
    if (report_.refused) return 1;
    if (remove_leftovers() != 0) return -1;
    if (report_.refused) return 1;
    for (const FileNo file : files_) {
      FilePlan& plan = plans_.emplace_back();
      if (plan_file(folder_, file, plan, options_.progress, options_.rule) != 0) return -1;
    }
    bool changes = false;
    for (const FilePlan& plan : plans_) changes = changes || plan.changes();
    if (!changes) {
      count_kept();
      // The test for no plans comes first because files_[0] needs an element. files_ is in
      // ascending order, so a first entry other than 0 means that file 0 has no data file here,
      // and the text then speaks of the other files.
      report_.actions.push_back(plans_.empty() ? "nothing to repair: the folder holds no data file"
                                : files_[0] != 0
                                    ? "nothing else to repair: every other file is sound"
                                    : "nothing to repair: every file is sound");
      return 0;
    }
    // The order matters: the backup and the rejects file have to be written while the old data
    // files still hold the records that replace_data may free.
    if (back_up() != 0 || set_aside() != 0) return -1;
    for (FilePlan& plan : plans_) {
      if (replace_data(plan) != 0) return -1;
      for (std::size_t x = 0; x < plan.indexes.size(); ++x) {
        if (replace_index(plan, x) != 0) return -1;
      }
    }
    return 0;
  }

 private:
  // Locks every index of every schema file whose data file exists.
  int take_locks() {
    for (FileNo file = 0; file < kFileCount; ++file) {
      const SchemaNames names = schema_names(file);
      int error = 0;
      if (!data_file_exists(folder_, names, error)) {
        // Without its data file a schema file is left out of the whole repair, its indexes
        // included, as there are no records to build them from.
        if (error == 0) continue;
        errno = error;
        return -1;
      }
      files_.push_back(file);
      for (const std::string& name : names.indexes) {
        FileHandle h;
        const Lock lock = take_lock(path_in(folder_, name), h);
        if (lock == Lock::Failed) return -1;
        if (lock == Lock::Held) {
          refuse(names.table);
          break;
        }
        // A missing index has nothing to lock and is passed over; the plan can have it made later.
        if (lock == Lock::Taken) locks_.push_back(std::move(h));
      }
    }
    return 0;
  }

  // The line is added once, for the first table found held; later calls find refused already set.
  void refuse(const std::string& table) {
    if (!report_.refused) {
      report_.actions.push_back(table +
                                ": open in another program; close the log there, then repair "
                                "again (nothing was changed)");
    }
    report_.refused = true;
  }

  // Removes the NAME.repair files a repair that was ended left behind, unless another
  // repair is writing them now.
  int remove_leftovers() {
    for (const FileNo file : files_) {
      const SchemaNames names = schema_names(file);
      std::vector<std::string> all = names.indexes;
      all.push_back(names.data);
      for (const std::string& name : all) {
        const std::string path = path_in(folder_, name) + kBesideSuffix;
        FileHandle h;
        const Lock lock = take_lock(path, h);
        if (lock == Lock::Failed) return -1;
        if (lock == Lock::Missing) continue;
        // A held leftover belongs to a repair still at work, so it is not removed and this repair
        // is refused.
        if (lock == Lock::Held) {
          refuse(names.table);
          return 0;
        }
        // The lock taken above is still held while the file is removed, as its handle lives to the
        // end of this turn of the loop.
        if (host_remove(path.c_str()) != 0) return -1;
        report_.actions.push_back("removed " + name + kBesideSuffix +
                                  ", left by a repair that did not finish");
      }
    }
    return 0;
  }

  // Used when no plan changes anything. Otherwise replace_data and replace_index add to these same
  // totals, so calling both ways would count twice.
  void count_kept() {
    for (const FilePlan& plan : plans_) {
      report_.records += plan.data.live;
      report_.freed += plan.data.freed;
      report_.indexes_kept += static_cast<int>(plan.indexes.size());
    }
  }

  // Copies just the files about to be replaced: changed data files, and indexes to be rebuilt or
  // marked closed. An index to be made has no old file, and a kept one is not touched.
  int back_up() {
    std::vector<std::string> names;
    for (const FilePlan& plan : plans_) {
      if (plan.data.changes) names.push_back(plan.names.data);
      for (const IndexPlan& p : plan.indexes) {
        if (p.action == IndexAction::ClearInUse || p.action == IndexAction::Rebuild) {
          names.push_back(p.name);
        }
      }
    }
    if (make_backup_folder(folder_, report_.backup) != 0) return -1;
    const std::string backup = path_in(folder_, report_.backup);
    for (const std::string& name : names) {
      if (copy_file(path_in(folder_, name), path_in(backup, name)) != 0) return -1;
    }
    // Both folders are synced before anything is replaced: the backup folder for the names of the
    // copies, and the database folder for the name of the backup folder itself.
    if (host_sync_dir(backup.c_str()) != 0 || host_sync_dir(folder_.c_str()) != 0) return -1;
    report_.actions.push_back(
        listed(names) +
        (names.size() == 1 ? " copied as it was into " : " copied as they were into ") +
        report_.backup + "/ (named for the time in UTC)");
    return 0;
  }

  // Writes every record set aside to the rejects file before any data file frees it.
  int set_aside() {
    std::vector<std::string> lines;
    for (const FilePlan& plan : plans_) {
      if (plan.set_aside.empty()) continue;
      const FileHandle data(host_open_readonly(path_in(folder_, plan.names.data).c_str()));
      if (!data.valid()) return -1;
      // One buffer of the record size serves all records of this file; each read must fill it
      // whole.
      std::vector<std::uint8_t> record(static_cast<std::size_t>(plan.scan.rec_size));
      for (const SetAside& s : plan.set_aside) {
        const long got = host_read(data.get(), record_offset(plan.scan.rec_size, s.rec),
                                   record.data(), record.size());
        if (got != static_cast<long>(record.size())) {
          // A short read is no error to the system, so errno is given a value here; a failed read
          // keeps its own.
          if (got >= 0) errno = EIO;
          return -1;
        }
        lines.push_back(record_line(plan.scan.file, s.rec, record.data()));
        // A record with a fault is explained by that fault. One without is a duplicate of a key 1
        // value, and the text names the record kept and why that one was chosen.
        const std::string why =
            !s.fault.empty()
                ? "the program cannot take it as it stands (" + s.fault + ")"
                : "it repeats the key 1 value of record " + grouped(s.kept) + ", which is kept (" +
                      (s.named ? "the key 1 index names it" : "it came first") + ")";
        report_.actions.push_back(plan.names.data + ": record " + grouped(s.rec) + " moved to " +
                                  kRejectsFile + ", as " + why);
        ++report_.set_aside;
      }
    }
    // With nothing set aside the rejects file is not opened, or made.
    if (lines.empty()) return 0;
    return append_lines(folder_, path_in(folder_, kRejectsFile), lines);
  }

  // Adds the plan's totals to the report first, so that a data file left as it is still counts.
  int replace_data(const FilePlan& plan) {
    const DataPlan& d = plan.data;
    report_.records += d.live;
    report_.recovered += d.recovered;
    report_.freed += d.freed;
    if (!d.changes) return 0;
    const std::string path = path_in(folder_, plan.names.data);
    const FileHandle from(host_open_readonly(path.c_str()));
    if (!from.valid()) return -1;
    // The reference is good only until the next emplace_back, which may move the elements; it is
    // not used beyond this call.
    Replacement& to = replacements_.emplace_back();
    Progress progress(options_.progress, "writing " + plan.names.data, plan.scan.slots);
    // The new file is written beside the old one, which stays open for reading as the source.
    // commit() is reached only when the writing has succeeded.
    if (to.begin(folder_, path) != 0 ||
        write_data_file(from.get(), to.handle(), plan.scan, d, progress) != 0 || to.commit() != 0) {
      return -1;
    }
    report_.actions.push_back(data_action(plan));
    return 0;
  }

  // Starts with the count of live records and adds a clause for each thing that was found wrong,
  // so a plain rewrite gives the first part alone.
  static std::string data_action(const FilePlan& plan) {
    const DataPlan& d = plan.data;
    const DataScan& s = plan.scan;
    std::string line =
        plan.names.data + " rewritten with its " + count_of(d.live, "record", "records");
    if (d.recovered > 0) {
      line += ", " + grouped(d.recovered) + " of them found past the end its header gave";
    }
    // The header's record_limit is one more than the number of records it counts. With a limit of
    // 101 and 90 slots in the file, 100 - 90 = 10 records are reported as no longer held.
    if (s.has_header && s.header.record_limit - 1 > s.slots) {
      line += "; it had been cut short, and its header counted " +
              count_of(s.header.record_limit - 1 - s.slots, "record", "records") +
              " it no longer holds";
    }
    if (d.damaged_freed > 0) {
      line += "; " + count_of(d.damaged_freed, "damaged slot", "damaged slots") +
              " made free for new records";
    }
    if (s.tail > 0) {
      line += "; a part of a record (" + grouped(s.tail) +
              " bytes) cut off its end, which the backup keeps";
    }
    return line;
  }

  // Carries out the planned action for index x. The same x picks the key column in plan.scan.keys,
  // so both lists have to be in the same order. A kept index returns before any replacement is
  // begun.
  int replace_index(const FilePlan& plan, std::size_t x) {
    const IndexPlan& p = plan.indexes[x];
    const std::string path = path_in(folder_, p.name);
    if (p.action == IndexAction::Keep) {
      ++report_.indexes_kept;
      report_.actions.push_back(p.name + " kept as it is: it is sound and agrees with " +
                                plan.names.data);
      return 0;
    }
    Replacement& to = replacements_.emplace_back();
    if (to.begin(folder_, path) != 0) return -1;
    if (p.action == IndexAction::ClearInUse) {
      // The tree itself is good here, so the file is copied and not built again, and it counts as
      // kept.
      if (clear_in_use(path, to.handle()) != 0 || to.commit() != 0) return -1;
      ++report_.indexes_kept;
      report_.actions.push_back(p.name +
                                " kept, only marked closed: a program that ended had left it "
                                "marked open");
      return 0;
    }
    EntryList entries{plan.scan.keys[x].key_len, {}, {}};
    // The keys come from the scan made while planning, and the plan decides which records are
    // live, so the new index matches the data file that replace_data wrote just before.
    for (RecNo r = 1; r <= plan.scan.slots; ++r) {
      if (plan.data.live_at(r)) entries.push_back(plan.scan.keys[x].at(r), r);
    }
    // The loop above adds entries in RecNo order; build_index is given them in key order.
    sort_entries(entries);
    IndexHeader header;
    Progress progress(options_.progress, "writing " + p.name, static_cast<long>(entries.size()));
    if (build_index(to.handle(), entries, header, progress) != 0 || to.commit() != 0) return -1;
    ++report_.indexes_rebuilt;
    const std::string built = " from " + plan.names.data + " (" +
                              count_of(static_cast<long>(entries.size()), "entry", "entries") + ")";
    // Only an index that was missing is "made"; a rebuilt one also gets the plan's reason, when
    // there is one.
    report_.actions.push_back(p.action == IndexAction::Make
                                  ? p.name + " made" + built + ", as it was missing"
                              : p.reason.empty() ? p.name + " rebuilt" + built
                                                 : p.name + " rebuilt" + built + "; " + p.reason);
    return 0;
  }

  // Copies the index at path into to with its in_use mark cleared.
  static int clear_in_use(const std::string& path, Handle to) {
    // Copies the whole file first, then reads the header back from the copy, clears the mark and
    // writes those bytes again at offset 0. The file at path is only read.
    const FileHandle from(host_open_readonly(path.c_str()));
    if (!from.valid() || copy_contents(from.get(), to) != 0) return -1;
    std::uint8_t image[kIndexHeaderSize];
    const long got = host_read(to, 0, image, sizeof image);
    if (got != kIndexHeaderSize) {
      // A header that comes back short sets no errno of its own, so it is reported as EIO.
      if (got >= 0) errno = EIO;
      return -1;
    }
    IndexHeader header = decode_index_header(image);
    header.in_use = 0;
    encode_index_header(header, image);
    return write_all(to, 0, image, sizeof image);
  }

  // These three are references, so the folder name, options and report must outlive the Repair.
  const std::string& folder_;
  const RepairOptions& options_;
  RepairReport& report_;
  std::vector<FileNo> files_;
  // Holds the index locks; letting go of one early would let another program open the log in the
  // middle of the repair.
  std::vector<FileHandle> locks_;
  std::vector<FilePlan> plans_;
  // Kept after commit(), so that the locks on the new files last until the whole repair is over.
  std::vector<Replacement> replacements_;
};

}  // namespace

// 0 when the folder is sound afterwards, 1 when the repair was refused, problems remain or
// something in the folder is not a regular file, and -1 with errno on an error. Running out of
// memory is turned into ENOMEM.
int database_repair(const char* folder, const RepairOptions& options, RepairReport& report) {
  report = RepairReport{};
  const std::string dir = folder;
  try {
    if (host_folder_readable(dir.c_str()) != 0) return -1;
    // The rejects file is looked at too, because set_aside appends to it.
    report.not_regular = find_not_regular(dir, {kRejectsFile});
    if (!report.not_regular.empty()) return 1;
    // The locks go with the Repair, after its last rename.
    if (Repair(dir, options, report).run() != 0 && !report.refused) return -1;
    // The check runs after the Repair and its locks are gone. It runs after a refusal as well, so
    // report.after describes the folder in that case too.
    if (database_check(dir.c_str(), report.after, options.progress, options.rule) < 0) return -1;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
  // A refused repair gives 1 even when the check finds the folder sound.
  return !report.refused && report.after.sound() ? 0 : 1;
}

}  // namespace logbook
