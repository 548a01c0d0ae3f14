// symtoep._symtoep: the compiled half of the Python package.
//
// Each function here takes arrays that the Python layer (symtoep/__init__.py)
// has already checked for shape, size, finiteness and dtype, reads them in
// place where the strides allow (arrays.hpp), and makes its library calls
// inside one library_call: GIL released, library mutex held, the thread
// count set.  Failures become Python exceptions: the library's end of the
// process (symtoep::process_end, through the throwing end handler installed
// at import) by the kind of its message, a broken factorization as
// numpy.linalg.LinAlgError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "library_call.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/slicing/ll_intervals.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace symtoep_python {

std::mutex& library_mutex() {
  static std::mutex m;
  return m;
}

namespace {
double seconds_inside = 0;  // written with the library mutex held
}  // namespace

double library_seconds() {
  std::lock_guard<std::mutex> lock(library_mutex());
  return seconds_inside;
}
void add_library_seconds(double s) { seconds_inside += s; }

namespace {

using symtoep::dmat;
using symtoep::cdmat;
using symtoep::workspace;

// A factorization that cannot serve a solve; becomes LinAlgError.
struct linalg_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// numpy.linalg.LinAlgError, kept for the life of the interpreter.
PyObject* linalg_error_type = nullptr;

// The Python exception for a message with which the library ended the
// process: its texts name what failed.
PyObject* exception_for(const std::string& message) {
  for (const char* word : {"memory", "memoria", "allocation", "allocating"})
    if (message.find(word) != std::string::npos) return PyExc_MemoryError;
  for (const char* word : {"imension", "not valid"})
    if (message.find(word) != std::string::npos) return PyExc_ValueError;
  return PyExc_RuntimeError;
}

std::int32_t as_int32(index_t v) { return static_cast<std::int32_t>(v); }

// ---- factorization ---------------------------------------------------------

// The pivots of the two halves as dtsyldl leaves them in l (n × ⌈n/2⌉):
// odd half at l(i, i), even half at l(nodd + i, i).
std::vector<double> pivots_of(const double* l, index_t n) {
  const index_t nodd = (n + 1) / 2, neven = n / 2;
  std::vector<double> p(static_cast<std::size_t>(n));
  for (index_t i = 0; i < nodd; ++i) p[i] = l[i + i * n];
  for (index_t i = 0; i < neven; ++i) p[nodd + i] = l[nodd + i + i * n];
  return p;
}

// A zero or non-finite pivot: the factorization without pivoting broke
// down (T, or a leading minor of one half of S·T·S, is singular) and every
// solve with it would be non-finite.
void check_pivots(const std::vector<double>& p) {
  const index_t n = static_cast<index_t>(p.size()), nodd = (n + 1) / 2;
  for (index_t i = 0; i < n; ++i)
    if (!(std::isfinite(p[i]) && p[i] != 0.0)) {
      const bool odd = i < nodd;
      throw linalg_error(
          "the factorization broke down at pivot " + std::to_string((odd ? i : i - nodd) + 1) +
          " of the " + (odd ? "odd" : "even") +
          " half (value " + std::to_string(p[i]) +
          "): T or a leading minor of one half of S·T·S is singular");
    }
}

// The factor of T and the column it was made from: what a solve with
// refinement needs.
struct toeplitz_factor {
  index_t n = 0;
  std::vector<double> t;
  workspace<double> l;
  std::vector<double> pivots;

  toeplitz_factor(const input_array& col, std::int32_t threads) : n(col.rows) {
    t.resize(static_cast<std::size_t>(n));
    const cdvec src = col.vector();
    for (index_t i = 0; i < n; ++i) t[i] = src[i];
    library_call call(threads);
    // dtsyldl writes the lower triangles of both blocks and the solves read
    // nothing else, so the n·⌈n/2⌉ doubles are not zero-filled first.
    if (!l.allocate_uninitialized(n * ((n + 1) / 2))) throw std::bad_alloc();
    symtoep::toeplitz_cauchy::dtsyldl(t, matrix());
    pivots = pivots_of(l.data(), n);
    check_pivots(pivots);
  }

  dmat matrix() const { return dmat(l.data(), n, (n + 1) / 2, n); }

