// symtoep._symtoep: the compiled half of the Python package.
//
// Each function here takes arrays that the Python layer (symtoep/__init__.py)
// has already checked for shape, size and range, reads them in place where
// the strides allow (arrays.hpp), and makes its library calls through
// in_library (library_call.hpp): GIL released, library mutex held, the
// thread count set.  The solves and the counts check finiteness here, in
// one loop over each input before the library is called, and the solves
// check their solution here too (check_solution): a loop over each array
// costs a few microseconds, the same check by NumPy expressions right after
// a long call, with the interpreter's caches cold, a few hundred.  The
// other functions get arrays the Python layer checked.  What the library
// reports (statuses, breakdowns, backward errors) is turned into exceptions
// here or in the Python layer; nothing that failed is returned as a result.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "library_call.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/slicing/ll_intervals.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/inverse_column.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace symtoep_python {

namespace {

using symtoep::cdmat;
using symtoep::dmat;
using symtoep::workspace;
using symtoep::toeplitz_cauchy::solve_report;

std::int32_t as_int32(index_t v) { return static_cast<std::int32_t>(v); }

std::vector<double> contiguous_copy(const input_array& a) {
  std::vector<double> v(static_cast<std::size_t>(a.rows));
  symtoep::copy(a.vector(), dvec(v));
  return v;
}

py::array_t<double> output_like(const input_array& b) {
  return new_output(b.rows, b.cols, static_cast<int>(b.keep.ndim()));
}

// ---- checks of finiteness and of the solution ------------------------------------

// The largest magnitude in v, or NaN when an entry is not finite: the
// result is finite exactly when every entry is.
double max_abs(cdvec v) {
  double m = 0;
  bool finite = true;
  for (index_t i = 0; i < v.size(); ++i) {
    const double a = std::fabs(v[i]);
    finite &= a <= std::numeric_limits<double>::max();  // false for ±∞ and NaN
    m = std::max(m, a);
  }
  return finite ? m : std::numeric_limits<double>::quiet_NaN();
}

double abs_sum(cdvec v) {
  double s = 0;
  for (index_t i = 0; i < v.size(); ++i) s += std::fabs(v[i]);
  return s;
}

// The largest magnitude of each column of a; ValueError when an entry is
// not finite (check_finite).
std::vector<double> finite_column_maxima(const input_array& a, const char* name) {
  std::vector<double> largest(static_cast<std::size_t>(a.cols));
  for (index_t j = 0; j < a.cols; ++j) {
    largest[j] = max_abs(a.column(j));
    if (!std::isfinite(largest[j]))
      throw py::value_error(std::string(name) + " must contain only finite numbers");
  }
  return largest;
}

void require_finite(const input_array& a, const char* name) { finite_column_maxima(a, name); }

// What check_finite asks of a solution x of T·x = b (n rows, `cols`
// columns): every column finite, else LinAlgError.  The solves' condition
// estimates (ν·‖T⁻¹‖ from below, the library's reports): when the largest
// passes 1/(n·ε), T is singular to working precision and it is returned for
// the Python layer's LinAlgWarning; else None.
py::object check_solution(py::array_t<double>& x, index_t n, index_t cols,
                          const std::vector<double>& condition) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  double worst = 0;
  for (index_t j = 0; j < cols; ++j) {
    if (!std::isfinite(max_abs(output_column(x, j))))
      throw linalg_error("the solution is not finite: T is singular or too ill-conditioned for "
                         "the factorization without pivoting");
    worst = std::max(worst, condition[j]);  // NaN: nothing could be measured
  }
  return worst > 1.0 / (static_cast<double>(n) * eps) ? py::object(py::float_(worst))
                                                       : py::object(py::none());
}

// ---- factorization and solves --------------------------------------------------

// A solution whose backward error ‖b − T·x‖∞/(ν·‖x‖∞ + ‖b‖∞) stays above
// this after refinement is not returned as one (the program draws the same
// line).
constexpr double backward_error_limit = 1e-10;
// Refinement steps added for a column whose backward error is above the
// limit (the library's refinement stops by itself when a step does not
// halve it).
constexpr std::int32_t extra_refinement = 4;
// refine < 0 from the Python layer: refine until the backward error stops
// halving (the library stops by itself), at most this many steps.
constexpr std::int32_t auto_refinement = 16;
std::int32_t refinement_steps(std::int32_t refine) { return refine < 0 ? auto_refinement : refine; }

