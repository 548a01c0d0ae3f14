// The Gohberg–Semencul operator of a shift: its column, spectra, products,
// refinement and backward error; the header says why.
//
// Layout.  Every transform runs in place on a buffer of m + 2 doubles:
// rft_mkl's plan in FFTW's layout (pair k at 2k, 2k + 1, k = 0 … m/2), or
// from m = 2¹⁸ on the pieces of split_fft (frequency k at its own slot);
// either way a product of spectra is one complex product per slot, and no
// copy into the pack layout is made.  A product with the inverse:
//   w1 = spectrum of α·b padded with zeros;
//   for (S, w) in (X, w2), (U, w3):  w = conj(S)·w1, backward (the
//     correlation L(v)ᵀ·b in entries 0 … n−1), entries n … m−1 cleared,
//     forward, w = S·w, backward (L(v)·L(v)ᵀ·b);
//   y = w2 − w3 (entries 0 … n−1).
// With m ≥ 2n − 1 nothing wraps round onto the entries kept.  The scale α
// = 1/(m²·x(1)) takes both unnormalised round trips and the 1/x(1).
#include "symtoep/eigensolvers/gs_operator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "symtoep/common/library_lock.hpp"
#include "symtoep/transforms/split_fft.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/bordered_solve.hpp"
#include "symtoep/toeplitz_solvers/inverse_column.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace symtoep::eigen_toep::detail {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

}  // namespace



