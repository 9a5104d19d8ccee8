// A file that appears whole or not at all. The bytes go to a temporary file in the
// folder of the final path, and only when every one of them is written and on the disk
// is that file given its name; until then nothing of it is visible under the name.
//
// Invariants
//  (1) The final path never names part of a file: it names nothing, what it named
//      before, or the whole of what was written.
//  (2) kNew never writes over an existing file: a name taken when the file is finished
//      is a failure (errno EEXIST), checked in the same step that gives the name.
//  (3) An unfinished file leaves nothing behind: abandon, the destructor and every
//      failure remove the temporary file. Where the file system allows it the
//      temporary file has no name at all (O_TMPFILE), so that even a process killed
//      outright leaves nothing; elsewhere it is ".NAME.PID-N.part" beside the final
//      path, which only a process ended without unwinding (a signal's default action,
//      a fatal report) can leave.
//  (4) While any WholeFile is open, SIGXFSZ is ignored, so that a file-size limit is a
//      failed write (EFBIG) rather than the end of the program; the action before the
//      first of them opened comes back when the last is done, in whatever order.
// One writer per object; not copyable.
#ifndef LOGBOOK_LOG_WHOLE_FILE_H_
#define LOGBOOK_LOG_WHOLE_FILE_H_

#include <functional>
#include <string>
#include <string_view>

namespace logbook {

class WholeFile {
 public:
  enum class Mode {
    kNew,      // the final path must not exist
    kReplace,  // the final path is replaced in one step
  };

  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();

  // Starts a file that is to become path. False, with errno, when no temporary file
  // can be made in its folder.
  [[nodiscard]] bool open(const std::string& path, Mode mode = Mode::kNew);
  // Appends bytes (buffered). False, with errno, once a write has failed; later calls
  // and finish then fail too.
  [[nodiscard]] bool write(std::string_view bytes);
  // Writes what is buffered, sends the file to the disk and gives it the path of open.
  // False, with errno, when any of it failed; the temporary file is then removed.
  [[nodiscard]] bool finish();
  // As finish, but gives the file the first name of name_of(1), name_of(2), ... that
  // is free (kNew), trying at most tries names; chosen is the name given.
  [[nodiscard]] bool finish_first_free(const std::function<std::string(int)>& name_of, int tries,
                                       std::string& chosen);
  // Removes the temporary file; the final path is left as it was.
  void abandon();

 private:
  [[nodiscard]] bool flush();
  [[nodiscard]] bool place(const std::string& path);

  int fd_ = -1;
  Mode mode_ = Mode::kNew;
  std::string path_;       // the final path
  std::string temporary_;  // the temporary file's name; "" when it has none
  std::string buffer_;
  int error_ = 0;            // the errno of the first failed write; 0 while all went well
  bool holds_xfsz_ = false;  // this file counts among those that ignore SIGXFSZ
};

// Writes bytes as a whole file at path (see WholeFile). False, with errno, when it
// could not.
[[nodiscard]] bool write_whole_file(const std::string& path, std::string_view bytes,
                                    WholeFile::Mode mode = WholeFile::Mode::kNew);

}  // namespace logbook

#endif  // LOGBOOK_LOG_WHOLE_FILE_H_
