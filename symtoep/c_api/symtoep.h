/* C interface of the symtoep library.
 *
 * Valid C (C99 and later) and C++.  It declares the failure interface, the
 * interval record, calc_intervals, the interval-list routines and the thread
 * count here, the transform kernels through symtoep/c_api/fftpack.h, and
 * every other routine of the library's modules, exported as
 * <module>_mp_<routine>_, through symtoep/c_api/modules.h.
 *
 * Every argument of a library routine is passed by address.  An optional
 * argument is absent when its pointer is null.  Counts and statuses are
 * 32-bit signed integers.  Arrays of the <module>_mp_<routine>_ exports are
 * Fortran 2018 C descriptors (symtoep/c_api/descriptors.h, which needs
 * ISO_Fortran_binding.h: gcc finds gfortran's; other compilers are given
 * its directory, `gcc -print-file-name=include`, or a copy of the file).
 *
 * Failures.  Diagnostic lines (each begins with a blank and ends with a
 * newline) go to a sink, standard output unless symtoep_set_line_sink
 * chose another.  A routine whose failure ends the process (a line then
 * the end, or a stop message) calls the end handler; the default one
 * writes the stop message to standard error and exits with status 1.  A C
 * caller that would rather get an error status installs a handler that
 * returns (symtoep_return_on_failure, or its own): the failing routine then
 * gives up, its C entry returns SYMTOEP_FAILED (void entries just return),
 * and symtoep_last_failure gives the message.  The workspace of the failed
 * call is released; its outputs are undefined, except where an entry says
 * otherwise.  Every line and every failure has a kind (SYMTOEP_KIND_*:
 * argument, memory, numerical breakdown, …): symtoep_last_failure_kind
 * gives the kind of the last failure, symtoep_line_kind that of the line
 * or failure a sink or handler is running for.  Decide on the kind; the
 * words are for people.
 *
 * Threads.  The entries that use process-wide state (calc_intervals, the
 * setters below, and every export whose routine uses such state: the
 * transform modules, the threaded kernels and counts, the solves, the
 * eigensolvers, the balancing, the command-line readers) hold one library
 * lock: calls from several threads run one after the other.  The others
 * (the interval-list routines, the sequential kernels, the Durbin
 * recursions, the small routines) take no lock and may run concurrently on
 * different arrays.  Set threadsnumber_mp_num_threads_ before starting
 * threads that call the library.
 */
#ifndef SYMTOEP_C_API_SYMTOEP_H
#define SYMTOEP_C_API_SYMTOEP_H

#include <stdint.h>

#include "symtoep/c_api/descriptors.h"
#include "symtoep/c_api/fftpack.h"