  // x(:, j) = T⁻¹·b(:, j) for every column, each refined `refine` times.
  // Inside a library_call.
  void solve_columns(const input_array& b, py::array_t<double>& x, std::int32_t refine) {
    for (index_t j = 0; j < b.cols; ++j)
      symtoep::toeplitz_cauchy::dtsysv(cdmat(matrix()), output_column(x, j), b.column(j),
                                       cdvec(t), refine);
  }

  py::array_t<double> solve(const py::object& rhs, std::int32_t refine, std::int32_t threads) {
    const input_array b = read_input(rhs, "b");
    if (b.rows != n) throw py::value_error("b has the wrong number of rows");
    py::array_t<double> x = new_output(b.rows, b.cols, static_cast<int>(b.keep.ndim()));
    {
      library_call call(threads);
      solve_columns(b, x, refine);
    }
    return x;
  }
};

// ---- eigenpairs --------------------------------------------------------------

// The eigenpairs of T in (a, b] by restarted shift-and-invert Arnoldi: at
// most ncv of them.  Returns (w, v, n_autov): the ncv-entry and n × ncv
// outputs of dtsyeig (the first |n_autov| filled) and n_autov as it
// returned it (negative: stopped by the restart limit).  tol ≤ 0 stands
// for the library's default.  No accepted shift raises LinAlgError.
py::tuple eigh_arnoldi(const py::object& tcol, double a, double b, std::int32_t ncv, double tol,
                       std::int32_t maxit, std::int32_t threads) {
  const input_array t = read_input(tcol, "t");
  const index_t n = t.rows;
  py::array_t<double> w(static_cast<py::ssize_t>(ncv));
  py::array_t<double> v = new_output(n, ncv, 2);
  std::int32_t found = 0;
  double sigma = 0;
  {
    library_call call(threads);
    symtoep::eigen_toep::dtsyeig(as_int32(n), t.vector(), a, b,
                                 dmat(v.mutable_data(), n, ncv, n), dvec(w.mutable_data(), ncv),
                                 found, tol > 0 ? std::optional<double>(tol) : std::nullopt,
                                 ncv, maxit);
    sigma = symtoep::eigen_toep::dtsyeig_last_info().sigma;
  }
  if (std::isnan(sigma))
    throw linalg_error("Suitable eigenvalue shift could not be found. Try a different range.");
  return py::make_tuple(w, v, found);
}

// The eigenpairs of T (even order) in [a, b) by the split Lanczos
// iteration, `wanted` of them: (w, v, result) with dtsyeig_nlanc's result
// (the number stored, or −1, −2, −3; each failure also wrote its line).
py::tuple eigh_lanczos(const py::object& tcol, double a, double b, std::int32_t wanted,
                       double tol, std::int32_t threads) {
  const input_array t = read_input(tcol, "t");
  const index_t n = t.rows;
  py::array_t<double> w(static_cast<py::ssize_t>(wanted));
  py::array_t<double> v = new_output(n, wanted, 2);
  std::int32_t result = 0;
  {
    library_call call(threads);
    result = symtoep::eigen_toep::dtsyeig_nlanc(as_int32(n), t.vector(), a, b, wanted, tol,
                                                dvec(w.mutable_data(), wanted),
                                                dmat(v.mutable_data(), n, wanted, n));
  }
  return py::make_tuple(w, v, result);
}

// ---- the inverse by Gohberg–Semencul ---------------------------------------------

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
    toeplitz_factor f(read_input(tcol, "t"), threads);
    n = f.n;
    t = f.t;
    index_t m = 2;
    while (m < 2 * n - 1) m *= 2;
    x1.assign(static_cast<std::size_t>(n), 0.0);
    rft_x.assign(static_cast<std::size_t>(m), 0.0);
    rft_y.assign(static_cast<std::size_t>(m), 0.0);
    std::vector<double> e1(static_cast<std::size_t>(n), 0.0);
    e1[0] = 1.0;
    {
      library_call call(threads);
      // One refinement step: every later product inherits the error of x.
      symtoep::toeplitz_cauchy::dtsysv(cdmat(f.matrix()), dvec(x1), cdvec(e1), cdvec(t), 1);
    }
    double largest = 0;
    for (double v : x1) {
      if (!std::isfinite(v))
        throw linalg_error("T⁻¹·e₁ is not finite: T is too ill-conditioned for the factorization");
      largest = std::max(largest, std::fabs(v));
    }
    // The form divides products of size ‖x‖² by x(1): it loses the digits of
    // ‖x‖/|x(1)|.  Beyond 2⁵²/10⁴ of them (the library's own threshold for
    // its warning, here relative) nothing would be left.
    if (!(std::fabs(x1[0]) >= 2.220446049250313e-12 * largest))
      throw linalg_error("the first entry of T⁻¹·e₁ (" + std::to_string(x1[0]) +
                         ") is too small beside its largest (" + std::to_string(largest) +
                         "): the Gohberg–Semencul form of T⁻¹ would have no accurate digit");
    library_call call;
    symtoep::gokh_sement_lib::gokh_sement_init(cdvec(x1), dvec(rft_x), dvec(rft_y), alpha);
  }

  // y = T⁻¹·b per column, with `refine` refinement steps y += T⁻¹·(b − T·y).
  py::array_t<double> apply(const py::object& rhs, std::int32_t refine) {
    const input_array b = read_input(rhs, "b");
    if (b.rows != n) throw py::value_error("b has the wrong number of rows");
    py::array_t<double> y = new_output(b.rows, b.cols, static_cast<int>(b.keep.ndim()));
    std::vector<double> work(static_cast<std::size_t>(3 * n));
    const dvec in(work.data(), n), r(work.data() + n, n), c(work.data() + 2 * n, n);
    namespace gs = symtoep::gokh_sement_lib;
    {
      library_call call;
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
    }
    return y;
  }
};

