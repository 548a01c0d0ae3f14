/* The kind of every failure a C caller can meet, one row per kind: a call
 * through the header that provokes it, the kind symtoep_line_kind gives the
 * sink for the line, and the kind symtoep_last_failure_kind gives after the
 * entry (the kind for a failure that ended the call, SYMTOEP_KIND_NONE for
 * a line after which the routine returned or went on).  The rows that need
 * an address space too small for a thread's stack or for a count run in a
 * child process (not under the sanitizers, which reserve more address space
 * than such a limit leaves); the one of the threads in a fresh process,
 * since a forked child keeps the stacks of its parent's other threads for
 * its own next threads. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "symtoep/c_api/symtoep.h"
#include "c_check.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UNDER_SANITIZER 1
#else
#define UNDER_SANITIZER 0
#endif

/* What the sink and the handler saw: the first line and its kind, the
 * number of lines, the kind given to the handler. */
static char first_line[512];
static int lines_seen = 0;
static int32_t first_line_kind = -1, handler_kind = -1;

static void keep_line(const char* line) {
  if (lines_seen++ == 0) {
    strncpy(first_line, line, sizeof first_line - 1);
    first_line_kind = symtoep_line_kind();
  }
}

static void note_kind(int32_t form, const char* message) {
  (void)form;
  (void)message;
  handler_kind = symtoep_line_kind();
}

static void forget(void) {
  first_line[0] = '\0';
  lines_seen = 0;
  first_line_kind = handler_kind = -1;
}

/* ---- the calls, one per row ---------------------------------------------- */

enum { LAPLACE = 100, KMS = 40, PROLATE = 200 };

static void laplace(double* t, int n) {
  int j;
  for (j = 0; j < n; ++j) t[j] = j == 0 ? 2.0 : j == 1 ? -1.0 : 0.0;
}

/* A count with a thread count below 1. */
static void bad_thread_count(void) {
  double t[8];
  const int32_t n = 8, n_max = 2;
  const double a = 0.0, b = 4.0;
  interval_node head = {0};
  laplace(t, 8);
  threadsnumber_mp_num_threads_ = 0;
  CHECK(calc_intervals(&head, &n, t, &a, &b, &n_max) == SYMTOEP_FAILED);
  threadsnumber_mp_num_threads_ = 1;
}

/* The back end's statuses as the transform modules pass them on: 1 is no
 * memory, 2 a configuration it does not take. */
static void back_end_out_of_memory(void) {
  const int32_t status = 1;
  dst_lib_mp_dftierrormanager_(&status);
}

static void back_end_refuses(void) {
  const int32_t status = 2;
  rft_mkl_mp_dftierrormanager_(&status);
}

/* The eigenvalue count of the prolate matrix of bandwidth 0.3, order 200,
 * below 1: its eigenvalues cluster at 1 closer than rounding, and the count
 * with pivoting cannot say on which side each lies. */
static void count_near_a_cluster(void) {
  static double t[PROLATE];
  symtoep_desc1 d;
  int j;
  const double pi = 3.14159265358979323846;
  t[0] = 0.6 - 1.0;
  for (j = 1; j < PROLATE; ++j) t[j] = sin(2.0 * pi * 0.3 * j) / (pi * j);
  CHECK(toeplitz_cauchy_mp_dtsysv_neg_(symtoep_dvec(&d, t, PROLATE, 1)) ==
        SYMTOEP_COUNT_REFUSED);
}

/* An interval 2^-39 wide about the 41st eigenvalue of the (2, -1) matrix:
 * every shift the solver may take in it is that eigenvalue to rounding. */
static void no_shift_in_the_interval(void) {
  static double t[LAPLACE], vec[LAPLACE * 4], val[4];
  symtoep_desc1 dt, dval;
  symtoep_desc2 dvec;
  const int32_t n = LAPLACE, ncv = 4;
  const double pi = 3.14159265358979323846;
  const double w = 2.0 - 2.0 * cos(pi * 41 / (LAPLACE + 1));
  const double a = w - ldexp(1.0, -40), b = w + ldexp(1.0, -40);
  int32_t found = -1;
  laplace(t, LAPLACE);
  symtoep_dmat(&dvec, vec, LAPLACE, 4, LAPLACE);
  eigen_toep_mp_dtsyeig_(&n, symtoep_dvec(&dt, t, LAPLACE, 1), &a, &b,
                         (const CFI_cdesc_t*)&dvec, symtoep_dvec(&dval, val, 4, 1), &found, NULL,
                         &ncv, NULL);
  CHECK(found == 0);
}

