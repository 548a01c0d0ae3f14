// Diagonal of S·T·S in O(n log n).
//
// (S·T·S)(j, j) is, up to the constant u(1)/2, a sine series whose
// coefficients are second differences of the weighted same-parity partial
// sums a(k) = (n − k + 1)·(u(k) + u(k−2) + …) of the first column; one sine
// transform evaluates it for every j at once.  The kernel works in place on
// its output, so the callers stage the modified column in the output itself
// and need no temporary beyond the caller's work vector of the general case.
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/toeplitz_solvers/count_diagonal.hpp"
#include "symtoep/toeplitz_solvers/count_generators.hpp"
#include "symtoep/transforms/cosine_sums.hpp"
#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace symtoep::diagcauchy {

namespace {

void report(const char* name) {
  const blas::fint info = -1;
  xerbla_(name, &info, std::char_traits<char>::length(name));
}

bool is_letter(const char* job, const char* letter) {
  return lsame_(job, letter, 1, 1) != 0;
}

// u(1) halved, u(2..n) as given: the column the kernel expects.
void stage(std::int32_t n, const double* c, double* u) {
  if (u != c)
    for (std::int32_t k = 1; k < n; ++k) u[k] = c[k];
  u[0] = c[0] * 0.5;
}

}  // namespace

void ddiagc(std::int32_t n, const double* u, double* d) {
  if (n < 4) {
    report("DDIAGC");
    return;
  }
  const index_t nn = n;
  // a(k) for odd and even k by two interleaved running sums; a(k) is written
  // into d(k) over u(k), which is read first, so u and d may coincide.
  double a_odd = 0.0, p_odd = 0.0, a_even = 0.0, p_even = 0.0;
  for (index_t k = 1; k <= nn; ++k) {
    const double uk = u[k - 1];
    const double w = static_cast<double>(nn - k + 1);
    if (k % 2 == 1) {
      a_odd = a_odd - 2.0 * p_odd + w * uk;
      p_odd += uk;
      d[k - 1] = a_odd;
    } else {
      a_even = a_even - 2.0 * p_even + w * uk;
      p_even += uk;
      d[k - 1] = a_even;
    }
  }
  // Second differences at distance 2, in place: keep a(k−2), a(k−1).
  const double h = 2.0 * static_cast<double>(nn + 1);
  double am2 = 0.0, am1 = 0.0;  // a(k−2), a(k−1)
  for (index_t k = 1; k <= nn; ++k) {
    const double ak = d[k - 1];
    const double ap2 = k + 2 <= nn ? d[k + 1] : 0.0;
    double dk;
    if (k == 1)
      dk = (3.0 * ak - ap2) / h;
    else if (k == nn)
      dk = (3.0 * ak - am2) / h;
    else
      dk = (2.0 * ak - am2 - ap2) / h;
    d[k - 1] = dk;
    am2 = am1;
    am1 = ak;
  }
  dst_lib::dst(dvec(d, nn));
  // sin(jπ/(n+1)) = sin((n+1−j)π/(n+1)): the smaller argument keeps the
  // divisor's relative accuracy for j near n, where the sine is small.
  const double step = std::numbers::pi / static_cast<double>(nn + 1);
  for (index_t j = 1; j <= nn; ++j) {
    const index_t jj = 2 * j <= nn + 1 ? j : nn + 1 - j;
    d[j - 1] = d[j - 1] / (2.0 * std::sin(static_cast<double>(jj) * step));
  }
}

void ddiagcx(const char* job, std::int32_t n, const double* c, const double* r, double* d,
             double* work) {
  const bool sym = is_letter(job, "Y");
  const bool gen = !sym && is_letter(job, "N");
  if ((!sym && !gen) || n < 4) {
    report("DDIAGCX");
    return;
  }
  stage(n, c, d);
  ddiagc(n, d, d);
  const blas::fint nn = n, one = 1;
  if (sym) {
    const double two = 2.0;
    dscal_(&nn, &two, d, &one);
    return;
  }
  stage(n, r, work);
  ddiagc(n, work, work);
  const double unit = 1.0;
  daxpy_(&nn, &unit, work, &one, d, &one);
}

