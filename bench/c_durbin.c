/* Hand-written Durbin and Levinson recursions in plain C, the yardstick of
   the counts and solves: compiled twice into each benchmark that uses them,
   once with -O3 and once with -O3 -ffast-math (CDURBIN_NAME gives each
   build its own names). */
#include <stdlib.h>

#define CAT2(a, b) a##_##b
#define CAT(a, b) CAT2(a, b)
#define NAME(f) CAT(f, CDURBIN_NAME)

/* y(0..k) of the next order from y(0..k-1) and the reflection alpha. */
static void next_y(double* y, int k, double alpha) {
  for (int i = 0, j = k - 1; i < j; ++i, --j) {
    const double yi = y[i], yj = y[j];
    y[i] = yi + alpha * yj;
    y[j] = yj + alpha * yi;
  }
  if (k % 2 == 1) y[k / 2] = y[k / 2] + alpha * y[k / 2];
  y[k] = alpha;
}

/* Number of non-positive pivots of the LDLᵀ factorization of the symmetric
   Toeplitz matrix with first column t(0..n-1) (Durbin's recursion; the pivots
   are the prediction error variances).  -1 when the work vector cannot be
   allocated. */
int NAME(durbin_neg)(int n, const double* t) {
  double* y = (double*)malloc(sizeof(double) * (size_t)(n > 1 ? n : 1));
  if (!y) return -1;
  double beta = t[0];
  int neg = beta <= 0.0;
  if (n > 1) {
    double alpha = -t[1] / t[0];
    y[0] = alpha;
    for (int k = 1; k < n; ++k) {
      beta = (1.0 - alpha * alpha) * beta;
      neg += beta <= 0.0;
      if (k == n - 1) break;
      double s = t[k + 1];
      for (int i = 0; i < k; ++i) s += t[k - i] * y[i];
      alpha = -s / beta;
      next_y(y, k, alpha);
    }
  }
  free(y);
  return neg;
}

/* Solves T·x = b by Levinson's recursion (symmetric positive definite T
   with first column t).  0, or -1 when the work vector cannot be allocated. */
int NAME(levinson_solve)(int n, const double* t, const double* b, double* x) {
  double* y = (double*)malloc(sizeof(double) * (size_t)(n > 1 ? n : 1));
  if (!y) return -1;
  double beta = t[0];
  x[0] = b[0] / t[0];
  if (n > 1) {
    double alpha = -t[1] / t[0];
    y[0] = alpha;
    for (int k = 1; k < n; ++k) {
      beta = (1.0 - alpha * alpha) * beta;
      double s = b[k];
      for (int i = 0; i < k; ++i) s -= t[k - i] * x[i];
      const double mu = s / beta;
      for (int i = 0; i < k; ++i) x[i] += mu * y[k - 1 - i];
      x[k] = mu;
      if (k == n - 1) break;
      double r = t[k + 1];
      for (int i = 0; i < k; ++i) r += t[k - i] * y[i];
      alpha = -r / beta;
      next_y(y, k, alpha);
    }
  }
  free(y);
  return 0;
}
