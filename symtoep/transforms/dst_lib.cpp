// Type-I sine transform with a per-length plan list, on the kernels of
// fftpack.hpp.
//
// Why a list: the solvers transform vectors of one or two lengths many
// times, so a linear walk from the newest plan finds the plan at once, and
// the table (⌊2.5·n + 15⌋ doubles) is prepared once per length.  A plan on
// the kernels owns its table and the n + 1 scratch doubles the in-place
// kernel needs, so a strided or reversed vector is gathered there and
// scattered back; a plan on the back end owns its committed descriptor
// (whose buffer takes the odd extension) and nothing else.
//
// The trial runs each route once on (1, …, n) and measures each result
// against the closed form
//     y(j) = (−1)^{j+1}·(n+1)·cot(πj/(2(n+1)))
// evaluated in long double, the cotangent of the smaller argument taken
// as a tangent of the complementary one (no cancellation near j = n).
#include "symtoep/transforms/dst_lib.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/transforms/cosine_sums.hpp"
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

// Relative 2-norm error of y against the transform of (1, …, n).
double trial_error(const double* y, index_t n) {
  using ld = long double;
  const ld big = static_cast<ld>(n + 1);
  const ld quarter = std::numbers::pi_v<ld> / (2 * big);  // π/(2(n+1))
  ld err = 0, norm = 0;
  const auto add = [&](index_t j, ld cot) {
    const ld ref = (j % 2 == 1 ? big : -big) * cot;
    const ld d = static_cast<ld>(y[j - 1]) - ref;
    err += d * d;
    norm += ref * ref;
  };
  // One tangent for j and N − j: cot(πj/(2N)) = 1/tan(πj/(2N)), and
  // cot(π(N − j)/(2N)) = tan(πj/(2N)) (N = n + 1).
  for (index_t j = 1; 2 * j <= n + 1; ++j) {
    const ld tj = std::tan(quarter * static_cast<ld>(j));
    add(j, 1 / tj);
    if (n + 1 - j != j) add(n + 1 - j, tj);
  }
  return static_cast<double>(std::sqrt(err / norm));
}

// A committed descriptor for the back-end route of length n, or null (no
// memory, or the back end failed: the kernels serve then).
dfti::descriptor_handle back_end_descriptor(std::int32_t n) {
  dfti::descriptor_handle h = nullptr;
  const std::int64_t length = 2 * static_cast<std::int64_t>(n) + 2;
  if (dfti::dfti_create_descriptor_1d(h, dfti::DFTI_DOUBLE, dfti::DFTI_REAL, 1, length) !=
          dfti::DFTI_NO_ERROR ||
      dfti::dfti_set_value_intval(h, dfti::DFTI_PACKED_FORMAT, dfti::DFTI_PACK_FORMAT) !=
          dfti::DFTI_NO_ERROR ||
      dfti::dfti_commit_descriptor_external(h) != dfti::DFTI_NO_ERROR) {
    if (h != nullptr) dfti::dfti_free_descriptor_external(h);
    return nullptr;
  }
  return h;
}

// Whether the back end should serve the plan `node` (its kernel table
// prepared): the trial of both routes, or what route_choice imposes.  On
// true the plan's descriptor is committed.
bool choose_back_end(dst_node& node) {
  const route_rule rule = route_choice.load(std::memory_order_relaxed);
  const std::int32_t n = node.n;
  if (rule == route_rule::kernels || n <= 0) return false;
  if (rule == route_rule::trial && n < trial_length) return false;
  node.descriptor = back_end_descriptor(n);
  if (node.descriptor == nullptr) return false;
  if (rule == route_rule::back_end) return true;
  // Both routes run on the kernel's scratch, one after the other: the
  // trial needs no memory beyond the two plans (at n = 10⁶ they are some
  // 70 MB already).
  const index_t nn = n;
  double* const w = node.work.data();
  const auto ramp = [w, nn] {
    for (index_t k = 0; k < nn; ++k) w[k] = static_cast<double>(k + 1);
  };
  ramp();
  fftpack::dsint(&node.n, w, node.wsave.data());
  const double kernel_err = trial_error(w, nn);
  ramp();
  const bool failed = dfti::sine_transform(node.descriptor, node.work.view(0, nn)) !=
                      dfti::DFTI_NO_ERROR;
  const double back_err = trial_error(w, nn);
  // By accuracy alone, so that every process takes the same route.
  const bool take = !failed && back_err <= kernel_err;
  if (!take) dfti::dfti_free_descriptor_external(node.descriptor);
  return take;
}

}  // namespace

std::atomic<route_rule> route_choice{route_rule::trial};

