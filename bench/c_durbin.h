// The plain C Durbin and Levinson recursions of c_durbin.c, in its two
// builds: _o3 (-O3) and _fast (-O3 -ffast-math).
#pragma once

extern "C" {
int durbin_neg_o3(int n, const double* t);
int durbin_neg_fast(int n, const double* t);
int levinson_solve_o3(int n, const double* t, const double* b, double* x);
int levinson_solve_fast(int n, const double* t, const double* b, double* x);
}
