// Helpers shared by the tests: dense LAPACK oracles, output capture and the
// throwing end handler.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::testing {

/// Dense n × n column-major matrix with T(i, j) = t(|i − j| + 1).
std::vector<double> dense_toeplitz(cdvec t);

/// Eigenvalues of the dense symmetric n × n matrix a, ascending (dsyev).
std::vector<double> sym_eigenvalues(std::vector<double> a, index_t n);

/// Number of eigenvalues of the dense symmetric a below sigma.
std::int32_t count_below(const std::vector<double>& a, index_t n, double sigma);

/// Solution of a·x = b by LU with partial pivoting (dgesv).
std::vector<double> dense_solve(std::vector<double> a, index_t n, std::vector<double> b);

/// y = a·x for a dense n × n column-major a.
std::vector<double> dense_matvec(const std::vector<double>& a, index_t n,
                                 const std::vector<double>& x);

/// ‖a − b‖₂ / ‖b‖₂ (absolute when ‖b‖₂ = 0).
double rel_err(const std::vector<double>& a, const std::vector<double>& b);

/// Uniform values on [lo, hi) from a seeded generator.
std::vector<double> random_vector(index_t n, std::uint64_t seed, double lo = -1.0,
                                  double hi = 1.0);

/// First column of a random symmetric positive definite Toeplitz matrix:
/// t(k) decays so that the matrix is diagonally dominant.
std::vector<double> random_spd_column(index_t n, std::uint64_t seed);

/// Standard output written while fn runs.
std::string capture_stdout(const std::function<void()>& fn);

/// While alive, ending the process throws symtoep::process_end instead.
class end_handler_guard {
 public:
  end_handler_guard() : previous_(set_end_handler(&throwing_end_handler)) {}
  ~end_handler_guard() { set_end_handler(previous_); }
  end_handler_guard(const end_handler_guard&) = delete;
  end_handler_guard& operator=(const end_handler_guard&) = delete;

 private:
  end_handler previous_;
};

}  // namespace symtoep::testing