borrowed_plan::borrowed_plan(const dst_node* plan, bool in_thread) noexcept
    : plan_(plan), previous_(borrowed), in_thread_(in_thread) {
  if (plan_ == nullptr) return;
  const index_t n = plan_->n;
  if (is_true(plan_->use_fftpack)) {
    ok_ = scratch_.allocate_uninitialized(2 * n + 3);
  } else {
    buffer_.emplace(2 * n + 2);
    ok_ = buffer_->ok();
  }
  if (ok_ && in_thread_) borrowed = this;
}

borrowed_plan::~borrowed_plan() {
  if (ok_ && in_thread_) borrowed = previous_;
}

void borrowed_plan::transform(dvec x) {
  const std::int32_t n = plan_->n;
  if (n <= 0) return;
  if (!is_true(plan_->use_fftpack)) {
    // The plan is only read: its descriptor runs on this guard's buffer.
    dfti::check_status(dfti::sine_transform(const_cast<dst_node*>(plan_)->descriptor, x, &*buffer_));
    return;
  }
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
    stop(plan_list::ensure_failure(x.size()), "Error initializing dst()");
  apply_dst(x);
}

namespace {

// The cosine sums with `plan` (only read): on the back end in `own` (null:
// the descriptor's own buffer), on the kernels in `scratch` (2n + 3
// doubles); either made here when not given.
void cosine_sums_with(const dst_node& plan, dvec x, dfti::transform_buffer* own,
                      double* scratch) {
  const std::int32_t n = plan.n;
  if (n <= 0) return;
  if (!is_true(plan.use_fftpack)) {
    dfti::check_status(dfti::cosine_transform(const_cast<dst_node&>(plan).descriptor, x, own));
    return;
  }
  workspace<double> mine;
  const index_t nn = n;
  if (scratch == nullptr) {
    if (!mine.allocate_uninitialized(2 * nn + 3))
      fail_line(failure_kind::memory, "Error allocating memory in cosine_sums");
    scratch = mine.data();
  }
  scratch[0] = 0.0;
  scratch[nn + 1] = 0.0;
  copy(cdvec(x), dvec(scratch + 1, nn));
  fftpack::detail::dcost_scratch(n, scratch, plan.wsave.data(), scratch + nn + 2);
  copy(cdvec(scratch + 1, nn), x);
}

}  // namespace

void borrowed_plan::cosine(dvec x) {
  cosine_sums_with(*plan_, x, buffer_ ? &*buffer_ : nullptr, scratch_.data());
}

void cosine_sums(dvec x) {
  if (borrowed != nullptr && borrowed->plan()->n == x.size()) {
    borrowed->cosine(x);
    return;
  }
  // Under the lock the descriptor's own buffer serves, as in apply_dst.
  const library_guard hold;
  if (!plan_list::ensure(ll_init_sizes, x.size(), ll_dst_add_n_dst))
    stop(plan_list::ensure_failure(x.size()), "Error initializing dst()");
  cosine_sums_with(*plan_list::lookup(ll_init_sizes, x.size()), x, nullptr, nullptr);
}

std::int32_t init_dst(std::int32_t n) {
  const library_guard hold;
  return ll_dst_add_n_dst(ll_init_sizes, n);
}

void apply_dst(dvec x) {
  const library_guard hold;
  dst_node* plan = plan_list::lookup(ll_init_sizes, x.size());
  if (plan == nullptr) {
    write_line(failure_kind::argument, "Error: trying to work with a non-initialized problem size");
    return;
  }
  const std::int32_t n = plan->n;
  if (n == 0) return;
  if (!is_true(plan->use_fftpack)) {
    dfti::check_status(dfti::sine_transform(plan->descriptor, x));
    return;
  }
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
    write_line(failure_kind::memory, "Error allocating memory in ll_dst_add_n_dst");
    return kStatusNoMemory;
  }
  // Table size formed in floating point and truncated; a negative length
  // gets empty arrays (it never meets a vector).
  const index_t n64 = n;
  const auto table = static_cast<index_t>(2.5 * static_cast<double>(n64) + 15.0);
  const bool work_ok = node->work.allocate(n64 + 1 > 0 ? n64 + 1 : 0);
  const bool wsave_ok = work_ok && node->wsave.allocate(table >= 1 ? table : 0);
  if (!work_ok || !wsave_ok) {
    write_line(failure_kind::memory, "Error allocating memory in ll_dst_add_n_dst");
    delete node;
    return kStatusNoMemory;
  }
  node->n = n;
  fftpack::dsinti(&node->n, node->wsave.data());
  const bool back_end = choose_back_end(*node);
  if (back_end) {
    // The kernel's arrays are not needed by this plan.
    node->use_fftpack = logical_false;
    node->wsave.release();
    node->work.release();
  }
  tiempo_dst = 0.0;
  std::memcpy(tipo_dst, back_end ? "fftw3               " : "fftpack             ",
              sizeof tipo_dst);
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
