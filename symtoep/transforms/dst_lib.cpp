// Type-I sine transform with a per-length plan list, on the kernels of
// fftpack.hpp.
//
// Why a list: the solvers transform vectors of one or two lengths many
// times, so a linear walk from the newest plan finds the plan at once, and
// the table (⌊2.5·n + 15⌋ doubles) is prepared once per length.  A plan
// owns its table and the n + 1 scratch doubles the in-place kernel needs,
// so a strided or reversed vector is gathered there and scattered back.
#include "symtoep/transforms/dst_lib.hpp"

#include <cstring>
#include <new>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/transforms/fftpack.hpp"
#include "symtoep/transforms/fftpack_detail.hpp"
#include "symtoep/transforms/plan_list.hpp"

namespace symtoep::dst_lib {

dst_node ll_init_sizes;

namespace {

// Route name: zero bytes until the first plan is made.
char tipo_dst[20] = {};
double tiempo_dst = 0.0;

constexpr std::int32_t kStatusMade = 0;
constexpr std::int32_t kStatusPresent = 1;
constexpr std::int32_t kStatusNoMemory = 2;

dst_node* find(const dst_node& list, std::int32_t n) { return plan_list::find(list, n); }

// The plan this thread borrowed, if any.
thread_local borrowed_plan* borrowed = nullptr;

}  // namespace

borrowed_plan::borrowed_plan(const dst_node* plan) noexcept : plan_(plan), previous_(borrowed) {
  if (plan_ == nullptr) return;
  const index_t n = plan_->n;
  ok_ = scratch_.allocate_uninitialized(2 * n + 2);
  if (ok_) borrowed = this;
}

borrowed_plan::~borrowed_plan() {
  if (ok_) borrowed = previous_;
}

void borrowed_plan::transform(dvec x) noexcept {
  const std::int32_t n = plan_->n;
  if (n <= 0) return;
  const dvec work = scratch_.view(0, n);
  copy(cdvec(x), work);
  fftpack::detail::dsint_scratch(n, scratch_.data(), plan_->wsave.data(),
                                 scratch_.data() + n + 1);
  copy(cdvec(work), x);
}

const dst_node* plan_for(std::int32_t n) {
  const library_guard hold;
  if (!plan_list::ensure(ll_init_sizes, n, ll_dst_add_n_dst)) return nullptr;
  return find(ll_init_sizes, n);
}

void dst(dvec x) {
  if (borrowed != nullptr && borrowed->plan()->n == x.size()) {
    borrowed->transform(x);
    return;
  }
  const library_guard hold;
  if (!plan_list::ensure(ll_init_sizes, x.size(), ll_dst_add_n_dst))
    stop("Error initializing dst()");
  apply_dst(x);
}

std::int32_t init_dst(std::int32_t n) {
  const library_guard hold;
  return ll_dst_add_n_dst(ll_init_sizes, n);
}

void apply_dst(dvec x) {
  const library_guard hold;
  dst_node* plan = plan_list::lookup(ll_init_sizes, x.size());
  if (plan == nullptr) {
    write_line("Error: trying to work with a non-initialized problem size");
    return;
  }
  const std::int32_t n = plan->n;
  if (n == 0) return;
  const dvec work = plan->work.view(0, n);
  copy(cdvec(x), work);
  fftpack::dsint(&plan->n, plan->work.data(), plan->wsave.data());
  copy(cdvec(work), x);
}

void dst_finalize() {
  const library_guard hold;
  ll_dst_finalize(ll_init_sizes);
  // The kernels' only kept memory: the large-radix pass's chirp tables.
  fftpack::release_chirp_tables();
}

std::string dst_type() {
  const library_guard hold;
  return std::string(tipo_dst, sizeof tipo_dst);
}

double dst_time() { return tiempo_dst; }

void dftierrormanager(std::int32_t status) { dfti::check_status(status); }

std::int32_t ll_dst_add_n_dst(dst_node& list, std::int32_t n) {
  const library_guard hold;
  if (find(list, n) != nullptr) return kStatusPresent;
  dst_node* node = new (std::nothrow) dst_node();
  if (node == nullptr) {
    write_line("Error allocating memory in ll_dst_add_n_dst");
    return kStatusNoMemory;
  }
  // Table size formed in floating point and truncated; a negative length
  // gets empty arrays (it never meets a vector).
  const index_t n64 = n;
  const auto table = static_cast<index_t>(2.5 * static_cast<double>(n64) + 15.0);
  const bool work_ok = node->work.allocate(n64 + 1 > 0 ? n64 + 1 : 0);
  const bool wsave_ok = work_ok && node->wsave.allocate(table >= 1 ? table : 0);
  if (!work_ok || !wsave_ok) {
    write_line("Error allocating memory in ll_dst_add_n_dst");
    delete node;
    return kStatusNoMemory;
  }
  node->n = n;
  fftpack::dsinti(&node->n, node->wsave.data());
  tiempo_dst = 0.0;
  std::memcpy(tipo_dst, "fftpack             ", sizeof tipo_dst);
  plan_list::push_front(list, node);
  return kStatusMade;
}

void ll_dst_get_n_node(dst_node*& node, const dst_node& list, std::int32_t n) {
  const library_guard hold;
  node = find(list, n);
}

logical ll_dst_exists_n(const dst_node& list, std::int32_t n) {
  const library_guard hold;
  return find(list, n) != nullptr ? logical_true : logical_false;
}

std::int32_t ll_dst_length(const dst_node& list) {
  const library_guard hold;
  return plan_list::length(list);
}

std::int32_t ll_dst_remove_node(dst_node& list, std::int32_t k) {
  const library_guard hold;
  plan_list::remove(list, k);  // the record releases wsave and work
  return 0;
}

std::int32_t ll_dst_finalize(dst_node& list) {
  const library_guard hold;
  plan_list::clear(list);
  return 0;
}

}  // namespace symtoep::dst_lib
