/* Every routine of the library's modules under its exported name
 * <module>_mp_<routine>_ (included by symtoep/c_api/symtoep.h: include that).
 *
 * Conventions of the declarations below:
 *   - every argument is passed by address; an optional argument is absent
 *     when its address is null;
 *   - every array is the address of a Fortran 2018 C descriptor
 *     (const CFI_cdesc_t*, see symtoep/c_api/descriptors.h for what is
 *     accepted and how to make one for a plain C array); the comments say
 *     "vec" for a vector (rank 1), "mat" for a matrix stored by columns
 *     (rank 2) and "text" for characters (rank 0), with the element type;
 *     sizes come from the descriptors, never from separate arguments,
 *     except where a size argument is listed;
 *   - (in) is read, (out) written, (in/out) both; "opt" marks an optional
 *     argument;
 *   - integers and counts are int32_t; a logical is an int32_t, true when
 *     its lowest bit is set (0 and 1 when the library writes one).
 * Each routine does what the C++ routine of the same name does, documented
 * with its arguments, results and failures in the header named at the head
 * of its module's section.  A descriptor the library refuses, or a missing
 * required argument, stops the call before the routine runs (the line,
 * then the end of the process or SYMTOEP_FAILED, see symtoep.h); the
 * entries returning a double give NaN then, those returning an address
 * NULL, void entries just return.
 *
 * Not exported: the tasks of the threaded kernels' pools (process_task of
 * cauchy and cauchy_inertia), which only make sense inside a running
 * factorization or count of the library itself; the C++ callback observers
 * and the recorded details of the last eigensolver call (symtoep/c_api/
 * exports.txt lists them with their reasons).
 */
#ifndef SYMTOEP_C_API_MODULES_H
#define SYMTOEP_C_API_MODULES_H

#ifndef SYMTOEP_C_API_SYMTOEP_H
#error "include symtoep/c_api/symtoep.h, which includes this header"
#endif

#include <stdint.h>

#include "symtoep/c_api/descriptors.h"