void diagcx(const char* job, std::int32_t n, const double* c, const double* r, double* d) {
  workspace<double> work;
  if (job != nullptr && (job[0] == 'N' || job[0] == 'n')) {
    if (!work.allocate(n < 0 ? 0 : n)) {
      write_line(failure_kind::memory, "Error allocating memory in diagcx");
      return;
    }
  }
  ddiagcx(job, n, c, r, d, work.data());
}

void diagc(cdvec t, dvec d, std::optional<cdvec> r) {
  const index_t n = t.size();
  if (d.size() != n || (r && r->size() != n)) {
    write_line(failure_kind::argument, "diagc error: Dimension error.");
    return;
  }
  // The kernels take contiguous arrays: strided views go through copies.
  workspace<double> tc, rc, dc, work;
  const double* cp = t.data();
  if (!t.contiguous()) {
    if (!tc.allocate(n)) {
      write_line(failure_kind::memory, "Error allocating memory in diagc");
      return;
    }
    copy(t, tc.view());
    cp = tc.data();
  }
  double* dp = d.data();
  if (!d.contiguous()) {
    if (!dc.allocate(n)) {
      write_line(failure_kind::memory, "Error allocating memory in diagc");
      return;
    }
    dp = dc.data();
  }
  const std::int32_t n32 = static_cast<std::int32_t>(n);
  if (!r) {
    ddiagcx("Y", n32, cp, nullptr, dp, nullptr);
  } else {
    const double* rp = r->data();
    if (!r->contiguous()) {
      if (!rc.allocate(n)) {
        write_line(failure_kind::memory, "Error allocating memory in diagc");
        return;
      }
      copy(*r, rc.view());
      rp = rc.data();
    }
    if (!work.allocate(n)) {
      write_line(failure_kind::memory, "Error allocating memory in diagc");
      return;
    }
    ddiagcx("N", n32, cp, rp, dp, work.data());
  }
  if (!d.contiguous() && n >= 4) copy(dc.view(), d);
}

namespace {

// The weights w(0 … n−1) of the cosine series of diagc_accurate into w
// (w.size() = t.size()).
void cosine_weights(cdvec t, dvec w) {
  toeplitz_detail::cosine_weights([t](index_t p) { return t[p]; }, w);
}

}  // namespace

bool diagc_accurate(cdvec t, dvec d, dvec work) {
  const index_t n = t.size();
  if (n == 0) return true;
  const index_t len = 2 * (n + 1);
  if (len > std::numeric_limits<std::int32_t>::max()) return false;
  workspace<double> own;
  dvec w;
  if (work.size() >= len && work.contiguous()) {
    w = work.segment(0, len);
    for (index_t i = 0; i < len; ++i) w[i] = 0.0;
  } else {
    if (!own.allocate(len)) return false;
    w = own.view();
  }
  cosine_weights(t, w.segment(0, n));
  // Σ w(p)·cos(πjp/(n+1)) is the real part of entry j of the transform of
  // length 2(n+1): position 2j − 1 of the pack layout.
  rft_mkl::rft(w);
  const double f = 2.0 / static_cast<double>(n + 1);
  for (index_t j = 1; j <= n; ++j) d[j - 1] = t[0] + f * w[2 * j - 1];
  return true;
}

}  // namespace symtoep::diagcauchy

namespace symtoep::toeplitz_detail {

void diagonal_by_cosines(cdvec t, dvec d) {
  if (t.size() == 0) return;
  count_diagonal([t](index_t p) { return t[p]; }, d, [](dvec x) { dst_lib::cosine_sums(x); });
}

}  // namespace symtoep::toeplitz_detail
