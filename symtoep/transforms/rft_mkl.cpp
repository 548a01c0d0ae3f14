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
  std::int32_t n = 0;
  if (!plan_list::plan_length(x.size(), n) ||
      (find(ll_init_sizes, n) == nullptr && ll_rft_add_n_rft(ll_init_sizes, n) != 0))
    stop("Error initializing rft()");
  apply_rft(x, forward ? logical_true : logical_false);
}

}  // namespace

void rft(dvec x) { transform(x, true); }

void irft(dvec x) { transform(x, false); }

void apply_rft(dvec x, logical forward) {
  std::int32_t n = 0;
  rft_node* plan = plan_list::plan_length(x.size(), n) ? find(ll_init_sizes, n) : nullptr;
  if (plan == nullptr) {
    write_line("Error: trying to work with a non-initialized problem size");
    return;
  }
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
  if (!buf.ok()) fail_line("Error allocating memory in apply_rft");
  copy(cdvec(x), buf.view());
  run(buf.data());
  copy(cdvec(buf.view()), x);
}

std::int32_t init_rft(std::int32_t n) { return ll_rft_add_n_rft(ll_init_sizes, n); }

void rft_finalize() { ll_rft_finalize(ll_init_sizes); }

void dftierrormanager(std::int32_t status) { dfti::check_status(status); }

std::int32_t ll_rft_add_n_rft(rft_node& list, std::int32_t n) {
  if (find(list, n) != nullptr) return kStatusPresent;
  if (n < 0) return kStatusNoPlan;
  rft_node* node = new (std::nothrow) rft_node();
  if (node == nullptr) {
    write_line("Error allocating memory in ll_rft_add_n_rft");
    return kStatusNoPlan;
  }
  node->n = n;
  // The node is linked only once its descriptor is committed: a failing
  // back end (with an end handler that throws) leaves the list as it was.
  struct free_on_unwind {
    rft_node* node;
    ~free_on_unwind() { delete node; }
  } pending{node};
  dfti::make_pack_descriptor(node->descriptor, n);
  pending.node = nullptr;
  plan_list::push_front(list, node);
  return kStatusMade;
}

logical ll_rft_exists_n(const rft_node& list, std::int32_t n) {
  return find(list, n) != nullptr ? logical_true : logical_false;
}

rft_node* ll_rft_get_n_node(const rft_node& list, std::int32_t n) { return find(list, n); }

std::int32_t ll_rft_length(const rft_node& list) { return plan_list::length(list); }

std::int32_t ll_rft_remove_node(rft_node& list, std::int32_t k) {
  rft_node* node = plan_list::unlink(list, k);
  if (node == nullptr) return 0;
  if (node->descriptor != nullptr) dfti::dfti_free_descriptor_external(node->descriptor);
  delete node;
  return 0;
}

std::int32_t ll_rft_finalize(rft_node& list) {
  const std::int32_t count = ll_rft_length(list);
  for (std::int32_t i = 0; i < count; ++i) ll_rft_remove_node(list, 1);
  return 0;
}

}  // namespace symtoep::rft_mkl
