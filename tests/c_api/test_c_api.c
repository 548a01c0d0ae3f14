/* The C interface end to end, compiled as C: slice the spectrum of a small
 * matrix, walk the list through the record, serialize, rebuild, release. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "symtoep/c_api/symtoep.h"

static int passed = 0, failed = 0;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (cond) {                                                       \
      ++passed;                                                       \
    } else {                                                          \
      ++failed;                                                       \
      printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond);        \
    }                                                                 \
  } while (0)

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
    ll_intervals_mp_ll_serialize_(&head, buf, NULL, NULL);
    CHECK(ll_intervals_mp_ll_add_serialized_(&copy, &bad, buf) == -1);
    CHECK(ll_intervals_mp_ll_add_serialized_(&copy, &m, buf) == 0);
    CHECK(ll_intervals_mp_ll_length_(&copy) == len);
    for (q = head.next, r = copy.next; q != NULL && r != NULL; q = q->next, r = r->next)
      same = same && q->left == r->left && q->right == r->right && q->n_in == r->n_in &&
             q->n_below == r->n_below && q->n_above == r->n_above;
    CHECK(same && q == NULL && r == NULL);

    mt = ll_intervals_mp_ll_serialize_mem_(&head, &two, NULL);
    CHECK(mt == m - 5);
    ll_intervals_mp_ll_serialize_(&head, tail, &two, NULL);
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

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