// LinAlgError for column j of a solution that stayed inaccurate; `why`
// ends the message.
[[noreturn]] void inaccurate(index_t j, const solve_report& r, const char* why) {
  throw linalg_error("the solution of column " + std::to_string(j) + " keeps the backward error " +
                     std::to_string(r.backward_error) + " after " +
                     std::to_string(r.refinement_steps) + " refinement steps: " + why);
}

// The factor of T (dtsyldl: n·⌈n/2⌉ doubles, no pivoting) and the column
// it was made from, which refinement needs: a copy for a factor that
// outlives the call (the caller may change the array), the caller's array
// itself, where it is, for the one call of solve().
struct toeplitz_factor {
  index_t n = 0;
  std::vector<double> kept;  // the copy of the column, when kept
  cdvec t;                   // the column: `kept`, or the caller's
  double nu = 0;             // Σ|t|, the scale of the solution check
  workspace<double> l;
  std::vector<double> pivots;  // odd half first, then even half
  bool breakdown = false;      // a half failed the library's trust test

  toeplitz_factor(const input_array& col, bool keep, std::int32_t threads)
      : n(col.rows), t(col.vector()) {
    // dtsyldl writes the lower triangles of both blocks and the solves read
    // nothing else, so the n·⌈n/2⌉ doubles are not zero-filled first.  The
    // factor is allocated before the copy of t: a size that cannot be met
    // is refused before anything of order n is touched.
    if (!l.allocate_uninitialized(n * ((n + 1) / 2))) throw std::bad_alloc();
    if (keep) {
      kept = contiguous_copy(col);
      t = cdvec(kept);
    }
    nu = abs_sum(t);
    in_library([&] { symtoep::toeplitz_cauchy::dtsyldl(t, matrix(), &breakdown, threads); });
    const index_t nodd = (n + 1) / 2, neven = n / 2;
    pivots.resize(static_cast<std::size_t>(n));
    for (index_t i = 0; i < nodd; ++i) pivots[i] = l[i + i * n];
    for (index_t i = 0; i < neven; ++i) pivots[nodd + i] = l[nodd + i + i * n];
  }
  toeplitz_factor(const toeplitz_factor&) = delete;  // t may point into `kept`
  toeplitz_factor& operator=(const toeplitz_factor&) = delete;

  dmat matrix() const { return dmat(l.data(), n, (n + 1) / 2, n); }

  // Index of the first zero or non-finite pivot, or −1.
  index_t bad_pivot() const {
    for (index_t i = 0; i < n; ++i)
      if (!(std::isfinite(pivots[i]) && pivots[i] != 0.0)) return i;
    return -1;
  }

  // A zero or non-finite pivot: the elimination broke down and every solve
  // with this factor would be non-finite.
  void require_usable() const {
    const index_t i = bad_pivot();
    if (i < 0) return;
    const index_t nodd = (n + 1) / 2;
    const bool odd = i < nodd;
    throw linalg_error("the factorization broke down at pivot " +
                       std::to_string((odd ? i : i - nodd) + 1) + " of the " +
                       (odd ? "odd" : "even") + " half (value " + std::to_string(pivots[i]) +
                       "): T or a leading minor of one half of S·T·S is singular");
  }

  // x = T⁻¹·b with `refine` steps, and more while the backward error is
  // above the limit.  Inside a library call.
  solve_report solve_column(cdvec b, dvec x, std::int32_t refine, std::int32_t threads) const {
    namespace tc = symtoep::toeplitz_cauchy;
    solve_report r;
    const std::int32_t steps = refinement_steps(refine);
    tc::dtsysv(cdmat(matrix()), x, b, t, steps, &r, threads);
    if (r.backward_error > backward_error_limit && refine >= 0)
      tc::dtsysv(cdmat(matrix()), x, b, t, steps + extra_refinement, &r, threads);
    return r;
  }

  // (x, bound): x = T⁻¹·b, and with check_finite what check_solution
  // returns, else None.  `release`: the factor is
  // freed at the end of the library call, as a caller that solves once
  // frees it.
  py::tuple solve(const input_array& b, std::int32_t refine,
                  bool check_finite, bool release, std::int32_t threads) {
    py::array_t<double> x = output_like(b);
    std::vector<double> condition(static_cast<std::size_t>(b.cols));
    in_library([&] {
      for (index_t j = 0; j < b.cols; ++j) {
        // A NaN backward error (b not finite, unchecked) passes.
        const solve_report r = solve_column(b.column(j), output_column(x, j), refine, threads);
        condition[j] = r.condition;
        if (r.backward_error > backward_error_limit)
          inaccurate(j, r,
                     breakdown ? "the factorization without pivoting broke down (symtoep.solve "
                                 "factors such a T with pivoting)"
                               : "T is singular to working precision");
      }
      if (release) l.release();
    });
    return py::make_tuple(x, check_finite ? check_solution(x, n, b.cols, condition) : py::none());
  }
};

