// logbook: a small embedded record database with a compiled-in logbook schema.
//
// This is the header a program built on the engine includes. It gives the schema's
// numbering types and tables, the error codes the engine leaves in errno, and the
// console operations with which the engine reports errors; LOGBOOK_VERSION and its
// parts come with it from <logbook/version.h>. A program that keeps the whole screen
// adds <logbook/terminal.h>, one that keeps files of its own beside the database
// <logbook/folder.h>.
//
// Conventions
//  - Results are 0 for success and -1 for failure, or a RecNo / NodeNo / slot where
//    0 (kNoSlot, -1, for slots) means none; the reason for a failure is left in errno.
//  - Codes 1 to 5 are refusals the caller may show with report_error(). Codes 2, 6, 7
//    and 8 are fatal: reporting them shows the message on line 25 and ends the
//    process with exit status 1, without closing any open file.
//  - Single-threaded: every table is process-wide and unguarded.
#ifndef LOGBOOK_LOGBOOK_H_
#define LOGBOOK_LOGBOOK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <logbook/version.h>

namespace logbook {

// Numbering of the schema and of open files.
using ElementId = std::int16_t;  // element catalogue row, from 1; 0 ends a list
using FileNo = std::int16_t;     // schema file, from 0
using KeyNo = std::int16_t;      // key of a file, from 1; key 1 is the primary key
using DataSlot = std::int16_t;   // open data file, 0 to 20
using TreeSlot = std::int16_t;   // open index file, 0 to 39
using RecNo = std::int32_t;      // record slot of a data file, from 1; 0 = none
using NodeNo = std::int32_t;     // node block of an index file, from 1; 0 = none

// No DataSlot or TreeSlot: what a refused open gives, and the mark of none held.
constexpr std::int16_t kNoSlot = -1;

// The codes the engine leaves in errno.
enum ErrorCode : int {
  NOT_FOUND = 1,
  NO_CURRENT,
  AT_END,
  AT_BEGINNING,
  DUPLICATE,
  NO_MEMORY,
  INDEX_CORRUPT,
  DISK_ERROR,
};

// ---- Schema -------------------------------------------------------------------

struct Element {
  const char* name;
  char type;            // 'A' text, 'N' numeric text
  std::int16_t length;  // characters; the field holds length + 1 bytes
  const char* mask;     // as many underscores as the length
};

constexpr int kElementCount = 25;
constexpr int kFileCount = 4;
constexpr int kMaxFiles = 21;  // FileNo 0 to 20
constexpr int kMaxKeys = 5;    // keys per file
constexpr int kMaxKeyLength = 76;
constexpr int kKeyBufferSize = 80;

// Row e - 1 describes ElementId e.
extern const Element element_table[kElementCount];
// The type letters of the elements, in element order.
extern const char element_types[kElementCount + 1];
// The schema file names in FileNo order, ended by nullptr.
extern const char* const file_table[kFileCount + 1];
// Per file: the 0-terminated ElementIds of its records, in field order.
extern const ElementId* const file_layouts[kFileCount];
// Per file: its keys in KeyNo order, ended by nullptr; each a 0-terminated ElementId list.
extern const ElementId* const* const file_keys[kFileCount];

// Bytes before the field of element in layout; element 0 gives the record length.
// Requires: element is 0 or occurs in layout.
std::int16_t field_offset(ElementId element, const ElementId* layout);
// The fields of one key of a schema file, in key order: where each begins in a record
// and its element's length.
constexpr int kMaxKeyFields = 4;
struct KeyField {
  std::int16_t offset;
  std::int16_t width;
};
struct KeyFields {
  int count = 0;
  std::array<KeyField, kMaxKeyFields> field{};
};
// The fields of key x (from 0, KeyNo x + 1) of file. Requires: file is a schema file
// and x is below key_count(file).
const KeyFields& key_fields(FileNo file, int x);
// True for the FileNo of a schema file (0 to 3).
bool file_in_schema(FileNo file);
// Length in bytes of a record of file; 0 for a FileNo outside the schema.
std::int16_t record_size(FileNo file);
// Length in bytes of a key value: the sum of its elements' lengths.
std::int16_t key_length(const ElementId* key);
// Number of keys of file; 0 for a FileNo outside the schema.
int key_count(FileNo file);
// True when element occurs in layout (a 0-terminated ElementId list).
bool layout_has(const ElementId* layout, ElementId element);
// The ElementId of the element called name ("CALLSIGN", "callsign"), letters compared
// without regard to case; 0 when there is none.
ElementId element_named(const char* name);
// The FileNo of the schema file called name, as file_number finds it, but quietly:
// -1 when there is none, and nothing is written.
FileNo file_named(const char* name);

// ---- Opening and closing sets of files -------------------------------------
//
// A file is opened with its data file, the index of every key and a record buffer,
// and stays open until close_database(). Files are looked for under a path prefix
// that is put in front of each name as it stands ("DATA" gives DATALOGBOOK.dat).

// The name of the data file of file under prefix: prefix + its schema name cut to eight
// characters + ".dat" ("LOGBOOK.dat", "PFX_TRAN.dat"); "" for a FileNo outside the
// schema. Every part of the engine names the file so (open, the makers, check, repair
// and their reports). The name is whole however long it is: where it does not fit in 64
// bytes, open_database and the makers refuse it.
std::string data_file_name(FileNo file, const char* prefix = "");
// The name of the index of key k of file under prefix, formed as data_file_name forms
// its name with ".x" and k in two digits ("LOGBOOK.x01"); "" for a FileNo outside the
// schema or a k outside 1 to 99.
std::string index_file_name(FileNo file, KeyNo k, const char* prefix = "");

// The caller's record buffer of each open file, record_buffer[file]: record_size(file)
// bytes, contents undefined until filled (record_clear); nullptr for a file that is not
// open. No engine operation touches it.
struct RecordBuffers {
  char* operator[](FileNo file) const;
};
extern const RecordBuffers record_buffer;

// Opens each file of files (FileNo values ended by -1) under path. Fatal reports: a
// data file that cannot be opened or does not fit the schema, or a name that does not
// fit in 64 bytes: its name on standard output, then "Disk i/o error"; an index that
// cannot be opened (missing, marked in use, locked by another process, damaged): its
// name, then "Index corrupted"; no memory for the buffer: "Not enough memory". Where
// the engine knows why a file cannot be opened (FileState), a line naming the file
// and what to do goes to standard error first. Returns 0; -1 with errno EBUSY, before
// anything of the list is opened, when it names a file that is open already or names
// one twice; -1 with errno EINVAL when the list names a FileNo outside the schema (the
// files before it are open; nothing of it or after it is).
//
// Files still open when the process ends normally (exit, return from main) are
// closed as close_database() closes them, in the process that opened them. A fatal
// report closes cleanly every file that has not changed since it was opened; every
// index of a changed file keeps its in_use mark until `logbook repair`.
int open_database(const char* path, const FileNo* files);
// Opens files as open_database does, for reading only, by a program that changes
// nothing: every file from a handle open for reading only (so files the process may
// only read, or on a read-only file system, can be opened), no index marked in_use,
// nothing written at any close, at the end of the process or at a fatal report, and
// each index held under a shared lock instead of an exclusive one. Any number of
// programs may hold a log so at once; none of them beside a program that opened it
// with open_database, whose exclusive lock excludes the shared ones both ways. Refuses
// what open_database refuses, with the same reports and results, and answers busy as
// set_open_answers_busy chose; an index marked in_use while no program holds it (left
// open by a program that ended) is its fatal report, which says to run `logbook
// repair`. In a file opened so, record_add, record_update and record_delete fail with
// errno EROFS and change nothing; every read works as in a file open_database opened.
// A file a record operation opens on demand is opened as open_database opens it.
int open_database_readonly(const char* path, const FileNo* files);
// Chooses how open_database meets an index that another running program holds (its
// lock is taken; for open_database_readonly, an exclusive lock): off, as at the start of every
// process, it is the fatal report above; on, open_database returns -1 with errno EBUSY instead and
// leaves every file of that call closed and unmarked, as it found them (files opened by earlier
// calls stay open). Files opened on demand by a record operation are always refused as above.
void set_open_answers_busy(bool on);
// Writes back and closes every open file; harmless with nothing open.
void close_database();

// Sharing open files with a forked process. A child of fork inherits the open files
// and their locks, and may work on them in place of its parent; the two must never
// work on them at the same time, and the child must end with _exit, never with
// close_database, so that the files stay marked open for the parent. A fatal report in
// the child writes nothing of the files (unchanged ones are not closed cleanly there).

// Writes to the files everything close_database would write, except that every index
// keeps its in_use mark: the changed index nodes held in memory, then each index's
// header and each data file's header, in the order close writes them. Every file stays
// open; cursors and current records are as they were. Afterwards the files on disk
// hold the database as it stands, and a copy of them is sound but for the marks of a
// log left open. Files opened by open_database_readonly are not written. Returns 0, or
// -1 with errno DISK_ERROR when a write failed; the writes after it are not made, and
// what the files hold is what a close that failed there would have left, every mark
// kept. Nodes that could not be written are lost from memory too, so after -1 the
// open files can no longer be trusted: report the error (report_error ends the
// process, keeping the marks that send the log to `logbook repair`).
int flush_database();
// Takes every open file as it stands on disk now, after another process sharing it
// (a forked child, say) has changed it and called flush_database: forgets every block
// held in memory for the open files, reads each index header and each data-file
// header again, and checks them as open_database does. Afterwards no file has a
// current record and no key's cursor has a position, as just after opening: record_next
// then reads the first record and record_scan_next starts at record 1.
// Requires: nothing this process changed is held unwritten, that is, it has changed
// nothing since its last flush_database. An index node it still holds changed is the
// fatal report "Index corrupted" naming the index, since its changes and the file's
// cannot both be kept. A header that no longer fits is the fatal report open_database
// gives for it ("Index corrupted" or "Disk i/o error" after the file's name).
void reread_database();

// Blocks of open files are held in memory: index nodes are read once and changed
// there, and reach the index file when they are evicted or the file is closed; blocks
// of data files are kept as read, and every record an operation changes reaches its
// data file before the operation returns. The bound covers all open files together; 0
// holds nothing and writes every node through. Without a call, LOGBOOK_CACHE in the
// environment (bytes, with an optional K, M or G) sets the bound, else the default,
// which holds a log of 1,000,000 contacts whole (165 MiB of files).
constexpr std::size_t kDefaultCacheBytes = std::size_t{176} << 20;
// Sets the bound for what is read or written from now on; a lower bound takes effect
// as blocks are next stored.
void set_cache_limit(std::size_t bytes);

// The FileNo of the schema file called name, letters compared without regard to case;
// -1 after writing "\nNo such file as NAME" to standard error.
FileNo file_number(const char* name);

// ---- Record operations -------------------------------------------------------
//
// Each returns 0, or -1 with the reason in errno. Common to all: -1 with EBADF when
// file is outside 0 to 20 or not open, EINVAL when k is not one of its keys. buffer
// holds record_size(file) bytes; key holds at least the key's length in bytes. Key
// and reference fields hold their full width (blank-padded, as record_clear leaves
// them). Each file has a current record, the one read last, on which update and
// delete act; each key has a browsing cursor of its own.

// Stores buffer and enters it in every index. NOT_FOUND: a value that refers to
// another file's primary key is not there (nothing stored); DUPLICATE: the primary
// key value exists; EFBIG: the data file has handed out its largest RecNo (nothing
// stored). The current record does not change.
int record_add(FileNo file, const char* buffer);
// Reads the first record in key k order whose key equals key, and makes it current.
// NOT_FOUND: none (the cursor is then on the next greater key, if any).
int record_find(FileNo file, KeyNo k, const char* key, char* buffer);
// 0 when a record with that key k value exists; reads nothing. NOT_FOUND otherwise.
int record_exists(FileNo file, KeyNo k, const char* key);
// Reads the record with the lowest / highest key k value. AT_END / AT_BEGINNING: the
// file is empty.
int record_first(FileNo file, KeyNo k, char* buffer);
int record_last(FileNo file, KeyNo k, char* buffer);
// Reads the record after / before key k's cursor. AT_END / AT_BEGINNING at the ends.
int record_next(FileNo file, KeyNo k, char* buffer);
int record_prev(FileNo file, KeyNo k, char* buffer);
// Reads the record at key k's cursor. NOT_FOUND: the cursor is on no record.
int record_current(FileNo file, KeyNo k, char* buffer);
// Every keyed read above fails with INDEX_CORRUPT, leaving buffer and the current
// record as they were, when the index names a record the data file does not hold.

// Rewrites the current record with buffer and replaces its index entries.
// NO_CURRENT: there is no current live record; NOT_FOUND: a reference is not there;
// DUPLICATE: the new primary key value belongs to another record (the stored record
// and all its index entries stay as they were).
int record_update(FileNo file, const char* buffer);
// Removes the current record's index entries and frees it; no record is current
// afterwards. NO_CURRENT: there is no current live record.
int record_delete(FileNo file);
// Reads the next live record after the current one in storage order and makes it
// current; errno is 0. AT_END past the last record.
int record_scan_next(FileNo file, char* buffer);
// Makes no record current, so the next scan starts again at record 1.
int record_scan_reset(FileNo file);

// ---- Record buffers ----------------------------------------------------------

// Blanks every field of a record of file: the element's length in blanks, then NUL.
// A FileNo outside the schema leaves buffer untouched.
void record_clear(FileNo file, char* buffer);
// Blanks every field of layout (a 0-terminated ElementId list) in buffer.
void fields_clear(char* buffer, const ElementId* layout);
// Copies each field whose element occurs in both layouts, text and terminator, never
// more than the field's width; other destination fields keep their content.
void fields_copy(const char* source, char* destination, const ElementId* source_layout,
                 const ElementId* destination_layout);

// Fields by element. Each returns -1 with errno EINVAL when file is outside the schema
// or element is not one of its fields (for record_key: k is not one of its keys).

// Writes text into the field of element in a record of file, blank-padded to the
// element's length and ended by its terminator. A text longer than the element is
// refused with -1 and errno ERANGE, the record unchanged: never cut short, never
// written over the terminator.
int field_set(FileNo file, char* record, ElementId element, const char* text);
// Copies the text of the field of element, without its trailing blanks, into dest of
// capacity bytes, with a terminator. -1 with errno ERANGE (dest an empty string) when
// it does not fit.
int field_get(FileNo file, const char* record, ElementId element, char* dest, std::size_t capacity);
// Builds the value of key k of file from a record, as the engine enters it in the
// index: the texts of the key's fields side by side, in kKeyBufferSize bytes at key
// (zeros after the value). Returns the key's length in bytes.
int record_key(FileNo file, KeyNo k, const char* record, char* key);
// The order every index keeps of two key values of length bytes: byte by byte, each
// byte a signed 8-bit value (0xFF comes before '0'). Negative when a comes first, 0 when
// they are equal, positive when a comes after b. A walk that stops at a bound compares
// keys this way, or it stops where the index has not ended.
int key_order(const char* a, const char* b, int length);

// ---- Console and error reporting ---------------------------------------------

// The message of a code as report_error shows it ("Record not found" for NOT_FOUND);
// nullptr for a code outside 1 to 8.
const char* error_message(int code);
// True for the fatal codes (NO_CURRENT, NO_MEMORY, INDEX_CORRUPT, DISK_ERROR), whose
// report ends the process; false for every other code.
bool error_is_fatal(int code);

// Shows the message of the code in errno on line 25 after the bell (or hands it to the
// report handler); for a fatal code ends the process with exit status 1. A code
// outside 1 to 8 shows "Unknown error".
void report_error();

// What the engine found about a file it could not open.
enum class FileState : int {
  Unknown = 0,    // nothing beyond the code
  OpenElsewhere,  // an index that another running program holds open
  LeftOpen,       // an index marked in use by a program that ended without closing it
  LocksRefused,   // the file system refuses file locks
  Damaged,        // an index file too short or with an impossible header
  MissingLog,     // LOGBOOK.dat does not exist
  MissingFile,    // the data file of another schema file does not exist
  MissingIndex,   // an index file does not exist
  NotRegular,     // a FIFO, a device, a folder or a link to one stands under the name
};

// One report of the engine.
struct EngineReport {
  ErrorCode code;       // 1 to 8
  const char* message;  // the code's message, e.g. "Index corrupted"
  const char* file;     // the file concerned, or nullptr
  FileState state;      // for a file that could not be opened; Unknown otherwise
};

// Receives every report in place of the engine's own output: nothing then goes to
// standard output or standard error for it (the name line of a file that cannot be
// opened included). For a fatal code the process ends with exit status 1 once the
// handler returns, and so too when it throws: the exception is caught inside the engine
// and goes no further, since the engine's tables cannot be used after a fatal report
// (a handler may still end the process itself, e.g. with exit). For a code that is not
// fatal, what the handler throws passes out of report_error. nullptr restores the
// status line. Without a handler, a report with a FileState first writes "NAME: ADVICE"
// as one line to standard error.
using ReportHandler = void (*)(const EngineReport& report);
void set_report_handler(ReportHandler handler);

// What state means and what to do, as a phrase to follow the file's name, e.g. "left
// open by a program that ended without closing it; run `logbook repair`"; "" for
// Unknown.
const char* file_state_advice(FileState state);
// What stands under path when it is not a regular file, as a phrase ("a FIFO", "a
// folder", "a character device", "a block device", "a socket"), links followed;
// nullptr for a regular file or when nothing is there. Every file of a database must
// be a regular file: the engine, check, repair and init open nothing else and never
// wait for one (FileState::NotRegular). The engine's own line for such a file reads
// "NAME: a FIFO, not a regular file; ...".
const char* file_kind_of(const char* path);
// Rings the bell, then shows text on the status line.
void show_alert(const char* text);
// Shows text on line 25 (unprintable bytes as '.') and returns the cursor.
void show_status(const char* text);
// Blanks 50 columns of the status line when a message is showing.
void clear_status();
// Moves the cursor to column x, row y (0-based).
void move_cursor(int x, int y);
// Writes one character; 200 moves the cursor up and 205 forward.
void put_char(int c);
// Erases the display.
void clear_screen();
// Reads one key without echo: a plain key gives its code, an extended key 128 plus
// its scan code (arrow up 200, arrow right 205).
std::int16_t read_key();

// ---- Making database files -------------------------------------------------
//
// Each makes the files of one schema file under a path prefix, as open_database names
// them, and replaces whatever stood under those names. Returns 0, or -1 with the reason
// in errno: the host's own for a failed create, write or close, EIO for a short write,
// EINVAL for a FileNo outside the schema, ENAMETOOLONG for a name that does not fit in
// 64 bytes; a file whose creation failed is left as the file system left it. No memory
// for an index block is the fatal report "Not enough memory", before that index is
// touched.

// Makes the data file of file (prefix + "LOGBOOK.dat" for LOGBOOK) with no record.
int create_data_file(const char* prefix, FileNo file);
// Makes an empty index for each key of file, prefix + "<name>.x01", ".x02", ... in KeyNo
// order, and stops at the first failure; failed_key, when given, then receives the
// KeyNo whose file failed (0 when file is outside the schema).
int create_file_indexes(const char* prefix, FileNo file, KeyNo* failed_key = nullptr);
// Makes the whole of file empty: its data file, then its indexes. On failure
// failed_key, when given, receives the KeyNo of the index that failed, or 0 when the
// data file did (or file is outside the schema).
int create_database(const char* prefix, FileNo file, KeyNo* failed_key = nullptr);

// ---- Checking and repairing a database folder ---------------------------------
//
// Both take the folder that holds the files (".", or a path of any length; file names
// inside it are the schema's), work on every schema file whose data file exists, and
// may run while nothing is open in the process (database_check_held is for the
// process that holds the database open).

// Whether an index file carries its in_use mark, and why. The mark is set while a
// program that writes (open_database) has the index open: programs that only read
// (open_database_readonly) never set it.
enum class InUse : int {
  Clear,          // not marked
  LeftOpen,       // marked by a program that ended without closing it
  HeldElsewhere,  // a running program that writes holds it open
};

struct IndexSummary {
  KeyNo key = 0;
  std::string name;      // e.g. "LOGBOOK.x01"
  bool present = false;  // the file exists
  bool regular = true;   // false: a FIFO, a device or a folder stands under the name
  bool sound = false;    // a valid tree that agrees with the data file
  InUse in_use = InUse::Clear;
  long entries = 0;  // entries in the tree
  int height = 0;    // levels, 0 for an empty tree
  long nodes = 0;    // nodes in the tree
};

struct FileSummary {
  FileNo file = 0;
  std::string name;  // e.g. "LOGBOOK.dat"
  long records = 0;  // live records
  long freed = 0;    // freed records
  long slots = 0;    // record slots in the file (record_limit - 1 when sound)
  std::vector<IndexSummary> indexes;
};

struct CheckReport {
  std::vector<std::string> problems;  // one readable line each, naming the file
  std::vector<FileSummary> files;     // every schema file whose data file exists
  bool open_elsewhere = false;        // a running program holds the database open
  bool read_elsewhere = false;        // running programs read it (no problem: they
                                      // change nothing, and it is checked all the same)
  // A file of the database is not a regular file (a problem names it); repair refuses
  // until it is moved away.
  bool not_regular = false;
  // When LOGBOOK.dat does not exist: what to do, as a phrase to follow its name, naming
  // the backup folders that hold one ("does not exist, and `logbook repair` cannot make
  // it ..."); "" otherwise. A problem carries it too.
  std::string missing_log;
  // LOGBOOK.dat does not exist, and no other file of the database nor a backup that
  // holds one is there: the folder holds no log at all.
  bool nothing_there = false;
  bool sound() const { return problems.empty() && !open_elsewhere && !files.empty(); }
};

// Long work tells how far it is: done out of total units of the named phase.
using ProgressFn = std::function<void(const char* phase, long done, long total)>;

// A program's own rule for the records it keeps. The engine stores whatever bytes a
// record holds; a rule says which live records the program cannot take as they stand
// (say a date field that holds no date): what is wrong, as a phrase ("its DT is not a
// date"), or "" when nothing is. record is record_size(file) bytes as the data file
// holds them, so a damaged one may lack a field's terminator (field_get reads it
// safely). check counts each record a rule faults as a problem; repair sets it aside in
// repair-rejects.txt and frees it, as it does a second record of one key 1 value.
using RecordRule = std::function<std::string(FileNo file, const char* record)>;

// Checks the database in folder and fills report. Reads only: opens no file for
// writing, takes no lock and no in_use mark, changes no byte; a program opening the
// database meanwhile is never refused because of it. Checks, per schema file whose
// data file exists: the data header against the file's size, the freed chain, each
// index (header, in_use, tree), and that every live record has exactly one entry per
// key carrying its key value, every entry names a live record, and key 1 values are
// unique. A file held open by a running program is reported as such (its files on
// disk are not up to date while it runs) and not checked further; a file that is not
// a regular file is a problem and is read no further (report.not_regular). With a
// rule, each live record it faults is a problem too. Returns 0 when the folder is
// sound, 1 when it has problems, -1 (errno set) when the folder cannot be read at all.
int database_check(const char* folder, CheckReport& report, const ProgressFn& progress = {},
                   const RecordRule& rule = {});
// Checks the database in folder as database_check does, for the process that holds it
// open itself (open_database, open_database_readonly), or a forked child of that process
// working on the files it shares: the locks this process holds are its own and no other
// program's, so an index it has open is not reported as held by another program and
// is checked as it stands on disk; the in_use mark of an index it has open to write is
// its own too and no problem (InUse::Clear). So, once the process has written back what
// it changed (flush_database), the report is the one database_check gives of the same
// files after the process has closed them cleanly. An index is open in this process
// when it is the same file (device and inode), whatever path opened it; every other
// file is checked as database_check checks it. Reads only, as database_check does;
// uses one free slot of the index table at a time, and leaves the files this process
// has open, their cursors and current records as they were. Results as for
// database_check.
// Requires: what the process changed is on disk (flush_database), or the report is of
// the files as they were before it.
int database_check_held(const char* folder, CheckReport& report, const ProgressFn& progress = {},
                        const RecordRule& rule = {});

struct RepairOptions {
  ProgressFn progress;
  RecordRule rule;  // records it faults are set aside; the check afterwards uses it too
};

struct RepairReport {
  std::vector<std::string> actions;  // what was done, one readable line each
  bool refused = false;              // a running program holds the database open
  std::string not_regular;           // "LOGBOOK.x01 is a FIFO, not a regular file", or ""
  std::string backup;                // the backup folder made, "" when none was needed
  long records = 0;                  // live records kept, all files together
  long recovered = 0;                // records found past the old record_limit
  long freed = 0;                    // freed records on the rebuilt chains
  long set_aside = 0;                // records written to repair-rejects.txt and freed
  int indexes_kept = 0;
  int indexes_rebuilt = 0;  // rebuilt or made
  CheckReport after;        // check's verdict on the folder afterwards
};

// Makes the database in folder sound again, keeping every record its data files hold.
// Refuses, changing nothing, when a running program holds it open (report.refused),
// and when one of its files, or one it would write (repair-rejects.txt), is not a
// regular file (report.not_regular names it); holds every index's lock from its first
// look to its last rename. Recovers each data
// header from the file (record_limit from its size, the freed chain from the freed
// marks; a partial last record is cut off), keeps every index that is sound and
// agrees with the data (clearing a stale in_use), rebuilds every other one and makes
// missing ones. Of two live records with the same key 1 value it keeps the one the
// key 1 index names (else the lower RecNo) and sets the other aside in
// repair-rejects.txt. Every file it changes is first copied into a backup folder
// backup-YYYYMMDD-HHMMSS/ and then replaced by a new file written beside it, synced
// and renamed over it, so a repair ended at any moment leaves a folder that a second
// repair finishes. Returns 0 when the folder is sound afterwards, 1 when it was
// refused or problems remain, -1 (errno set) when a file could not be read or written.
int database_repair(const char* folder, const RepairOptions& options, RepairReport& report);

// ---- Making a database folder ------------------------------------------------

struct InitOptions {
  bool force = false;  // replace a log that holds records, after backing it up
};

struct InitReport {
  std::vector<std::string> made;  // files made, e.g. "PREFIX.dat"
  std::vector<std::string> kept;  // files that were there and stay as they were
  std::string backup;             // with force: the backup folder of what was replaced
  bool refused = false;           // a running program holds the database open
  std::string not_regular;        // "LOGBOOK.x01 is a FIFO, not a regular file", or ""
  bool holds_log = false;         // a data file holds records, and force was not given
  long records = 0;               // live records the data files hold afterwards
};

// Makes the whole database in folder: the LOGBOOK files as mklogbook makes them and
// the empty PREFIX, PFX_TRANS and OFFSET files. Without force it never replaces a
// file: it makes the schema files whose data file is missing and keeps the others
// (report.holds_log when one of them holds records), so it is the safe way to complete
// a folder. With force, every schema file there is first copied into a backup folder
// backup-YYYYMMDD-HHMMSS/ (UTC), then all are made empty. Refuses, changing nothing,
// while a running program holds the database open (report.refused), and when one of
// its files is not a regular file (report.not_regular names it). Returns 0 when
// the folder holds the whole database afterwards, 1 when it was refused or nothing
// could be made because a log holds records, -1 (errno set) when a file could not be
// read or written.
int database_init(const char* folder, const InitOptions& options, InitReport& report);

}  // namespace logbook

#endif  // LOGBOOK_LOGBOOK_H_
