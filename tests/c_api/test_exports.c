/* The <module>_mp_<routine>_ exports end to end from C, through the header
 * and descriptors of plain C arrays: solves with and without refinement on
 * strided and reversed arrays, counts below a shift, a slicing walked by its
 * records and shipped through a strided buffer, the eigensolver into a
 * block of a larger matrix with absent optional arguments, and one
 * descriptor refused.  Results are checked against what this program
 * computes itself: residuals of T x = b and the known spectrum of the
 * (2, -1) matrix, lambda(j) = 2 - 2 cos(pi j/(n + 1)). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "symtoep/c_api/symtoep.h"
#include "c_check.h"

enum { N = 40, NCV = 16 };


static double t[N], lambda[N];

static int count_below(double sigma) {
  int j, k = 0;
  for (j = 0; j < N; ++j) k += lambda[j] < sigma;
  return k;
}

/* |b - T x|_inf / (|T|_inf |x|_inf + |b|_inf); x(i) = x[i*sx], b likewise. */
static double backward_error(const double* x, int sx, const double* b, int sb) {
  double worst = 0, xmax = 0, bmax = 0;
  int i, k;
  for (i = 0; i < N; ++i) {
    double r = b[i * sb];
    for (k = 0; k < N; ++k) r -= t[abs(i - k)] * x[k * sx];
    if (fabs(r) > worst) worst = fabs(r);
    if (fabs(x[i * sx]) > xmax) xmax = fabs(x[i * sx]);
    if (fabs(b[i * sb]) > bmax) bmax = fabs(b[i * sb]);
  }
  return worst / (4 * xmax + bmax);
}

/* b in every second entry of a longer array, x written backwards, the
 * factor in the leading rows of a matrix with a larger leading dimension. */
static void solves(void) {
  static double store[2 * N], xs[N], l[(N + 6) * (N / 2)], b[N], x[N];
  symtoep_desc1 dt, db, dx;
  symtoep_desc2 dl;
  symtoep_solve_report report;
  int32_t broke = -1, nref = 2;
  int i;
  for (i = 0; i < N; ++i) {
    b[i] = sin(1.0 + i);
    store[2 * i] = b[i];
    store[2 * i + 1] = -7;
  }
  symtoep_dmat(&dl, l, N, N / 2, N + 6);
  toeplitz_cauchy_mp_dtsyldl_(symtoep_dvec(&dt, t, N, 1), (const CFI_cdesc_t*)&dl, &broke);
  CHECK(broke == 0);
  toeplitz_cauchy_mp_dtsysv_((const CFI_cdesc_t*)&dl, symtoep_dvec(&dx, xs + N - 1, N, -1),
                             symtoep_dvec(&db, store, N, 2), NULL, NULL, NULL);
  CHECK(backward_error(xs + N - 1, -1, b, 1) < 1e-13);
  for (i = 0; i < N; ++i) CHECK(store[2 * i + 1] == -7);

  toeplitz_cauchy_mp_dtsysv_((const CFI_cdesc_t*)&dl, symtoep_dvec(&dx, x, N, 1),
                             symtoep_dvec(&db, b, N, 1), symtoep_dvec(&dt, t, N, 1), &nref,
                             &report);
  CHECK(backward_error(x, 1, b, 1) < 1e-14);
  CHECK(report.refinement_steps <= 2 && report.backward_error < 1e-14 && report.breakdown == 0);

  /* The one-call solver with x absent: the solution replaces b. */
  memcpy(x, b, sizeof b);
  toeplitz_cauchy_mp_stoepsv_(symtoep_dvec(&dt, t, N, 1), symtoep_dvec(&dx, x, N, 1), NULL,
                              NULL, NULL);
  CHECK(backward_error(x, 1, b, 1) < 1e-13);
}

static void counts(void) {
  const double sigmas[] = {0.05, 1.0, 2.001, 3.99};
  double shifted[N];
  symtoep_desc1 d;
  symtoep_count_report report = {-1, -1};
  const int32_t n = N, report_mode = SYMTOEP_COUNT_REPORT;
  unsigned k;
  for (k = 0; k < sizeof sigmas / sizeof sigmas[0]; ++k) {
    const int want = count_below(sigmas[k]);
    CHECK(toeplitz_cauchy_mp_dtsysv_neg_below_(symtoep_dvec(&d, t, N, 1), &sigmas[k],
                                               &report_mode, &report) == want);
    CHECK(report.breakdown == 0 && report.pivoted_halves == 0);
    memcpy(shifted, t, sizeof t);
    shifted[0] -= sigmas[k];
    CHECK(toeplitz_cauchy_mp_dtsysv_neg_(symtoep_dvec(&d, shifted, N, 1)) == want);
    CHECK(eigen_toep_mp_dtsy_neg_lev_(&n, symtoep_dvec(&d, shifted, N, 1)) == want);
  }
}

/* Pieces of at most 8 eigenvalues of [0, 4): their records against the
 * spectrum, then serialized backwards into every second entry of a buffer
 * and rebuilt. */