// The right-hand sides of a solve of order n, and their column maxima when
// they are to be checked.
struct right_hand_sides {
  input_array b;
  std::vector<double> bmax;

  right_hand_sides(const py::object& rhs, index_t n, bool check_finite)
      : b(read_input(rhs, "b")) {
    if (b.rows != n) throw py::value_error("b has the wrong number of rows");
    if (check_finite) bmax = finite_column_maxima(b, "b");
  }
};

// (x, bound): x = T⁻¹·b by stoepsv per column (no stored factor: O(n)
// memory, both halves on the task pool, a half that fails the trust test
// solved again with pivoting), refined as asked; the bound as
// toeplitz_factor::solve gives it.  With check_finite, t and b are checked
// before anything is solved.
py::tuple solve(const py::object& tcol, const py::object& rhs, std::int32_t refine,
                std::int32_t threads, bool check_finite) {
  const input_array tin = read_input(tcol, "t");
  if (check_finite) require_finite(tin, "t");
  const right_hand_sides in(rhs, tin.rows, check_finite);
  const input_array& b = in.b;
  const cdvec t = tin.vector();
  py::array_t<double> x = output_like(b);
  std::vector<double> column(static_cast<std::size_t>(tin.rows));
  std::vector<double> condition(static_cast<std::size_t>(b.cols));
  const std::int32_t steps = refinement_steps(refine);
  in_library([&] {
    for (index_t j = 0; j < b.cols; ++j) {
      symtoep::copy(b.column(j), dvec(column));  // stoepsv's b is in/out
      solve_report r;
      symtoep::toeplitz_cauchy::stoepsv(t, dvec(column), output_column(x, j), steps, &r,
                                        threads);
      if (r.backward_error > backward_error_limit && refine >= 0) {
        symtoep::copy(b.column(j), dvec(column));
        symtoep::toeplitz_cauchy::stoepsv(t, dvec(column), output_column(x, j),
                                          steps + extra_refinement, &r, threads);
      }
      // A NaN backward error (b not finite, unchecked) passes.
      if (r.backward_error > backward_error_limit)
        inaccurate(j, r, "T is singular to working precision");
      condition[j] = r.condition;
    }
  });
  return py::make_tuple(x, check_finite ? check_solution(x, tin.rows, b.cols, condition)
                                        : py::none());
}

// ---- counts and slicing ---------------------------------------------------------

// Eigenvalues of T below sigma, from the inertia of T − σ·I by the
// Cauchy-like halves or by the Durbin recursion; each count is checked by
// the library's trust test and made again by a second method when it fails.
// t must be finite (ValueError).
std::int32_t count_below(const py::object& tcol, double sigma, bool levinson,
                         std::int32_t threads) {
  const input_array t = read_input(tcol, "t");
  require_finite(t, "t");
  const std::int32_t c = in_library([&] {
    symtoep::count_plan::plan p(t.vector(), symtoep::threadsnumber::checked_num_threads(threads),
                                levinson ? symtoep::count_plan::method::levinson
                                         : symtoep::count_plan::method::cauchy);
    return p.below(sigma);
  });
  if (c == symtoep::toeplitz_cauchy::count_refused)
    throw linalg_error("no count of the eigenvalues below " + std::to_string(sigma) +
                       " can be trusted: the shift lies within rounding of an eigenvalue");
  if (c < 0)
    throw linalg_error("no count of the eigenvalues below " + std::to_string(sigma) +
                       " could be made: the elimination broke down also with pivoting");
  return c;
}

