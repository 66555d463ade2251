#include "engine/job/usable_cores.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace tonquel {

unsigned usable_cores() {
  // The mask covers the process's processor group, which on machines of up to 64 cores is all.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 && process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tonquel
