// Host layer: the only code that calls the operating system. Files, console output,
// the keyboard, memory and ending the process all pass through here.
//
// Contract
//  - A file Handle is a positive int. A call that opens a file and fails gives
//    kNoHandle; 0 never names an open file, so tables of handles mark a free slot
//    with kFreeSlot.
//  - Transfers are positioned: one call moves one block at an absolute offset. They
//    return the number of bytes moved or -1; callers decide what a short count means.
//    Positioning is part of the transfer and counted as a call of its own kind (Seek):
//    a negative offset, or a seek fault, refuses the transfer before anything moves.
//  - Failing calls return -1 and leave the host's reason in errno.
//  - Every kind of call is counted, and a test can make the Nth call of a kind fail
//    (see Faults below). With no fault armed the check is one predictable branch.
// Single-threaded.
#ifndef LOGBOOK_PLATFORM_HOST_H_
#define LOGBOOK_PLATFORM_HOST_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <logbook/folder.h>

namespace logbook {

using Handle = int;
constexpr Handle kNoHandle = -1;  // what a failed open gives
constexpr Handle kFreeSlot = 0;   // never an open file's: a table's free slot

// ---- Files -------------------------------------------------------------------

// A handle is only ever a regular file's. The three calls that open one never wait
// (a FIFO or a device cannot hold them) and refuse whatever else stands under the
// name, or behind a symbolic link of that name (a link to a regular file opens that
// file): a folder with errno EISDIR, a FIFO, a device or a socket with errno
// kNotRegularFile. host_not_regular tells both from other failures, host_file_kind
// says what the file is.
constexpr int kNotRegularFile = EMEDIUMTYPE;  // no other host call gives it
inline bool host_not_regular(int error) {
  return error == kNotRegularFile || error == EISDIR;
}

// Deletes the file; 0 or -1.
int host_remove(const char* path);
// Creates (or truncates) an ordinary read-write file and opens it; a Handle or
// kNoHandle.
Handle host_create(const char* path);
// Opens an existing file for reading and writing, bytes as they are; a Handle or
// kNoHandle.
Handle host_open(const char* path);
// Opens an existing file for reading only; a Handle or kNoHandle. Nothing written
// through the host layer can reach a file opened so.
Handle host_open_readonly(const char* path);
// What stands under path when it is not a regular file, as a phrase ("a FIFO", "a
// folder", "a character device", "a block device", "a socket"), links followed;
// nullptr for a regular file or when nothing is there.
const char* host_file_kind(const char* path);
// 0 when path is a folder that can be read; -1 with the host's reason otherwise.
// Counted as Open.
int host_folder_readable(const char* path);
// The names of the entries of the folder at path ("." and ".." left out), in no
// particular order; 0, or -1 with the host's reason. Counted as Open.
int host_list_folder(const char* path, std::vector<std::string>& names);
// Closes the handle; 0 or -1.
int host_close(Handle h);
// Reads up to n bytes at offset; the count read (short at end of file) or -1.
long host_read(Handle h, std::int64_t offset, void* buffer, std::size_t n);
// Writes n bytes at offset; the count written or -1.
long host_write(Handle h, std::int64_t offset, const void* buffer, std::size_t n);
// Takes an exclusive advisory lock on the whole file without waiting; 0, or -1 with
// errno EAGAIN when another open file description holds it (in this process or
// another), or the host's reason (ENOLCK, EINVAL, ...) when the file system refuses
// locks. The lock belongs to the open file, not the process: a forked child shares
// it, and it goes with the last close of the handle. Requires a handle open for
// writing.
int host_lock(Handle h);
// Takes a shared advisory lock on the whole file without waiting: any number of open
// file descriptions hold one together, and none is held beside an exclusive lock
// (host_lock). 0, or -1 with errno EAGAIN when another open file description holds an
// exclusive lock, or the host's reason when the file system refuses locks. Works on
// any handle, read-only included; the lock belongs to the open file as host_lock's
// does.
int host_lock_shared(Handle h);
// Whether another open file description holds a lock on the file, tested without
// taking one (any handle, read-only included): 1 held, 0 free, -1 with the host's
// reason when the file system cannot tell.
int host_lock_held(Handle h);
// host_lock_held telling the two kinds apart (LockHeld, <logbook/folder.h>): 0 with held set, or -1
// with the host's reason when the file system cannot tell.
int host_lock_probe(Handle h, LockHeld& held);
// Sends what was written to the file to the disk before it returns; 0 or -1.
int host_sync(Handle h);
// Renames from over to (replacing to in one step); 0 or -1.
int host_rename(const char* from, const char* to);
// Makes the folder path; 0 or -1 (errno EEXIST when something has that name).
int host_make_dir(const char* path);
// Sends a folder's entries (renames, new files) to the disk; 0 or -1.
int host_sync_dir(const char* path);
// Cuts the file to size bytes; 0 or -1.
int host_truncate(Handle h, std::int64_t size);
// The size of the file in bytes, or -1.
std::int64_t host_file_size(Handle h);
// True when the two handles are open on one file (the same device and inode), however
// each was opened and by whatever path; false when either cannot be told.
bool host_same_file(Handle a, Handle b);

// ---- Memory ------------------------------------------------------------------

// A block of n bytes, or nullptr.
void* host_alloc(std::size_t n);
// Gives a block back; nullptr is ignored.
void host_free(void* block);

// ---- Console -----------------------------------------------------------------

// Appends bytes to standard output (buffered until host_flush).
void host_out(const char* bytes, std::size_t n);
// printf-style text to standard output.
void host_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends what standard output holds to the console.
void host_flush();
// printf-style text to standard error, unbuffered.
void host_eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into dest of capacity bytes. Returns false, with dest an empty string, when
// the result does not fit whole: names are refused, never cut short.
bool format_bounded(char* dest, std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- Keyboard ----------------------------------------------------------------

// One key without echo, in the keyboard's two-step form: a plain key gives its code
// (1 to 255); an extended key gives 0 and the next call its scan code (arrow up 72,
// right 77, down 80, left 75, Home 71, End 79, Page Up 73, Page Down 81, Insert 82,
// Delete 83, F1 to F10 59 to 68, Shift-Tab 15). From a terminal, raw mode is set for
// the read and restored after it, unless the terminal is held; otherwise bytes are
// taken as they come. kHostEndOfInput at end of input.
int host_getch();
// What the keyboard calls give when they give no key; the console's kEndOfInput and
// kNoKey have the same values.
constexpr int kHostEndOfInput = -1;  // standard input has ended or cannot be read
constexpr int kHostNoKey = -2;       // the time ran out or a caught signal arrived

// Holds standard input's terminal in raw mode (no echo, no line editing, no signal
// keys) until host_release_terminal, so that keys typed ahead are never echoed. The
// mode found is restored by host_release_terminal and on every end of the process
// that runs the host layer: exit, return from main, host_exit (fatal reports). False
// when standard input is no terminal.
bool host_hold_terminal();
void host_release_terminal();

// Catches SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ and SIGWINCH from now until
// host_release_signals: a caught signal only ends a host_getch_wait under way (or the
// next one) and waits to be taken, and a write to an output that is gone or full fails
// instead of ending the process.
void host_catch_signals();
void host_release_signals();
// In a forked child of a process that holds the terminal: the terminal's mode and the
// signals caught for it are the parent's; this process restores no mode at its end and
// puts back the signal actions that were there before host_catch_signals.
void host_forget_terminal();
// The caught signal not yet taken (SIGTERM first, SIGWINCH last), or 0.
int host_take_signal();

// As host_getch, but waits at most milliseconds (-1: without end): kHostNoKey when the
// time ran out or a caught signal arrived before a key.
int host_getch_wait(int milliseconds);

// The size of the terminal on standard output; false when it is none.
bool host_terminal_size(int& columns, int& rows);

// ---- Process -----------------------------------------------------------------

// The number of the running process.
int host_process_id();
// True when a process with number pid runs (one this process may not signal
// included); false for pid <= 0.
bool host_process_running(int pid);
// Registers fn to run when the process ends normally (exit, return from main); false
// when it cannot be registered.
bool host_at_exit(void (*fn)());

// Ends the process with status, restoring the terminal and flushing standard output.
[[noreturn]] void host_exit(int status);

// A harness that must outlive fatal reports (a fuzzer) installs a hook that host_exit
// calls after flushing; a hook that throws unwinds the engine's scratch blocks and
// leaves its tables as they stood, with files still open. A hook that returns lets
// the process end as usual. nullptr removes it.
using ExitHook = void (*)(int status);
void host_set_exit_hook(ExitHook hook);

// ---- Faults and counters (for tests) -------------------------------------------

enum class HostCall : int {
  Remove,
  Create,
  Open,
  Close,
  Seek,
  Read,
  Write,
  Lock,
  Alloc,
  Sync,
  Rename,
  Count
};

enum class FaultMode : int {
  Fail,   // the call fails with -1 (nullptr for Alloc) and errno EIO (ENOMEM);
          // host_open_readonly, host_folder_readable and host_list_folder
          // count as Open, host_make_dir as Create,
          // host_sync_dir and host_truncate as Sync, host_lock_shared,
          // host_lock_held and host_lock_probe as Lock; a
          // Seek is the positioning of a read or write, which then fails
  Short,  // a transfer moves half its bytes and reports that count
};

// Makes the nth call of kind counted from now fail (n >= 1); n = 0 disarms it.
void host_fail_nth(HostCall kind, long n, FaultMode mode = FaultMode::Fail);
// Disarms every fault.
void host_clear_faults();
// Calls of kind since the start of the process or the last host_reset_counters.
long host_calls(HostCall kind);
void host_reset_counters();
// Arms faults from a description "kind:n[:short],..." (kinds: remove create open close
// seek read write lock alloc sync rename); false on a malformed description. Nothing in
// the engine reads the environment for faults: only the test builds of the programs
// arm LOGBOOK_FAULTS this way when they start, so that a test can make a child fail.
bool host_arm_faults(const char* description);

// One file transfer as the host layer was asked for it.
struct Transfer {
  HostCall kind;  // Read or Write
  Handle handle;
  std::int64_t offset;
  std::size_t bytes;
};
// Appends every later host_read and host_write to *log (nullptr stops recording).
void host_record_transfers(std::vector<Transfer>* log);

// Sends standard output into *sink instead of the console (nullptr restores it).
void host_capture_output(std::string* sink);

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_HOST_H_
