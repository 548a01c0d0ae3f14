// The transform kernels under their C names (trailing underscore, every
// argument by address), as declared in symtoep/c_api/fftpack.h.  Like every
// C entry they run through c_api::guarded: nothing unwinds into C.
#include "symtoep/c_api/entry.hpp"
#include "symtoep/c_api/fftpack.h"

#include "symtoep/transforms/fftpack.hpp"

namespace fp = symtoep::fftpack;
using symtoep::c_api::guarded;

extern "C" {

// Forwards each transform kernel's pointers unchanged to the C++ routine of the same name, inside
// a wrapper that stops exceptions. Unlike the descriptor-based entries, nothing here inspects a
// pointer or an array length, so the sizes given in the header are the caller's duty. The entries
// return nothing, so a caller learns of a failure only by asking symtoep_last_failure afterwards.
// Capturing by reference is sound because `guarded` runs the lambda before it returns.
void drffti_(const int32_t* n, double* wsave) {
  guarded([&] { fp::drffti(n, wsave); });
}
void drfftf_(const int32_t* n, double* r, double* wsave) {
  guarded([&] { fp::drfftf(n, r, wsave); });
}
void drfti1_(const int32_t* n, double* wa, int32_t* ifac) {
  guarded([&] { fp::drfti1(n, wa, ifac); });
}
void drftf1_(const int32_t* n, double* c, double* ch, const double* wa, const int32_t* ifac) {
  guarded([&] { fp::drftf1(n, c, ch, wa, ifac); });
}
void dradf2_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1) {
  guarded([&] { fp::dradf2(ido, l1, cc, ch, wa1); });
}
void dradf3_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1, const double* wa2) {
  guarded([&] { fp::dradf3(ido, l1, cc, ch, wa1, wa2); });
}
void dradf4_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1, const double* wa2, const double* wa3) {
  guarded([&] { fp::dradf4(ido, l1, cc, ch, wa1, wa2, wa3); });
}
void dradf5_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1, const double* wa2, const double* wa3, const double* wa4) {
  guarded([&] { fp::dradf5(ido, l1, cc, ch, wa1, wa2, wa3, wa4); });
}
void dradfg_(const int32_t* ido, const int32_t* ip, const int32_t* l1, const int32_t* idl1,
             double* cc, double* c1, double* c2, double* ch, double* ch2, const double* wa) {
  // The views must agree in size: with ido = 3, l1 = 2 and ip = 7, idl1 is 6, and both cc(3, 2, 7)
  // and c2(6, 7) span 42 doubles.
  guarded([&] { fp::dradfg(ido, ip, l1, idl1, cc, c1, c2, ch, ch2, wa); });
}
void dsinti_(const int32_t* n, double* wsave) {
  guarded([&] { fp::dsinti(n, wsave); });
}
void dsint_(const int32_t* n, double* x, double* wsave) {
  guarded([&] { fp::dsint(n, x, wsave); });
}

}  // extern "C"
