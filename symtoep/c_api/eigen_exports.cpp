// Module eigen_toep under its exported names: the eigensolvers, the Durbin
// recursions and the small routines, and the parameter block of
// dtsyeig_arp.  The block's storage is the C symbols (a Fortran module
// variable of a driver's code binds to them); the library's own names,
// eigen_toep::IPARAM and WHICH, refer to it.
#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/reports.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/eigensolvers/eigen_toep.hpp"

extern "C" {
// Puts C-callable, Fortran-named entry points in front of the C++ eigensolver module. An entry
// hands `call` its own name, the routine to run and one converter per argument, in the routine's
// parameter order; the converters turn addresses and array descriptors into the references, views
// and optionals the routine takes. Where the C++ signature does not suit the C face, a small
// adapter in the unnamed namespace stands between the two. Apart from the parameter block defined
// here, which calls and drivers share, the code keeps no state of its own.
int32_t eigen_toep_mp_iparam_[11] = {};
char eigen_toep_mp_which_[2] = {};
}

namespace symtoep::eigen_toep {
// A reference to an array binds only to the exact extent, so 11 has to agree here, in the
// definition above and in the extern declaration of modules.h. Binding to a static object is
// constant initialization, so the name is usable even from other files' dynamic initializers.
std::int32_t (&IPARAM)[11] = ::eigen_toep_mp_iparam_;
// Two characters with no terminating zero: read them by length, never as a C string.
char (&WHICH)[2] = ::eigen_toep_mp_which_;
}  // namespace symtoep::eigen_toep

namespace {

namespace et = symtoep::eigen_toep;
namespace tc = symtoep::toeplitz_cauchy;
using namespace symtoep::c_api;
using symtoep::cdvec;
using symtoep::dmat;
using symtoep::dvec;
using std::int32_t;
using std::optional;

// dtsyeig_arp with the arguments it never reads allowed to be absent.
void arp(int32_t n, cdvec t, double a, double b, dmat autovec, optional<dvec> autoval,
         int32_t* n_autov, int32_t& nconv_out, optional<double> tol, optional<int32_t> ncv,
         optional<int32_t> maxit) {
  // Local to the call, so concurrent calls without n_autov do not share a dummy.
  int32_t unused = 0;
  // Both branches of the conditional are int32_t lvalues, so the result can bind to a reference
  // parameter and a null n_autov is never dereferenced. An absent autoval becomes a
  // default-constructed view.
  et::dtsyeig_arp(n, t, a, b, autovec, autoval.value_or(dvec()),
                  n_autov != nullptr ? *n_autov : unused, nconv_out, tol, ncv, maxit);
}

// The eigensolvers as the C and Fortran faces have them: their records
// through dtsyeig_last_info and dtsyeig_nlanc_last_info.
void dtsyeig(int32_t n, cdvec t, double a, double b, dmat autovec, dvec autoval,
             int32_t& n_autov, optional<double> tol, optional<int32_t> ncv,
             optional<int32_t> maxit) {
  // Called directly rather than through its address: a function pointer carries no default
  // arguments, so the adapter pins down the ten parameters that the entry supplies.
  et::dtsyeig(n, t, a, b, autovec, autoval, n_autov, tol, ncv, maxit);
}

// The order differs from dtsyeig: autoval comes before autovec, n_autov_in is an input passed by
// value, and tol is required instead of optional.
int32_t dtsyeig_nlanc(int32_t n, cdvec T, double a, double b, int32_t n_autov_in, double tol,
                      dvec autoval, dmat autovec) {
  return et::dtsyeig_nlanc(n, T, a, b, n_autov_in, tol, autoval, autovec);
}

// Lets the library fill its own report type and converts it for C afterwards.
int32_t neg_lev_below(int32_t n, cdvec t, double sigma, tc::on_breakdown mode,
                      symtoep_count_report* report) {
  tc::count_report r;
  // A null report is passed on as null, so the routine can tell that nobody asked for one.
  const int32_t count = et::dtsy_neg_lev_below(n, t, sigma, mode, report ? &r : nullptr);
  // Written only after the count returns; a failure that unwinds out of the count leaves the
  // caller's report untouched.
  if (report != nullptr) *report = to_c(r);
  return count;
}

}  // namespace

