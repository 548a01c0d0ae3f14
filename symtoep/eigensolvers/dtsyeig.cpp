// dtsyeig: the checks, the workspace of the call and the choice of the
// shift; the iteration itself is in arnoldi_locking.cpp.
//
// The shift test solves (T − σI)·x = r with r random in [0, 1)ⁿ and
// compares the condition estimate ‖T − σI‖∞·max|x| with 2²⁰: a shift on
// (or near) an eigenvalue gives a huge x and is refused.  A solve with a
// nearly singular T − σI is accurate along the eigenvector nearest σ but
// loses digits in every other direction, and the Krylov space inherits
// that error: the residuals of the other pairs grow like the estimate
// (measured on the (2, −1) matrix: about 2e-18·estimate·‖T‖).  A limit of
// 2⁵²/100 let pairs through with residuals of 1e-8·‖T‖; 2²⁰ keeps them
// below 1e-12·‖T‖.  Non-finite solutions are refused too.
//
// A refused midpoint of a finite interval is moved, for the next attempt,
// by a random fraction of a quarter of the interval: another right-hand
// side alone would almost always be refused again.
#include "symtoep/eigensolvers/dtsyeig.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/arnoldi_locking.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep {

namespace {

dtsyeig_info last_info;
dtsyeig_progress_fn observer = nullptr;

// Largest condition estimate of an accepted shift.
constexpr double condition_limit = 0x1p20;

// (a + b)/2 without overflow for ends near the largest double.
double midpoint(double a, double b) {
  const double s = a + b;
  return std::isfinite(s) ? s / 2.0 : a / 2.0 + b / 2.0;
}

}  // namespace

namespace detail {
dtsyeig_info& info_record() noexcept { return last_info; }
dtsyeig_progress_fn progress_observer() noexcept { return observer; }
}  // namespace detail

const dtsyeig_info& dtsyeig_last_info() noexcept { return last_info; }

dtsyeig_progress_fn set_dtsyeig_progress(dtsyeig_progress_fn fn) noexcept {
  const library_guard hold;  // the observer is process-wide
  const dtsyeig_progress_fn old = observer;
  observer = fn;
  return old;
}

void dtsyeig(std::int32_t n, cdvec t, double a, double b, dmat autovec, dvec autoval,
             std::int32_t& n_autov, std::optional<double> tol, std::optional<std::int32_t> ncv,
             std::optional<std::int32_t> maxit) {
  const library_guard hold;  // the observer and the last figures are process-wide
  using clock_type = std::chrono::steady_clock;
  last_info = dtsyeig_info{};
  last_info.sigma = std::numeric_limits<double>::quiet_NaN();
  n_autov = 0;

  // Arguments first, before any work or allocation.
  if (n < 4) {
    write_line("dtsyeig error: dimension must be at least 4.");
    return;
  }
  const index_t nn = n;
  const index_t kv = std::min<index_t>(ncv.value_or(std::min(n, 100)), nn);
  if (ncv && *ncv < 1) {
    write_line("dtsyeig error: ncv must be at least 1.");
    return;
  }
  if (t.size() < nn || autovec.rows() < nn || autovec.cols() < kv || autoval.size() < kv) {
    write_line("dtsyeig error: Dimension error.");
    return;
  }
  if (tol && !(std::isfinite(*tol) && *tol > 0.0)) {
    write_line("dtsyeig error: tol must be positive and finite.");
    return;
  }
  if (std::isnan(a) || std::isnan(b)) {
    write_line("dtsyeig error: an end of the interval is NaN.");
    return;
  }
  if (a == b) return;  // (a, a] is empty
  if (a == -std::numeric_limits<double>::infinity()) a = no_lower_end;
  if (b == std::numeric_limits<double>::infinity()) b = no_upper_end;
  if (a > b) {
    write_line("dtsyeig error: the interval (a, b] needs a <= b.");
    return;
  }
  for (index_t i = 0; i < nn; ++i)
    if (!std::isfinite(t[i])) {
      write_line("dtsyeig error: t has a non-finite entry.");
      return;
    }

  const index_t nodd = (nn + 1) / 2;
  // The factor, n·⌈n/2⌉ doubles counted in 64 bits, is written before it
  // is read, and only its two lower triangles are: no zero-filling and no
  // huge pages, so that the untouched half is never mapped (3.2 GB of the
  // 6.4 GB at n = 40 000).
  workspace<double> f, s;
  if (!f.allocate_sparse(nn * nodd) || !s.allocate(nn))
    stop("Error assignant memoria en dtsyeig");
  workspace<float> r(nn);
  workspace<double> v(nn), w(nn), h(nn + 1), x(nn);
  if (!r.ok() || !v.ok() || !w.ok() || !h.ok() || !x.ok()) stop("Error assignant memoria a l'entrar");

  const double tolerance = tol.value_or(2.220446049250313e-14);
  const std::int32_t cycles = maxit.value_or(n);
  const bool has_a = a != no_lower_end, has_b = b != no_upper_end;
  const dmat factor = f.matrix(nn, nodd);

  double sigma = 0.0;
  if (has_a && has_b) {
    sigma = midpoint(a, b);
  } else if (has_a) {
    sigma = a;
  } else if (has_b) {
    sigma = b;
  } else {
    sigma = static_cast<double>(random_float());
  }

  const auto t0 = clock_type::now();
  bool accepted = false;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ++last_info.shift_attempts;
    for (index_t i = 0; i < nn; ++i) r[i] = random_float();
    copy(t.segment(0, nn), s.view());
    s[0] = t[0] - sigma;
    toeplitz_cauchy::dtsyldl(s.view(), factor);
    for (index_t i = 0; i < nn; ++i) v[i] = static_cast<double>(r[i]);
    toeplitz_cauchy::dtsysv(factor, x.view(), v.view());
    double xmax = 0.0;
    bool finite = true;
    for (index_t i = 0; i < nn; ++i) {
      finite = finite && std::isfinite(x[i]);
      xmax = std::max(xmax, std::abs(x[i]));
    }
    const double estimate = dtsy_norminf(s.view()) * xmax;
    last_info.condition_estimate = finite ? estimate : std::numeric_limits<double>::infinity();
    if (finite && estimate <= condition_limit) {
      accepted = true;
      break;
    }
    if (attempt == 3) break;
    const double u = static_cast<double>(random_float());
    if (has_a && has_b) {
      const double mid = midpoint(a, b), quarter = b / 4.0 - a / 4.0;
      sigma = attempt == 1 ? mid + u * quarter : mid - u * quarter;
    } else if (has_a) {
      sigma = a != 0.0 ? a + u * std::abs(a) : u;
    } else if (has_b) {
      sigma = b != 0.0 ? b - u * std::abs(b) : -u;
    } else {
      sigma = u;
    }
  }
  last_info.time_factor = std::chrono::duration<double>(clock_type::now() - t0).count();
  if (!accepted) {
    write_line("Suitable eigenvalue shift could not be found. Try a different range.");
    return;
  }
  last_info.sigma = sigma;

  detail::arnoldi_problem pb;
  pb.n = nn;
  pb.a = a;
  pb.b = b;
  pb.sigma = sigma;
  pb.tol = tolerance;
  pb.ncv = kv;
  pb.maxit = cycles;
  pb.factor = factor;
  pb.v = v.view();
  pb.w = w.view();
  pb.h = h.view();
  pb.x = x.view();
  detail::misptarn(pb, autovec, autoval, n_autov);
}

}  // namespace symtoep::eigen_toep