/* The split Lanczos iteration with tolerance 0, which accepts no pair. */
static void krylov_spaces_run_out(void) {
  static double t[KMS], val[1], vec[KMS];
  symtoep_desc1 dt, dval;
  symtoep_desc2 dvec;
  const int32_t n = KMS, wanted = 1;
  const double a = 1.0, b = 1.4, tol = 0.0;
  int j;
  for (j = 0; j < KMS; ++j) t[j] = pow(0.5, j);
  symtoep_dmat(&dvec, vec, KMS, 1, KMS);
  CHECK(eigen_toep_mp_dtsyeig_nlanc_(&n, symtoep_dvec(&dt, t, KMS, 1), &a, &b, &wanted, &tol,
                                     symtoep_dvec(&dval, val, 1, 1),
                                     (const CFI_cdesc_t*)&dvec) == -3);
}

/* T⁻¹·e₁ with a first entry too small beside the others for the form to be
 * sure of its accuracy: a warning, and the spectra are made. */
static void tiny_first_entry(void) {
  double x[3] = {1e-13, 0.5, 0.25}, rx[5], ry[5], alpha = 0;
  symtoep_desc1 dx, drx, dry;
  gokh_sement_lib_mp_gokh_sement_init_(symtoep_dvec(&dx, x, 3, 1), symtoep_dvec(&drx, rx, 5, 1),
                                       symtoep_dvec(&dry, ry, 5, 1), &alpha, NULL);
  CHECK(alpha != 0.0);
}

struct row {
  const char* name;
  void (*call)(void);
  int32_t kind;        /* of the line and, when the call ended, of the failure */
  int ends;            /* 1: the entry fails (SYMTOEP_FAILED or gives up) */
  const char* line;    /* the first line's beginning */
};

static const struct row rows[] = {
    {"bad thread count", bad_thread_count, SYMTOEP_KIND_ARGUMENT, 1, " Num threads not valid = 0"},
    {"back end out of memory", back_end_out_of_memory, SYMTOEP_KIND_MEMORY, 1,
     " Memory allocation failed"},
    {"back end refuses", back_end_refuses, SYMTOEP_KIND_BACK_END, 1,
     " Invalid configuration parameter or value"},
    {"count near a cluster", count_near_a_cluster, SYMTOEP_KIND_UNTRUSTED, 0,
     " dtsysv_neg error: the count with pivoting was not trusted."},
    {"no shift", no_shift_in_the_interval, SYMTOEP_KIND_NO_SHIFT, 0,
     " Suitable eigenvalue shift could not be found."},
    {"Krylov spaces run out", krylov_spaces_run_out, SYMTOEP_KIND_KRYLOV_EXHAUSTED, 0,
     " Restart needed!!!"},
    {"tiny first entry", tiny_first_entry, SYMTOEP_KIND_PRECISION, 0,
     " gokh_sement_init warning: possible precision error ("},
};

static void check_row(const struct row* r) {
  forget();
  r->call();
  if (lines_seen < 1 || strncmp(first_line, r->line, strlen(r->line)) != 0 ||
      first_line_kind != r->kind)
    printf("%s: line '%s' of kind %d (%s)\n", r->name, first_line, (int)first_line_kind,
           symtoep_kind_name(first_line_kind));
  CHECK(lines_seen >= 1 && strncmp(first_line, r->line, strlen(r->line)) == 0);
  CHECK(first_line_kind == r->kind);
  CHECK(symtoep_line_kind() == SYMTOEP_KIND_NONE); /* outside the sink */
  if (r->ends) {
    CHECK(symtoep_last_failure(NULL) != NULL);
    CHECK(symtoep_last_failure_kind() == r->kind);
    CHECK(handler_kind == r->kind);
  } else {
    CHECK(symtoep_last_failure(NULL) == NULL);
    CHECK(symtoep_last_failure_kind() == SYMTOEP_KIND_NONE);
    CHECK(handler_kind == -1);
  }
}

