/*
 * Solves one symmetric Toeplitz system for a list of right-hand sides and measures how good each
 * answer is. A flat list of numbers is first cut into vectors of length n; the solver then takes
 * either a full solve per vector or, for "gs", one solve for x₁ = T⁻¹·e₁ that the later products
 * with T⁻¹ share. That set-up must therefore come before the loop, and x₁ must stay unchanged
 * through it. Solutions, step counts and condition estimates are appended in input order, so index
 * k means the same right-hand side throughout the outcome. A failed check throws and discards the
 * solutions already found.
 */
#include "solve_many.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "input.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "timing.hpp"

namespace symtoep_cli {

namespace {

using symtoep_apps::clock_type;
using symtoep_apps::seconds_since;

// A factorization that broke down without pivoting is redone with it, so a
// solution that is not finite means a singular matrix.
void require_finite(const std::vector<double>& x, const char* what) {
  for (double v : x)
    if (!std::isfinite(v))
      throw std::runtime_error(std::string(what) + " is not finite (the matrix is singular)");
}

// ‖b − T·x‖∞ / (ν·‖x‖∞ + ‖b‖∞), ν = Σ|t(k)|: the backward error that
// stoepsv reports, for the solutions of the Gohberg–Semencul form.
double backward_error(const std::vector<double>& t, const std::vector<double>& b,
                      const std::vector<double>& x) {
  std::vector<double> r(t.size(), 0.0);
  symtoep::conv_lib::conv(t, x, symtoep::dvec(r));
  double rn = 0, xn = 0, bn = 0, nu = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // std::max keeps its first argument when the second is NaN, so a small result here does not
    // prove x finite; require_finite decides that.
    rn = std::max(rn, std::fabs(b[i] - r[i]));
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
    nu += std::fabs(t[i]);
  }
  const double den = nu * xn + bn;
  // With t = (2, −1, 0, 0), ν = 3; if ‖x‖∞ = ‖b‖∞ = 1, an error of 4e-16 gives 4e-16 / 4 = 1e-16.
  return den > 0 ? rn / den : rn;
}

void note(solve_outcome& out, const symtoep::toeplitz_cauchy::solve_report& how) {
  // Merges one solve into the totals: a breakdown stays set once seen, and the halves are the
  // largest count of a single solve, not a sum.
  out.breakdown = out.breakdown || how.breakdown;
  out.pivoted_halves = std::max(out.pivoted_halves, static_cast<int>(how.pivoted_halves));
}

// ‖b − T·x‖ / ‖b‖ (absolute for b = 0), the product by circulant embedding.
double relative_residual(const std::vector<double>& t, const std::vector<double>& b,
                         const std::vector<double>& x) {
  std::vector<double> r(t.size(), 0.0);
  symtoep::conv_lib::conv(t, x, symtoep::dvec(r));
  double num = 0, den = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    num += (b[i] - r[i]) * (b[i] - r[i]);
    den += b[i] * b[i];
  }
  return den > 0 ? std::sqrt(num / den) : std::sqrt(num);
}

}  // namespace

std::vector<std::vector<double>> split_rhs(const std::vector<double>& numbers, std::size_t n,
                                           const std::string& file) {
  // The zero test comes first because a remainder by zero is undefined. With n = 4, 8 numbers pass
  // and 10 throw, as 10 % 4 = 2.
  if (n == 0 || numbers.size() % n != 0)
    throw symtoep_apps::input_error(file + ": " + std::to_string(numbers.size()) +
                      " numbers, not a multiple of the order " + std::to_string(n) +
                      " (give the right-hand sides one after the other)");
  std::vector<std::vector<double>> rhs;
  for (std::size_t k = 0; k < numbers.size(); k += n)
    rhs.emplace_back(numbers.begin() + static_cast<std::ptrdiff_t>(k),
                     numbers.begin() + static_cast<std::ptrdiff_t>(k + n));
  return rhs;
}

