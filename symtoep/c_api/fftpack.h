/* Mixed-radix real FFT and type-I sine transform kernels.
 *
 * Self-contained kernels (no outside transform library): a table is prepared
 * once per length, then each transform works in place on the caller's
 * array.  The real transform factors n into 4, 2, 3, 5 and odd factors
 * (a factor 2 is always moved first, so radix-2 and radix-4 passes are the
 * last ones to run), and every pass of radix p turns p interleaved
 * transforms of length ido into one of length p·ido.  The sine transform of
 * length n is a real transform of length n + 1 of a pre-processed vector.
 *
 * Every argument is passed by address; array positions below count from 1.
 * The symbols carry a trailing underscore and are exported unmangled.
 *
 * Output layout of the real transform of x(1..n) ("pack layout"):
 *   r(1)      = sum x_j
 *   r(2k)     =  sum x_j cos(2 pi k (j-1)/n)     k = 1 .. floor((n-1)/2)
 *   r(2k+1)   = -sum x_j sin(2 pi k (j-1)/n)
 *   r(n)      =  sum (-1)^(j-1) x_j              (even n only)
 * No scaling is applied.
 */
#ifndef SYMTOEP_C_API_FFTPACK_H
#define SYMTOEP_C_API_FFTPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* drffti_: prepares the real-transform table for length n.
 *   n      (in)  length; nothing is done for n <= 1.
 *   wsave  (out) at least 2n + 15 doubles: 1..n scratch, n+1..2n twiddles,
 *                from 2n+1 the factor table as 32-bit integers stored in
 *                the bytes of these doubles (n, nf, f_1 .. f_nf). */
void drffti_(const int32_t* n, double* wsave);

/* drfftf_: forward real transform in place (pack layout above).
 *   n      (in)     length; nothing is done for n <= 1.
 *   r      (in/out) n doubles.
 *   wsave  (in/out) the table from drffti_ for this n; its first n doubles
 *                   are overwritten (scratch), so one table serves one
 *                   transform at a time. */
void drfftf_(const int32_t* n, double* r, double* wsave);

/* drfti1_: factorisation and twiddle table.
 *   n     (in)  length, n >= 1.
 *   wa    (out) n doubles of twiddles (cos, sin pairs per pass).
 *   ifac  (out) 32-bit integers: ifac(1) = n, ifac(2) = nf, then the nf
 *               factors in pass-table order (nf <= 24 for n < 2^31). */
void drfti1_(const int32_t* n, double* wa, int32_t* ifac);

/* drftf1_: runs the passes of the forward transform.
 *   n     (in)     length.
 *   c     (in/out) n doubles: the data, and the result on return.
 *   ch    (work)   n doubles of scratch.
 *   wa    (in)     twiddles from drfti1_.
 *   ifac  (in)     factor table from drfti1_. */
void drftf1_(const int32_t* n, double* c, double* ch, const double* wa, const int32_t* ifac);

/* dradf2_ .. dradf5_: one forward pass of radix 2, 3, 4, 5.
 *   ido, l1 (in)  length of the sub-transforms and their number per group.
 *   cc      (in)  input viewed as cc(ido, l1, p).
 *   ch      (out) output viewed as ch(ido, p, l1).
 *   wa1 ..  (in)  p - 1 twiddle slices of at least ido - 1 doubles.
 * ido may be even only for radix 2 and 4 (the factor order guarantees it). */
void dradf2_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1);
void dradf3_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1, const double* wa2);
void dradf4_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1, const double* wa2, const double* wa3);
void dradf5_(const int32_t* ido, const int32_t* l1, const double* cc, double* ch,
             const double* wa1, const double* wa2, const double* wa3, const double* wa4);

/* dradfg_: one forward pass of any odd radix ip.
 *   ido, ip, l1 (in)  sub-transform length, radix, groups; idl1 = ido·l1.
 *   cc, c1, c2  (in/work) the input array under three views: cc(ido, l1, ip),
 *                     c1(ido, l1, ip) and c2(idl1, ip); may be overwritten
 *                     (small radices combine the inputs in place; from
 *                     ip = 200 on the pass is a chirp convolution of
 *                     O(ip log ip) per group, with its own workspace).
 *   ch, ch2     (out) the output array under two views: ch(ido, ip, l1)
 *                     and ch2(idl1, ip).
 *   wa          (in)  the ip - 1 twiddle slices of this pass, ido apart;
 *                     ido is odd (an odd radix never meets an even ido).
 * Like the fixed-radix passes, the result goes from cc to ch. */
void dradfg_(const int32_t* ido, const int32_t* ip, const int32_t* l1, const int32_t* idl1,
             double* cc, double* c1, double* c2, double* ch, double* ch2, const double* wa);

/* dsinti_: prepares the sine-transform table for length n.
 *   n      (in)  length; nothing is done for n <= 1 or n = 2^31 - 1 (whose
 *                real transform of length n + 1 has no 32-bit length).
 *   wsave  (out) at least floor(2.5n + 15) doubles: 2 sin(k pi/(n+1)) for
 *                k = 1 .. floor(n/2), then the real-transform table for
 *                length n + 1. */
void dsinti_(const int32_t* n, double* wsave);

/* dsint_: type-I sine transform in place, unnormalised:
 *   x(j) <- 2 sum_{k=1..n} x(k) sin(pi j k/(n+1)),  j = 1 .. n.
 *   n      (in)     length, 1 <= n < 2^31 - 1 (nothing is done otherwise).
 *   x      (in/out) n + 1 doubles; x(n+1) is scratch.
 *   wsave  (in/out) the table from dsinti_ for this n (scratch part
 *                   overwritten). */
void dsint_(const int32_t* n, double* x, double* wsave);

#ifdef __cplusplus
}
#endif

#endif /* SYMTOEP_C_API_FFTPACK_H */
