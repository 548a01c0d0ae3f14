// Modules conv_lib, gokh_sement_lib, diagcauchy and toeplitz_cauchy under
// their exported names: the products, the solves and the counts.  The
// reports of the solves and counts cross in their C form
// (symtoep_solve_report, symtoep_count_report: 32-bit logicals).
#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/reports.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace {

namespace tc = symtoep::toeplitz_cauchy;
namespace gs = symtoep::gokh_sement_lib;
namespace dc = symtoep::diagcauchy;
using namespace symtoep::c_api;
using symtoep::cdmat;
using symtoep::cdvec;
using symtoep::dmat;
using symtoep::dvec;
using std::int32_t;
using std::optional;

// A "Y"/"N" job with the first row and work storage it needs.
bool general_job(const char* job) { return job[0] == 'N' || job[0] == 'n'; }

}  // namespace

extern "C" {

// ---- conv_lib

void conv_lib_mp_conv_(const CFI_cdesc_t* t, const CFI_cdesc_t* x, const CFI_cdesc_t* y,
                       const CFI_cdesc_t* t_row) {
  // The wrappers name each argument, and a refused one stops the call before conv runs. Because
  // __func__ is read in the exported function itself, it gives the exported name. y has no
  // separate size argument: the length in its descriptor settles how many leading entries of the
  // product are asked for.
  call(__func__, &symtoep::conv_lib::conv, dvec_in(t, "t"), dvec_in(x, "x"), dvec_out(y, "y"),
       dvec_in_opt(t_row, "t_row"));
}

// ---- gokh_sement_lib

void gokh_sement_lib_mp_gokh_sement_(const CFI_cdesc_t* x, const CFI_cdesc_t* b,
                                     const CFI_cdesc_t* x_row, const CFI_cdesc_t* y,
                                     const int32_t* new_matrix_, const int32_t* only_init_) {
  // b is read as well as written; dvec_out marks it as writable storage, not as write-only. The
  // two flags stay optional all the way down, so an absent flag reaches gokh_sement as absent and
  // not as false.
  call(__func__, &gs::gokh_sement, dvec_in(x, "x"), dvec_out(b, "b"),
       dvec_in_opt(x_row, "x_row"), dvec_out_opt(y, "y"), opt(new_matrix_), opt(only_init_));
}
// First half of a split solve whose state the caller keeps: rft_x, rft_y and alpha written here
// are what gokh_sement_lib_mp_gokh_sement_apply_ reads, so this call has to come first and the
// three must be kept together.
void gokh_sement_lib_mp_gokh_sement_init_(const CFI_cdesc_t* x, const CFI_cdesc_t* rft_x,
                                          const CFI_cdesc_t* rft_y, double* alpha,
                                          const CFI_cdesc_t* x_row) {
  call(__func__, &gs::gokh_sement_init, dvec_in(x, "x"), dvec_out(rft_x, "rft_x"),
       dvec_out(rft_y, "rft_y"), out(alpha, "alpha"), dvec_in_opt(x_row, "x_row"));
}
void gokh_sement_lib_mp_gokh_sement_apply_(const CFI_cdesc_t* rft_x, const CFI_cdesc_t* rft_y,
                                           const CFI_cdesc_t* b, const double* alpha,
                                           const CFI_cdesc_t* y) {
  // alpha is only read here, hence in() where the init entry uses out(). b takes the writable
  // wrapper whether or not y is given.
  call(__func__, &gs::gokh_sement_apply, dvec_in(rft_x, "rft_x"), dvec_in(rft_y, "rft_y"),
       dvec_out(b, "b"), in(alpha, "alpha"), dvec_out_opt(y, "y"));
}
void gokh_sement_lib_mp_rft_product_(const CFI_cdesc_t* spec_a, const CFI_cdesc_t* spec_b,
                                     const CFI_cdesc_t* prod, const int32_t* conj_first) {
  call(__func__, &gs::rft_product, dvec_in(spec_a, "spec_a"), dvec_out(spec_b, "spec_b"),
       dvec_out_opt(prod, "prod"), opt(conj_first));
}

// ---- diagcauchy

void diagcauchy_mp_diagc_(const CFI_cdesc_t* t, const CFI_cdesc_t* d, const CFI_cdesc_t* r) {
  call(__func__, &dc::diagc, dvec_in(t, "t"), dvec_out(d, "d"), dvec_in_opt(r, "r"));
}

// The explicit-size forms read *n doubles behind each address; the first
// row (and the work storage) only for the general job.
void diagcauchy_mp_diagcx_(const char* job, const int32_t* n, const double* c, const double* r,
                           double* d) {
  // n is read before call() has checked it, hence the test for null. The 0 used then is only a
  // placeholder: in(n, "n") below still finds the required argument missing, and the routine does
  // not run.
  const symtoep::index_t count = n != nullptr ? *n : 0;
  // Only the first character of job is looked at, and it too is read ahead of its check. Anything
  // but N or n counts as not general when the arrays are sized.
  const bool general = job != nullptr && general_job(job);
  // With n = 8, job "N" gives c, r and d 8 entries each; job "Y" gives r 0 entries, which is why r
  // may be null in that case.
  call(__func__, &dc::diagcx, sized(job, 1, "job"), in(n, "n"), sized(c, count, "c"),
       sized(r, general ? count : 0, "r"), sized(d, count, "d"));
}
void diagcauchy_mp_ddiagcx_(const char* job, const int32_t* n, const double* c,
                            const double* r, double* d, double* work) {
  // Same early reads as in diagcauchy_mp_diagcx_, with the same guards. work follows r: n doubles
  // for the general job, 0 otherwise, so both may be null for "Y".
  const symtoep::index_t count = n != nullptr ? *n : 0;
  const bool general = job != nullptr && general_job(job);
  call(__func__, &dc::ddiagcx, sized(job, 1, "job"), in(n, "n"), sized(c, count, "c"),
       sized(r, general ? count : 0, "r"), sized(d, count, "d"),
       sized(work, general ? count : 0, "work"));
}
void diagcauchy_mp_ddiagc_(const int32_t* n, const double* u, double* d) {
  const symtoep::index_t count = n != nullptr ? *n : 0;
  call(__func__, &dc::ddiagc, in(n, "n"), sized(u, count, "u"), sized(d, count, "d"));
}

// ---- toeplitz_cauchy

void toeplitz_cauchy_mp_cauchy_toep_generators_(
    const CFI_cdesc_t* t, const CFI_cdesc_t* lambda_odd, const CFI_cdesc_t* lambda_even,
    const CFI_cdesc_t* diagc_odd, const CFI_cdesc_t* diagc_even, const CFI_cdesc_t* g1_odd,
    const CFI_cdesc_t* g2_odd, const CFI_cdesc_t* g1_even, const CFI_cdesc_t* g2_even) {
  call(__func__, &tc::cauchy_toep_generators, dvec_in(t, "t"),
       dvec_out(lambda_odd, "lambda_odd"), dvec_out(lambda_even, "lambda_even"),
       dvec_out(diagc_odd, "diagc_odd"), dvec_out(diagc_even, "diagc_even"),
       dvec_out(g1_odd, "g1_odd"), dvec_out(g2_odd, "g2_odd"), dvec_out(g1_even, "g1_even"),
       dvec_out(g2_even, "g2_even"));
}

void toeplitz_cauchy_mp_dtsyldl_(const CFI_cdesc_t* t, const CFI_cdesc_t* l,
                                 int32_t* breakdown) {
  // The lambda takes the unwrapped arguments in the order of the wrappers below it, so the two
  // lists must change together. __func__ stays outside the lambda, where it would name the call
  // operator instead of the exported entry.
  call(
      __func__,
      [](cdvec tt, dmat ll, int32_t* flag) {
        // The routine reports through a C++ bool while the caller owns a 32-bit logical, so the
        // flag's address can't be handed on directly.
        bool broke = false;
        // A null flag is passed on as null, so the routine still sees that the caller did not ask.
        tc::dtsyldl(tt, ll, flag != nullptr ? &broke : nullptr);
        if (flag != nullptr) *flag = broke ? 1 : 0;
      },
      dvec_in(t, "t"), dmat_out(l, "l"), nullable(breakdown, "breakdown"));
}

void toeplitz_cauchy_mp_dtsysv_(const CFI_cdesc_t* l, const CFI_cdesc_t* x,
                                const CFI_cdesc_t* b, const CFI_cdesc_t* t,
                                const int32_t* nref, symtoep_solve_report* report) {
  call(
      __func__,
      [](cdmat ll, dvec xx, cdvec bb, optional<cdvec> tt, optional<int32_t> steps,
         symtoep_solve_report* rep) {
        // The library fills its own report type; to_c then copies it field by field into the C
        // record, turning the bool breakdown into 0 or 1. The caller's record is written only
        // after dtsysv has returned.
        tc::solve_report r;
        tc::dtsysv(ll, xx, bb, tt, steps, rep != nullptr ? &r : nullptr);
        if (rep != nullptr) *rep = to_c(r);
      },
      dmat_in(l, "l"), dvec_out(x, "x"), dvec_in(b, "b"), dvec_in_opt(t, "t"), opt(nref),
      nullable(report, "report"));
}

void toeplitz_cauchy_mp_stoepsv_(const CFI_cdesc_t* t, const CFI_cdesc_t* b,
                                 const CFI_cdesc_t* x, const int32_t* nref,
                                 symtoep_solve_report* report) {
  call(
      __func__,
      [](cdvec tt, dvec bb, optional<dvec> xx, optional<int32_t> steps,
         symtoep_solve_report* rep) {
        tc::solve_report r;
        // An absent x must arrive as an empty optional, since that is what makes the solution
        // overwrite b.
        tc::stoepsv(tt, bb, xx, steps, rep != nullptr ? &r : nullptr);
        if (rep != nullptr) *rep = to_c(r);
      },
      dvec_in(t, "t"), dvec_out(b, "b"), dvec_out_opt(x, "x"), opt(nref),
      nullable(report, "report"));
}

int32_t toeplitz_cauchy_mp_dtsysv_neg_(const CFI_cdesc_t* t) {
  return call(__func__, &tc::dtsysv_neg, dvec_in(t, "t"));
}

int32_t toeplitz_cauchy_mp_dtsysv_neg_below_(const CFI_cdesc_t* t, const double* sigma,
                                             const int32_t* mode,
                                             symtoep_count_report* report) {
  // count_mode turns the mode into the library's enum before the lambda runs: null or 0 gives
  // recount, 1 gives report, and a value such as 2 is refused, so no count starts.
  return call(
      __func__,
      [](cdvec tt, double s, tc::on_breakdown m, symtoep_count_report* rep) {
        tc::count_report r;
        // The result is held so that the report can be converted before returning. Negative
        // statuses (-1 failed, -2 untrusted) pass through unchanged, and the report is written for
        // them too.
        const int32_t count = tc::dtsysv_neg_below(tt, s, m, rep != nullptr ? &r : nullptr);
        if (rep != nullptr) *rep = to_c(r);
        return count;
      },
      dvec_in(t, "t"), in(sigma, "sigma"), count_mode(mode), nullable(report, "report"));
}

double toeplitz_cauchy_mp_dtsysv_time_(void) { return call(__func__, &tc::dtsysv_time); }

}  // extern "C"
