// The processors a program may run on.
#pragma once

namespace symtoep_apps {

/// The CPUs of this process's affinity mask (what taskset, numactl or a
/// batch system left it), at least 1; the machine's count when the mask
/// cannot be read.  The default thread count of every front: a program
/// started on 7 of 15 CPUs runs 7 threads, as the Python package does.
int affinity_cpus() noexcept;

}  // namespace symtoep_apps
