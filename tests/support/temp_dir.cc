/*
 * Gives tests a folder and a working directory that are undone by destructors, and reads and
 * writes whole files as raw bytes.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace logbook::testing {

TempDir::TempDir() {
  // mkdtemp writes the real name over the X's, so the pattern must be a writable string and is the
  // path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "logbook-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // A test may have made the folder read-only, which would stop the removal of its entries, so the
  // owner's rights come back first. The error_code forms keep the destructor from throwing.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // These iterators skip no whitespace. A failed open yields an empty vector, the same as an empty
  // file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  return std::filesystem::exists(path);
}

ChangeDir::ChangeDir(const std::string& dir) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) throw std::runtime_error("getcwd failed");
  previous_ = buffer;
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ChangeDir::~ChangeDir() {
  // A destructor cannot report this by throwing, and going on would leave later relative paths
  // pointing into the wrong folder.
  if (chdir(previous_.c_str()) != 0) std::abort();
}

}  // namespace logbook::testing
