// The four triangular Toeplitz products of the Gohberg–Semencul formula as
// circular correlations and convolutions of zero-padded vectors.  With
// m ≥ 2n − 1 nothing wraps round onto the first n entries: the correlation
// L(v)ᵀ·b reaches index i + (n − 1) ≤ 2n − 2, and after its tail is cleared
// the convolution L(v)·w reaches back no further than index 0.
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"

#include <cmath>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace symtoep::gokh_sement_lib {

namespace {

constexpr double precision_threshold = 2.220446049250313e-12;  // 10⁴·2⁻⁵²

// The matrix whose spectra gokh_sement keeps.
struct kept_spectra {
  workspace<double> rft_x, rft_y;
  double alpha = 0.0;
  index_t order = 0;  // n of the x they were made from; 0: none kept
};
kept_spectra kept;

bool flag(const std::optional<logical>& v) { return v && is_true(*v); }

// A first row asks for the non-symmetric form, which is not implemented:
// says so (or that its length is wrong) for `who` and returns true.
bool refuse_row(const std::optional<cdvec>& x_row, index_t n, const char* who) {
  if (!x_row) return false;
  if (x_row->size() == n)
    write_line(failure_kind::argument, who, ": Non symmetric version still not implemented");
  else
    write_line(failure_kind::argument, who, ": Dimensions error");
  return true;
}

bool tiny_first(cdvec x) { return std::fabs(x[0]) < precision_threshold; }

// The smallest length that keeps the circular products exact.
index_t least_length(index_t n) { return 2 * n - 1; }

// rft_x, rft_y = spectra of x and u padded to their length m; returns the
// scale 1/(m·(x(1)·m)).
double make_spectra(cdvec x, dvec rft_x, dvec rft_y) {
  const index_t n = x.size(), m = rft_x.size();
  for (index_t i = 0; i < m; ++i) {
    rft_x[i] = i < n ? x[i] : 0.0;
    rft_y[i] = 0.0;
  }
  for (index_t i = 1; i < n; ++i) rft_y[i] = x[n - i];
  rft_mkl::rft(rft_x);
  rft_mkl::rft(rft_y);
  const double md = static_cast<double>(m);
  return 1.0 / (md * (x[0] * md));
}

// L(v)·L(v)ᵀ·b, scaled by scale·m², into w (m entries), given spec_b, the
// spectrum of scale·b.
void half_product(cdvec spectrum, cdvec spec_b, index_t n, dvec w) {
  const index_t m = w.size();
  copy(spec_b, w);
  rft_product(spectrum, w, std::nullopt, logical_true);
  rft_mkl::irft(w);
  for (index_t i = n; i < m; ++i) w[i] = 0.0;
  rft_mkl::rft(w);
  rft_product(spectrum, w);
  rft_mkl::irft(w);
}

// out = T⁻¹·b with the spectra of length m (work vectors w1, w2, w3).
void apply(cdvec rft_x, cdvec rft_y, cdvec b, double scale, dvec w1, dvec w2, dvec w3,
           dvec out) {
  const index_t n = b.size(), m = w1.size();
  for (index_t i = 0; i < m; ++i) w1[i] = i < n ? scale * b[i] : 0.0;
  rft_mkl::rft(w1);
  half_product(rft_y, w1, n, w3);
  half_product(rft_x, w1, n, w2);
  for (index_t i = 0; i < out.size(); ++i) out[i] = w2[i] - w3[i];
}

}  // namespace

void rft_product(cdvec spec_a, dvec spec_b, std::optional<dvec> prod,
                 std::optional<logical> conj_first) {
  const index_t m = spec_a.size();
  if (spec_b.size() < m || (prod && prod->size() < m)) {
    write_line(failure_kind::argument, "error in rft_product: dimensions");
    return;
  }
  if (m == 0) return;
  const dvec z = prod ? *prod : spec_b;
  const double sign = flag(conj_first) ? -1.0 : 1.0;
  z[0] = spec_a[0] * spec_b[0];
  for (index_t k = 1; 2 * k < m; ++k) {
    const double ar = spec_a[2 * k - 1], ai = sign * spec_a[2 * k];
    const double br = spec_b[2 * k - 1], bi = spec_b[2 * k];
    z[2 * k - 1] = ar * br - ai * bi;
    z[2 * k] = ar * bi + ai * br;
  }
  if (m % 2 == 0 && m > 1) z[m - 1] = spec_a[m - 1] * spec_b[m - 1];
}

