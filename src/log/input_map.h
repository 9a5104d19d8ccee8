// The bytes of a file to be read once from its start to its end, without a copy of them
// in the program's memory. Every input (a regular file, a pipe, a terminal,
// /dev/stdin) is first copied into an unnamed temporary file, which is mapped then, so
// that every input is one view of bytes that no other program can change or shorten
// while it is read, and what it costs in memory is the pages in use: the reader lets go
// of the pages it has passed. A regular file is mapped as it is only where no copy can
// be made (the spool folder cannot be written).
//
// Invariants
//  (1) While open, bytes() views the whole of the input, as it was when copied; views
//      into it stay valid until the map is closed or destroyed.
//  (2) The temporary copy has no name, so it leaves nothing behind however the process
//      ends.
// One owner; not copyable.
#ifndef LOGBOOK_LOG_INPUT_MAP_H_
#define LOGBOOK_LOG_INPUT_MAP_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace logbook {

class InputMap {
 public:
  InputMap() = default;
  InputMap(const InputMap&) = delete;
  InputMap& operator=(const InputMap&) = delete;
  ~InputMap();

  // Opens path for reading: copies it into an unnamed temporary file in spool_folder
  // and maps that (a regular file that cannot be copied is mapped itself). False, with
  // errno, when the input cannot be read, or is no regular file and cannot be copied.
  [[nodiscard]] bool open(const std::string& path, const std::string& spool_folder);
  // The input's bytes; empty before open.
  [[nodiscard]] std::string_view bytes() const { return {data_, size_}; }
  // True when the input is a regular file (not a pipe, terminal or device).
  [[nodiscard]] bool regular() const { return regular_; }
  // Gives back the memory of the pages wholly before offset: the caller reads nothing
  // there again (the bytes stay readable, from the file, should it do so).
  void release_before(std::size_t offset);
  // Gives back the memory of every page, for a caller that reads the input again from
  // its start (release_before then counts from the start again).
  void release_all();
  void close();

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // bytes before this were given back
  bool regular_ = false;
};

}  // namespace logbook

#endif  // LOGBOOK_LOG_INPUT_MAP_H_
