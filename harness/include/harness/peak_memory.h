// The peak resident memory of a process, as Linux reports it (VmHWM in
// /proc/<pid>/status): what a flood test reads before and after the flood.
#pragma once

#include <sys/types.h>

namespace harness {

// The peak resident memory of the process pid, in KiB; -1 if unknown.
long peakMemoryKiB(pid_t pid);
// The same of this process.
long peakMemoryKiB();

} // namespace harness
