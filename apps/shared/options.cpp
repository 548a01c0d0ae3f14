/*
 * Checks option values before use: each function returns quietly when its rules hold and throws
 * input_error at the first one broken. Option texts become numbers, while an option not given
 * stays empty in the result.
 */
#include "options.hpp"

#include <cmath>
#include <cstdint>

#include "input.hpp"

namespace symtoep_apps {

eigensolver_options check_eigensolver_options(const eigensolver_texts& given) {
  eigensolver_options o;
  // Refused whatever their values, while --tol passes for lanczos too.
  if (given.method == "lanczos" && (given.ncv || given.maxit))
    throw input_error("--ncv and --maxit belong to --method arnoldi");
  if (given.ncv) o.ncv = whole_option("--ncv", *given.ncv, 1, INT32_MAX, "at least 1");
  if (given.maxit) o.maxit = whole_option("--maxit", *given.maxit, 0, INT32_MAX, "at least 0");
  if (given.tol) {
    const double tol = real_option("--tol", *given.tol);
    // Both ends are excluded, and a NaN or infinity is refused.
    if (!(std::isfinite(tol) && tol > 0 && tol < 1))
      throw input_error("--tol must be between 0 and 1");
    o.tol = tol;
  }
  return o;
}

void check_eigensolver_order(std::int64_t n, const std::string& method,
                             const std::string& program) {
  if (n < 4)
    throw input_error("the matrix has order " + std::to_string(n) + "; " + program +
                      " needs at least 4");
  if (method == "lanczos" && n % 2 != 0)
    throw input_error("the matrix has order " + std::to_string(n) +
                      "; the lanczos method needs an even order (use --method arnoldi)");
}

void check_interval_order(double a, double b) {
  // Negated so that a NaN end is refused too; an infinite end such as [-inf, 3) passes.
  if (!(a < b)) throw input_error("the interval [A, B) needs A < B");
}

void check_half_open_interval(double a, double b) {
  // Tested first, so that an infinite end gets its own message.
  if (!std::isfinite(a) || !std::isfinite(b)) throw input_error("the interval ends must be finite");
  check_interval_order(a, b);
}

}  // namespace symtoep_apps
