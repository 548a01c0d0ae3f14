// The thread count under its C name.  The storage is the C symbol; the
// library's own name, threadsnumber::num_threads, refers to it.
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/threadsnumber.hpp"

extern "C" {
int32_t threadsnumber_mp_num_threads_ = 1;
}

namespace symtoep::threadsnumber {
std::int32_t& num_threads = ::threadsnumber_mp_num_threads_;
}  // namespace symtoep::threadsnumber
