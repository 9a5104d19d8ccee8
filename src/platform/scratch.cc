/*
 * Ties a host_alloc block to an object's lifetime; size 0 still requests one byte, so null means
 * failure.
 */
#include "platform/scratch.h"

#include "platform/fatal.h"
#include "platform/host.h"

namespace logbook {

ScratchBlock::ScratchBlock(std::size_t size)
    : bytes_(static_cast<std::uint8_t*>(host_alloc(size))), size_(size) {
  if (bytes_ == nullptr) report_fatal(NO_MEMORY);
}

ScratchBlock::~ScratchBlock() {
  host_free(bytes_);
}

}  // namespace logbook