// ---- the functions ----------------------------------------------------------

py::array_t<double> solve(const py::object& tcol, const py::object& rhs, std::int32_t refine,
                          std::int32_t threads) {
  toeplitz_factor f(read_input(tcol, "t"), threads);
  return f.solve(rhs, refine, threads);
}

// Eigenvalues of T below sigma: the negative pivots of T − σ·I by the
// Cauchy-like halves or by the Durbin recursion.
std::int32_t count_below(const py::object& tcol, double sigma, bool levinson,
                         std::int32_t threads) {
  const input_array t = read_input(tcol, "t");
  std::vector<double> w(static_cast<std::size_t>(t.rows));
  const cdvec src = t.vector();
  for (index_t i = 0; i < t.rows; ++i) w[i] = src[i];
  w[0] -= sigma;
  library_call call(threads);
  return levinson ? symtoep::eigen_toep::dtsy_neg_lev(as_int32(t.rows), w)
                  : symtoep::toeplitz_cauchy::dtsysv_neg(w);
}

// Pieces of [a, b) with at most n_max eigenvalues each, five doubles per
// piece as the list serializes them (left, right, n_in, n_below, n_above).
py::array_t<double> slice(const py::object& tcol, double a, double b, std::int32_t n_max,
                          bool levinson, std::int32_t threads) {
  const input_array t = read_input(tcol, "t");
  std::vector<double> flat;
  std::int32_t status = 0;
  {
    library_call call(threads);
    symtoep::ll_intervals::interval_node head{};
    struct list_guard {
      symtoep::ll_intervals::interval_node& h;
      ~list_guard() { symtoep::ll_intervals::ll_finalize(h); }
    } guard{head};
    const std::int32_t n = as_int32(t.rows);
    status = levinson ? symtoep::balance::seq_balance_levdur(head, n, t.vector(), a, b, n_max)
                      : symtoep::balance::seq_balance(head, n, t.vector(), a, b, n_max);
    if (status == symtoep::balance::status_ok) {
      flat.resize(static_cast<std::size_t>(symtoep::ll_intervals::ll_serialize_mem(head)));
      symtoep::ll_intervals::ll_serialize(head, flat);
    }
  }
  if (status != symtoep::balance::status_ok)
    throw std::runtime_error("the balancing failed with status " + std::to_string(status));
  const auto pieces = static_cast<py::ssize_t>(flat.size() / 5);
  py::array_t<double> out({pieces, static_cast<py::ssize_t>(5)});
  std::copy(flat.begin(), flat.end(), out.mutable_data());
  return out;
}