#ifdef __cplusplus
#include "symtoep/slicing/ll_intervals.hpp"
/* In C++ the record is the library's own type (zero-initialised fields). */
typedef symtoep::ll_intervals::interval_node interval_node;
extern "C" {
#else
/* One interval [left, right) with its eigenvalue counts; also the type of
 * the list head, of which only `next` is used.  A head must start with
 * next = NULL (e.g. `interval_node head = {0};`). */
typedef struct interval_node {
  double left;                /* left end */
  double right;               /* right end */
  int32_t n_in;               /* eigenvalues in [left, right) */
  int32_t n_below;            /* eigenvalues below left */
  int32_t n_above;            /* eigenvalues at or above right */
  struct interval_node* next; /* following interval; NULL at the end */
} interval_node;
#endif

/* ---- Failures ------------------------------------------------------- */

/* Forms of an end, passed to an end handler. */
#define SYMTOEP_END_AFTER_LINE 0   /* the message line was already written */
#define SYMTOEP_END_STOP_MESSAGE 1 /* the message is a stop message, unwritten */

/* Kinds: what a line or a failure is about.  The values never change. */
#define SYMTOEP_KIND_NONE 0      /* no failure */
#define SYMTOEP_KIND_ARGUMENT 1  /* an argument the routine does not take: a size or
                                  * dimension, a value out of its range, a non-finite
                                  * entry, an order or option it does not handle, a
                                  * call out of its sequence */
#define SYMTOEP_KIND_MEMORY 2    /* workspace, a plan, a table or a record could not
                                  * be allocated */
#define SYMTOEP_KIND_BREAKDOWN 3 /* a numerical breakdown: a count, a Schur form, a
                                  * tridiagonal eigenproblem or the Lanczos
                                  * coefficients failed */
#define SYMTOEP_KIND_UNTRUSTED 4 /* a result was made but cannot be trusted (a count
                                  * whose pivots' signs are not sure) */
#define SYMTOEP_KIND_NO_SHIFT 5  /* no eigenvalue shift was accepted */
#define SYMTOEP_KIND_RESTART_LIMIT 6 /* the restart limit stopped the iteration first */
#define SYMTOEP_KIND_KRYLOV_EXHAUSTED 7 /* the Krylov spaces reached their largest size
                                         * before the pairs converged */
#define SYMTOEP_KIND_LEFT_OUT 8  /* eigenpairs found were left out: their residual
                                  * stayed above the solver's bound */
#define SYMTOEP_KIND_SHORT_OF_COUNT 9 /* fewer eigenpairs than the interval's count,
                                       * for none of the reasons above */
#define SYMTOEP_KIND_BACK_END 10 /* the transform back end failed (not for memory) */
#define SYMTOEP_KIND_INTERNAL 11 /* an inconsistency inside the library */
#define SYMTOEP_KIND_THREADS 12  /* warning: a worker thread could not be started or
                                  * joined; the call went on with the others */
#define SYMTOEP_KIND_PRECISION 13 /* warning: the result may have lost precision */

/* Returned by an entry whose routine failed under a handler that returns. */
#define SYMTOEP_FAILED (-100)

/* End handler: the form (SYMTOEP_END_*) and the message (the line's text
 * without its leading blank, or the stop message; at most 480 characters);
 * symtoep_line_kind() gives the failure's kind while it runs.  It runs in
 * the thread that failed, which may be a worker thread of a count, and must
 * not call calc_intervals nor the setters below.  It may end the process;
 * if it returns, the failing routine's C entry returns SYMTOEP_FAILED. */
typedef void (*symtoep_end_handler)(int32_t form, const char* message);

/* Installs handler (NULL restores the default, which ends the process) and
 * returns the previous one installed here (NULL when it was the default or
 * a handler installed from C++).  Waits for calls in progress in other
 * threads. */
symtoep_end_handler symtoep_set_end_handler(symtoep_end_handler handler);

/* A handler that only returns: with it installed, every failure that would
 * end the process makes its entry return SYMTOEP_FAILED instead. */
void symtoep_return_on_failure(int32_t form, const char* message);

/* The message of the failure that made the calling thread's last entry
 * return SYMTOEP_FAILED (or give up, for a void entry), NULL if that entry
 * did not fail; *form (when form is not NULL) receives its form
 * (SYMTOEP_END_*).  The text stays valid until the thread's next call of an
 * entry. */
const char* symtoep_last_failure(int32_t* form);

/* The kind (SYMTOEP_KIND_*) of the failure symtoep_last_failure gives:
 * SYMTOEP_KIND_NONE when the calling thread's last entry did not fail. */
int32_t symtoep_last_failure_kind(void);

/* Called by a line sink or an end handler while it runs: the kind of the
 * line it was given, or of the failure it was called for (from the thread
 * it runs in).  SYMTOEP_KIND_NONE outside a sink or handler.  A line of kind
 * SYMTOEP_KIND_THREADS or SYMTOEP_KIND_PRECISION is a warning: its routine
 * went on to its result; a line of another kind tells why the routine
 * failed. */
int32_t symtoep_line_kind(void);

/* A short English name of a kind ("argument", "memory", "numerical
 * breakdown", …), "unknown" for a value outside the list; never NULL. */
const char* symtoep_kind_name(int32_t kind);

/* Sink of diagnostic lines: the whole line, NUL terminated (leading blank,
 * text, newline); symtoep_line_kind() gives its kind.  It runs in the
 * thread that writes the line, possibly a worker thread, and must not call
 * calc_intervals nor the setters. */
typedef void (*symtoep_line_sink)(const char* line);

/* Installs sink (NULL restores standard output) and returns the previous
 * one installed here (NULL for standard output or a sink installed from
 * C++).  Waits for calls in progress in other threads. */
symtoep_line_sink symtoep_set_line_sink(symtoep_line_sink sink);

/* ---- Slicing --------------------------------------------------------- */

/* Number of worker threads of the threaded counts; initially 1.  Set it
 * before calling calc_intervals; a value below 1 is rejected there. */
extern int32_t threadsnumber_mp_num_threads_;

/* calc_intervals: divides [*a, *b) into pieces of at most *n_max
 * eigenvalues of the symmetric Toeplitz matrix of order *n with first
 * column t[0 .. *n-1], by bisection on eigenvalue counts.  The pieces are
 * left behind *head, ordered along the real line (a list *head already held
 * is not released: finalize it first).
 * Result:  0  done;
 *         -1  an interval could not be read back;
 *         -2  an interval could not be split (the pieces made so far stay);
 *         -3  *a or *b is not finite (nothing is done, *head untouched);
 *         -4  *n < 0 (nothing is done, *head untouched);
 *         -5  *a > *b (nothing is done, *head untouched);
 *         -6  an entry of t is not finite (nothing is done, *head untouched);
 *         -7  a count could not be made, even with pivoting (the pieces made
 *             so far stay; *head untouched when it was a count at an end);
 *  SYMTOEP_FAILED  a failure under a handler that returns (the pieces made
 *             so far stay behind *head: finalize them).
 * Order 0 gives the single interval with zero counts; orders 1 to 3 are a
 * failure (the counting routine needs n >= 4): the process ends, or the
 * entry returns SYMTOEP_FAILED.  Holds the library lock: calls from several
 * threads run one after the other.
 * A piece over *n_max remains only when narrower than 2.220446049250313e-11
 * times |t[0]| + ... + |t[*n-1]| (the matrix's row sum), or one unit in the
 * last place wide. */
int32_t calc_intervals(interval_node* head, const int32_t* n, const double* t,
                       const double* a, const double* b, const int32_t* n_max);

/* Interval list.  Intervals are numbered from 1; the serialized form is
 * five doubles per interval: left, right, n_in, n_below, n_above. */

/* The routines that allocate (init, split, add_serialized) fail only when
 * memory is exhausted; under a handler that returns they leave the list as
 * it was (ll_init leaves head->next as it was). */

/* Makes [*a, *b) the whole list; n_below, n_above may be NULL (0). */
void ll_intervals_mp_ll_init_(interval_node* head, const double* a, const double* b,
                              const int32_t* n_in, const int32_t* n_below,
                              const int32_t* n_above);
/* Number of intervals. */
int32_t ll_intervals_mp_ll_length_(const interval_node* head);
/* Ends and count of interval *i; returns *i, or -1 (outputs zeroed) out of
 * range; *i = 0 reads the head record itself. */
int32_t ll_intervals_mp_ll_i_node_(const interval_node* head, const int32_t* i, double* a,
                                   double* b, int32_t* n_in);
/* Splits interval *i at its midpoint given the counts below and at or
 * above it; returns the number of halves kept (2, 1, 0), -1 on an empty
 * list, -2 for *i out of range. */
int32_t ll_intervals_mp_ll_split_node_(interval_node* head, const int32_t* i,
                                       const int32_t* n_below_mid,
                                       const int32_t* n_above_mid);
/* Unlinks and frees interval *i (1 <= *i <= length). */
void ll_intervals_mp_ll_remove_node_(interval_node* head, const int32_t* i);
/* Frees every interval; head->next becomes NULL. */
void ll_intervals_mp_ll_finalize_(interval_node* head);
/* Writes intervals *first .. *last (NULL: 1 and the length) into buf (out),
 * a vector of doubles (descriptor) of at least ll_intervals_mp_ll_serialize_mem_
 * elements; a shorter one is refused before anything is written (its line,
 * then the end or SYMTOEP_FAILED). */
void ll_intervals_mp_ll_serialize_(const interval_node* head, const CFI_cdesc_t* buf,
                                   const int32_t* first, const int32_t* last);
/* Number of doubles (not bytes) that ll_serialize writes: 5 per interval
 * (zero or negative when *last < *first; saturated at the 32-bit range). */
int32_t ll_intervals_mp_ll_serialize_mem_(const interval_node* head, const int32_t* first,
                                          const int32_t* last);
/* Appends the *m / 5 intervals of the first *m elements of buf (in), a
 * vector of doubles (descriptor), behind the last one.  Returns 0, or -1
 * with nothing appended when *m is not a multiple of 5, when *m exceeds the
 * elements of buf, or when a record is damaged: left > right or a NaN end,
 * a count that is not a whole number from 0 to 2^31 - 1, or counts adding
 * up beyond 2^31 - 1.  Records are not compared with each other:
 * overlapping or unordered pieces are appended as given. */
int32_t ll_intervals_mp_ll_add_serialized_(interval_node* head, const int32_t* m,
                                           const CFI_cdesc_t* buf);

#ifdef __cplusplus
}
#endif

#include "symtoep/c_api/modules.h"

#endif /* SYMTOEP_C_API_SYMTOEP_H */
