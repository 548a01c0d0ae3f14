// Solves T·x = b for several right-hand sides on one matrix, by the
// Cauchy-like route per right-hand side or through the Gohberg–Semencul
// form of T⁻¹ after one solve for T⁻¹·e₁.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace symtoep_cli {

struct solve_outcome {
  std::vector<std::vector<double>> x;  ///< one solution per right-hand side
  std::vector<double> residual;        ///< ‖b − T·x‖ / ‖b‖ of each
  /// ‖b − T·x‖∞ / (ν·‖x‖∞ + ‖b‖∞) of each, ν = Σ|t(k)| (the library's
  /// backward error), and the refinement steps behind each solution.
  std::vector<double> backward_error;
  std::vector<int> refinement_steps;
  /// The solve's estimate of the condition number ν·‖T⁻¹‖ (from below; the
  /// library's report), per right-hand side; gs: that of the solve for
  /// T⁻¹·e₁, for every right-hand side.
  std::vector<double> condition;
  /// A factorization without pivoting broke down (T, or T for T⁻¹·e₁), and
  /// the halves factored again with pivoting.
  bool breakdown = false;
  int pivoted_halves = 0;
  double setup_seconds = 0;            ///< gs: T⁻¹·e₁ and its spectra; cauchy: 0
  double solve_seconds = 0;            ///< every right-hand side after the set-up
};

/// The right-hand sides held in `numbers`, n at a time (n = t.size() ≥ 4):
/// the file's numbers in order, so that a file with one right-hand side per
/// line, or one number per line for a single one, both read naturally.
/// Throws input_error naming `file` when the count is not a positive
/// multiple of n.
std::vector<std::vector<double>> split_rhs(const std::vector<double>& numbers, std::size_t n,
                                           const std::string& file);

/// Refinement until the backward error stops halving (refine = auto_refine):
/// at most this many steps.
inline constexpr int auto_refine = -1;
inline constexpr int auto_refine_limit = 16;

/// method "cauchy": stoepsv for each right-hand side with `refine` steps of
/// refinement (auto_refine: until the backward error stops halving, which
/// stoepsv does itself when given the limit).  method "gs": stoepsv (with `refine` steps) for x₁ = T⁻¹·e₁,
/// then gokh_sement for every right-hand side, each refined `refine` times
/// by x += T⁻¹·(b − T·x) through the same spectra (auto_refine: until the
/// backward error stops halving).  Throws
/// std::runtime_error when a solution is not finite (T is singular: a
/// factorization without pivoting that broke down was redone with pivoting),
/// when T⁻¹·e₁ is not accurate (its backward error above
/// `max_backward_error`), or when x₁(1) is too small for the
/// Gohberg–Semencul form.
solve_outcome solve_many(const std::vector<double>& t,
                         const std::vector<std::vector<double>>& rhs, const std::string& method,
                         int refine, double max_backward_error);

}  // namespace symtoep_cli
