#include "engine/job/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace tonquel {
namespace {

// As under `taskset -c A,B`: a thread allowed two of the machine's cores counts two. The
// affinity is set on a thread of the test's own, which a new thread inherits like a process.
TEST(UsableCores, AreThoseOfTheAffinityNotAllOfTheMachine) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  if (cpus.size() < 3) GTEST_SKIP() << "needs three cores to leave out one";
  EXPECT_EQ(usable_cores(), cpus.size());

  unsigned counted = 0;
  std::thread narrowed([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cpus[0], &two);
    CPU_SET(cpus[1], &two);
    if (sched_setaffinity(0, sizeof two, &two) == 0) counted = usable_cores();
  });
  narrowed.join();
  EXPECT_EQ(counted, 2u);
}

}  // namespace
}  // namespace tonquel
