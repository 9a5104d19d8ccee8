// database_init: makes the schema's files in a folder. It looks at every index there
// under its lock first, as a program opening the log would, and refuses while a
// running program holds one; it keeps those locks until it has made its files. Without
// force it only adds what is missing; with force it copies what is there into a
// backup folder before it makes every file anew.
#include <cerrno>
#include <new>

#include "recovery/data_scan.h"
#include "recovery/folder.h"
#include "recovery/replace.h"
#include "storage/create.h"

namespace logbook {
namespace {

class Init {
 public:
  Init(const std::string& folder, const InitOptions& options, InitReport& report)
      : folder_(folder), options_(options), report_(report) {}

  int run() {
    for (FileNo file = 0; file < kFileCount; ++file) {
      if (look_at(file) != 0) return -1;
      if (report_.refused) return 1;
    }
    if (options_.force) return replace_all();
    if (missing_.empty()) return report_.holds_log ? 1 : 0;
    for (const FileNo file : missing_) {
      if (make(file) != 0) return -1;
    }
    return 0;
  }

 private:
  // Locks the indexes of file that exist and counts its records when its data file is
  // there; notes it as missing otherwise.
  int look_at(FileNo file) {
    const SchemaNames names = schema_names(file);
    for (const std::string& name : names.indexes) {
      FileHandle h(host_open(path_in(folder_, name).c_str()));
      if (!h.valid()) {
        if (errno == ENOENT) continue;
        return -1;
      }
      if (host_lock(h.get()) != 0 && errno == EAGAIN) {
        report_.refused = true;
        return 0;
      }
      locks_.push_back(std::move(h));
    }
    const FileHandle data(host_open_readonly(path_in(folder_, names.data).c_str()));
    if (!data.valid()) {
      if (errno != ENOENT) return -1;
      missing_.push_back(file);
      return 0;
    }
    present_.push_back(file);
    DataScan scan;
    if (scan_data_file(data.get(), file, scan, {}) != 0) return -1;
    report_.records += scan.live;
    if (scan.slots > 0) report_.holds_log = true;
    for (const std::string& name : all_names(names)) report_.kept.push_back(name);
    return 0;
  }

  static std::vector<std::string> all_names(const SchemaNames& names) {
    std::vector<std::string> all = {names.data};
    all.insert(all.end(), names.indexes.begin(), names.indexes.end());
    return all;
  }

  // Makes the empty data file and indexes of file, replacing what is there.
  int make(FileNo file) {
    const SchemaNames names = schema_names(file);
    if (datafile_create(path_in(folder_, names.data).c_str(), record_size(file)) != 0) return -1;
    report_.made.push_back(names.data);
    for (std::size_t x = 0; x < names.indexes.size(); ++x) {
      const std::int16_t length = key_length(file_keys[file][x]);
      if (index_create(path_in(folder_, names.indexes[x]).c_str(), length) != 0) return -1;
      report_.made.push_back(names.indexes[x]);
    }
    return 0;
  }

  // Copies every schema file there into a backup folder, then makes them all anew.
  int replace_all() {
    if (!present_.empty()) {
      if (make_backup_folder(folder_, report_.backup) != 0) return -1;
      for (const FileNo file : present_) {
        for (const std::string& name : all_names(schema_names(file))) {
          const std::string from = path_in(folder_, name);
          const FileHandle there(host_open_readonly(from.c_str()));
          if (!there.valid()) continue;
          if (copy_file(from, path_in(path_in(folder_, report_.backup), name)) != 0) return -1;
        }
      }
      if (host_sync_dir(path_in(folder_, report_.backup).c_str()) != 0) return -1;
    }
    report_.kept.clear();
    report_.holds_log = false;
    report_.records = 0;
    for (FileNo file = 0; file < kFileCount; ++file) {
      if (make(file) != 0) return -1;
    }
    return 0;
  }

  std::string folder_;
  const InitOptions& options_;
  InitReport& report_;
  std::vector<FileHandle> locks_;
  std::vector<FileNo> present_;
  std::vector<FileNo> missing_;
};

}  // namespace

int database_init(const char* folder, const InitOptions& options, InitReport& report) {
  report = InitReport{};
  try {
    const std::string dir = folder;
    if (host_folder_readable(dir.c_str()) != 0) return -1;
    report.not_regular = find_not_regular(dir, {});
    if (!report.not_regular.empty()) return 1;
    return Init(dir, options, report).run();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

}  // namespace logbook
