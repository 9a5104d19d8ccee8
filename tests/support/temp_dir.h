// A temporary folder for one test, removed with everything in it when the test ends.
#ifndef LOGBOOK_TESTS_SUPPORT_TEMP_DIR_H_
#define LOGBOOK_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace logbook::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::string& path);
// Writes bytes as the whole content of a file.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool file_exists(const std::string& path);

// Runs the current process's work in folder dir until the guard goes out of scope.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::string previous_;
};

}  // namespace logbook::testing

#endif  // LOGBOOK_TESTS_SUPPORT_TEMP_DIR_H_