// log|det(T − σ·I)| and its sign from the pivots of a count's elimination
// (O(n) memory, nothing stored): a plan's slogdet.  t must be finite
// (ValueError); a determinant the trust test cannot vouch for is refused
// (LinAlgError), never given.
py::tuple slogdet(const py::object& tcol, double sigma, std::int32_t threads) {
  const input_array t = read_input(tcol, "t");
  require_finite(t, "t");
  double sign = 0.0, logabs = 0.0;
  const std::int32_t c = in_library([&] {
    symtoep::count_plan::plan p(t.vector(), symtoep::threadsnumber::checked_num_threads(threads));
    return p.slogdet(sigma, sign, logabs);
  });
  if (c == symtoep::toeplitz_cauchy::count_refused)
    throw linalg_error("no log-determinant of T - sigma*I at sigma = " + std::to_string(sigma) +
                       " can be trusted: an eigenvalue lies within rounding of sigma, for the "
                       "accuracy the pivots reach there");
  if (c < 0)
    throw linalg_error("no log-determinant of T - sigma*I at sigma = " + std::to_string(sigma) +
                       " could be made: the elimination broke down also with pivoting");
  return py::make_tuple(sign, logabs);
}

// Pieces of [a, b) with at most n_max eigenvalues each, five doubles per
// piece as the list serializes them (left, right, n_in, n_below, n_above).
py::array_t<double> slice(const py::object& tcol, double a, double b, std::int32_t n_max,
                          bool levinson, std::int32_t threads) {
  namespace ll = symtoep::ll_intervals;
  namespace bl = symtoep::balance;
  const input_array t = read_input(tcol, "t");
  std::vector<double> flat;
  const std::int32_t status = in_library([&] {
    ll::interval_node head{};
    struct list_guard {
      ll::interval_node& h;
      ~list_guard() { ll::ll_finalize(h); }
    } guard{head};
    (void)as_int32(t.rows);  // an order the list's counts can hold
    symtoep::count_plan::plan p(t.vector(), symtoep::threadsnumber::checked_num_threads(threads),
                                levinson ? symtoep::count_plan::method::levinson
                                         : symtoep::count_plan::method::cauchy);
    const std::int32_t s = bl::slice(p, head, a, b, n_max);
    if (s == bl::status_ok) {
      flat.resize(static_cast<std::size_t>(ll::ll_serialize_mem(head)));
      ll::ll_serialize(head, flat);
    }
    return s;
  });
  if (status == bl::status_count_failed)
    throw linalg_error("the balancing could not count the eigenvalues below a split point: "
                       "the elimination broke down also with pivoting");
  if (status != bl::status_ok)
    throw std::runtime_error("the balancing failed with status " + std::to_string(status));
  const auto pieces = static_cast<py::ssize_t>(flat.size() / 5);
  py::array_t<double> out({pieces, static_cast<py::ssize_t>(5)});
  std::copy(flat.begin(), flat.end(), out.mutable_data());
  return out;
}

py::tuple spectrum_bounds(const py::object& tcol) {
  const input_array t = read_input(tcol, "t");
  double lo = 0, hi = 0;
  symtoep::eigen_toep::dtsy_eigen_bounds(t.vector(), lo, hi);
  return py::make_tuple(lo, hi);
}

// ---- eigenpairs -------------------------------------------------------------------

// The eigenpairs of T in [a, b) by the library's interval driver
// (eig_interval::solve): (w, v, error, message, count, first_index), w
// the eigenvalues ascending, v their unit eigenvectors as columns, error
// None when the answer is complete, else the exception class of the
// kind of its status (exception_for), message why, count the eigenvalues
// of [a, b) by its counts, first_index the number of w[0] in the spectrum
// (0: not numbered).  ncv, maxit and wanted below 1 (0 for maxit: below
// 0), and tol ≤ 0, stand for the driver's defaults; factor asks for the
// stored factor as the operator (else the Gohberg–Semencul form).  The
// Python layer raises the error.
py::tuple eigh_interval(const py::object& tcol, double a, double b, bool lanczos,
                        std::int32_t ncv, std::int32_t maxit, std::int64_t wanted, double tol,
                        std::int32_t threads, bool factor) {
  namespace ei = symtoep::eig_interval;
  const input_array t = read_input(tcol, "t");
  const index_t n = t.rows;
  ei::request rq;
  rq.t = t.vector();
  rq.a = a;
  rq.b = b;
  rq.how = lanczos ? ei::method::lanczos : ei::method::arnoldi;
  rq.inverse = factor ? symtoep::eigen_toep::shift_operator::factor
                      : symtoep::eigen_toep::shift_operator::gs;
  if (ncv >= 1) rq.ncv = ncv;
  if (maxit >= 0) rq.maxit = maxit;
  if (wanted >= 1) rq.wanted = wanted;
  if (tol > 0) rq.tol = tol;
  rq.threads = threads;
  ei::result r = in_library([&] { return ei::solve(rq); });
  const auto k = static_cast<index_t>(r.values.size());
  py::array_t<double> w(static_cast<py::ssize_t>(k));
  std::copy(r.values.begin(), r.values.end(), w.mutable_data());
  py::array_t<double> v = new_output(n, k, 2);
  for (index_t j = 0; j < k; ++j)
    symtoep::copy(cdvec(r.vectors.data() + j * n, n), output_column(v, j));
  const py::object error =
      r.what == ei::status::complete
          ? py::object(py::none())
          : py::reinterpret_borrow<py::object>(exception_for(r.kind));
  return py::make_tuple(w, v, error, r.message, r.count, r.first_index);
}