solve_outcome solve_many(const std::vector<double>& t,
                         const std::vector<std::vector<double>>& rhs, const std::string& method,
                         int refine, double max_backward_error) {
  namespace gs = symtoep::gokh_sement_lib;
  const std::size_t n = t.size();
  solve_outcome out;
  const bool adaptive = refine == auto_refine;
  // The library's count: it stops by itself once a step does not halve the
  // backward error.
  const int steps_asked = adaptive ? auto_refine_limit : refine;
  // Lives outside the loop so that "gs" can repeat the set-up's estimate for each right-hand side;
  // the other route overwrites it per solve.
  double condition = 0.0;
  std::vector<double> x1(n, 0.0);
  if (method == "gs") {
    const auto t0 = clock_type::now();
    std::vector<double> e1(n, 0.0);
    e1[0] = 1.0;
    symtoep::toeplitz_cauchy::solve_report how;
    symtoep::toeplitz_cauchy::stoepsv(t, e1, symtoep::dvec(x1), steps_asked, &how);
    note(out, how);
    condition = how.condition;
    require_finite(x1, "the first column of the inverse");
    // Written as a negated ≤ so that a NaN backward error is refused too.
    if (!(how.backward_error <= max_backward_error))
      throw std::runtime_error("the first column of the inverse is not accurate (backward error " +
                               std::to_string(how.backward_error) + ")");
    // The form divides by x₁(1); the library only warns below this.
    if (std::fabs(x1[0]) < 2.220446049250313e-12)
      throw std::runtime_error("the first entry of T^-1 e1 is too small for the "
                               "Gohberg-Semencul form (use --method cauchy)");
    std::vector<double> scratch(n, 0.0);
    // The product with the zero vector is not read; the call prepares the spectra of x1 that the
    // loop's calls, made without these flags, reuse.
    gs::gokh_sement(x1, scratch, std::nullopt, std::nullopt, symtoep::logical_true,
                    symtoep::logical_true);
    out.setup_seconds = seconds_since(t0);
  }
  const auto t0 = clock_type::now();
  for (const auto& b : rhs) {
    std::vector<double> x(n, 0.0);
    int steps = refine;
    if (method == "gs") {
      std::vector<double> bb = b, r(n, 0.0), previous;
      gs::gokh_sement(x1, bb, std::nullopt, symtoep::dvec(x));
      // A fixed step count skips this measurement, which costs an extra product with T.
      double before = adaptive ? backward_error(t, b, x) : 0.0;
      steps = 0;
      for (int step = 0; step < steps_asked; ++step) {
        if (adaptive && !(before > 0x1p-52)) break;  // at rounding already
        symtoep::conv_lib::conv(t, x, symtoep::dvec(r));
        for (std::size_t i = 0; i < n; ++i) r[i] = b[i] - r[i];
        // No output vector is passed, so the correction T⁻¹·r replaces the residual in r.
        gs::gokh_sement(x1, r);
        if (adaptive) previous = x;
        for (std::size_t i = 0; i < n; ++i) x[i] += r[i];
        ++steps;
        if (!adaptive) continue;
        const double after = backward_error(t, b, x);
        if (!(after < before)) {  // a step that did worse is undone
          x = previous;
          --steps;
          break;
        }
        // A gain of less than half is kept but ends the loop. From 1e-10, a step to 1e-15
        // continues; a next step to 8e-16 is kept and stops with 2 steps, while 2e-15 would be
        // undone, leaving 1.
        if (!(after <= 0.5 * before)) break;
        before = after;
      }
    } else {
      std::vector<double> bb = b;
      symtoep::toeplitz_cauchy::solve_report how;
      symtoep::toeplitz_cauchy::stoepsv(t, bb, symtoep::dvec(x), steps_asked, &how);
      note(out, how);
      steps = how.refinement_steps;
      condition = how.condition;
    }
    out.condition.push_back(condition);
    require_finite(x, "the solution");
    out.x.push_back(std::move(x));
    out.refinement_steps.push_back(steps);
  }
  out.solve_seconds = seconds_since(t0);
  // Measured after the clock is read, so these products do not count as solving time.
  for (std::size_t k = 0; k < rhs.size(); ++k) {
    out.residual.push_back(relative_residual(t, rhs[k], out.x[k]));
    out.backward_error.push_back(backward_error(t, rhs[k], out.x[k]));
  }
  return out;
}

}  // namespace symtoep_cli
