/*
 * Counts the processors in the affinity mask, else takes the thread library's figure.
 */
#include "platform/cores.h"

#include <sched.h>

#include <thread>

int usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // The call above fails if the kernel's mask outgrows cpu_set_t; 0 here means unknown.
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}
