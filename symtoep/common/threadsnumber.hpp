// The process-wide number of worker threads of the threaded kernels.
//
// One 32-bit integer, initially 1, read and set by the caller.  A value below
// 1 is rejected when a threaded routine runs.  C and Fortran callers reach
// the same storage under the symbol threadsnumber_mp_num_threads_ (see
// symtoep/c_api/symtoep.h, whose unit defines the storage).
#pragma once

#include <cstdint>

namespace symtoep::threadsnumber {

/// Number of worker threads used by the threaded kernels; initially 1.
extern std::int32_t& num_threads;

}  // namespace symtoep::threadsnumber
