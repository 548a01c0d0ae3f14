/* The C interface end to end, compiled as C: slice the spectrum of a small
 * matrix, walk the list through the record, serialize, rebuild, release;
 * a short buffer refused (the sanitizer build catches any read past it);
 * failures turned into error statuses and lines into a sink of our own. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "symtoep/c_api/symtoep.h"
#include "c_check.h"


/* Lines and handler calls seen by the sink and the handler below. */
static char lines[1024];
static int handler_calls = 0;
static int32_t handler_kind = -1;

static void keep_line(const char* line) {
  strncat(lines, line, sizeof lines - strlen(lines) - 1);
}

static void note_and_return(int32_t kind, const char* message) {
  (void)message;
  ++handler_calls;
  handler_kind = kind;
}

/* Failures under a handler that returns: the entry gives SYMTOEP_FAILED,
 * the message is kept, the next entry clears it; lines go to our sink. */
static void failure_statuses(void) {
  double t[6] = {2.0, -1.0, 0.0, 0.0, 0.0, 0.0};
  const int32_t n = 6, n_max = 2;
  const double a = 0.0, b = 4.0;
  interval_node head = {0};
  int32_t kind = -1;
  const char* message;

  CHECK(symtoep_set_line_sink(keep_line) == NULL);
  CHECK(symtoep_set_end_handler(symtoep_return_on_failure) == NULL);
  threadsnumber_mp_num_threads_ = 0;
  CHECK(calc_intervals(&head, &n, t, &a, &b, &n_max) == SYMTOEP_FAILED);
  message = symtoep_last_failure(&kind);
  CHECK(message != NULL && strcmp(message, "Num threads not valid = 0") == 0);
  CHECK(kind == SYMTOEP_END_AFTER_LINE);
  CHECK(strcmp(lines, " Num threads not valid = 0\n") == 0);
  CHECK(head.next == NULL); /* the first count failed: no list was made */

  /* The next entry starts afresh. */
  threadsnumber_mp_num_threads_ = 2;
  CHECK(calc_intervals(&head, &n, t, &a, &b, &n_max) == 0);
  CHECK(symtoep_last_failure(NULL) == NULL);
  CHECK(ll_intervals_mp_ll_length_(&head) >= 3);
  ll_intervals_mp_ll_finalize_(&head);

  /* A handler of our own sees the failure, then returns. */
  CHECK(symtoep_set_end_handler(note_and_return) == symtoep_return_on_failure);
  threadsnumber_mp_num_threads_ = -3;
  CHECK(calc_intervals(&head, &n, t, &a, &b, &n_max) == SYMTOEP_FAILED);
  CHECK(handler_calls == 1 && handler_kind == SYMTOEP_END_AFTER_LINE);
  message = symtoep_last_failure(NULL);
  CHECK(message != NULL && strcmp(message, "Num threads not valid = -3") == 0);

  threadsnumber_mp_num_threads_ = 1;
  CHECK(symtoep_set_end_handler(NULL) == note_and_return);
  CHECK(symtoep_set_line_sink(NULL) == keep_line);
}

/* *m beyond the descriptor's extent is refused before anything is read;
 * the buffer is exactly as long as its descriptor says. */
static void short_buffer(void) {
  interval_node head = {0};
  double* buf = malloc(sizeof(double) * 5);
  const int32_t five = 5, ten = 10;
  symtoep_desc1 whole, empty;
  buf[0] = 0.0;
  buf[1] = 1.0;
  buf[2] = 2.0;
  buf[3] = 0.0;
  buf[4] = 1.0;
  symtoep_dvec(&whole, buf, 5, 1);
  symtoep_dvec(&empty, buf, 0, 1);
  CHECK(ll_intervals_mp_ll_add_serialized_(&head, &ten, (const CFI_cdesc_t*)&whole) == -1);
  CHECK(head.next == NULL);
  CHECK(ll_intervals_mp_ll_add_serialized_(&head, &five, (const CFI_cdesc_t*)&empty) == -1);
  CHECK(ll_intervals_mp_ll_add_serialized_(&head, &five, (const CFI_cdesc_t*)&whole) == 0);
  CHECK(head.next != NULL && head.next->n_in == 2 && head.next->n_above == 1);
  /* A damaged record (left > right) is refused too. */
  buf[0] = 3.0;
  CHECK(ll_intervals_mp_ll_add_serialized_(&head, &five, (const CFI_cdesc_t*)&whole) == -1);
  CHECK(ll_intervals_mp_ll_length_(&head) == 1);
  ll_intervals_mp_ll_finalize_(&head);
  free(buf);
}

