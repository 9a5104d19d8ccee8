// logbook: the files of a database folder, for programs built on the engine that keep
// files of their own beside the database or must know who holds it.
//
// It gives the names of a schema file's files and their paths under a folder, whether
// they are all there, the locks running programs hold on them, the exclusive locks of a
// program that makes files anew, the record that names the program holding the log, and
// small files of the program's own kept in the folder. Every file is reached through
// the engine's host layer, as the database's own files are. Include it beside
// <logbook/logbook.h>.
//
// Conventions
//  - A folder is ".", or a path of any length; names inside it are the schema's own
//    ("LOGBOOK.dat", "LOGBOOK.x01") or the program's.
//  - Results are 0 for success and -1 with the reason in errno, or a bool.
//  - Single-threaded.
#ifndef LOGBOOK_FOLDER_H_
#define LOGBOOK_FOLDER_H_

#include <string>
#include <string_view>
#include <vector>

#include <logbook/logbook.h>

namespace logbook {

// The file names of one schema file.
struct SchemaNames {
  std::string table;                 // the schema's name, "LOGBOOK"
  std::string data;                  // "LOGBOOK.dat"
  std::vector<std::string> indexes;  // "LOGBOOK.x01" ... in KeyNo order
};

// The names of file (a schema FileNo).
SchemaNames schema_names(FileNo file);

// folder + "/" + name.
std::string path_in(const std::string& folder, const std::string& name);

// True when the data file and every index of each file of files (FileNo values ended
// by -1) exist in folder and open for reading.
bool schema_files_present(const std::string& folder, const FileNo* files);

// The kind of lock other open file descriptions hold on a file: an exclusive lock is
// never held beside a shared one, so one kind answers for all of them. A program that
// writes holds a database's indexes under exclusive locks, programs that only read
// under shared ones.
enum class LockHeld : int { Free, Shared, Exclusive };

// True when another open file description (in this process or another) holds a lock of
// kind on one of the indexes of file in folder; indexes that cannot be opened or whose
// locks cannot be told are passed over.
bool indexes_held(const std::string& folder, FileNo file, LockHeld kind);

// The exclusive locks of indexes, held until the object goes (or is reset).
class IndexLocks {
 public:
  IndexLocks() = default;
  ~IndexLocks() { reset(); }
  IndexLocks(const IndexLocks&) = delete;
  IndexLocks& operator=(const IndexLocks&) = delete;
  // Lets every lock go.
  void reset();

 private:
  friend bool lock_indexes(const std::string& folder, const FileNo* files, IndexLocks& locks);
  std::vector<int> handles_;
};

// Takes into locks the exclusive lock of every index of files (FileNo values ended by
// -1) that exists in folder, so that no program opens them until the locks go; false
// when a running program holds one of them (locks then holds those taken before it).
// An index whose file system refuses locks is held open all the same.
[[nodiscard]] bool lock_indexes(const std::string& folder, const FileNo* files, IndexLocks& locks);

// The holder record: the locks that guard a log name no process, so a program that
// writes keeps, while it holds LOGBOOK, the file LOGBOOK.holder in the folder with one
// line "PID COMMAND" ("4711 logbook screen"); a program that finds the log held reads
// it to say who holds it. A record is the holder's only while LOGBOOK's exclusive locks
// are held (indexes_held): one found without them is stale.
constexpr const char* kHolderFile = "LOGBOOK.holder";

struct HolderRecord {
  int pid = 0;
  std::string command;  // "logbook add"
};

// The line of record, "4711 logbook screen\n".
std::string holder_record_line(const HolderRecord& record);
// Reads the holder record of folder into record; false when there is none, it cannot
// be read (or is not a regular file), its first line is not "PID COMMAND", or it names
// a process that has ended or this process.
bool holder_record_read(const std::string& folder, HolderRecord& record);
// True when record names an owner: a program that holds the log for long and runs the
// work of others on it ("logbook screen", "logbook serve"). Commands that would replace
// or rebuild the log's files are refused while one holds it, since it would go on
// working on the files it holds.
bool holder_is_owner(const HolderRecord& record);
// What a program that will not work beside an owner says of it, after its own name:
// "LOGBOOK is held by logbook screen, pid 4711; close the log there first (nothing was
// changed)".
std::string owner_refusal_text(const HolderRecord& owner);

// Writes bytes as the file name in folder, whole or not at all: into "NAME.PID" beside
// it, sent to the disk, renamed over name in one step, the folder's entries then sent
// to the disk. 0, or -1 with errno, the file beside it removed and name as it was.
int folder_file_replace(const std::string& folder, const std::string& name, std::string_view bytes);

// Reads the whole of the file name in folder into bytes. 0, or -1 with errno: the
// host's reason when it cannot be opened (ENOENT when it does not exist), EIO when it
// cannot be read whole.
int folder_file_read(const std::string& folder, const std::string& name, std::string& bytes);

}  // namespace logbook

#endif  // LOGBOOK_FOLDER_H_
