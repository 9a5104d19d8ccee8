// Standard output and standard error for the host layer, with a capture hook for tests.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host.h"

namespace logbook {
namespace {

// Borrowed, not owned: the string must outlive the capture. Null sends output to stdout.
std::string* capture_sink = nullptr;

// Formats into a string of exactly the needed length.
std::vector<char> vformat(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its list, so it runs on a copy and args stays fresh for the second
  // pass.
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // "abc" needs 3 and gets 4 chars; an empty or failed format gives a lone terminator, so
  // host_printf adds no text.
  std::vector<char> text(needed > 0 ? static_cast<std::size_t>(needed) + 1 : 1, '\0');
  if (needed > 0) std::vsnprintf(text.data(), text.size(), format, args);
  return text;
}

}  // namespace

void host_out(const char* bytes, std::size_t n) {
  if (capture_sink != nullptr) {
    capture_sink->append(bytes, n);
    return;
  }
  std::fwrite(bytes, 1, n, stdout);
}

void host_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::vector<char> text = vformat(format, args);
  va_end(args);
  host_out(text.data(), std::strlen(text.data()));
}

void host_flush() {
  if (capture_sink == nullptr) std::fflush(stdout);
}

void host_eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

bool format_bounded(char* dest, std::size_t capacity, const char* format, ...) {
  if (capacity == 0) return false;
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(dest, capacity, format, args);
  va_end(args);
  // needed leaves out the terminator: with capacity 8, 7 characters fit, while 8 leave dest empty
  // rather than cut short.
  if (needed < 0 || static_cast<std::size_t>(needed) >= capacity) {
    dest[0] = '\0';
    return false;
  }
  return true;
}

void host_capture_output(std::string* sink) {
  // Pushes out text buffered before the capture, since host_flush does nothing while a sink is
  // set.
  if (capture_sink == nullptr) std::fflush(stdout);
  capture_sink = sink;
}

}  // namespace logbook
