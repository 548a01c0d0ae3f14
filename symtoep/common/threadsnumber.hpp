// The process-wide number of worker threads of the threaded kernels.
//
// One 32-bit integer, initially 1, read and set by the caller.  A value below
// 1 is rejected when a threaded routine runs.  C callers reach the same
// storage as `threadsnumber_mp_num_threads_`.
#pragma once

#include <cstdint>

extern "C" {
/// The thread count under its C name.
extern std::int32_t threadsnumber_mp_num_threads_;
}

namespace symtoep::threadsnumber {

/// Number of worker threads used by the threaded kernels; initially 1.
inline std::int32_t& num_threads = ::threadsnumber_mp_num_threads_;

}  // namespace symtoep::threadsnumber
