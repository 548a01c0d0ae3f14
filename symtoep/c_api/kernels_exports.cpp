// Modules cauchy and cauchy_inertia under their exported names: the
// Cauchy-like factorizations and pivot counts on caller-owned generators.
// The tasks of their pools (process_task) are not exported: they act on the
// problem of a factorization or count in progress, and outside one they
// would reach the last caller's arrays.
#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"

namespace {

namespace ck = symtoep::cauchy;
namespace ci = symtoep::cauchy_inertia;
using namespace symtoep::c_api;
using std::int32_t;

// Gives C and Fortran callers the Cauchy-like factorizations, which produce a factor l, and the
// inertia counts, which work on the same kinds of vectors without one. The entries pass views of
// the caller's arrays, and those sent through output wrappers are writable, so generators and
// diagonals may be changed by a call. This helper adapts the pivot test, whose C++ result is a
// condition, to the integer logical that its entry returns. The two modules share routine names
// such as triang and square, so the namespace alias decides which one an entry reaches.
symtoep::logical trusted(symtoep::cdvec pivots, symtoep::cdvec g1, symtoep::cdvec g2,
                         double g1_scale, double g2_scale, double scale) {
  // Selecting between the two named constants keeps the encoding of true and false in one place,
  // rather than relying on how a bool converts to an integer.
  return ci::pivots_trusted(pivots, g1, g2, g1_scale, g2_scale, scale) ? symtoep::logical_true
                                                                      : symtoep::logical_false;
}

}  // namespace