extern "C" {

void eigen_toep_mp_dtsyeig_(const int32_t* n, const CFI_cdesc_t* t, const double* a,
                            const double* b, const CFI_cdesc_t* autovec,
                            const CFI_cdesc_t* autoval, int32_t* n_autov, const double* tol,
                            const int32_t* ncv, const int32_t* maxit) {
  call(__func__, &dtsyeig, in(n, "n"), dvec_in(t, "t"), in(a, "a"), in(b, "b"),
       dmat_out(autovec, "autovec"), dvec_out(autoval, "autoval"), out(n_autov, "n_autov"),
       opt(tol), opt(ncv), opt(maxit));
}

void eigen_toep_mp_dtsyeig_arp_(const int32_t* n, const CFI_cdesc_t* t, const double* a,
                                const double* b, const CFI_cdesc_t* autovec,
                                const CFI_cdesc_t* autoval, int32_t* n_autov,
                                int32_t* nconv_out, const double* tol, const int32_t* ncv,
                                const int32_t* maxit) {
  // Only the arguments the routine never reads get the lenient converters. nconv_out is a result
  // and stays required.
  call(__func__, &arp, in(n, "n"), dvec_in(t, "t"), in(a, "a"), in(b, "b"),
       dmat_out_opt(autovec, "autovec"), dvec_out_opt(autoval, "autoval"),
       nullable(n_autov, "n_autov"), out(nconv_out, "nconv_out"), opt(tol), opt(ncv),
       opt(maxit));
}

int32_t eigen_toep_mp_dtsyeig_nlanc_(const int32_t* n, const CFI_cdesc_t* T, const double* a,
                                     const double* b, const int32_t* n_autov_in,
                                     const double* tol, const CFI_cdesc_t* autoval,
                                     const CFI_cdesc_t* autovec) {
  return call(__func__, &dtsyeig_nlanc, in(n, "n"), dvec_in(T, "T"), in(a, "a"),
              in(b, "b"), in(n_autov_in, "n_autov_in"), in(tol, "tol"),
              dvec_out(autoval, "autoval"), dmat_out(autovec, "autovec"));
}

int32_t eigen_toep_mp_dtsyeig_nlanc_steps_(void) {
  return call(__func__, &et::dtsyeig_nlanc_steps);
}
double eigen_toep_mp_eigen_toep_time_(void) { return call(__func__, &et::eigen_toep_time); }

void eigen_toep_mp_pdegrmsc_(const CFI_cdesc_t* v, const CFI_cdesc_t* w, const int32_t* n,
                             const int32_t* k, const CFI_cdesc_t* q, const CFI_cdesc_t* h) {
  call(__func__, &et::pdegrmsc, dvec_in(v, "v"), dmat_in(w, "w"), in(n, "n"), in(k, "k"),
       dvec_out(q, "q"), dvec_out(h, "h"));
}

double eigen_toep_mp_dtsy_norminf_(const CFI_cdesc_t* t) {
  return call(__func__, &et::dtsy_norminf, dvec_in(t, "t"));
}
void eigen_toep_mp_dtsy_eigen_bounds_(const CFI_cdesc_t* t, double* lo, double* hi) {
  call(__func__, &et::dtsy_eigen_bounds, dvec_in(t, "t"), out(lo, "lo"), out(hi, "hi"));
}
void eigen_toep_mp_dtsy_sp2dns_(const int32_t* n, const CFI_cdesc_t* t,
                                const CFI_cdesc_t* dense) {
  call(__func__, &et::dtsy_sp2dns, in(n, "n"), dvec_in(t, "t"), dmat_out(dense, "dense"));
}
int32_t eigen_toep_mp_cauchy_neg_old_(const int32_t* n, const CFI_cdesc_t* g,
                                      const CFI_cdesc_t* lambda, const CFI_cdesc_t* d) {
  // g and d use the `_out` converters because they are both read and overwritten: the caller fills
  // them first and keeps a copy if the values are needed later.
  return call(__func__, &et::cauchy_neg_old, in(n, "n"), dmat_out(g, "g"),
              dvec_in(lambda, "lambda"), dvec_out(d, "d"));
}

int32_t eigen_toep_mp_flipud_v_(const CFI_cdesc_t* x, const CFI_cdesc_t* y) {
  return call(__func__, &et::flipud_v, dvec_in(x, "x"), dvec_out(y, "y"));
}
int32_t eigen_toep_mp_flipud_m_(const CFI_cdesc_t* A, const CFI_cdesc_t* B) {
  return call(__func__, &et::flipud_m, dmat_in(A, "A"), dmat_out(B, "B"));
}
int32_t eigen_toep_mp_find_(const CFI_cdesc_t* mask, const CFI_cdesc_t* idx) {
  // A mask entry is true when its lowest bit is set, so 3 counts as true and 2 as false.
  return call(__func__, &et::find, lvec_in(mask, "mask"), ivec_out(idx, "idx"));
}

int32_t eigen_toep_mp_dtsy_neg_lev_(const int32_t* n, const CFI_cdesc_t* t) {
  return call(__func__, &et::dtsy_neg_lev, in(n, "n"), dvec_in(t, "t"));
}
int32_t eigen_toep_mp_dtsy_neg_lev_below_(const int32_t* n, const CFI_cdesc_t* t,
                                          const double* sigma, const int32_t* mode,
                                          symtoep_count_report* report) {
  // mode may be null, which selects SYMTOEP_COUNT_RECOUNT. A negative result is a status such as
  // SYMTOEP_COUNT_UNTRUSTED, not a count, so callers test the sign first.
  return call(__func__, &neg_lev_below, in(n, "n"), dvec_in(t, "t"), in(sigma, "sigma"),
              count_mode(mode), nullable(report, "report"));
}
void eigen_toep_mp_dtsy_levdur_(const int32_t* n, const CFI_cdesc_t* t, const double* sigma,
                                double* f, double* df, const CFI_cdesc_t* v) {
  call(__func__, &et::dtsy_levdur, in(n, "n"), dvec_in(t, "t"), in(sigma, "sigma"),
       out(f, "f"), out(df, "df"), dvec_out(v, "v"));
}

}  // extern "C"
