// Checks of the options that several commands share, so that each rule
// and its message exist once: the eigensolver's options of `symtoep eig`
// and `symtoep-mpi`, the order a method needs, a half-open interval given
// on the command line.  Each throws input_error (status 2) with the
// message a user sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace symtoep_apps {

/// The eigensolver's options as the command line gave them (absent: not
/// given).
struct eigensolver_texts {
  std::string method;  ///< arnoldi or lanczos (checked by the parser)
  std::optional<std::string> ncv, maxit, tol;
};

/// The eigensolver's options, checked.
struct eigensolver_options {
  std::optional<std::int32_t> ncv, maxit;
  std::optional<double> tol;
};

/// --ncv a whole number ≥ 1, --maxit ≥ 0 (both for arnoldi only), --tol a
/// number in (0, 1).
eigensolver_options check_eigensolver_options(const eigensolver_texts& given);

/// The order n of T is one `method` can take in `program` (eig,
/// symtoep-mpi): at least 4, and even for lanczos.
void check_eigensolver_order(std::int64_t n, const std::string& method,
                             const std::string& program);

/// [a, b) is an interval of a program: a < b (an end may be missing, as
/// eigen_toep::no_lower_end / no_upper_end); A = B holds nothing and is
/// refused by every front alike.
void check_interval_order(double a, double b);

/// [a, b) is an interval to slice: finite ends, a < b.
void check_half_open_interval(double a, double b);

}  // namespace symtoep_apps
