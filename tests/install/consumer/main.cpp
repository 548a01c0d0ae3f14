// Uses the installed headers and library: the sine transform applied twice
// multiplies a vector by 2(n + 1).
#include <cmath>
#include <cstdio>
#include <vector>

#include "symtoep/transforms/dst_lib.hpp"

int main() {
  std::vector<double> x{1.0, -2.0, 0.5, 4.0, 3.0};
  const std::vector<double> x0 = x;
  symtoep::dst_lib::dst(symtoep::dvec(x));
  symtoep::dst_lib::dst(symtoep::dvec(x));
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i] - 12.0 * x0[i]) > 1e-12 * 12.0 * 4.0) {
      std::printf("consumer: wrong transform\n");
      return 1;
    }
  std::printf("consumer: ok\n");
  return 0;
}
