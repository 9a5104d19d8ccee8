// The bytes of a file to be read once from its start to its end, without a copy of them
// in the program's memory. A regular file is mapped; anything else (a pipe, a terminal,
// /dev/stdin) is first copied into an unnamed temporary file, which is mapped then, so
// that every input is one view of bytes while what it costs in memory is the pages in
// use, and the reader lets go of the pages it has passed.
//
// Invariants
//  (1) While open, bytes() views the whole of the input, as it was when opened; views
//      into it stay valid until the map is closed or destroyed.
//  (2) The temporary copy of an input that is not a regular file has no name, so it
//      leaves nothing behind however the process ends.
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

  // Opens path for reading. An input that is not a regular file is copied into an
  // unnamed temporary file in spool_folder first. False, with errno, when the input
  // cannot be read or copied.
  [[nodiscard]] bool open(const std::string& path, const std::string& spool_folder);
  // The input's bytes; empty before open.
  [[nodiscard]] std::string_view bytes() const { return {data_, size_}; }
  // True when the input is a regular file (it was mapped as it is).
  [[nodiscard]] bool regular() const { return regular_; }
  // Gives back the memory of the pages wholly before offset: the caller reads nothing
  // there again (the bytes stay readable, from the file, should it do so).
  void release_before(std::size_t offset);
  void close();

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // bytes before this were given back
  bool regular_ = false;
};

}  // namespace logbook

#endif  // LOGBOOK_LOG_INPUT_MAP_H_
