// Type-I sine transform through the descriptor layer only, with its own
// per-length plan list.
//
// Why the odd extension: the real transform of length 2n + 2 of
// w = (0, x(1), …, x(n), 0, −x(n), …, −x(1)) is purely imaginary, and its
// imaginary part at frequency j is −2·Σ_k x(k)·sin(π·j·k/(n+1)) = −y(j).
// That doubles the length of the real transform but has no pre-processing
// step, so its accuracy is that of the real transform at every n.
#include "symtoep/transforms/dst_mkl_lib.hpp"

#include <new>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/transforms/plan_list.hpp"

namespace symtoep::dst_mkl_lib {

dst_mkl_node ll_init_sizes;

namespace {

constexpr std::int32_t kStatusMade = 0;
constexpr std::int32_t kStatusPresent = 1;
constexpr std::int32_t kStatusNoPlan = 2;

dst_mkl_node* find(const dst_mkl_node& list, std::int32_t n) {
  return plan_list::find(list, n);
}

}  // namespace

void dst(dvec x) {
  const library_guard hold;
  if (!plan_list::ensure(ll_init_sizes, x.size(), ll_dst_add_n_dst))
    stop(plan_list::ensure_failure(x.size()), "Error initializing dst()");
  apply_dst(x);
}

std::int32_t init_dst(std::int32_t n) {
  const library_guard hold;
  return ll_dst_add_n_dst(ll_init_sizes, n);
}

void apply_dst(dvec x) {
  const library_guard hold;
  dst_mkl_node* plan = plan_list::lookup(ll_init_sizes, x.size());
  if (plan == nullptr) {
    write_line(failure_kind::argument, "Error: trying to work with a non-initialized problem size");
    return;
  }
  if (plan->n == 0) return;
  dfti::check_status(dfti::sine_transform(plan->descriptor, x));
}

void dst_mkl_finalize() {
  const library_guard hold;
  ll_dst_finalize(ll_init_sizes);
}

void dftierrormanager(std::int32_t status) { dfti::check_status(status); }

std::int32_t ll_dst_add_n_dst(dst_mkl_node& list, std::int32_t n) {
  const library_guard hold;
  if (find(list, n) != nullptr) return kStatusPresent;
  if (n < 0) return kStatusNoPlan;
  if (!plan_list::add_descriptor_node(list, n, 2 * static_cast<std::int64_t>(n) + 2,
                                      "Error allocating memory in ll_dst_add_n_dst"))
    return kStatusNoPlan;
  return kStatusMade;
}

void ll_dst_get_n_node(dst_mkl_node*& node, const dst_mkl_node& list, std::int32_t n) {
  const library_guard hold;
  node = find(list, n);
}

logical ll_dst_exists_n(const dst_mkl_node& list, std::int32_t n) {
  const library_guard hold;
  return find(list, n) != nullptr ? logical_true : logical_false;
}

std::int32_t ll_dst_length(const dst_mkl_node& list) {
  const library_guard hold;
  return plan_list::length(list);
}

std::int32_t ll_dst_remove_node(dst_mkl_node& list, std::int32_t k) {
  const library_guard hold;
  plan_list::remove(list, k);
  return 0;
}

std::int32_t ll_dst_finalize(dst_mkl_node& list) {
  const library_guard hold;
  plan_list::clear(list);
  return 0;
}

}  // namespace symtoep::dst_mkl_lib