// ---- the inverse by Gohberg–Semencul ---------------------------------------------------

// T⁻¹ as the Gohberg–Semencul form of its first column x = T⁻¹·e₁: the
// spectra of x and of u = (0, x(n), …, x(2)) at a power-of-two length
// m ≥ 2n − 1, kept by this object (the library's stateless pair), so that
// every product costs seven real FFTs of length m and O(m) memory.
struct toeplitz_inverse {
  index_t n = 0;
  std::vector<double> t;
  std::vector<double> x1;
  std::vector<double> rft_x, rft_y;
  double alpha = 0;

  toeplitz_inverse(const py::object& tcol, std::int32_t threads) {
    const input_array col = read_input(tcol, "t");
    n = col.rows;
    t = contiguous_copy(col);
    index_t m = 2;
    while (m < 2 * n - 1) m *= 2;
    rft_x.assign(static_cast<std::size_t>(m), 0.0);
    rft_y.assign(static_cast<std::size_t>(m), 0.0);
    // x = T⁻¹·e₁ by the library's routine for it (O(n) memory, refined
    // until its backward error stops halving): every later product
    // inherits its error.
    x1.assign(static_cast<std::size_t>(n), 0.0);
    in_library([&] {
      symtoep::toeplitz_cauchy::dtsy_inverse_column(cdvec(t), 0.0, dvec(x1), nullptr, threads);
    });
    double largest = 0;
    for (double v : x1) {
      if (!std::isfinite(v)) throw linalg_error("T⁻¹·e₁ is not finite: T is singular");
      largest = std::max(largest, std::fabs(v));
    }
    // The form divides products of size ‖x‖² by x(1): it loses the digits of
    // ‖x‖/|x(1)|.  Beyond 2⁵²/10⁴ of them (the library's own threshold for
    // its warning, here relative) nothing would be left.
    if (!(std::fabs(x1[0]) >= 2.220446049250313e-12 * largest))
      throw linalg_error("the first entry of T⁻¹·e₁ (" + std::to_string(x1[0]) +
                         ") is too small beside its largest (" + std::to_string(largest) +
                         "): the Gohberg–Semencul form of T⁻¹ would have no accurate digit");
    in_library([&] {
      symtoep::gokh_sement_lib::gokh_sement_init(cdvec(x1), dvec(rft_x), dvec(rft_y), alpha);
    });
  }

  // y = T⁻¹·b per column, with `refine` refinement steps y += T⁻¹·(b − T·y).
  py::array_t<double> apply(const py::object& rhs, std::int32_t refine) const {
    namespace gs = symtoep::gokh_sement_lib;
    const input_array b = read_input(rhs, "b");
    if (b.rows != n) throw py::value_error("b has the wrong number of rows");
    py::array_t<double> y = output_like(b);
    std::vector<double> work(static_cast<std::size_t>(3 * n));
    const dvec in(work.data(), n), r(work.data() + n, n), c(work.data() + 2 * n, n);
    in_library([&] {
      for (index_t j = 0; j < b.cols; ++j) {
        const dvec out = output_column(y, j);
        const cdvec bj = b.column(j);
        symtoep::copy(bj, in);  // the library's b is in/out; the caller's stays as it is
        gs::gokh_sement_apply(cdvec(rft_x), cdvec(rft_y), in, alpha, out);
        for (std::int32_t s = 0; s < refine; ++s) {
          symtoep::conv_lib::conv(cdvec(t), cdvec(out), r);
          for (index_t i = 0; i < n; ++i) r[i] = bj[i] - r[i];
          gs::gokh_sement_apply(cdvec(rft_x), cdvec(rft_y), r, alpha, c);
          for (index_t i = 0; i < n; ++i) out[i] += c[i];
        }
      }
    });
    return y;
  }
};