/* ---- in a child with little address space ------------------------------- */

/* The address space in use now plus `more` bytes becomes the limit. */
static void limit_address_space(size_t more) {
  FILE* statm = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  struct rlimit as;
  if (statm != NULL) {
    if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
    fclose(statm);
  }
  as.rlim_cur = as.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + more;
  setrlimit(RLIMIT_AS, &as);
}

/* A count on four threads whose stacks (2 MiB each) do not fit: the line
 * for each worker that could not start, the count made by the caller and
 * right (the (2, -1) matrix of order 2000, whose count can use four
 * threads, has 1000 eigenvalues below 2). */
static int threads_that_cannot_start(void) {
  static double t[2000];
  symtoep_desc1 d;
  int32_t c;
  laplace(t, 2000);
  t[0] = 0.0;
  threadsnumber_mp_num_threads_ = 4;
  forget();
  c = toeplitz_cauchy_mp_dtsysv_neg_(symtoep_dvec(&d, t, 2000, 1));
  return c == 1000 && lines_seen == 3 && first_line_kind == SYMTOEP_KIND_THREADS &&
         strncmp(first_line, " Error in creating threads ( rc = ", 34) == 0 &&
         symtoep_last_failure_kind() == SYMTOEP_KIND_NONE;
}

/* A count of order 10^6, whose generators do not fit: the library's line,
 * then the end, of kind memory. */
static int generators_that_do_not_fit(void) {
  const int n = 1000000;
  double* t = calloc(n, sizeof(double));
  symtoep_desc1 d;
  int ok;
  if (t == NULL) return 0;
  t[0] = 1.0;
  threadsnumber_mp_num_threads_ = 1;
  forget();
  limit_address_space(8u << 20);
  ok = toeplitz_cauchy_mp_dtsysv_neg_(symtoep_dvec(&d, t, n, 1)) == SYMTOEP_FAILED &&
       symtoep_last_failure_kind() == SYMTOEP_KIND_MEMORY && handler_kind == SYMTOEP_KIND_MEMORY &&
       first_line_kind == SYMTOEP_KIND_MEMORY;
  free(t);
  return ok;
}

/* The body in a forked child (program = NULL) or in this program started
 * again with the argument "threads" (program = argv[0]); true when it
 * ended with status 0. */
static int in_child(int (*body)(void), const char* program) {
  int status = 0;
  const pid_t pid = fork();
  if (pid == 0) {
    if (program != NULL) {
      execl("/proc/self/exe", program, "threads", (char*)NULL);
      _exit(4);
    }
    _exit(body() ? 0 : 3);
  }
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
  size_t i;
  CHECK(symtoep_set_line_sink(keep_line) == NULL);
  CHECK(symtoep_set_end_handler(note_kind) == NULL);
  if (argc > 1 && strcmp(argv[1], "threads") == 0) {
    limit_address_space(1u << 20);
    /* Without the exit's handlers: OpenBLAS's pool, if it has one, would
     * wait there for a worker that cannot get its buffer. */
    _exit(threads_that_cannot_start() ? 0 : 3);
  }
  if (!UNDER_SANITIZER) {
    CHECK(in_child(threads_that_cannot_start, argv[0]));
    CHECK(in_child(generators_that_do_not_fit, NULL));
  }
  for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) check_row(&rows[i]);

  /* Names of the kinds, and of none. */
  CHECK(strcmp(symtoep_kind_name(SYMTOEP_KIND_MEMORY), "memory") == 0);
  CHECK(strcmp(symtoep_kind_name(SYMTOEP_KIND_BREAKDOWN), "numerical breakdown") == 0);
  CHECK(strcmp(symtoep_kind_name(99), "unknown") == 0);

  symtoep_set_end_handler(NULL);
  symtoep_set_line_sink(NULL);
  return check_summary();
}
