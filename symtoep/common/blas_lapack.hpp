// Declarations of the BLAS and LAPACK routines the library calls.
//
// Fortran calling convention: every argument by address, 32-bit integers,
// and one hidden length argument per character argument, appended at the
// end (the convention of gfortran-built reference BLAS/LAPACK and OpenBLAS).
// Any conforming implementation found at configure time stands behind them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace symtoep::blas {
using fint = std::int32_t;  // Fortran default INTEGER
using flen = std::size_t;   // hidden character length
}  // namespace symtoep::blas

extern "C" {
// BLAS level 1
void daxpy_(const symtoep::blas::fint* n, const double* a, const double* x,
            const symtoep::blas::fint* incx, double* y, const symtoep::blas::fint* incy);
// The vectors must not overlap. A negative increment starts at the far end: n = 3 with incx = -1
// reads x[2], x[1], x[0].
void dcopy_(const symtoep::blas::fint* n, const double* x, const symtoep::blas::fint* incx,
            double* y, const symtoep::blas::fint* incy);
// The result comes back by value, so this declaration must keep its double return type. With n ≤ 0
// it is 0.
double ddot_(const symtoep::blas::fint* n, const double* x, const symtoep::blas::fint* incx,
             const double* y, const symtoep::blas::fint* incy);
// The reference routine scales as it sums, so entries 3e200 and 4e200 give 5e200, although their
// squares would overflow in a plain ddot_.
double dnrm2_(const symtoep::blas::fint* n, const double* x, const symtoep::blas::fint* incx);
// Works in place. With incx set to the leading dimension it scales one row of a column-major
// matrix.
void dscal_(const symtoep::blas::fint* n, const double* a, double* x,
            const symtoep::blas::fint* incx);

// BLAS level 2 and 3
void dgemv_(const char* trans, const symtoep::blas::fint* m, const symtoep::blas::fint* n,
            const double* alpha, const double* a, const symtoep::blas::fint* lda,
            const double* x, const symtoep::blas::fint* incx, const double* beta, double* y,
            const symtoep::blas::fint* incy, symtoep::blas::flen trans_len);
// The right-hand side in x is overwritten by the solution. Singularity is not tested: a zero
// diagonal entry gives infinities or NaNs. With diag = 'U' the diagonal is taken as ones and not
// read.
void dtrsv_(const char* uplo, const char* trans, const char* diag,
            const symtoep::blas::fint* n, const double* a, const symtoep::blas::fint* lda,
            double* x, const symtoep::blas::fint* incx, symtoep::blas::flen uplo_len,
            symtoep::blas::flen trans_len, symtoep::blas::flen diag_len);
// With beta = 0 the old contents of c are not read, so c may start uninitialised. c must not
// overlap a or b.
void dgemm_(const char* transa, const char* transb, const symtoep::blas::fint* m,
            const symtoep::blas::fint* n, const symtoep::blas::fint* k, const double* alpha,
            const double* a, const symtoep::blas::fint* lda, const double* b,
            const symtoep::blas::fint* ldb, const double* beta, double* c,
            const symtoep::blas::fint* ldc, symtoep::blas::flen transa_len,
            symtoep::blas::flen transb_len);

// Auxiliaries
symtoep::blas::fint lsame_(const char* ca, const char* cb, symtoep::blas::flen ca_len,
                           symtoep::blas::flen cb_len);
// The BLAS and LAPACK routines call this with the position of a bad argument, as a positive
// number. srname need not end in NUL, hence its length.
void xerbla_(const char* srname, const symtoep::blas::fint* info,
             symtoep::blas::flen srname_len);

// LAPACK
void dgees_(const char* jobvs, const char* sort, symtoep::blas::fint (*select)(const double*,
                                                                             const double*),
            const symtoep::blas::fint* n, double* a, const symtoep::blas::fint* lda,
            symtoep::blas::fint* sdim, double* wr, double* wi, double* vs,
            const symtoep::blas::fint* ldvs, double* work, const symtoep::blas::fint* lwork,
            symtoep::blas::fint* bwork, symtoep::blas::fint* info,
            symtoep::blas::flen jobvs_len, symtoep::blas::flen sort_len);
// Overwrites d and e, so callers keep copies if they need the matrix again. With range = 'V' the
// interval is (vl, vu], so adjoining intervals do not count an eigenvalue twice. lwork = -1 or
// liwork = -1 only asks for workspace sizes.
void dstevr_(const char* jobz, const char* range, const symtoep::blas::fint* n, double* d,
             double* e, const double* vl, const double* vu, const symtoep::blas::fint* il,
             const symtoep::blas::fint* iu, const double* abstol, symtoep::blas::fint* m,
             double* w, double* z, const symtoep::blas::fint* ldz, symtoep::blas::fint* isuppz,
             double* work, const symtoep::blas::fint* lwork, symtoep::blas::fint* iwork,
             const symtoep::blas::fint* liwork, symtoep::blas::fint* info,
             symtoep::blas::flen jobz_len, symtoep::blas::flen range_len);

// Dense symmetric eigensolvers: the Arnoldi final stage's small block, and
// the references of tests and benchmarks
void dsyev_(const char* jobz, const char* uplo, const symtoep::blas::fint* n, double* a,
            const symtoep::blas::fint* lda, double* w, double* work,
            const symtoep::blas::fint* lwork, symtoep::blas::fint* info,
            symtoep::blas::flen jobz_len, symtoep::blas::flen uplo_len);
// The chosen triangle of a is destroyed even when only eigenvalues are asked for. With range = 'V'
// the count m is unknown beforehand, so z needs room for up to n columns.
void dsyevr_(const char* jobz, const char* range, const char* uplo,
             const symtoep::blas::fint* n, double* a, const symtoep::blas::fint* lda,
             const double* vl, const double* vu, const symtoep::blas::fint* il,
             const symtoep::blas::fint* iu, const double* abstol, symtoep::blas::fint* m,
             double* w, double* z, const symtoep::blas::fint* ldz, symtoep::blas::fint* isuppz,
             double* work, const symtoep::blas::fint* lwork, symtoep::blas::fint* iwork,
             const symtoep::blas::fint* liwork, symtoep::blas::fint* info,
             symtoep::blas::flen jobz_len, symtoep::blas::flen range_len,
             symtoep::blas::flen uplo_len);
// Equal negative entries in two neighbouring places of ipiv mark a 2×2 pivot block. info > 0 means
// an exactly zero pivot block: the factors are complete but unusable for solving.
void dsytrf_(const char* uplo, const symtoep::blas::fint* n, double* a,
             const symtoep::blas::fint* lda, symtoep::blas::fint* ipiv, double* work,
             const symtoep::blas::fint* lwork, symtoep::blas::fint* info,
             symtoep::blas::flen uplo_len);
// Needs uplo, a and ipiv just as dsytrf_ left them, and overwrites b with the solutions.
void dsytrs_(const char* uplo, const symtoep::blas::fint* n, const symtoep::blas::fint* nrhs,
             const double* a, const symtoep::blas::fint* lda, const symtoep::blas::fint* ipiv,
             double* b, const symtoep::blas::fint* ldb, symtoep::blas::fint* info,
             symtoep::blas::flen uplo_len);
// info = k > 0 means the leading block of order k is not positive definite and the factorization
// stopped: diag(4, -1) gives 2.
void dpotrf_(const char* uplo, const symtoep::blas::fint* n, double* a,
             const symtoep::blas::fint* lda, symtoep::blas::fint* info,
             symtoep::blas::flen uplo_len);
// Uses the factor from dpotrf_ with the same uplo, and only after that call returned info = 0.
void dpotrs_(const char* uplo, const symtoep::blas::fint* n, const symtoep::blas::fint* nrhs,
             const double* a, const symtoep::blas::fint* lda, double* b,
             const symtoep::blas::fint* ldb, symtoep::blas::fint* info,
             symtoep::blas::flen uplo_len);
// ipiv lists successive 1-based row swaps, not a permutation: {3, 3, 3} swaps rows 1 and 3, then
// rows 2 and 3.
void dgetrf_(const symtoep::blas::fint* m, const symtoep::blas::fint* n, double* a,
             const symtoep::blas::fint* lda, symtoep::blas::fint* ipiv,
             symtoep::blas::fint* info);
// trans selects the system with A or its transpose from the same dgetrf_ factors, so one
// factorization serves both.
void dgetrs_(const char* trans, const symtoep::blas::fint* n, const symtoep::blas::fint* nrhs,
             const double* a, const symtoep::blas::fint* lda, const symtoep::blas::fint* ipiv,
             double* b, const symtoep::blas::fint* ldb, symtoep::blas::fint* info,
             symtoep::blas::flen trans_len);
// Factors and solves in one call: a is replaced by its LU factors and b by the solutions. When
// info > 0 no solution was computed.
void dgesv_(const symtoep::blas::fint* n, const symtoep::blas::fint* nrhs, double* a,
            const symtoep::blas::fint* lda, symtoep::blas::fint* ipiv, double* b,
            const symtoep::blas::fint* ldb, symtoep::blas::fint* info);
}
