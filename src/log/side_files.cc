/*
 * Collects what an import sets aside, one file for each kind, and names the files at the end.
 * side_files_start picks one folder for all of them and writes their headers; entries then go
 * through SideFile::add, which formats them with side_entry and counts them. side_file_finish uses
 * that count to drop an empty file or to give the others a free name. A failed write is remembered
 * in the SideFile and comes out only in the outcome.
 */
#include "log/side_files.h"

#include <cerrno>
#include <cstring>

#include "log/adif_export.h"
#include "log/adif_writer.h"

namespace logbook {
namespace {

// How a kind of side file is named and what its header says of the input.
struct SideName {
  const char* suffix;     // ".rejected", ...
  const char* extension;  // ".adi" or ".txt"
  const char* title;      // follows "Records of FILE" (".txt": "Problems logbook found in FILE")
};

constexpr std::array<SideName, kSideKinds> kSideNames = {{
    {".rejected", ".adi", " that logbook could not store"},
    {".changed", ".adi", " that logbook stored with a change"},
    {".duplicates", ".adi", " that are the same QSO as a contact in the log"},
    {".problems", ".txt",
     ", one a line: where each starts, what it is, and what was done with it\n"},
}};

// NAME<suffix><extension> in folder, NAME being the base name of input, and
// NAME<suffix>-2<extension>, ... for n > 1.
std::string side_name(const SideFiles& sides, std::size_t kind, int n) {
  // stem drops only the last extension: log.adi, kind rejected and n = 2 give log.rejected-2.adi,
  // and a.b.adi keeps a.b.
  std::string name = (sides.folder / sides.input.stem()).string() + kSideNames[kind].suffix;
  if (n > 1) {
    name += '-';
    name += std::to_string(n);
  }
  return name + kSideNames[kind].extension;
}

// Starts every side file in folder; false (the reason in why, none left started) when
// the folder cannot take one.
bool start_in(SideFiles& sides, const std::filesystem::path& folder, std::string& why) {
  sides.folder = folder;
  for (std::size_t kind = 0; kind < kSideKinds; ++kind) {
    // The first name serves here to find the folder; the name finally given is chosen in
    // side_file_finish.
    if (!sides.files[kind].file.open(side_name(sides, kind, 1))) {
      // Read before the abandon calls, whose own system calls may change errno.
      why = std::strerror(errno);
      for (SideFile& s : sides.files) s.file.abandon();
      return false;
    }
  }
  return true;
}

}  // namespace

bool system_folder(const std::filesystem::path& folder) {
  // The added slash lets /dev itself match while a folder such as /devices does not.
  const std::string f = folder.string() + "/";
  return f.rfind("/dev/", 0) == 0 || f.rfind("/proc/", 0) == 0;
}

void SideFile::put(std::string_view bytes) {
  // After the first failure nothing more is written, so error keeps the errno of that first cause.
  if (!failed && !file.write(bytes)) {
    failed = true;
    error = errno;
  }
}

void SideFile::add(const AdifRecord& record, const std::vector<std::string>& why) {
  put(side_entry(record, why));
  // Counted even when the write failed, so that side_file_finish reports the failure instead of
  // dropping the file as empty.
  ++records;
}

bool side_files_start(SideFiles& sides, const std::string& path, bool regular,
                      const std::string& given, const std::string& log_folder, SidePlace& place) {
  sides.input = path;
  const std::filesystem::path beside = sides.input.parent_path();
  place.beside_why = "not a regular file";
  if (regular && system_folder(beside)) place.beside_why = "a system folder";
  // The order matters: start_in is tried only for a regular file outside the system folders, and
  // when it fails it replaces the reason set above with the system's own.
  if (!regular || system_folder(beside) || !start_in(sides, beside, place.beside_why)) {
    place.in_log_folder = true;
    if (log_folder.empty() || !start_in(sides, log_folder, place.log_why)) return false;
  }
  place.folder = sides.folder.string();
  for (std::size_t kind = 0; kind < kSideKinds; ++kind) {
    // Written with put, not add, so a file that holds only its header still counts no records and
    // is dropped at the end.
    sides.files[kind].put(side_file_header(static_cast<SideKind>(kind), given));
  }
  return true;
}

SideFileOutcome side_file_finish(SideFile& side, const std::function<std::string(int)>& name_of) {
  SideFileOutcome outcome;
  if (side.records == 0) {
    side.file.abandon();
    return outcome;
  }
  if (!side.failed && side.file.finish_first_free(name_of, 999, outcome.path)) return outcome;
  outcome.path.clear();
  // A failed write has its errno saved in side; otherwise finishing failed just now and errno
  // still holds the cause. It must be taken before name_of and abandon run.
  outcome.error = side.failed ? side.error : errno;
  outcome.failed = name_of(1);
  side.file.abandon();
  return outcome;
}

SideFileOutcome side_file_finish(SideFiles& sides, SideKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  return side_file_finish(sides[kind], [&](int n) { return side_name(sides, k, n); });
}

std::string side_file_header(SideKind kind, const std::string& given) {
  const auto k = static_cast<std::size_t>(kind);
  if (kind == SideKind::problems) {
    return "Problems logbook found in " + given + kSideNames[k].title;
  }
  std::string text;
  adif_append_header(text, "Records of " + given + kSideNames[k].title, "");
  return text;
}

std::string side_entry(const AdifRecord& record, const std::vector<std::string>& why) {
  std::string text;
  for (const std::string& line : why) {
    for (const char ch : line) {
      // The cast keeps bytes of UTF-8 text, negative where char is signed, from passing for
      // control bytes.
      text += ch == '<' ? '(' : static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    }
    text += '\n';
  }
  static_cast<void>(adif_write_record(text, record.fields));
  return text;
}

}  // namespace logbook
