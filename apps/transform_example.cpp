// Transforms one small vector with the sine transform and the real Fourier
// transform and shows what each did: the input, the output, and the checks
// that the sine transform applied twice gives 2(n+1)·x and that the
// backward real transform after the forward one gives n·x.
#include <cmath>
#include <cstdio>
#include <vector>

#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace {

void print(const char* label, const std::vector<double>& v) {
  std::printf("%-34s", label);
  for (double x : v) std::printf(" %10.5f", x);
  std::printf("\n");
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b, double scale) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::fmax(d, std::fabs(a[i] / scale - b[i]));
  return d;
}

}  // namespace

int main() {
  const std::vector<double> x = {1.0, 2.0, 0.5, -1.0, 3.0, 0.25, -2.0};
  const double n = static_cast<double>(x.size());
  std::printf("Vector of length %zu\n", x.size());
  print("x", x);

  std::vector<double> y = x;
  symtoep::dst_lib::dst(y);
  print("dst(x) = 2 sum x(k) sin(pi jk/(n+1))", y);
  symtoep::dst_lib::dst(y);
  print("dst(dst(x))", y);
  const double dst_err = max_diff(y, x, 2.0 * (n + 1.0));
  std::printf("dst(dst(x)) / (2(n+1)) - x: max |difference| = %.3e  (%s)\n", dst_err,
              dst_err < 1e-13 ? "ok" : "WRONG");
  std::printf("sine transform route: \"%s\"\n", symtoep::dst_lib::dst_type().c_str());

  std::vector<double> z = x;
  symtoep::rft_mkl::rft(z);
  print("rft(x), pack layout R0 R1 I1 ...", z);
  symtoep::rft_mkl::irft(z);
  print("irft(rft(x))", z);
  const double rft_err = max_diff(z, x, n);
  std::printf("irft(rft(x)) / n - x: max |difference| = %.3e  (%s)\n", rft_err,
              rft_err < 1e-13 ? "ok" : "WRONG");

  symtoep::dst_lib::dst_finalize();
  symtoep::rft_mkl::rft_finalize();
  return dst_err < 1e-13 && rft_err < 1e-13 ? 0 : 1;
}
