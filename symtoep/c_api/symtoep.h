/* C interface of the symtoep library.
 *
 * Valid C (C99 and later) and C++.  It declares what a C program needs to
 * slice a spectrum and ship the pieces: the interval record, calc_intervals,
 * the interval-list routines, the thread count, and the transform kernels
 * (through symtoep/c_api/fftpack.h).
 *
 * Every argument is passed by address.  An optional argument is absent when
 * its pointer is null.  Counts and statuses are 32-bit signed integers.
 */
#ifndef SYMTOEP_C_API_SYMTOEP_H
#define SYMTOEP_C_API_SYMTOEP_H

#include <stdint.h>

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
 *             so far stay; *head untouched when it was a count at an end).
 * Order 0 gives the single interval with zero counts; orders 1 to 3 end the
 * process (the counting routine needs n >= 4).
 * A piece over *n_max remains only when narrower than 2.220446049250313e-11
 * times |t[0]| + ... + |t[*n-1]| (the matrix's row sum), or one unit in the
 * last place wide. */
int32_t calc_intervals(interval_node* head, const int32_t* n, const double* t,
                       const double* a, const double* b, const int32_t* n_max);

/* Interval list.  Intervals are numbered from 1; the serialized form is
 * five doubles per interval: left, right, n_in, n_below, n_above. */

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
/* Writes intervals *first .. *last (NULL: 1 and the length) into buf,
 * which holds at least ll_intervals_mp_ll_serialize_mem_ doubles. */
void ll_intervals_mp_ll_serialize_(const interval_node* head, double* buf,
                                   const int32_t* first, const int32_t* last);
/* Number of doubles (not bytes) that ll_serialize writes: 5 per interval. */
int32_t ll_intervals_mp_ll_serialize_mem_(const interval_node* head, const int32_t* first,
                                          const int32_t* last);
/* Appends the *m / 5 intervals of buf[0 .. *m-1]; returns 0, or -1 (nothing
 * appended) when *m is not a multiple of 5. */
int32_t ll_intervals_mp_ll_add_serialized_(interval_node* head, const int32_t* m,
                                           const double* buf);

#ifdef __cplusplus
}
#endif

#endif /* SYMTOEP_C_API_SYMTOEP_H */
