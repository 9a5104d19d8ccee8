// Scratch blocks: temporary memory obtained from the host for one operation and given
// back when the block goes out of scope, on every path. Copying is refused, so a block
// has one owner. Failing to obtain one is the
// fatal NO_MEMORY report ("Not enough memory", exit status 1), so a ScratchBlock that
// exists always holds its bytes.
#ifndef LOGBOOK_PLATFORM_SCRATCH_H_
#define LOGBOOK_PLATFORM_SCRATCH_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace logbook {

class ScratchBlock {
 public:
  // Obtains size bytes, or ends the program with NO_MEMORY.
  explicit ScratchBlock(std::size_t size);
  ~ScratchBlock();
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;

  std::uint8_t* data() { return bytes_; }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() { return {bytes_, size_}; }

 private:
  std::uint8_t* bytes_;
  std::size_t size_;
};

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_SCRATCH_H_
