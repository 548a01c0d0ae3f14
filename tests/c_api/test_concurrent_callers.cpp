// Several threads calling the library at once: calc_intervals from two
// threads (which used to tear down each other's pool), and a mix of callers
// that share the plan lists, the pools, the solvers' remembered counts and
// the random generator.  Every result equals the one computed alone; the
// thread checker watches the whole run.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/random.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;

// The pieces calc_intervals makes, flattened.
std::vector<double> pieces(const std::vector<double>& t, double a, double b, std::int32_t n_max) {
  interval_node head{};
  const auto n = static_cast<std::int32_t>(t.size());
  EXPECT_EQ(calc_intervals(&head, &n, t.data(), &a, &b, &n_max), 0);
  std::vector<double> flat(
      static_cast<std::size_t>(ll_intervals_mp_ll_serialize_mem_(&head, nullptr, nullptr)));
  symtoep_desc1 d;
  ll_intervals_mp_ll_serialize_(
      &head, symtoep_dvec(&d, flat.data(), static_cast<std::ptrdiff_t>(flat.size()), 1), nullptr,
      nullptr);
  ll_intervals_mp_ll_finalize_(&head);
  return flat;
}

std::vector<double> solve(const std::vector<double>& t, std::int32_t nref) {
  std::vector<double> b(t.size(), 1.0), x(t.size());
  toeplitz_cauchy::stoepsv(t, b, dvec(x), nref);
  return x;
}

std::vector<double> transform(std::vector<double> x) {
  dst_lib::dst(x);
  return x;
}

struct threads_setting {
  explicit threads_setting(std::int32_t k) { threadsnumber::num_threads = k; }
  ~threads_setting() { threadsnumber::num_threads = 1; }
};

TEST(ConcurrentCallers, TwoSlicingsAtOnce) {
  const std::vector<double> t1 = matrices::family("laplace:300");
  const std::vector<double> t2 = matrices::family("kms:250:0.6");
  const threads_setting threads(2);  // set before the callers start
  const std::vector<double> want1 = pieces(t1, 0.0, 4.0, 25);
  const std::vector<double> want2 = pieces(t2, 0.2, 4.1, 20);
  std::vector<std::vector<double>> got1(3), got2(3);
  std::thread a([&] {
    for (auto& g : got1) g = pieces(t1, 0.0, 4.0, 25);
  });
  std::thread b([&] {
    for (auto& g : got2) g = pieces(t2, 0.2, 4.1, 20);
  });
  a.join();
  b.join();
  for (const auto& g : got1) EXPECT_EQ(g, want1);
  for (const auto& g : got2) EXPECT_EQ(g, want2);
}

TEST(ConcurrentCallers, MixedCallersShareTheProcessWideState) {
  const std::vector<double> t1 = matrices::family("prolate:200:0.3");
  const std::vector<double> t2 = matrices::family("random:150:4");
  const std::vector<double> v = symtoep::testing::random_vector(77, 5);
  const threads_setting threads(3);
  // prolate's eigenvalues lie within rounding of 0 and 1, where no count
  // can be trusted: the interval reaches a little beyond both.
  const std::vector<double> want_pieces = pieces(t1, -0.01, 1.01, 30);
  const std::vector<double> want_x = solve(t2, 2);
  const std::vector<double> want_v = transform(v);
  random_seed(11);
  std::vector<double> want_r(500);
  random_number(dvec(want_r));

  std::vector<double> got_pieces, got_x, got_v, got_r(500);
  bool x_same = true;
  std::thread slicer([&] { got_pieces = pieces(t1, -0.01, 1.01, 30); });
  std::thread solver([&] {
    got_x = solve(t2, 2);
    // A call that omits nref uses the remembered count of the same solver.
    std::vector<double> b(t2.size(), 1.0);
    toeplitz_cauchy::stoepsv(t2, b);
    x_same = b == got_x;
  });
  std::thread transformer([&] {
    for (int k = 0; k < 20; ++k) got_v = transform(v);
  });
  std::thread drawer([&] {
    random_seed(11);
    random_number(dvec(got_r));
  });
  slicer.join();
  solver.join();
  transformer.join();
  drawer.join();
  EXPECT_EQ(got_pieces, want_pieces);
  EXPECT_EQ(got_x, want_x);
  EXPECT_TRUE(x_same);
  EXPECT_EQ(got_v, want_v);
  // Nobody else draws in this test: the sequence is the seeded one.
  EXPECT_EQ(got_r, want_r);
}

}  // namespace