namespace {

// The transforms cut in pieces share the whole team; a half of a product
// that runs beside the other one (two halves on two threads) runs its
// transforms alone, on one plan of FFTW: only lengths below 2¹⁸, which are
// not cut, do so.
void forward(const gs_operator& op, dfti::transform_buffer& w) {
  if (op.split)
    split_fft::forward(*op.split, *op.team, w.data());
  else
    dfti::check_status(dfti::forward_in_buffer(op.plan, w));
}

void backward(const gs_operator& op, dfti::transform_buffer& w) {
  if (op.split)
    split_fft::backward(*op.split, *op.team, w.data());
  else
    dfti::check_status(dfti::backward_in_buffer(op.plan, w));
}

// Entries or slots [0, count) in pieces of `grain`, on the team when the
// transforms are cut (the loops are as long as the transforms are), else
// in the calling thread.  f(first, last) does the same arithmetic for any
// cut: every entry is computed alone.
constexpr index_t grain = 1 << 15;
template <class F>
void over_entries(const gs_operator& op, index_t count, F&& f) {
  if (!op.split || op.team->size() == 1) {
    f(index_t{0}, count);
    return;
  }
  auto piece = [&](index_t i) { f(i * grain, std::min(count, (i + 1) * grain)); };
  op.team->run((count + grain - 1) / grain, piece);
}

// One half of a product: w = L(v)·L(v)ᵀ·(α·b)·m² from op.w1, the spectrum
// of α·b, and s, that of v.
struct half_job {
  const gs_operator* op;
  const dfti::transform_buffer* s;
  dfti::transform_buffer* w;
};

void half_product(const half_job& job) {
  const gs_operator& op = *job.op;
  const double* s = job.s->data();
  const double* b = op.w1->data();
  double* z = job.w->data();
  const index_t pairs = op.m / 2 + 1;
  over_entries(op, pairs, [&](index_t first, index_t last) {
    for (index_t k = first; k < last; ++k) {  // conj(S)·B
      const double sr = s[2 * k], si = s[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
      z[2 * k] = sr * br + si * bi;
      z[2 * k + 1] = sr * bi - si * br;
    }
  });
  backward(op, *job.w);
  over_entries(op, op.m - op.n, [&](index_t first, index_t last) {
    for (index_t i = op.n + first; i < op.n + last; ++i) z[i] = 0.0;
  });
  forward(op, *job.w);
  over_entries(op, pairs, [&](index_t first, index_t last) {
    for (index_t k = first; k < last; ++k) {  // S·W
      const double sr = s[2 * k], si = s[2 * k + 1], wr = z[2 * k], wi = z[2 * k + 1];
      z[2 * k] = sr * wr - si * wi;
      z[2 * k + 1] = sr * wi + si * wr;
    }
  });
  backward(op, *job.w);
}

// y = (T − σI)⁻¹·b by the form, without refinement.
void product(gs_operator& op, cdvec b, dvec y) {
  double* w = op.w1->data();
  over_entries(op, op.m, [&](index_t first, index_t last) {
    for (index_t i = first; i < last; ++i) w[i] = i < op.n ? op.alpha * b[i] : 0.0;
  });
  forward(op, *op.w1);
  half_job halves[2] = {{&op, op.spec_x.get(), op.w2.get()}, {&op, op.spec_u.get(), op.w3.get()}};
  if (!op.split && op.team) {
    auto one = [&](index_t h) { half_product(halves[h]); };
    op.team->run(2, one);
  } else {
    half_product(halves[0]);
    half_product(halves[1]);
  }
  const double* p = op.w2->data();
  const double* q = op.w3->data();
  over_entries(op, op.n, [&](index_t first, index_t last) {
    for (index_t i = first; i < last; ++i) y[i] = p[i] - q[i];
  });
  ++op.counts.products;
}

// The refinement loop shared by gs_apply and gs_judge: y and its backward
// error e (op.r its residual) in, refined out; returns the steps kept.
std::int32_t refine(gs_operator& op, cdvec b, dvec y, double& e, double target,
                    std::int32_t min_steps) {
  std::int32_t steps = 0;
  while (steps < max_refinement && (e > target || steps < min_steps)) {
    product(op, op.r.view(), op.d.view());
    over_entries(op, op.n, [&](index_t first, index_t last) {
      for (index_t i = first; i < last; ++i) y[i] = y[i] + op.d[i];
    });
    const double next = gs_backward_error(op, b, y);
    if (!(next < e)) {
      // No better: back to the previous iterate, and no more steps.
      for (index_t i = 0; i < op.n; ++i) y[i] = y[i] - op.d[i];
      break;
    }
    ++steps;
    const bool halved = next <= 0.5 * e;
    e = next;
    if (!halved) break;
  }
  return steps;
}

void tally(gs_operator& op, std::int32_t steps, double e, double target) {
  ++op.counts.applications;
  if (steps > 0) ++op.counts.refined;
  if (!(e <= target)) ++op.counts.short_of_target;
  if (!(e <= op.counts.worst_backward_error)) op.counts.worst_backward_error = e;
}

std::unique_ptr<dfti::transform_buffer> buffer(index_t m) {
  auto p = std::unique_ptr<dfti::transform_buffer>(new (std::nothrow) dfti::transform_buffer(m));
  if (p && !p->ok()) p.reset();
  return p;
}

}  // namespace

index_t gs_length(index_t n) noexcept {
  const index_t least = n <= 1 ? 2 : 2 * n - 1;
  auto usable = [](index_t m) { return m < split_fft::split_length || split_fft::splits(m); };
  index_t best = 2;
  while (best < least) best *= 2;  // a power of two always qualifies
  for (index_t p2 = 2; p2 < best; p2 *= 2)
    for (index_t p3 = p2; p3 < best; p3 *= 3)
      for (index_t p5 = p3; p5 < best; p5 *= 5)
        if (p5 >= least && usable(p5)) best = p5;
  return best;
}

gs_refusal gs_make(gs_operator& op, cdvec t, double sigma, std::int32_t threads) {
  const library_guard hold;  // the transform's plan and the column's solve
  const index_t n = t.size();
  op.team.reset();
  op.split.reset();
  op.plan = nullptr;
  op.spec_x.reset();
  op.spec_u.reset();
  op.w1.reset();
  op.w2.reset();
  op.w3.reset();
  op.circulant.release();
  op.m = 0;
  op.n = n;
  op.sigma = sigma;
  op.counts = gs_counts{};
  op.first_entry = std::numeric_limits<double>::quiet_NaN();
  op.column_condition = std::numeric_limits<double>::quiet_NaN();
  op.column_error = std::numeric_limits<double>::quiet_NaN();
  const index_t m = gs_length(n);
  // The column first, with only its own n doubles held: its solve's
  // arrays are gone before the spectra's are made.
  if (m > std::numeric_limits<std::int32_t>::max() || !op.d.allocate(n) || !op.r.allocate(n) ||
      !op.column.allocate(n))
    return gs_refusal::memory;
  copy(t, op.column.view());
  op.column[0] = t[0] - sigma;
  toeplitz_cauchy::inverse_column_report rep;
  // Without the solve's condition probe: the condition is judged from the
  // form itself (gs_judge), and x is the same bits with or without it.
  const std::int32_t status =
      toeplitz_detail::inverse_column(t, sigma, op.d.view(), &rep, threads, false);
  op.column_condition = rep.condition;
  op.column_error = rep.backward_error;
  if (status != 0) return gs_refusal::column;
  const dvec x = op.d.view();
  double xmax = 0.0;
  for (index_t i = 0; i < n; ++i) xmax = std::fmax(xmax, std::fabs(x[i]));
  op.first_entry = x[0] / xmax;
  if (!(std::fabs(x[0]) >= gs_first_entry_limit * xmax)) return gs_refusal::first_entry;

  op.spec_x = buffer(m);
  op.spec_u = buffer(m);
  op.w1 = buffer(m);
  op.w2 = buffer(m);
  op.w3 = buffer(m);
  if (!op.spec_x || !op.spec_u || !op.w1 || !op.w2 || !op.w3 || !op.circulant.allocate(m / 2 + 1))
    return gs_refusal::memory;
  if (split_fft::splits(m)) {
    op.split = std::make_unique<split_fft::plan>();
    if (!split_fft::make(*op.split, m)) {
      op.split.reset();
      return gs_refusal::memory;
    }
  } else {
    op.plan = rft_mkl::plan_for(static_cast<std::int32_t>(m));
  }
  // The team: every thread for transforms cut in pieces, two for the
  // halves of a product below that; the team of one thread does the pieces
  // when the call has no more.
  const std::int32_t team = op.split ? std::max(threads, 1)
                            : threads >= 2 && n >= gs_parallel_order ? 2
                                                                     : 1;
  if (op.split || team > 1) {
    try {
      op.team = std::make_unique<thread_team>(team);
    } catch (const std::bad_alloc&) {
      return gs_refusal::memory;
    }
  }
  op.threads = op.team ? op.team->size() : 1;
  op.m = m;
  double* sx = op.spec_x->data();
  double* su = op.spec_u->data();
  for (index_t i = 0; i < m; ++i) {
    sx[i] = i < n ? x[i] : 0.0;
    su[i] = 0.0;
  }
  for (index_t i = 1; i < n; ++i) su[i] = x[n - i];
  forward(op, *op.spec_x);
  forward(op, *op.spec_u);
  const double md = static_cast<double>(m);
  op.alpha = 1.0 / (md * (x[0] * md));
  // The circulant of order m whose leading block is T − σI: its
  // eigenvalues are the (real) spectrum of its first column.
  double* v = op.w1->data();
  for (index_t i = 0; i < m; ++i) v[i] = 0.0;
  for (index_t i = 0; i < n; ++i) v[i] = op.column[i];
  for (index_t i = 1; i < n; ++i) v[m - i] = op.column[i];
  forward(op, *op.w1);
  for (index_t k = 0; k <= m / 2; ++k) op.circulant[k] = v[2 * k];  // slot k
  op.nu = 0.0;
  for (index_t i = 0; i < n; ++i) op.nu += std::fabs(op.column[i]);
  return gs_refusal::none;
}

double gs_backward_error(gs_operator& op, cdvec b, cdvec y) {
  const index_t n = op.n, m = op.m;
  double* w = op.w1->data();
  over_entries(op, m, [&](index_t first, index_t last) {
    for (index_t i = first; i < last; ++i) w[i] = i < n ? y[i] : 0.0;
  });
  forward(op, *op.w1);
  over_entries(op, m / 2 + 1, [&](index_t first, index_t last) {
    for (index_t k = first; k < last; ++k) {
      w[2 * k] = w[2 * k] * op.circulant[k];
      w[2 * k + 1] = w[2 * k + 1] * op.circulant[k];
    }
  });
  backward(op, *op.w1);
  const double md = static_cast<double>(m);
  over_entries(op, n, [&](index_t first, index_t last) {
    for (index_t i = first; i < last; ++i) op.r[i] = b[i] - w[i] / md;
  });
  // The maxima in the calling thread, in order: the same for any team.
  double rn = 0.0, yn = 0.0, bn = 0.0;
  bool finite = true;
  for (index_t i = 0; i < n; ++i) {
    finite = finite && std::isfinite(op.r[i]) && std::isfinite(y[i]);
    rn = std::fmax(rn, std::fabs(op.r[i]));
    yn = std::fmax(yn, std::fabs(y[i]));
    bn = std::fmax(bn, std::fabs(b[i]));
  }
  // fmax skips NaN: a NaN residual or solution must not look small.
  if (!finite) return inf;
  const double den = op.nu * yn + bn;
  const double e = den > 0.0 ? rn / den : rn;
  return std::isfinite(e) ? e : inf;
}

std::int32_t gs_apply(gs_operator& op, cdvec b, dvec y, double target, std::int32_t min_steps,
                      double* measured) {
  product(op, b, y);
  double e = gs_backward_error(op, b, y);
  const std::int64_t before = op.counts.products;
  const std::int32_t steps = refine(op, b, y, e, target, min_steps);
  tally(op, steps, e, target);
  if (measured != nullptr) *measured = e;
  return static_cast<std::int32_t>(1 + op.counts.products - before);
}

gs_refusal gs_judge(gs_operator& op, cdvec b, dvec y, double condition_limit, double target,
                    gs_test& test) {
  test = gs_test{};
  product(op, b, y);
  double ymax = 0.0;
  bool finite = true;
  for (index_t i = 0; i < op.n; ++i) {
    finite = finite && std::isfinite(y[i]);
    ymax = std::fmax(ymax, std::fabs(y[i]));
  }
  const double estimate = dtsy_norminf(op.column.view()) * ymax;
  test.estimate = finite ? estimate : inf;
  if (!(finite && estimate <= condition_limit)) return gs_refusal::condition;
  double e = gs_backward_error(op, b, y);
  test.initial = e;
  test.steps = refine(op, b, y, e, target, 0);
  test.reached = e;
  tally(op, test.steps, e, target);
  return e <= target ? gs_refusal::none : gs_refusal::refinement;
}

}  // namespace symtoep::eigen_toep::detail

namespace symtoep::eigen_toep {

const char* shift_operator_name(shift_operator op) noexcept {
  return op == shift_operator::factor ? "factor" : "gs";
}

const char* form_refusal_name(form_refusal why) noexcept {
  switch (why) {
    case form_refusal::none: return "none";
    case form_refusal::column: return "singular column";
    case form_refusal::condition: return "condition";
    case form_refusal::first_entry: return "first entry";
    case form_refusal::refinement: return "refinement";
    case form_refusal::memory: return "memory";
  }
  return "unknown";
}

}  // namespace symtoep::eigen_toep
