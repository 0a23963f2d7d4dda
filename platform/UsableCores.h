// The cores this process may run on: its CPU affinity (taskset, a container's cpuset), which the count of the
// machine's cores (std::thread::hardware_concurrency) does not see. Worker pools are sized from it, so that a
// process held to two cores does not start a dozen threads that take turns with the main thread.
#pragma once
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kf {

inline int UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace kf
