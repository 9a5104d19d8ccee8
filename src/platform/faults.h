// Fault injection inside the host layer: every host call asks fault_check() first.
// Counting and arming are plain arrays indexed by HostCall; with nothing armed the
// check is an increment and one comparison.
#ifndef LOGBOOK_PLATFORM_FAULTS_H_
#define LOGBOOK_PLATFORM_FAULTS_H_

#include "platform/host.h"

namespace logbook {

enum class FaultVerdict { Proceed, Fail, Short };

// Counts a call of kind and says whether this call must fail or fall short.
FaultVerdict fault_check(HostCall kind);

}  // namespace logbook

#endif  // LOGBOOK_PLATFORM_FAULTS_H_
