// The reverse-communication set-up: one factorization at the midpoint and
// the parameter block; the driver's work arrays are sized and released.
#include "symtoep/eigensolvers/dtsyeig_arp.hpp"

#include <algorithm>
#include <numeric>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/types.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep {

void dtsyeig_arp(std::int32_t n, cdvec t, double a, double b, dmat /*autovec*/,
                 dvec /*autoval*/, std::int32_t& /*n_autov*/, std::int32_t& nconv_out,
                 std::optional<double> /*tol*/, std::optional<std::int32_t> ncv,
                 std::optional<std::int32_t> maxit) {
  const library_guard hold;  // the parameter block is process-wide
  if (n < 4 || t.size() < n || (ncv && *ncv < 1)) {
    write_line(failure_kind::argument, "dtsyeig_arp error: Dimension error.");
    return;
  }
  const index_t nn = n, nodd = (nn + 1) / 2;
  workspace<double> f, s;
  if (!f.allocate_sparse(nn * nodd) || !s.allocate(nn))
    stop(failure_kind::memory, "Error assignant memoria en dtsyeig");
  const index_t kv = ncv.value_or(std::min(n, 100));
  const std::int32_t limit = maxit.value_or(n);
  workspace<double> resid(nn), workd(3 * nn), workl(kv * (kv + 8));
  workspace<logical> select(kv);
  if (!resid.ok() || !workd.ok() || !workl.ok() || !select.ok())
    stop(failure_kind::memory, "Error assignant memoria en dtsyeig_arp");

  copy(t.segment(0, nn), s.view());
  s[0] = t[0] - std::midpoint(a, b);  // no overflow for ends near the largest double
  toeplitz_cauchy::dtsyldl(s.view(), f.matrix(nn, nodd));

  WHICH[0] = 'L';
  WHICH[1] = 'M';
  IPARAM[2] = limit;
  IPARAM[0] = 1;
  nconv_out = IPARAM[4];
  IPARAM[6] = 3;
}

}  // namespace symtoep::eigen_toep
