// The mixed-radix real FFT and type-I sine transform kernels, as the
// library calls them: every argument by address, positions from 1 in the
// documentation.  They are exported to C under their names with a trailing
// underscore; symtoep/c_api/fftpack.h documents each of them.
//
// The units: fftpack_passes.cpp (factor table, twiddles, the passes of
// radix 2, 3, 4, 5 and any odd radix, the forward real transform),
// chirp_convolution.cpp (large odd radices as a chirp convolution on
// radix-4 complex transforms), fftpack_sine.cpp (the sine transform's
// pre- and post-processing around a real transform of length n + 1).
#pragma once

#include <cstdint>

namespace symtoep::fftpack {

void drffti(const std::int32_t* n, double* wsave);
void drfftf(const std::int32_t* n, double* r, double* wsave);
void drfti1(const std::int32_t* n, double* wa, std::int32_t* ifac);
void drftf1(const std::int32_t* n, double* c, double* ch, const double* wa,
            const std::int32_t* ifac);
void dradf2(const std::int32_t* ido, const std::int32_t* l1, const double* cc, double* ch,
            const double* wa1);
void dradf3(const std::int32_t* ido, const std::int32_t* l1, const double* cc, double* ch,
            const double* wa1, const double* wa2);
void dradf4(const std::int32_t* ido, const std::int32_t* l1, const double* cc, double* ch,
            const double* wa1, const double* wa2, const double* wa3);
void dradf5(const std::int32_t* ido, const std::int32_t* l1, const double* cc, double* ch,
            const double* wa1, const double* wa2, const double* wa3, const double* wa4);
void dradfg(const std::int32_t* ido, const std::int32_t* ip, const std::int32_t* l1,
            const std::int32_t* idl1, double* cc, double* c1, double* c2, double* ch,
            double* ch2, const double* wa);
void dsinti(const std::int32_t* n, double* wsave);
void dsint(const std::int32_t* n, double* x, double* wsave);

/// Releases the chirp tables that the large-radix pass keeps between
/// transforms (the only memory the kernels hold on to); the next transform
/// of such a length builds them again.  Called by dst_lib::dst_finalize.
void release_chirp_tables() noexcept;

}  // namespace symtoep::fftpack
