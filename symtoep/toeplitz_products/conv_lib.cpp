// T·x by embedding T in a symmetric circulant of power-of-two order.
//
// The circulant's eigenvalues are the spectrum of its first column, real
// because the column is symmetric; its product with x is then one pointwise
// product of spectra between a forward and a backward real FFT.  A power of
// two keeps the transform on its fastest radix and lets one plan per size
// serve every order between two powers.
#include "symtoep/toeplitz_products/conv_lib.hpp"

#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace symtoep::conv_lib {

void conv(cdvec t, cdvec x, dvec y, std::optional<cdvec> t_row) {
  if (t_row) {
    if (x.size() != t_row->size() || t.size() != y.size())
      write_line(failure_kind::argument, "conv: Dimensions error");
    else
      write_line(failure_kind::argument, "conv: Non symmetric convolution still not implemented");
    return;
  }
  const index_t n = t.size();
  if (n == 0) return;
  // x is read for n entries and y written for its own; both must fit.
  if (x.size() < n || y.size() > n) {
    write_line(failure_kind::argument, "conv: Dimensions error");
    return;
  }
  index_t e = 2;
  while (e < 2 * n - 1) e *= 2;

  workspace<double> v(e), w(e);
  if (!v.ok() || !w.ok()) {
    write_line(failure_kind::memory, "Error allocating memory in conv");
    return;
  }
  // First column of the circulant: t, zeros, then t reversed without t(1).
  for (index_t i = 0; i < n; ++i) v[i] = t[i];
  for (index_t i = 1; i < n; ++i) v[e - i] = t[i];
  rft_mkl::rft(v.view());
  for (index_t i = 0; i < n; ++i) w[i] = x[i];
  rft_mkl::rft(w.view());
  // The spectrum of v is real: copy each real part over its imaginary slot,
  // so that the pointwise product below is the complex product.
  for (index_t k = 1; k < e / 2; ++k) v[2 * k] = v[2 * k - 1];
  for (index_t i = 0; i < e; ++i) v[i] = v[i] * w[i];
  rft_mkl::irft(v.view());
  const double scale = static_cast<double>(e);
  for (index_t i = 0; i < y.size(); ++i) y[i] = v[i] / scale;
}

}  // namespace symtoep::conv_lib
