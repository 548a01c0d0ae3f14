// The C face seen from C++: its declarations name the library's own storage
// and records.
#include <gtest/gtest.h>

#include <type_traits>

#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/threadsnumber.hpp"

namespace {

TEST(CFace, ThreadCountStartsAtOneAndIsTheCSymbol) {
  EXPECT_EQ(&threadsnumber_mp_num_threads_, &symtoep::threadsnumber::num_threads);
  EXPECT_EQ(symtoep::threadsnumber::num_threads, 1);
  symtoep::threadsnumber::num_threads = 3;
  EXPECT_EQ(threadsnumber_mp_num_threads_, 3);
  threadsnumber_mp_num_threads_ = 1;
  EXPECT_EQ(symtoep::threadsnumber::num_threads, 1);
}

TEST(CFace, IntervalRecordIsTheLibrarysType) {
  EXPECT_TRUE((std::is_same_v<interval_node, symtoep::ll_intervals::interval_node>));
}

}  // namespace