extern "C" {

// ---- cauchy

void cauchy_mp_cauchy_ldlt_seq_(const CFI_cdesc_t* lambda, const CFI_cdesc_t* diagc,
                                const CFI_cdesc_t* g1, const CFI_cdesc_t* g2,
                                const CFI_cdesc_t* l) {
  // Only lambda is read-only. The diagonal and both generators are passed writable, so a caller
  // who wants to factor the same problem twice should copy them first.
  call(__func__, &ck::cauchy_ldlt_seq, dvec_in(lambda, "lambda"), dvec_out(diagc, "diagc"),
       dvec_out(g1, "g1"), dvec_out(g2, "g2"), dmat_out(l, "l"));
}
void cauchy_mp_cauchy_ldlt_threaded_(const CFI_cdesc_t* lambda, const CFI_cdesc_t* diagc,
                                     const CFI_cdesc_t* g1, const CFI_cdesc_t* g2,
                                     const CFI_cdesc_t* l) {
  // The argument order matches the sequential entry, so a caller can switch between the two
  // without rearranging anything.
  call(__func__, &ck::cauchy_ldlt_threaded, dvec_in(lambda, "lambda"),
       dvec_out(diagc, "diagc"), dvec_out(g1, "g1"), dvec_out(g2, "g2"), dmat_out(l, "l"));
}
void cauchy_mp_triang_(const CFI_cdesc_t* g1, const CFI_cdesc_t* g2, const CFI_cdesc_t* diagc,
                       const CFI_cdesc_t* lambda, const CFI_cdesc_t* l) {
  // The order differs from the factorizations above: generators first, then diagc, then lambda.
  // These are all vectors, so a call written in the other order would compile and feed the wrong
  // data.
  call(__func__, &ck::triang, dvec_out(g1, "g1"), dvec_out(g2, "g2"), dvec_out(diagc, "diagc"),
       dvec_in(lambda, "lambda"), dmat_out(l, "l"));
}
void cauchy_mp_square_(const CFI_cdesc_t* g1t, const CFI_cdesc_t* g2t,
                       const CFI_cdesc_t* diagct, const CFI_cdesc_t* lambdat,
                       const CFI_cdesc_t* g1b, const CFI_cdesc_t* g2b,
                       const CFI_cdesc_t* diagcb, const CFI_cdesc_t* lambdab,
                       const CFI_cdesc_t* l) {
  // The arrays ending in t, apart from lambdat, are writable, while those ending in b are inputs
  // only. Each group runs generators, diagonal, lambda, and l comes last.
  call(__func__, &ck::square, dvec_out(g1t, "g1t"), dvec_out(g2t, "g2t"),
       dvec_out(diagct, "diagct"), dvec_in(lambdat, "lambdat"), dvec_in(g1b, "g1b"),
       dvec_in(g2b, "g2b"), dvec_in(diagcb, "diagcb"), dvec_in(lambdab, "lambdab"),
       dmat_out(l, "l"));
}
double cauchy_mp_cauchy_time_(void) { return call(__func__, &ck::cauchy_time); }

// ---- cauchy_inertia

int32_t cauchy_inertia_mp_cauchy_neg_(const CFI_cdesc_t* lambda, const CFI_cdesc_t* diagc,
                                      const CFI_cdesc_t* g1, const CFI_cdesc_t* g2) {
  return call(__func__, &ci::cauchy_neg, dvec_in(lambda, "lambda"), dvec_out(diagc, "diagc"),
              dvec_out(g1, "g1"), dvec_out(g2, "g2"));
}
int32_t cauchy_inertia_mp_triang_(const CFI_cdesc_t* g1, const CFI_cdesc_t* g2,
                                  const CFI_cdesc_t* diagc, const CFI_cdesc_t* lambda) {
  // Unlike the routine of the same name in the cauchy module, this one returns an integer and
  // takes no l.
  return call(__func__, &ci::triang, dvec_out(g1, "g1"), dvec_out(g2, "g2"),
              dvec_out(diagc, "diagc"), dvec_in(lambda, "lambda"));
}
void cauchy_inertia_mp_square_(const CFI_cdesc_t* g1t, const CFI_cdesc_t* g2t,
                               const CFI_cdesc_t* diagct, const CFI_cdesc_t* lambdat,
                               const CFI_cdesc_t* g1b, const CFI_cdesc_t* g2b,
                               const CFI_cdesc_t* diagcb, const CFI_cdesc_t* lambdab) {
  // This has the same split between writable and read-only arrays as the other square, but no l
  // and no result.
  call(__func__, &ci::square, dvec_out(g1t, "g1t"), dvec_out(g2t, "g2t"),
       dvec_out(diagct, "diagct"), dvec_in(lambdat, "lambdat"), dvec_in(g1b, "g1b"),
       dvec_in(g2b, "g2b"), dvec_in(diagcb, "diagcb"), dvec_in(lambdab, "lambdab"));
}
double cauchy_inertia_mp_inertia_time_(void) { return call(__func__, &ci::inertia_time); }
int32_t cauchy_inertia_mp_cauchy_neg_pivoted_(const CFI_cdesc_t* lambda,
                                              const CFI_cdesc_t* diagc, const CFI_cdesc_t* g1,
                                              const CFI_cdesc_t* g2) {
  // Here lambda is writable too, unlike in cauchy_neg. Callers must not assume that it still holds
  // its original values or order afterwards, so reusing it for another count needs a copy.
  return call(__func__, &ci::cauchy_neg_pivoted, dvec_out(lambda, "lambda"),
              dvec_out(diagc, "diagc"), dvec_out(g1, "g1"), dvec_out(g2, "g2"));
}
int32_t cauchy_inertia_mp_pivots_trusted_(const CFI_cdesc_t* pivots, const CFI_cdesc_t* g1,
                                          const CFI_cdesc_t* g2, const double* g1_scale,
                                          const double* g2_scale, const double* scale) {
  // All three vectors are read-only, so this test can follow a count without disturbing its
  // arrays. The three scales are adjacent doubles, and only their position tells them apart.
  return call(__func__, &trusted, dvec_in(pivots, "pivots"), dvec_in(g1, "g1"),
              dvec_in(g2, "g2"), in(g1_scale, "g1_scale"), in(g2_scale, "g2_scale"),
              in(scale, "scale"));
}

}  // extern "C"
