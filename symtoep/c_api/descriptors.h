/* Array arguments of the exported routines: Fortran 2018 C descriptors.
 *
 * Every array argument of a <module>_mp_<routine>_ export is the address of
 * a C descriptor (CFI_cdesc_t, from the standard ISO_Fortran_binding.h that
 * gfortran ships): the address of the first element, the element type and
 * size, the rank, and per dimension the extent and the distance in bytes
 * from one element to the next (sm).  A Fortran caller passes one for every
 * assumed-shape dummy of the interface modules, so an array section (a
 * stride, a reversal) reaches the library without a copy.  Reading one
 * needs only the header, not the Fortran runtime.
 *
 * What the library accepts:
 *   - version CFI_VERSION; any attribute; lower bounds are not used;
 *   - the rank of the argument (1 for vectors, 2 for matrices, 0 for text);
 *   - the element type: CFI_type_double (elem_len 8), CFI_type_float (4),
 *     CFI_type_int32_t (4), for flags SYMTOEP_CFI_type_logical or
 *     CFI_type_int32_t (4; true when the lowest bit is set), for text
 *     CFI_type_char (elem_len = the length of the text);
 *   - strides that are whole, non-zero multiples of elem_len; a negative one
 *     walks backwards from base_addr (element i at base_addr + i*sm), as a
 *     Fortran section x(n:1:-1) does;
 *   - matrices stored column by column: adjacent rows (sm of the first
 *     dimension = elem_len) and columns at least a column apart (sm of the
 *     second dimension >= rows*elem_len), as any section a(i1:i2, j1:j2:s)
 *     of a Fortran array is;
 *   - a null base_addr only for an array without elements.
 * Any other descriptor is refused before the routine runs: the line
 * " <symbol>: argument <k> (<name>) <what is wrong>" is written and the
 * process ends, or, under a handler that returns (symtoep.h), the entry
 * returns SYMTOEP_FAILED with the line as symtoep_last_failure.  An absent
 * optional array is a null descriptor address.
 *
 * From C a descriptor of a plain array is made with the builders below,
 * which only fill the structure (no runtime call, no allocation):
 *
 *     double t[8], x[8], b[8];
 *     symtoep_desc1 dt, dx, db;
 *     ...
 *     toeplitz_cauchy_mp_stoepsv_(symtoep_dvec(&dt, t, 8, 1),
 *                                 symtoep_dvec(&db, b, 8, 1),
 *                                 symtoep_dvec(&dx, x, 8, 1), NULL, NULL);
 *
 * symtoep_dvec(&d, x + 7, 8, -1) is x reversed, symtoep_dvec(&d, x, 4, 2)
 * its odd positions.  CFI_establish and CFI_section of the Fortran runtime
 * (libgfortran) make descriptors the library accepts as well.
 */
#ifndef SYMTOEP_C_API_DESCRIPTORS_H
#define SYMTOEP_C_API_DESCRIPTORS_H

#include <ISO_Fortran_binding.h>
#include <stddef.h>
#include <stdint.h>

/* Type code of a 32-bit logical (gfortran's default logical). */
#define SYMTOEP_CFI_type_logical (CFI_type_Logical + (4 << CFI_type_kind_shift))

/* Storage of a descriptor of rank 0 (text), 1 (vector) or 2 (matrix). */
typedef CFI_CDESC_T(1) symtoep_desc1;
typedef CFI_CDESC_T(2) symtoep_desc2;
typedef CFI_CDESC_T(1) symtoep_desc0; /* room for one dimension, unused */

/* Fills d as the vector of n elements of elem_len bytes and type `type`,
 * element i at (char*)base + i*stride*elem_len; returns d as the address to
 * pass. */
static inline const CFI_cdesc_t* symtoep_vector(symtoep_desc1* d, void* base, CFI_type_t type,
                                                size_t elem_len, ptrdiff_t n, ptrdiff_t stride) {
  d->base_addr = base;
  d->elem_len = elem_len;
  d->version = CFI_VERSION;
  d->rank = 1;
  d->attribute = CFI_attribute_other;
  d->type = type;
  d->dim[0].lower_bound = 0;
  d->dim[0].extent = n;
  d->dim[0].sm = stride * (ptrdiff_t)elem_len;
  return (const CFI_cdesc_t*)d;
}

/* Doubles, 32-bit integers, 32-bit logicals, floats: stride in elements. */
static inline const CFI_cdesc_t* symtoep_dvec(symtoep_desc1* d, double* base, ptrdiff_t n,
                                              ptrdiff_t stride) {
  return symtoep_vector(d, base, CFI_type_double, sizeof(double), n, stride);
}
static inline const CFI_cdesc_t* symtoep_ivec(symtoep_desc1* d, int32_t* base, ptrdiff_t n,
                                              ptrdiff_t stride) {
  return symtoep_vector(d, base, CFI_type_int32_t, sizeof(int32_t), n, stride);
}
static inline const CFI_cdesc_t* symtoep_lvec(symtoep_desc1* d, int32_t* base, ptrdiff_t n,
                                              ptrdiff_t stride) {
  return symtoep_vector(d, base, SYMTOEP_CFI_type_logical, sizeof(int32_t), n, stride);
}
static inline const CFI_cdesc_t* symtoep_svec(symtoep_desc1* d, float* base, ptrdiff_t n,
                                              ptrdiff_t stride) {
  return symtoep_vector(d, base, CFI_type_float, sizeof(float), n, stride);
}

/* The rows x cols matrix of doubles stored column by column, column j
 * starting at base + j*ld (ld >= rows). */
static inline const CFI_cdesc_t* symtoep_dmat(symtoep_desc2* d, double* base, ptrdiff_t rows,
                                              ptrdiff_t cols, ptrdiff_t ld) {
  d->base_addr = base;
  d->elem_len = sizeof(double);
  d->version = CFI_VERSION;
  d->rank = 2;
  d->attribute = CFI_attribute_other;
  d->type = CFI_type_double;
  d->dim[0].lower_bound = 0;
  d->dim[0].extent = rows;
  d->dim[0].sm = (ptrdiff_t)sizeof(double);
  d->dim[1].lower_bound = 0;
  d->dim[1].extent = cols;
  d->dim[1].sm = ld * (ptrdiff_t)sizeof(double);
  return (const CFI_cdesc_t*)d;
}

/* The text of len characters at s (not NUL terminated; a Fortran
 * character(len=len) variable).  The routines that write text (dst_type)
 * write len characters, padded with blanks. */
static inline const CFI_cdesc_t* symtoep_text(symtoep_desc0* d, const char* s, size_t len) {
  d->base_addr = (void*)s;
  d->elem_len = len;
  d->version = CFI_VERSION;
  d->rank = 0;
  d->attribute = CFI_attribute_other;
  d->type = CFI_type_char;
  return (const CFI_cdesc_t*)d;
}

#endif /* SYMTOEP_C_API_DESCRIPTORS_H */
