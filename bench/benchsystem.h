#pragma once

// What the benchmarks ask of the system beyond the program's own platform layer: one
// implementation file per system, benchsystem_posix.cpp and benchsystem_win.cpp.
namespace tervano::bench {

// Processor time the calling thread has used, in milliseconds.
double threadCpuMs();

// Prints the memory the process holds at the end and at its peak.
void printMemoryUse();

} // namespace tervano::bench
