// Families of real symmetric Toeplitz matrices, each given by its first
// column t (T(i, j) = t(|i − j| + 1)), for examples, tests, benchmarks and
// the programs.  Each has a known or well-studied spectrum:
//
//   kms(rho)     t(k) = rho^(k−1), the Kac–Murdock–Szegő matrix: positive
//                definite for |rho| < 1, eigenvalues in
//                [(1−rho)/(1+rho), (1+rho)/(1−rho)].
//   laplace      t = (2, −1, 0, …, 0): eigenvalues 2 − 2·cos(kπ/(n+1)),
//                k = 1 … n, all simple, in closed form.
//   prolate(w)   t(1) = 2w, t(k) = sin(2πw(k−1))/(π(k−1)): positive
//                definite for 0 < w < 1/2, eigenvalues in (0, 1) clustered
//                near 0 and 1 (a famously ill-conditioned family).
//   random(seed) a reproducible diagonally dominant column, hence positive
//                definite: t(k) = (2u_k − 1)/(k − 1) for k ≥ 2 with u_k
//                uniform from a 64-bit Mersenne twister started at `seed`,
//                and t(1) = 1 + 2·Σ|t(k)|.  The same seed gives the same
//                column with any standard library.
//
// The fill routines write the first t.size() entries of the family's column
// into t (any stride).  `family` reads a text NAME:n[:param], as the
// programs take it, and returns the column.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "symtoep/common/views.hpp"

namespace symtoep::matrices {

/// A text that names no family, or a family that cannot be formed.
/// what() is a one-line message.
struct family_error : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// Largest order `family` accepts.
inline constexpr index_t max_order = 100000000;

/// t(k) = rho^(k−1).
void kms(double rho, dvec t) noexcept;
/// t = (2, −1, 0, …, 0).
void laplace(dvec t) noexcept;
/// t(1) = 2w, t(k) = sin(2πw(k−1))/(π(k−1)).
void prolate(double w, dvec t) noexcept;
/// The diagonally dominant random column of `seed` (see above).
void random(std::uint64_t seed, dvec t) noexcept;

/// The column named by `family_text` = NAME:n[:param]:
///   kms:n[:rho]      (rho default 0.5)
///   laplace:n
///   prolate:n[:w]    (w default 0.25)
///   random:n[:seed]  (seed default 1)
/// Throws family_error for an unknown name, an order outside 1 … max_order,
/// a malformed or non-finite parameter, a parameter given to laplace, or a
/// column whose entries overflow (kms:10:1e200).  Its message says what is
/// wrong without repeating the text (a program shows the text beside it).
std::vector<double> family(std::string_view family_text);

}  // namespace symtoep::matrices
