// Classical Gram–Schmidt repeated while a pass removes much of the vector:
// one pass loses orthogonality when v lies mostly in the span (the
// remainder is a difference of nearly equal vectors), and a second pass on
// the already small remainder restores it to rounding level.  Each pass is
// two matrix–vector products with the n × k block, done by BLAS.
#include "symtoep/eigensolvers/orthogonalization.hpp"

#include <cmath>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::eigen_toep {

void pdegrmsc(cdvec v, cdmat w, std::int32_t n, std::int32_t k, dvec q, dvec h) {
  if (n < 0 || k < 0 || v.size() < n || q.size() < n || h.size() < index_t{k} + 1 ||
      (k > 0 && (w.rows() < n || w.cols() < k))) {
    write_line(failure_kind::argument, "pdegrmsc error: Dimension error.");
    return;
  }
  const index_t kk = k, nn = n;
  workspace<double> scratch(2 * (kk + 1) + nn);
  if (!scratch.ok()) stop(failure_kind::memory, "Error assignant memoria a l'entrar");
  double* const c = scratch.data();
  double* const s = c + (kk + 1);
  double* const y = s + (kk + 1);

  copy(v.segment(0, nn), dvec(y, nn));
  const blas::fint bn = n, bk = k, one = 1, ld = static_cast<blas::fint>(w.ld());
  double nu_old = nn > 0 ? dnrm2_(&bn, y, &one) : 0.0;
  double nu = nu_old;
  if (k >= 1 && n >= 1) {
    const double alpha = 1.0, zero = 0.0, minus = -1.0;
    for (int pass = 0; pass < 4; ++pass) {
      dgemv_("T", &bn, &bk, &alpha, w.data(), &ld, y, &one, &zero, s, &one, 1);
      for (index_t i = 0; i < kk; ++i) c[i] += s[i];
      dgemv_("N", &bn, &bk, &minus, w.data(), &ld, s, &one, &alpha, y, &one, 1);
      nu = dnrm2_(&bn, y, &one);
      if (nu > 0.7 * nu_old) break;
      nu_old = nu;
    }
  }
  for (index_t i = 0; i < kk; ++i) h[i] = c[i];
  h[kk] = nu;
  if (nu == 0.0) {
    for (index_t i = 0; i < nn; ++i) q[i] = 0.0;
    return;
  }
  const double r = 1.0 / nu;
  if (std::isfinite(r) || !std::isfinite(nu)) {
    for (index_t i = 0; i < nn; ++i) q[i] = y[i] * r;
  } else {
    for (index_t i = 0; i < nn; ++i) q[i] = y[i] / nu;
  }
}

}  // namespace symtoep::eigen_toep