int main(void) {
  /* The (2, -1) matrix of order 12: eigenvalues 2 - 2 cos(pi j / 13). */
  enum { N = 12 };
  double t[N] = {2.0, -1.0};
  const int32_t n = N, n_max = 3;
  const double a = 0.0, b = 4.0;
  interval_node head = {0};
  int32_t i, len, m, total = 0;
  const interval_node* p;

  threadsnumber_mp_num_threads_ = 2;
  CHECK(calc_intervals(&head, &n, t, &a, &b, &n_max) == 0);
  len = ll_intervals_mp_ll_length_(&head);
  CHECK(len >= N / n_max);

  /* Walk the records directly. */
  for (p = head.next, i = 0; p != NULL; p = p->next, ++i) {
    int32_t j, below = 0, below_right = 0;
    for (j = 1; j <= N; ++j) {
      const double lam = 2.0 - 2.0 * cos(3.14159265358979323846 * j / (N + 1));
      below += lam < p->left;
      below_right += lam < p->right;
    }
    CHECK(p->n_below + p->n_in + p->n_above == N);
    CHECK(p->n_in <= n_max);
    CHECK(p->n_below == below && p->n_in == below_right - below);
    CHECK(p->next == NULL || p->right <= p->next->left);
    total += p->n_in;
  }
  CHECK(i == len);
  CHECK(total == N);

  /* Reading by index agrees with the records; out of range gives -1. */
  {
    double l = 0, r = 0;
    int32_t c = 0, two = 2, past = len + 1;
    CHECK(ll_intervals_mp_ll_i_node_(&head, &two, &l, &r, &c) == 2);
    CHECK(l == head.next->next->left && r == head.next->next->right &&
          c == head.next->next->n_in);
    CHECK(ll_intervals_mp_ll_i_node_(&head, &past, &l, &r, &c) == -1 && l == 0 && c == 0);
  }

  /* Serialize (all, then from the second piece), rebuild, compare. */
  m = ll_intervals_mp_ll_serialize_mem_(&head, NULL, NULL);
  CHECK(m == 5 * len);
  {
    double* buf = malloc(sizeof(double) * (size_t)m);
    double* tail = malloc(sizeof(double) * (size_t)m);
    interval_node copy = {0};
    const interval_node *q, *r;
    int32_t two = 2, bad = 7, mt;
    int same = 1;
    symtoep_desc1 dbuf, dtail;
    ll_intervals_mp_ll_serialize_(&head, symtoep_dvec(&dbuf, buf, m, 1), NULL, NULL);
    CHECK(ll_intervals_mp_ll_add_serialized_(&copy, &bad, symtoep_dvec(&dbuf, buf, m, 1)) == -1);
    CHECK(ll_intervals_mp_ll_add_serialized_(&copy, &m, symtoep_dvec(&dbuf, buf, m, 1)) == 0);
    CHECK(ll_intervals_mp_ll_length_(&copy) == len);
    for (q = head.next, r = copy.next; q != NULL && r != NULL; q = q->next, r = r->next)
      same = same && q->left == r->left && q->right == r->right && q->n_in == r->n_in &&
             q->n_below == r->n_below && q->n_above == r->n_above;
    CHECK(same && q == NULL && r == NULL);

    mt = ll_intervals_mp_ll_serialize_mem_(&head, &two, NULL);
    CHECK(mt == m - 5);
    ll_intervals_mp_ll_serialize_(&head, symtoep_dvec(&dtail, tail, mt, 1), &two, NULL);
    CHECK(tail[0] == head.next->next->left && tail[2] == head.next->next->n_in);

    /* Split and remove through the C names too. */
    {
      int32_t one = 1, below_mid = copy.next->n_below, above_mid = copy.next->n_above;
      CHECK(ll_intervals_mp_ll_split_node_(&copy, &one, &below_mid, &above_mid) == 0);
      CHECK(ll_intervals_mp_ll_length_(&copy) == len - 1);
      ll_intervals_mp_ll_remove_node_(&copy, &one);
      CHECK(ll_intervals_mp_ll_length_(&copy) == len - 2);
    }
    ll_intervals_mp_ll_finalize_(&copy);
    CHECK(copy.next == NULL);
    free(tail);
    free(buf);
  }

  /* Non-finite ends are refused, the head untouched. */
  {
    interval_node h2 = {0};
    const double inf = INFINITY;
    CHECK(calc_intervals(&h2, &n, t, &a, &inf, &n_max) == -3);
    CHECK(h2.next == NULL);
  }

  /* ll_init with and without the optional counts. */
  {
    interval_node h3 = {0};
    const double l = -1, r = 1;
    const int32_t in = 3, below = 4, above = 5;
    ll_intervals_mp_ll_init_(&h3, &l, &r, &in, NULL, &above);
    CHECK(h3.next->n_in == 3 && h3.next->n_below == 0 && h3.next->n_above == 5);
    ll_intervals_mp_ll_finalize_(&h3);
    ll_intervals_mp_ll_init_(&h3, &l, &r, &in, &below, NULL);
    CHECK(h3.next->n_below == 4 && h3.next->n_above == 0);
    ll_intervals_mp_ll_finalize_(&h3);
  }

  ll_intervals_mp_ll_finalize_(&head);
  CHECK(head.next == NULL && ll_intervals_mp_ll_length_(&head) == 0);

  /* The transform kernels are reachable: a sine transform of length 3. */
  {
    const int32_t three = 3;
    double wsave[3 * 3 + 30], x[4] = {1.0, 0.0, 0.0, 0.0};
    dsinti_(&three, wsave);
    dsint_(&three, x, wsave);
    /* 2 sin(pi j / 4), j = 1, 2, 3 */
    CHECK(fabs(x[0] - sqrt(2.0)) < 1e-14 && fabs(x[1] - 2.0) < 1e-14 &&
          fabs(x[2] - sqrt(2.0)) < 1e-14);
  }

  failure_statuses();
  short_buffer();

  return check_summary();
}
