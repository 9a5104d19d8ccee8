// Memory blocks for the host layer.
#include <cerrno>
#include <cstdlib>

#include "platform/faults.h"
#include "platform/host.h"

namespace logbook {

void* host_alloc(std::size_t n) {
  if (fault_check(HostCall::Alloc) != FaultVerdict::Proceed) {
    errno = ENOMEM;
    return nullptr;
  }
  return std::malloc(n == 0 ? 1 : n);
}

void host_free(void* block) {
  std::free(block);
}

}  // namespace logbook
