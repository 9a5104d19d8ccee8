/*
 * Names the files of each schema entry and inspects a folder for them, writing nothing to disk.
 * schema_names supplies the names and path_in places them under the folder; find_not_regular and
 * missing_log_text go through every schema file this way and return a phrase for the user.
 */
#include "recovery/folder.h"

#include <algorithm>
#include <cerrno>

#include "recovery/replace.h"

namespace logbook {

SchemaNames schema_names(FileNo file) {
  SchemaNames n;
  n.table = file_table[file];
  n.data = data_file_name(file);
  // KeyNo counts from 1, so the name for key k ends up at indexes[k - 1].
  for (int k = 1; k <= key_count(file); ++k) {
    n.indexes.push_back(index_file_name(file, static_cast<KeyNo>(k)));
  }
  return n;
}

std::string path_in(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

std::string find_not_regular(const std::string& folder, const std::vector<std::string>& extra) {
  std::vector<std::string> names;
  for (FileNo file = 0; file < kFileCount; ++file) {
    const SchemaNames n = schema_names(file);
    names.push_back(n.data);
    names.insert(names.end(), n.indexes.begin(), n.indexes.end());
  }
  // The count is fixed here because the loop appends to the same vector. Only the schema's own
  // names get the suffix; extra is added afterwards as given.
  const std::size_t own = names.size();
  for (std::size_t i = 0; i < own; ++i) names.push_back(names[i] + kBesideSuffix);
  names.insert(names.end(), extra.begin(), extra.end());
  for (const std::string& name : names) {
    const char* kind = host_file_kind(path_in(folder, name).c_str());
    if (kind != nullptr) return name + " is " + kind + ", not a regular file";
  }
  return "";
}

namespace {

// Present means it can be opened for reading, so a file that exists but cannot be opened counts as
// absent. The temporary FileHandle closes it again.
bool file_there(const std::string& path) {
  return FileHandle(host_open_readonly(path.c_str())).valid();
}

// The backup folders of folder that hold a LOGBOOK.dat, oldest first.
std::vector<std::string> backups_with_log(const std::string& folder, const std::string& data) {
  std::vector<std::string> names;
  std::vector<std::string> found;
  // A folder that cannot be listed is treated as one without backups, not as an error.
  if (host_list_folder(folder.c_str(), names) != 0) return found;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.rfind("backup-", 0) == 0 && file_there(path_in(path_in(folder, name), data))) {
      found.push_back(name + "/");
    }
  }
  return found;
}

}  // namespace

std::string missing_log_text(const std::string& folder, bool& nothing_there) {
  const SchemaNames log = schema_names(0);
  bool others = false;
  for (FileNo file = 0; file < kFileCount && !others; ++file) {
    const SchemaNames n = schema_names(file);
    // The log's own data file is left out, being the one reported missing, but its indexes still
    // count as signs of a database.
    others = file != 0 && file_there(path_in(folder, n.data));
    for (const std::string& index : n.indexes)
      others = others || file_there(path_in(folder, index));
  }
  const std::vector<std::string> backups = backups_with_log(folder, log.data);
  nothing_there = !others && backups.empty();
  if (nothing_there) return "does not exist; `mklogbook` makes an empty log";
  std::string text = "does not exist, and `logbook repair` cannot make it from the other files; ";
  if (backups.empty()) {
    return text +
           "put back a copy of it if you have one (no backup-*/ folder here holds one), or "
           "`mklogbook` makes an empty log";
  }
  for (std::size_t i = 0; i < backups.size(); ++i) {
    // Three backups read "copy it back from A, B or C", each name with its trailing slash.
    text += (i == 0 ? "copy it back from " : i + 1 == backups.size() ? " or " : ", ") + backups[i];
  }
  return text + (backups.size() == 1 ? ", which holds one" : ", which hold one (the newest last)") +
         ", then run `logbook repair`; or `mklogbook` makes an empty log";
}

}  // namespace logbook
