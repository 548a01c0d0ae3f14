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
/// The process-wide default: the routines of the C and Fortran faces read
/// it at their entry and pass it down; the C++ routines and plans that
/// take a thread count of their own (count_plan, the solves' `threads`)
/// do not read it.
extern std::int32_t& num_threads;

/// num_threads when it is at least 1; otherwise writes "Num threads not
/// valid = " and the value, and ends the process.
std::int32_t checked_num_threads();

/// The thread count of a call: `asked`, or num_threads when asked is 0;
/// either must be at least 1 (else as checked_num_threads).
std::int32_t checked_num_threads(std::int32_t asked);

}  // namespace symtoep::threadsnumber