static void slicing(void) {
  interval_node head = {0}, copy = {0};
  const interval_node* p;
  symtoep_balance_report report;
  symtoep_desc1 dt, dbuf;
  static double buf[2 * 5 * N];
  const int32_t n = N, n_max = 8;
  const double a = 0.0, b = 4.0;
  int32_t m, pieces, total = 0;
  CHECK(balance_mp_seq_balance_(&head, &n, symtoep_dvec(&dt, t, N, 1), &a, &b, &n_max, NULL,
                                NULL, NULL, &report) == 0);
  CHECK(report.counts >= 2);
  for (p = head.next; p != NULL; p = p->next) {
    CHECK(p->n_in <= n_max);
    CHECK(p->n_below == count_below(p->left) &&
          p->n_in == count_below(p->right) - count_below(p->left));
    total += p->n_in;
  }
  CHECK(total == N);
  pieces = ll_intervals_mp_ll_length_(&head);
  m = ll_intervals_mp_ll_serialize_mem_(&head, NULL, NULL);
  CHECK(m == 5 * pieces);
  ll_intervals_mp_ll_serialize_(&head, symtoep_dvec(&dbuf, buf + 2 * (m - 1), m, -2), NULL,
                                NULL);
  CHECK(buf[2 * (m - 1)] == head.next->left);
  CHECK(ll_intervals_mp_ll_add_serialized_(&copy, &m,
                                           symtoep_dvec(&dbuf, buf + 2 * (m - 1), m, -2)) == 0);
  CHECK(ll_intervals_mp_ll_length_(&copy) == pieces);
  CHECK(copy.next->right == head.next->right && copy.next->n_above == head.next->n_above);
  ll_intervals_mp_ll_finalize_(&copy);
  ll_intervals_mp_ll_finalize_(&head);
  CHECK(head.next == NULL);
}

/* dtsyeig on (1, 1.5] into columns 2 .. NCV+1 of a larger matrix, tol and
 * maxit absent. */
static void eigenpairs(void) {
  static double vectors[(N + 3) * (NCV + 2)];
  double values[NCV];
  symtoep_desc1 dt, dval;
  symtoep_desc2 dvec;
  const int32_t n = N, ncv = NCV;
  const double a = 1.0, b = 1.5;
  int32_t found = -1, k, i;
  for (i = 0; i < (N + 3) * (NCV + 2); ++i) vectors[i] = -3;
  eigen_toep_mp_dtsyeig_(&n, symtoep_dvec(&dt, t, N, 1), &a, &b,
                         symtoep_dmat(&dvec, vectors + 2 * (N + 3), N, NCV, N + 3),
                         symtoep_dvec(&dval, values, NCV, 1), &found, NULL, &ncv, NULL);
  CHECK(found == count_below(b) - count_below(a) && found > 0);
  for (k = 0; k < found; ++k) {
    const double* v = vectors + (2 + k) * (N + 3);
    double worst = 0, nearest = 1;
    for (i = 0; i < N; ++i) {
      double r = 2 * v[i] - values[k] * v[i];
      if (i > 0) r -= v[i - 1];
      if (i < N - 1) r -= v[i + 1];
      if (fabs(r) > worst) worst = fabs(r);
      if (fabs(lambda[i] - values[k]) < nearest) nearest = fabs(lambda[i] - values[k]);
    }
    CHECK(worst < 1e-11 && nearest < 1e-12);
  }
  for (i = 0; i < 2 * (N + 3); ++i) CHECK(vectors[i] == -3);
  for (k = 0; k < NCV + 2; ++k)
    for (i = N; i < N + 3; ++i) CHECK(vectors[k * (N + 3) + i] == -3);
}

/* A descriptor of the wrong element type: the line, SYMTOEP_FAILED, and
 * nothing computed. */
static char lines[512];
static void keep_line(const char* line) { strncat(lines, line, sizeof lines - strlen(lines) - 1); }

static void refused(void) {
  int32_t ints[N];
  symtoep_desc1 d;
  int32_t kind = -1;
  const char* message;
  memset(ints, 0, sizeof ints);
  symtoep_set_line_sink(keep_line);
  symtoep_set_end_handler(symtoep_return_on_failure);
  CHECK(toeplitz_cauchy_mp_dtsysv_neg_(symtoep_ivec(&d, ints, N, 1)) == SYMTOEP_FAILED);
  message = symtoep_last_failure(&kind);
  CHECK(message != NULL &&
        strcmp(message, "toeplitz_cauchy_mp_dtsysv_neg_: argument 1 (t) holds elements of type "
                        "int32 (code 1025), not double (code 2051)") == 0);
  CHECK(kind == SYMTOEP_END_AFTER_LINE);
  CHECK(strncmp(lines, " toeplitz_cauchy_mp_dtsysv_neg_: argument 1 (t)", 47) == 0);
  symtoep_set_end_handler(NULL);
  symtoep_set_line_sink(NULL);
}

int main(void) {
  int j;
  for (j = 0; j < N; ++j) {
    t[j] = j == 0 ? 2.0 : j == 1 ? -1.0 : 0.0;
    lambda[j] = 2.0 - 2.0 * cos(3.14159265358979323846 * (j + 1) / (N + 1));
  }
  threadsnumber_mp_num_threads_ = 2;
  solves();
  counts();
  slicing();
  eigenpairs();
  refused();
  threadsnumber_mp_num_threads_ = 1;
  return check_summary();
}