// ---- products and transforms ------------------------------------------------------

// y = T·x column by column, by circulant embedding.
py::array_t<double> matvec(const py::object& tcol, const py::object& xin) {
  const input_array t = read_input(tcol, "t");
  const input_array x = read_input(xin, "x");
  py::array_t<double> y = output_like(x);
  in_library([&] {
    for (index_t j = 0; j < x.cols; ++j)
      symtoep::conv_lib::conv(t.vector(), x.column(j), output_column(y, j));
  });
  return y;
}

// The sine transform of every row of a C-ordered float64 matrix, in place.
void dst1_rows(py::array_t<double, py::array::c_style> x) {
  if (x.ndim() != 2) throw py::value_error("x must have two dimensions here");
  const index_t rows = static_cast<index_t>(x.shape(0)), n = static_cast<index_t>(x.shape(1));
  double* base = x.mutable_data();
  in_library([&] {
    for (index_t i = 0; i < rows; ++i) symtoep::dst_lib::dst(dvec(base + i * n, n));
  });
}

}  // namespace

}  // namespace symtoep_python

PYBIND11_MODULE(_symtoep, m) {
  using namespace symtoep_python;
  m.doc() = "Compiled half of the symtoep package; use the functions of symtoep itself.";
  m.attr("__version__") = SYMTOEP_VERSION;
  install_failure_handling();

  py::class_<toeplitz_factor>(m, "Factor")
      .def_readonly("n", &toeplitz_factor::n)
      .def_readonly("breakdown", &toeplitz_factor::breakdown)
      .def("solve", [](toeplitz_factor& f, const py::object& b, std::int32_t refine,
                       std::int32_t threads, bool check_finite) {
        f.require_usable();
        const right_hand_sides in(b, f.n, check_finite);
        return f.solve(in.b, refine, check_finite, false, threads);
      }, py::arg("b"), py::arg("refine"), py::arg("threads"), py::arg("check_finite"))
      .def("pivots", [](const toeplitz_factor& f) {
        return py::array_t<double>(static_cast<py::ssize_t>(f.pivots.size()), f.pivots.data());
      });
  py::class_<toeplitz_inverse>(m, "Inverse")
      .def_readonly("n", &toeplitz_inverse::n)
      .def("apply", &toeplitz_inverse::apply, py::arg("b"), py::arg("refine"))
      .def("first_column", [](const toeplitz_inverse& g) {
        return py::array_t<double>(static_cast<py::ssize_t>(g.n), g.x1.data());
      });
  m.def("factor", [](const py::object& t, std::int32_t threads, bool check_finite) {
    const input_array col = read_input(t, "t");
    if (check_finite) require_finite(col, "t");
    auto f = std::make_unique<toeplitz_factor>(col, true, threads);
    f->require_usable();
    return f;
  }, py::arg("t"), py::arg("threads"), py::arg("check_finite"));
  m.def("inverse", [](const py::object& t, std::int32_t threads) {
    return std::make_unique<toeplitz_inverse>(t, threads);
  }, py::arg("t"), py::arg("threads"));
  m.def("solve", &solve, py::arg("t"), py::arg("b"), py::arg("refine"), py::arg("threads"),
        py::arg("check_finite"));
  m.def("count_below", &count_below, py::arg("t"), py::arg("sigma"), py::arg("levinson"),
        py::arg("threads"));
  m.def("slogdet", &slogdet, py::arg("t"), py::arg("sigma"), py::arg("threads"));
  m.def("slice", &slice, py::arg("t"), py::arg("a"), py::arg("b"), py::arg("n_max"),
        py::arg("levinson"), py::arg("threads"));
  m.def("eigh_interval", &eigh_interval, py::arg("t"), py::arg("a"), py::arg("b"),
        py::arg("lanczos"), py::arg("ncv"), py::arg("maxit"), py::arg("wanted"), py::arg("tol"),
        py::arg("threads"), py::arg("factor"));
  m.def("matvec", &matvec, py::arg("t"), py::arg("x"));
  m.def("dst1_rows", &dst1_rows, py::arg("x").noconvert());
  m.def("spectrum_bounds", &spectrum_bounds, py::arg("t"));
  m.def("input_copies", &input_copies);
  m.def("library_seconds", &library_seconds, py::call_guard<py::gil_scoped_release>());
}
