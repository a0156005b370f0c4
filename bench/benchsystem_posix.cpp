/*
 * Reads the calling thread's processor time from its POSIX clock, and memory figures from glibc's
 * allocator and Linux's /proc; the two functions share no state.
 */
#include "benchsystem.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace tervano::bench {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void printMemoryUse()
{
    const struct mallinfo2 heap = mallinfo2();
    // uordblks leaves out separately mapped blocks, so hblkhd is added for the whole.
    std::printf("heap in use at the end: %.1f MB (arena %.1f MB, mmapped %.1f MB)\n",
                (heap.uordblks + heap.hblkhd) / 1048576.0, heap.arena / 1048576.0, heap.hblkhd / 1048576.0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Peak and current resident size.
            if (line.startsWith("VmHWM") || line.startsWith("VmRSS"))
                std::printf("%s\n", line.simplified().constData());
        }
    }
}

} // namespace tervano::bench
