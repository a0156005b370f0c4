/*
 * Takes thread time and process memory from Win32 counters; when a query fails, the time is 0 and
 * the memory line is left out.
 */
#include "benchsystem.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>

namespace tervano::bench {

double threadCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](FILETIME t) {
        // Joins the 32-bit halves into one count: high 1, low 5 gives 4294967301.
        return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // 100 ns steps.
    return (ticks(kernel) + ticks(user)) / 1e4;
}

void printMemoryUse()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        std::printf("working set: %.1f MB, at its peak %.1f MB\n", counters.WorkingSetSize / 1048576.0,
                    counters.PeakWorkingSetSize / 1048576.0);
}

} // namespace tervano::bench
