// The side files of an import: what of an input was not stored as read, each kind in a
// file of its own, so that it can be looked at, mended and imported again.
//
//   NAME.rejected.adi    the records not stored, each after the line that says why
//   NAME.changed.adi     the records stored with a change, after what was changed
//   NAME.duplicates.adi  the records that are the same QSO as a stored contact
//   NAME.problems.txt    what in the input a reader of the ADIF standard would call wrong
//
// NAME is the base name of the input (/dev/stdin gives stdin). They go beside the input
// when it is a regular file outside /dev and /proc and its folder takes them, else in
// the log's folder; where is settled once, when they are started, before anything is
// stored. Each opens with a header that names the input as given.
//
// Invariants
//  (1) No side file writes over an earlier one: it is given the first free name of
//      NAME.rejected.adi, NAME.rejected-2.adi, ... (up to -999).
//  (2) A side file that holds no record is never made; each appears whole or not at
//      all (whole_file.h): written as the import goes, given its name at the end.
//  (3) A line of why is written with each '<' as '(' and each control byte as a space,
//      so that no reader takes a tag from it and an ADIF side file reads back as its
//      records alone.
// One import per SideFiles; not copyable.
#ifndef LOGBOOK_LOG_SIDE_FILES_H_
#define LOGBOOK_LOG_SIDE_FILES_H_

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/adif_reader.h"
#include "log/whole_file.h"

namespace logbook {

// The kinds of side file, in the order the summary names them.
enum class SideKind { rejected, changed, duplicates, problems };
constexpr std::size_t kSideKinds = 4;

// One side file while the import goes.
struct SideFile {
  WholeFile file;
  long records = 0;     // records (for problems: lines) set aside in it
  bool failed = false;  // a write failed (its errno in error)
  int error = 0;

  // Appends bytes; a failure is kept in failed and error.
  void put(std::string_view bytes);
  // Appends record with the lines of why before it, and counts it.
  void add(const AdifRecord& record, const std::vector<std::string>& why);
};

// Where the side files of an import go, and why not elsewhere.
struct SidePlace {
  std::string folder;          // the folder they go to
  bool in_log_folder = false;  // they could not go beside the input
  std::string beside_why;      // why not beside the input (when not)
  std::string log_why;         // why not in the log's folder (when nowhere)
};

// What became of one side file at the end.
struct SideFileOutcome {
  std::string path;    // the name it was given; "" when it was not made
  std::string failed;  // when it could not be written: the name it was to have
  int error = 0;       // then the errno
};

struct SideFiles {
  std::array<SideFile, kSideKinds> files;
  std::filesystem::path folder;  // where they go
  std::filesystem::path input;   // the input, whose base name names them

  SideFile& operator[](SideKind kind) { return files[static_cast<std::size_t>(kind)]; }
};

// Starts the side files of the input at path (regular: it is a regular file; given:
// its name as the user gave it, for the headers) beside it, else in log_folder ("" when
// there is none), and writes their headers. False, nothing started and both reasons in
// place, when neither folder takes them.
[[nodiscard]] bool side_files_start(SideFiles& sides, const std::string& path, bool regular,
                                    const std::string& given, const std::string& log_folder,
                                    SidePlace& place);

// True for /dev and /proc and the folders in them, which name open files
// (/dev/stdin, /dev/fd/N, /proc/self/fd/N) and are no place for side files.
[[nodiscard]] bool system_folder(const std::filesystem::path& folder);

// Gives the side file of kind its name when it holds records, else drops it.
SideFileOutcome side_file_finish(SideFiles& sides, SideKind kind);
// Gives side the first free name of name_of(1), name_of(2), ... (up to 999) when it
// holds records, else drops it; a side file of another command's kinds.
SideFileOutcome side_file_finish(SideFile& side, const std::function<std::string(int)>& name_of);

// The first bytes of a side file of kind whose records come from given (the input as
// the user named it): for an ADIF kind, a header that says what the records are.
std::string side_file_header(SideKind kind, const std::string& given);

// A record set aside as a side file holds it: the lines of why (see (3)), then the
// record.
std::string side_entry(const AdifRecord& record, const std::vector<std::string>& why);

}  // namespace logbook

#endif  // LOGBOOK_LOG_SIDE_FILES_H_
