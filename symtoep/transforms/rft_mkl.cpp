// Real Fourier transform with a per-length list of committed descriptors.
//
// Why a list of descriptors: the convolution and the Gohberg–Semencul
// products transform many vectors of a few lengths; committing a
// descriptor makes the FFTW plans once, and each later transform only runs
// them.  Strided vectors (matrix rows, sections) are gathered into a
// contiguous copy, transformed and scattered back, since a descriptor
// computes on contiguous storage.
#include "symtoep/transforms/rft_mkl.hpp"

#include <new>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/transforms/plan_list.hpp"

namespace symtoep::rft_mkl {

rft_node ll_init_sizes;

namespace {

constexpr std::int32_t kStatusMade = 0;
constexpr std::int32_t kStatusPresent = 1;
constexpr std::int32_t kStatusNoPlan = 2;

rft_node* find(const rft_node& list, std::int32_t n) { return plan_list::find(list, n); }

void transform(dvec x, bool forward) {
  if (!plan_list::ensure(ll_init_sizes, x.size(), ll_rft_add_n_rft))
    stop(plan_list::ensure_failure(x.size()), "Error initializing rft()");
  apply_rft(x, forward ? logical_true : logical_false);
}

}  // namespace

void rft(dvec x) {
  const library_guard hold;
  transform(x, true);
}

void irft(dvec x) {
  const library_guard hold;
  transform(x, false);
}

void apply_rft(dvec x, logical forward) {
  const library_guard hold;
  rft_node* plan = plan_list::lookup(ll_init_sizes, x.size());
  if (plan == nullptr) {
    write_line(failure_kind::argument, "Error: trying to work with a non-initialized problem size");
    return;
  }
  const std::int32_t n = plan->n;
  if (n == 0) return;
  auto run = [&](double* data) {
    dfti::check_status(is_true(forward)
                           ? dfti::dfti_compute_forward_d(plan->descriptor, data)
                           : dfti::dfti_compute_backward_d(plan->descriptor, data));
  };
  if (x.contiguous()) {
    run(x.data());
    return;
  }
  workspace<double> buf(n);
  if (!buf.ok()) fail_line(failure_kind::memory, "Error allocating memory in apply_rft");
  copy(cdvec(x), buf.view());
  run(buf.data());
  copy(cdvec(buf.view()), x);
}

dfti::descriptor_handle plan_for(std::int32_t n) {
  const library_guard hold;
  if (!plan_list::ensure(ll_init_sizes, n, ll_rft_add_n_rft))
    stop(plan_list::ensure_failure(n), "Error initializing rft()");
  rft_node* plan = plan_list::lookup(ll_init_sizes, n);
  // Both directions, made here: the threads that run them never plan.
  dfti::check_status(dfti::make_backward_plan(plan->descriptor));
  return plan->descriptor;
}

std::int32_t init_rft(std::int32_t n) {
  const library_guard hold;
  return ll_rft_add_n_rft(ll_init_sizes, n);
}

void rft_finalize() {
  const library_guard hold;
  ll_rft_finalize(ll_init_sizes);
}

void dftierrormanager(std::int32_t status) { dfti::check_status(status); }

std::int32_t ll_rft_add_n_rft(rft_node& list, std::int32_t n) {
  const library_guard hold;
  if (find(list, n) != nullptr) return kStatusPresent;
  if (n < 0) return kStatusNoPlan;
  if (!plan_list::add_descriptor_node(list, n, n, "Error allocating memory in ll_rft_add_n_rft"))
    return kStatusNoPlan;
  return kStatusMade;
}

logical ll_rft_exists_n(const rft_node& list, std::int32_t n) {
  const library_guard hold;
  return find(list, n) != nullptr ? logical_true : logical_false;
}

rft_node* ll_rft_get_n_node(const rft_node& list, std::int32_t n) {
  const library_guard hold;
  return find(list, n);
}

std::int32_t ll_rft_length(const rft_node& list) {
  const library_guard hold;
  return plan_list::length(list);
}

std::int32_t ll_rft_remove_node(rft_node& list, std::int32_t k) {
  const library_guard hold;
  plan_list::remove(list, k);
  return 0;
}

std::int32_t ll_rft_finalize(rft_node& list) {
  const library_guard hold;
  plan_list::clear(list);
  return 0;
}

}  // namespace symtoep::rft_mkl
