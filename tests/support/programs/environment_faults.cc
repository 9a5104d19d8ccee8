// Linked only into the test builds of the programs (never into the engine, the shipped
// programs or what is installed): arms the host layer's faults named in LOGBOOK_FAULTS
// ("write:3:short,rename:1", as host_arm_faults reads it) before main() runs, so that
// a test can make a child program fail its Nth call of a kind. A malformed description
// arms what it named before the fault in it.
#include <cstdlib>

#include "platform/host.h"

namespace {

const bool kArmedFromEnvironment = [] {
  const char* description = std::getenv("LOGBOOK_FAULTS");
  return description != nullptr && logbook::host_arm_faults(description);
}();

}  // namespace