#ifdef __cplusplus
#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/transforms/dst_mkl_lib.hpp"
#include "symtoep/transforms/rft_mkl.hpp"
/* In C++ the plan records are the library's own types. */
typedef symtoep::dst_lib::dst_node dst_node;
typedef symtoep::rft_mkl::rft_node rft_node;
typedef symtoep::dst_mkl_lib::dst_mkl_node dst_mkl_node;
extern "C" {
#else
/* Plan records of the transform modules, opaque: a caller only passes the
 * address of a module's list head (<module>_mp_ll_init_sizes_) and of the
 * nodes the list routines give back. */
typedef struct dst_node dst_node;
typedef struct rft_node rft_node;
typedef struct dst_mkl_node dst_mkl_node;
#endif

/* What a solve learnt about its result (dtsysv, stoepsv). */
typedef struct symtoep_solve_report {
  double backward_error;    /* |b - T x|/(nu |x| + |b|), infinity norms; NaN without t */
  int32_t refinement_steps; /* steps behind the returned x */
  int32_t breakdown;        /* logical: a half's elimination failed the trust test */
  int32_t pivoted_halves;   /* halves factored again with pivoting (stoepsv) */
} symtoep_solve_report;

/* How a count was made (dtsysv_neg_below, dtsy_neg_lev_below). */
typedef struct symtoep_count_report {
  int32_t breakdown;      /* logical: the count without pivoting failed the trust test */
  int32_t pivoted_halves; /* halves counted again with pivoting */
} symtoep_count_report;

/* What a balancing did to get counts it can trust (seq_balance*). */
typedef struct symtoep_balance_report {
  int32_t counts;        /* eigenvalue counts made, those made ahead included */
  int32_t breakdowns;    /* counts that failed the trust test */
  int32_t moved_splits;  /* splits made at a moved point */
  int32_t second_method; /* counts made again by the second method */
} symtoep_balance_report;

/* Modes of the counts below a shift, and their statuses. */
#define SYMTOEP_COUNT_RECOUNT 0   /* an untrusted half is counted again (default) */
#define SYMTOEP_COUNT_REPORT 1    /* an untrusted count returns SYMTOEP_COUNT_UNTRUSTED */
#define SYMTOEP_COUNT_FAILED (-1)
#define SYMTOEP_COUNT_UNTRUSTED (-2)
#define SYMTOEP_COUNT_REFUSED (-3)  /* the count with pivoting failed its own test */

/* ---- dst_lib: sine transform, one plan per length
 *      (symtoep/transforms/dst_lib.hpp) ------------------------------- */

/* x (in/out) vec double: transformed in place; the plan is made first if
 * the module has none for its length. */
void dst_lib_mp_dst_(const CFI_cdesc_t* x);
/* Makes the plan for *n; 0 made, 1 present, 2 no memory. */
int32_t dst_lib_mp_init_dst_(const int32_t* n);
/* x (in/out) vec double, with the existing plan only. */
void dst_lib_mp_apply_dst_(const CFI_cdesc_t* x);
void dst_lib_mp_dst_finalize_(void);
/* text (out) text: receives the 20-character name of the route (cut to a
 * shorter text, padded with blanks in a longer one). */
void dst_lib_mp_dst_type_(const CFI_cdesc_t* text);
double dst_lib_mp_dst_time_(void);
void dst_lib_mp_dftierrormanager_(const int32_t* status);
/* The address of the module's list head, the list the routines above use. */
extern dst_node* const dst_lib_mp_ll_init_sizes_;
int32_t dst_lib_mp_ll_dst_add_n_dst_(dst_node* list, const int32_t* n);
/* *node (out): the first plan of list for *n, or NULL. */
void dst_lib_mp_ll_dst_get_n_node_(dst_node** node, const dst_node* list, const int32_t* n);
int32_t dst_lib_mp_ll_dst_exists_n_(const dst_node* list, const int32_t* n); /* logical */
int32_t dst_lib_mp_ll_dst_length_(const dst_node* list);
int32_t dst_lib_mp_ll_dst_remove_node_(dst_node* list, const int32_t* k);
int32_t dst_lib_mp_ll_dst_finalize_(dst_node* list);

/* ---- rft_mkl: real Fourier transform, one plan per length
 *      (symtoep/transforms/rft_mkl.hpp) ------------------------------- */

/* x (in/out) vec double: forward transform in pack layout / backward. */
void rft_mkl_mp_rft_(const CFI_cdesc_t* x);
void rft_mkl_mp_irft_(const CFI_cdesc_t* x);
/* x (in/out) vec double; forward (in) logical. */
void rft_mkl_mp_apply_rft_(const CFI_cdesc_t* x, const int32_t* forward);
int32_t rft_mkl_mp_init_rft_(const int32_t* n);
void rft_mkl_mp_rft_finalize_(void);
void rft_mkl_mp_dftierrormanager_(const int32_t* status);
extern rft_node* const rft_mkl_mp_ll_init_sizes_;
int32_t rft_mkl_mp_ll_rft_add_n_rft_(rft_node* list, const int32_t* n);
int32_t rft_mkl_mp_ll_rft_exists_n_(const rft_node* list, const int32_t* n); /* logical */
rft_node* rft_mkl_mp_ll_rft_get_n_node_(const rft_node* list, const int32_t* n);
int32_t rft_mkl_mp_ll_rft_length_(const rft_node* list);
int32_t rft_mkl_mp_ll_rft_remove_node_(rft_node* list, const int32_t* k);
int32_t rft_mkl_mp_ll_rft_finalize_(rft_node* list);

/* ---- dst_mkl_lib: sine transform through the transform back end
 *      (symtoep/transforms/dst_mkl_lib.hpp) --------------------------- */

void dst_mkl_lib_mp_dst_(const CFI_cdesc_t* x);
int32_t dst_mkl_lib_mp_init_dst_(const int32_t* n);
void dst_mkl_lib_mp_apply_dst_(const CFI_cdesc_t* x);
void dst_mkl_lib_mp_dst_mkl_finalize_(void);
void dst_mkl_lib_mp_dftierrormanager_(const int32_t* status);
extern dst_mkl_node* const dst_mkl_lib_mp_ll_init_sizes_;
int32_t dst_mkl_lib_mp_ll_dst_add_n_dst_(dst_mkl_node* list, const int32_t* n);
void dst_mkl_lib_mp_ll_dst_get_n_node_(dst_mkl_node** node, const dst_mkl_node* list,
                                       const int32_t* n);
int32_t dst_mkl_lib_mp_ll_dst_exists_n_(const dst_mkl_node* list, const int32_t* n);
int32_t dst_mkl_lib_mp_ll_dst_length_(const dst_mkl_node* list);
int32_t dst_mkl_lib_mp_ll_dst_remove_node_(dst_mkl_node* list, const int32_t* k);
int32_t dst_mkl_lib_mp_ll_dst_finalize_(dst_mkl_node* list);

/* ---- conv_lib (symtoep/toeplitz_products/conv_lib.hpp) -------------- */

/* y = leading entries of T x.  t (in) vec double, the first column; x (in)
 * vec double; y (out) vec double; t_row (in, opt) vec double. */
void conv_lib_mp_conv_(const CFI_cdesc_t* t, const CFI_cdesc_t* x, const CFI_cdesc_t* y,
                       const CFI_cdesc_t* t_row);

/* ---- gokh_sement_lib (symtoep/toeplitz_products/gokh_sement_lib.hpp) - */

/* x (in) vec double, T^-1 e1; b (in/out) vec double; x_row (in, opt) vec;
 * y (out, opt) vec; new_matrix_, only_init_ (in, opt) logical. */
void gokh_sement_lib_mp_gokh_sement_(const CFI_cdesc_t* x, const CFI_cdesc_t* b,
                                     const CFI_cdesc_t* x_row, const CFI_cdesc_t* y,
                                     const int32_t* new_matrix_, const int32_t* only_init_);
/* x (in) vec; rft_x, rft_y (out) vec of m; alpha (out); x_row (in, opt). */
void gokh_sement_lib_mp_gokh_sement_init_(const CFI_cdesc_t* x, const CFI_cdesc_t* rft_x,
                                          const CFI_cdesc_t* rft_y, double* alpha,
                                          const CFI_cdesc_t* x_row);
/* rft_x, rft_y (in) vec; b (in/out) vec; alpha (in); y (out, opt) vec. */
void gokh_sement_lib_mp_gokh_sement_apply_(const CFI_cdesc_t* rft_x, const CFI_cdesc_t* rft_y,
                                           const CFI_cdesc_t* b, const double* alpha,
                                           const CFI_cdesc_t* y);
/* spec_a (in) vec; spec_b (in/out) vec; prod (out, opt) vec; conj_first
 * (in, opt) logical. */
void gokh_sement_lib_mp_rft_product_(const CFI_cdesc_t* spec_a, const CFI_cdesc_t* spec_b,
                                     const CFI_cdesc_t* prod, const int32_t* conj_first);

/* ---- diagcauchy (symtoep/toeplitz_solvers/diagcauchy.hpp) ----------- */

/* d = diagonal of S T S.  t (in) vec double; d (out) vec; r (in, opt) vec,
 * the first row of a general T. */
void diagcauchy_mp_diagc_(const CFI_cdesc_t* t, const CFI_cdesc_t* d, const CFI_cdesc_t* r);
/* Explicit sizes: job one character ("Y" symmetric, "N" general); c, r, d
 * plain arrays of *n doubles (r may be NULL for "Y"; work, of *n doubles,
 * too). */
void diagcauchy_mp_diagcx_(const char* job, const int32_t* n, const double* c, const double* r,
                           double* d);
void diagcauchy_mp_ddiagcx_(const char* job, const int32_t* n, const double* c,
                            const double* r, double* d, double* work);
void diagcauchy_mp_ddiagc_(const int32_t* n, const double* u, double* d);

/* ---- toeplitz_cauchy (symtoep/toeplitz_solvers/toeplitz_cauchy.hpp) - */

/* t (in) vec double of n; the eight outputs (out) vec double of ceil(n/2)
 * (odd) and floor(n/2) (even) entries. */
void toeplitz_cauchy_mp_cauchy_toep_generators_(
    const CFI_cdesc_t* t, const CFI_cdesc_t* lambda_odd, const CFI_cdesc_t* lambda_even,
    const CFI_cdesc_t* diagc_odd, const CFI_cdesc_t* diagc_even, const CFI_cdesc_t* g1_odd,
    const CFI_cdesc_t* g2_odd, const CFI_cdesc_t* g1_even, const CFI_cdesc_t* g2_even);
/* t (in) vec double of n; l (out) mat, n rows, at least ceil(n/2) columns;
 * breakdown (out, opt) logical: an elimination failed the trust test. */
void toeplitz_cauchy_mp_dtsyldl_(const CFI_cdesc_t* t, const CFI_cdesc_t* l, int32_t* breakdown);
/* l (in) mat from dtsyldl; x (out) vec of n; b (in) vec of n; t (in, opt)
 * vec, the first column (refinement); nref (in, opt) steps, remembered;
 * report (out, opt). */
void toeplitz_cauchy_mp_dtsysv_(const CFI_cdesc_t* l, const CFI_cdesc_t* x,
                                const CFI_cdesc_t* b, const CFI_cdesc_t* t,
                                const int32_t* nref, symtoep_solve_report* report);
/* t (in) vec of n; b (in/out) vec of n, the solution when x is absent;
 * x (out, opt) vec of n; nref (in, opt), remembered; report (out, opt). */
void toeplitz_cauchy_mp_stoepsv_(const CFI_cdesc_t* t, const CFI_cdesc_t* b,
                                 const CFI_cdesc_t* x, const int32_t* nref,
                                 symtoep_solve_report* report);
/* The number of negative eigenvalues of T: t (in) vec of n >= 4.  Result:
 * the count, SYMTOEP_COUNT_FAILED or SYMTOEP_COUNT_REFUSED (with its line). */
int32_t toeplitz_cauchy_mp_dtsysv_neg_(const CFI_cdesc_t* t);
/* The number of eigenvalues of T below *sigma (t not copied nor changed);
 * mode (in, opt) SYMTOEP_COUNT_RECOUNT or SYMTOEP_COUNT_REPORT; report
 * (out, opt).  Result: the count, SYMTOEP_COUNT_FAILED,
 * SYMTOEP_COUNT_UNTRUSTED or SYMTOEP_COUNT_REFUSED. */
int32_t toeplitz_cauchy_mp_dtsysv_neg_below_(const CFI_cdesc_t* t, const double* sigma,
                                             const int32_t* mode,
                                             symtoep_count_report* report);
double toeplitz_cauchy_mp_dtsysv_time_(void);

/* ---- cauchy: Cauchy-like LDL^T (symtoep/cauchy_kernels/cauchy.hpp) --- */

/* lambda (in) vec double of m; diagc, g1, g2 (in/out) vec of m; l (out)
 * mat of at least m x m. */
void cauchy_mp_cauchy_ldlt_seq_(const CFI_cdesc_t* lambda, const CFI_cdesc_t* diagc,
                                const CFI_cdesc_t* g1, const CFI_cdesc_t* g2,
                                const CFI_cdesc_t* l);
void cauchy_mp_cauchy_ldlt_threaded_(const CFI_cdesc_t* lambda, const CFI_cdesc_t* diagc,
                                     const CFI_cdesc_t* g1, const CFI_cdesc_t* g2,
                                     const CFI_cdesc_t* l);
/* g1, g2, diagc (in/out) vec of nb <= 92; lambda (in) vec; l (out) mat. */
void cauchy_mp_triang_(const CFI_cdesc_t* g1, const CFI_cdesc_t* g2, const CFI_cdesc_t* diagc,
                       const CFI_cdesc_t* lambda, const CFI_cdesc_t* l);
/* Trailing rows g1t, g2t, diagct (in/out), lambdat (in); block g1b, g2b,
 * diagcb, lambdab (in); l (out) mat mt x nb. */
void cauchy_mp_square_(const CFI_cdesc_t* g1t, const CFI_cdesc_t* g2t,
                       const CFI_cdesc_t* diagct, const CFI_cdesc_t* lambdat,
                       const CFI_cdesc_t* g1b, const CFI_cdesc_t* g2b,
                       const CFI_cdesc_t* diagcb, const CFI_cdesc_t* lambdab,
                       const CFI_cdesc_t* l);
double cauchy_mp_cauchy_time_(void);

/* ---- cauchy_inertia: pivot counts
 *      (symtoep/cauchy_kernels/cauchy_inertia.hpp) -------------------- */

/* lambda (in) vec double; diagc, g1, g2 (in/out) vec; the count. */
int32_t cauchy_inertia_mp_cauchy_neg_(const CFI_cdesc_t* lambda, const CFI_cdesc_t* diagc,
                                      const CFI_cdesc_t* g1, const CFI_cdesc_t* g2);
int32_t cauchy_inertia_mp_triang_(const CFI_cdesc_t* g1, const CFI_cdesc_t* g2,
                                  const CFI_cdesc_t* diagc, const CFI_cdesc_t* lambda);
void cauchy_inertia_mp_square_(const CFI_cdesc_t* g1t, const CFI_cdesc_t* g2t,
                               const CFI_cdesc_t* diagct, const CFI_cdesc_t* lambdat,
                               const CFI_cdesc_t* g1b, const CFI_cdesc_t* g2b,
                               const CFI_cdesc_t* diagcb, const CFI_cdesc_t* lambdab);
double cauchy_inertia_mp_inertia_time_(void);
/* The count with symmetric pivoting: lambda, diagc, g1, g2 (in/out) vec. */
int32_t cauchy_inertia_mp_cauchy_neg_pivoted_(const CFI_cdesc_t* lambda,
                                              const CFI_cdesc_t* diagc, const CFI_cdesc_t* g1,
                                              const CFI_cdesc_t* g2);
/* Logical: the pivots left by cauchy_neg can be trusted.  pivots, g1, g2
 * (in) vec; g1_scale, g2_scale, scale (in). */
int32_t cauchy_inertia_mp_pivots_trusted_(const CFI_cdesc_t* pivots, const CFI_cdesc_t* g1,
                                          const CFI_cdesc_t* g2, const double* g1_scale,
                                          const double* g2_scale, const double* scale);

/* ---- eigen_toep: eigenvalues (symtoep/eigensolvers/eigen_toep.hpp and
 *      the headers it gathers) ---------------------------------------- */

/* Eigenpairs in (*a, *b].  t (in) vec double of at least *n; autovec (out)
 * mat, at least n rows and ncv columns; autoval (out) vec of at least ncv;
 * n_autov (out), negative when the set may be incomplete (the restart
 * limit, or pairs left out because their residual stayed above the bound
 * 10*max(tol, 2*eps)*max(|T|inf, |T - sigma I|inf), told by the line
 * "dtsyeig: <k> eigenpair(s) left out, residual above <bound>");
 * tol, ncv, maxit (in, opt). */
void eigen_toep_mp_dtsyeig_(const int32_t* n, const CFI_cdesc_t* t, const double* a,
                            const double* b, const CFI_cdesc_t* autovec,
                            const CFI_cdesc_t* autoval, int32_t* n_autov, const double* tol,
                            const int32_t* ncv, const int32_t* maxit);
/* Set-up for a reverse-communication driver.  autovec, autoval, n_autov
 * and tol are accepted and never read (opt here); nconv_out (out). */
void eigen_toep_mp_dtsyeig_arp_(const int32_t* n, const CFI_cdesc_t* t, const double* a,
                                const double* b, const CFI_cdesc_t* autovec,
                                const CFI_cdesc_t* autoval, int32_t* n_autov,
                                int32_t* nconv_out, const double* tol, const int32_t* ncv,
                                const int32_t* maxit);
/* The driver's parameter block IPARAM(1..11) and WHICH (two characters,
 * not terminated) that dtsyeig_arp fills. */
extern int32_t eigen_toep_mp_iparam_[11];
extern char eigen_toep_mp_which_[2];
/* Eigenpairs in [*a, *b) for even *n.  T (in) vec double of n; autoval
 * (out) vec of at least n_autov_in; autovec (out) mat of n rows.  Result:
 * the pairs stored, or -1, -2, -3; fewer than *n_autov_in when pairs were
 * left out because their residual stayed above the solver's bound (the
 * line "dtsyeig_nlanc: <k> eigenpair(s) left out, residual above <bound>"). */
int32_t eigen_toep_mp_dtsyeig_nlanc_(const int32_t* n, const CFI_cdesc_t* T, const double* a,
                                     const double* b, const int32_t* n_autov_in,
                                     const double* tol, const CFI_cdesc_t* autoval,
                                     const CFI_cdesc_t* autovec);
/* Lanczos steps of the last dtsyeig_nlanc call. */
int32_t eigen_toep_mp_dtsyeig_nlanc_steps_(void);
double eigen_toep_mp_eigen_toep_time_(void);
/* v (in) vec; w (in) mat; *n, *k sizes; q (out) vec; h (out) vec. */
void eigen_toep_mp_pdegrmsc_(const CFI_cdesc_t* v, const CFI_cdesc_t* w, const int32_t* n,
                             const int32_t* k, const CFI_cdesc_t* q, const CFI_cdesc_t* h);
double eigen_toep_mp_dtsy_norminf_(const CFI_cdesc_t* t);
void eigen_toep_mp_dtsy_eigen_bounds_(const CFI_cdesc_t* t, double* lo, double* hi);
/* dense (out) mat of at least *n x *n. */
void eigen_toep_mp_dtsy_sp2dns_(const int32_t* n, const CFI_cdesc_t* t,
                                const CFI_cdesc_t* dense);
/* g (in/out) mat n x 2; lambda (in) vec; d (in/out) vec. */
int32_t eigen_toep_mp_cauchy_neg_old_(const int32_t* n, const CFI_cdesc_t* g,
                                      const CFI_cdesc_t* lambda, const CFI_cdesc_t* d);
/* y (out) = x (in) reversed; B (out) = A (in) with its rows reversed;
 * idx (out) vec int32 = positions of the true flags of mask (in) vec
 * logical.  0, or -1 when the shapes do not fit. */
int32_t eigen_toep_mp_flipud_v_(const CFI_cdesc_t* x, const CFI_cdesc_t* y);
int32_t eigen_toep_mp_flipud_m_(const CFI_cdesc_t* A, const CFI_cdesc_t* B);
int32_t eigen_toep_mp_find_(const CFI_cdesc_t* mask, const CFI_cdesc_t* idx);
/* Counts by the Durbin recursion: t (in) vec of at least *n. */
int32_t eigen_toep_mp_dtsy_neg_lev_(const int32_t* n, const CFI_cdesc_t* t);
int32_t eigen_toep_mp_dtsy_neg_lev_below_(const int32_t* n, const CFI_cdesc_t* t,
                                          const double* sigma, const int32_t* mode,
                                          symtoep_count_report* report);
/* f, df (out); v (out) vec of *n. */
void eigen_toep_mp_dtsy_levdur_(const int32_t* n, const CFI_cdesc_t* t, const double* sigma,
                                double* f, double* df, const CFI_cdesc_t* v);

/* ---- balance (symtoep/slicing/balance.hpp) -------------------------- */

/* Divides [*a, *b) into pieces of at most *n_max eigenvalues behind head.
 * t (in) vec double of at least *n; n_below_a, n_in_ab, n_above_b (in,
 * opt); report (out, opt).  The statuses of calc_intervals (symtoep.h). */
int32_t balance_mp_seq_balance_(interval_node* head, const int32_t* n, const CFI_cdesc_t* t,
                                const double* a, const double* b, const int32_t* n_max,
                                const int32_t* n_below_a, const int32_t* n_in_ab,
                                const int32_t* n_above_b, symtoep_balance_report* report);
int32_t balance_mp_seq_balance_levdur_(interval_node* head, const int32_t* n,
                                       const CFI_cdesc_t* t, const double* a, const double* b,
                                       const int32_t* n_max, const int32_t* n_below_a,
                                       const int32_t* n_in_ab, const int32_t* n_above_b,
                                       symtoep_balance_report* report);

/* ---- m_mrgrnk (symtoep/utilities/m_mrgrnk.hpp) ---------------------- */

/* values (in) vec of double, float or int32; ranks (out) vec int32. */
void m_mrgrnk_mp_d_mrgrnk_(const CFI_cdesc_t* values, const CFI_cdesc_t* ranks);
void m_mrgrnk_mp_r_mrgrnk_(const CFI_cdesc_t* values, const CFI_cdesc_t* ranks);
void m_mrgrnk_mp_i_mrgrnk_(const CFI_cdesc_t* values, const CFI_cdesc_t* ranks);

/* ---- cl_args, ioutils (symtoep/utilities/cl_args.hpp, ioutils.hpp) -- */

/* name (in) text; value (out).  Statuses 0, -1, -2, -3. */
int32_t cl_args_mp_cl_get_char_(const CFI_cdesc_t* name, char* value);
int32_t cl_args_mp_cl_get_real_(const CFI_cdesc_t* name, double* value);
int32_t cl_args_mp_cl_get_int_(const CFI_cdesc_t* name, int32_t* value);
/* name (in) text; the value, or -1. */
int32_t ioutils_mp_read_nat_env_var_(const CFI_cdesc_t* name);

#ifdef __cplusplus
}
#endif

#endif /* SYMTOEP_C_API_MODULES_H */