void gokh_sement(cdvec x, dvec b, std::optional<cdvec> x_row, std::optional<dvec> y,
                 std::optional<logical> new_matrix_, std::optional<logical> only_init_) {
  const library_guard hold;  // the kept spectra are process-wide
  const index_t n = x.size();
  if (n == 0) {
    write_line(failure_kind::argument, "gokh_sement: Dimensions error");
    return;
  }
  if (tiny_first(x))
    write_line(failure_kind::precision, "gokh_sement warning: possible precision error (", x[0],
               ")");
  if (b.size() != n) {
    write_line(failure_kind::argument, "gokh_sement: Dimensions error");
    return;
  }
  if (refuse_row(x_row, n, "gokh_sement")) return;
  if (y && y->size() != n) {
    write_line(failure_kind::argument, "gokh_sement: Dimensions error");
    return;
  }
  const dvec out = y ? *y : b;
  const bool fresh = flag(new_matrix_);
  if (only_init_ && !fresh) {
    write_line(failure_kind::argument,
               "gokh_sement: only_init_ must be used with new_matrix=.true.");
    return;
  }
  index_t e = 2;
  while (e < least_length(n)) e *= 2;

  workspace<double> w1(e), w2(e), w3(e);
  if (!w1.ok() || !w2.ok() || !w3.ok()) {
    write_line(failure_kind::memory, "Error allocating memory in gokh_sement");
    return;
  }
  if (fresh) {
    kept.order = 0;
    if (!kept.rft_x.allocate(e) || !kept.rft_y.allocate(e)) {
      kept.rft_x.release();
      kept.rft_y.release();
      write_line(failure_kind::memory, "Error allocating memory in gokh_sement");
      return;
    }
    kept.alpha = make_spectra(x, kept.rft_x.view(), kept.rft_y.view());
    kept.order = n;
    if (flag(only_init_)) return;
  } else {
    if (kept.order == 0) {
      write_line(failure_kind::argument,
                 "First call to gokh_sement must be done with argument new_matrix_=.true.");
      return;
    }
    // The kept spectra describe a matrix of one order only.
    if (kept.order != n) {
      write_line(failure_kind::argument, "gokh_sement: Dimensions error");
      return;
    }
  }
  apply(kept.rft_x.view(), kept.rft_y.view(), b, kept.alpha, w1.view(), w2.view(), w3.view(),
        out);
}

void gokh_sement_init(cdvec x, dvec rft_x, dvec rft_y, double& alpha,
                      std::optional<cdvec> x_row) {
  const index_t n = x.size(), m = rft_x.size();
  if (n == 0 || m < least_length(n) || rft_y.size() != m) {
    write_line(failure_kind::argument, "gokh_sement_init: Dimensions error");
    return;
  }
  if (tiny_first(x))
    write_line(failure_kind::precision, "gokh_sement_init warning: possible precision error (",
               x[0], ")");
  if (refuse_row(x_row, n, "gokh_sement_init")) return;
  alpha = make_spectra(x, rft_x, rft_y);
}

void gokh_sement_apply(cdvec rft_x, cdvec rft_y, dvec b, double alpha, std::optional<dvec> y) {
  const index_t m = rft_x.size(), n = b.size();
  if (n == 0 || m < least_length(n) || rft_y.size() != m || (y && y->size() != n)) {
    write_line(failure_kind::argument, "gokh_sement_apply: Dimensions error");
    return;
  }
  workspace<double> w1(m), w2(m), w3(m);
  if (!w1.ok() || !w2.ok() || !w3.ok()) {
    write_line(failure_kind::memory, "Error allocating memory in gokh_sement_apply");
    return;
  }
  apply(rft_x, rft_y, b, alpha, w1.view(), w2.view(), w3.view(), y ? *y : b);
}

}  // namespace symtoep::gokh_sement_lib
