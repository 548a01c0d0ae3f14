/*
 * Holds the worker-thread count under an unmangled name that C and Fortran can link to.
 */
#include "symtoep/common/threadsnumber.hpp"

extern "C" {
std::int32_t threadsnumber_mp_num_threads_ = 1;
}