// y = T·x column by column, by circulant embedding.
py::array_t<double> matvec(const py::object& tcol, const py::object& xin) {
  const input_array t = read_input(tcol, "t");
  const input_array x = read_input(xin, "x");
  py::array_t<double> y = new_output(x.rows, x.cols, static_cast<int>(x.keep.ndim()));
  library_call call;
  for (index_t j = 0; j < x.cols; ++j)
    symtoep::conv_lib::conv(t.vector(), x.column(j), output_column(y, j));
  return y;
}

// The sine transform of every row of a C-ordered float64 matrix, in place.
void dst1_rows(py::array_t<double, py::array::c_style> x) {
  if (x.ndim() != 2) throw py::value_error("x must have two dimensions here");
  const index_t rows = static_cast<index_t>(x.shape(0)), n = static_cast<index_t>(x.shape(1));
  double* base = x.mutable_data();
  library_call call;
  for (index_t i = 0; i < rows; ++i) symtoep::dst_lib::dst(dvec(base + i * n, n));
}

py::tuple spectrum_bounds(const py::object& tcol) {
  const input_array t = read_input(tcol, "t");
  double lo = 0, hi = 0;
  symtoep::eigen_toep::dtsy_eigen_bounds(t.vector(), lo, hi);
  return py::make_tuple(lo, hi);
}

}  // namespace

}  // namespace symtoep_python

PYBIND11_MODULE(_symtoep, m) {
  using namespace symtoep_python;
  m.doc() = "Compiled half of the symtoep package; use the functions of symtoep itself.";
  m.attr("__version__") = SYMTOEP_VERSION;

  // Ending the process would take the interpreter with it: the library
  // throws instead, and the exception reaches Python.
  symtoep::set_end_handler(&symtoep::throwing_end_handler);
  linalg_error_type =
      py::object(py::module_::import("numpy.linalg").attr("LinAlgError")).release().ptr();
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const symtoep::process_end& e) {
      PyErr_SetString(exception_for(e.what()), e.what());
    } catch (const linalg_error& e) {
      PyErr_SetString(linalg_error_type, e.what());
    }
  });

  py::class_<toeplitz_factor>(m, "Factor")
      .def_readonly("n", &toeplitz_factor::n)
      .def("solve", &toeplitz_factor::solve, py::arg("b"), py::arg("refine"), py::arg("threads"))
      .def("pivots", [](const toeplitz_factor& f) {
        return py::array_t<double>(static_cast<py::ssize_t>(f.pivots.size()), f.pivots.data());
      });
  py::class_<toeplitz_inverse>(m, "Inverse")
      .def_readonly("n", &toeplitz_inverse::n)
      .def("apply", &toeplitz_inverse::apply, py::arg("b"), py::arg("refine"))
      .def("first_column", [](const toeplitz_inverse& g) {
        return py::array_t<double>(static_cast<py::ssize_t>(g.n), g.x1.data());
      });
  m.def("inverse", [](const py::object& t, std::int32_t threads) {
    return new toeplitz_inverse(t, threads);
  }, py::arg("t"), py::arg("threads"));
  m.def("factor", [](const py::object& t, std::int32_t threads) {
    return new toeplitz_factor(read_input(t, "t"), threads);
  }, py::arg("t"), py::arg("threads"));
  m.def("eigh_arnoldi", &eigh_arnoldi, py::arg("t"), py::arg("a"), py::arg("b"), py::arg("ncv"),
        py::arg("tol"), py::arg("maxit"), py::arg("threads"));
  m.def("eigh_lanczos", &eigh_lanczos, py::arg("t"), py::arg("a"), py::arg("b"),
        py::arg("wanted"), py::arg("tol"), py::arg("threads"));
  m.def("solve", &solve, py::arg("t"), py::arg("b"), py::arg("refine"), py::arg("threads"));
  m.def("count_below", &count_below, py::arg("t"), py::arg("sigma"), py::arg("levinson"),
        py::arg("threads"));
  m.def("slice", &slice, py::arg("t"), py::arg("a"), py::arg("b"), py::arg("n_max"),
        py::arg("levinson"), py::arg("threads"));
  m.def("matvec", &matvec, py::arg("t"), py::arg("x"));
  m.def("dst1_rows", &dst1_rows, py::arg("x").noconvert());
  m.def("spectrum_bounds", &spectrum_bounds, py::arg("t"));
  m.def("input_copies", &input_copies);
  m.def("library_seconds", &library_seconds, py::call_guard<py::gil_scoped_release>());
}
