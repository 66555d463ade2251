#pragma once

namespace tonquel {

// The cores this process may run on: those of its affinity (a `taskset` or a job object may
// leave it fewer than the machine has), at least one. Where the system cannot tell, the
// machine's.
unsigned usable_cores();

}  // namespace tonquel
