// The checks of a descriptor before it becomes a view (rules in
// descriptors.h).  Only the fields of the structure are read: no call into
// a Fortran runtime.
#include "symtoep/c_api/arguments.hpp"

#include "symtoep/c_api/descriptors.h"

namespace symtoep::c_api {

namespace {

struct element_type {
  CFI_type_t code;
  const char* name;
};

// The type a routine wants, and a second code with the same storage that
// it accepts as well (a C caller's int32_t for a flag).
struct wanted {
  element_type type;
  CFI_type_t also;
  std::size_t size;
};

wanted wanted_for(element kind) noexcept {
  switch (kind) {
    case element::real64: return {{CFI_type_double, "double"}, CFI_type_double, sizeof(double)};
    case element::real32: return {{CFI_type_float, "float"}, CFI_type_float, sizeof(float)};
    case element::int32:
      return {{CFI_type_int32_t, "int32"}, CFI_type_int32_t, sizeof(std::int32_t)};
    case element::logical32:
      return {{SYMTOEP_CFI_type_logical, "logical"}, CFI_type_int32_t, sizeof(logical)};
  }
  return {{CFI_type_other, "?"}, CFI_type_other, 0};
}

// The name of a type code in a message, when it is one of the usual ones.
const char* type_name(CFI_type_t code) noexcept {
  switch (code) {
    case CFI_type_double: return "double";
    case CFI_type_float: return "float";
    case CFI_type_int32_t: return "int32";
    case CFI_type_int64_t: return "int64";
    case SYMTOEP_CFI_type_logical: return "logical";
    case CFI_type_Logical + (1 << CFI_type_kind_shift): return "logical of 1 byte";
    case CFI_type_char: return "character";
    case CFI_type_double_Complex: return "double complex";
    default: return "another type";
  }
}

// The common part of arrays and texts: present, a descriptor, the rank.
void check_header(const arguments& a, const CFI_cdesc_t* d, int rank) {
  if (d->version != CFI_VERSION)
    a.refuse("is not a C descriptor (version ", d->version, ", not ", CFI_VERSION, ")");
  if (d->rank != rank) a.refuse("has rank ", static_cast<int>(d->rank), ", not ", rank);
}

}  // namespace

array_shape read_array(const arguments& a, const CFI_cdesc_t* d, int rank, element kind) {
  check_header(a, d, rank);
  const wanted w = wanted_for(kind);
  if (d->type != w.type.code && d->type != w.also)
    a.refuse("holds elements of type ", type_name(d->type), " (code ", d->type, "), not ",
             w.type.name, " (code ", w.type.code, ")");
  if (d->elem_len != w.size)
    a.refuse("has elements of ", d->elem_len, " bytes, not ", w.size);

  const index_t size = static_cast<index_t>(w.size);
  array_shape s;
  s.base = d->base_addr;
  index_t elements = 1;
  for (int k = 0; k < rank; ++k) {
    const index_t extent = d->dim[k].extent;
    const index_t sm = d->dim[k].sm;
    if (extent < 0) a.refuse("has the negative extent ", extent, " in dimension ", k + 1);
    if (sm % size != 0)
      a.refuse("has a stride of ", sm, " bytes in dimension ", k + 1,
               ", not a whole number of elements");
    s.extent[k] = extent;
    s.stride[k] = sm / size;
    if (__builtin_mul_overflow(elements, extent, &elements)) a.refuse("has too many elements");
  }
  if (elements == 0) return s;

  if (s.base == nullptr) a.refuse("has no storage (a null base address)");
  for (int k = 0; k < rank; ++k) {
    index_t reach;
    if (s.extent[k] > 1 && s.stride[k] == 0)
      a.refuse("has a zero stride in dimension ", k + 1);
    // The last element must be addressable from the first.
    if (__builtin_mul_overflow(s.extent[k] - 1, d->dim[k].sm, &reach))
      a.refuse("reaches beyond the address space");
  }
  if (rank == 2) {
    // A matrix view is stored by columns: rows adjacent, columns a column
    // or more apart, in increasing order.
    if (s.extent[0] > 1 && s.stride[0] != 1)
      a.refuse("has its rows ", d->dim[0].sm, " bytes apart: a matrix needs adjacent rows");
    if (s.extent[1] > 1 && s.stride[1] < s.extent[0])
      a.refuse("has its columns ", d->dim[1].sm, " bytes apart for ", s.extent[0],
               " rows: columns must not overlap nor run backwards");
  }
  return s;
}

std::string_view read_text(const arguments& a, const CFI_cdesc_t* d) {
  check_header(a, d, 0);
  if (d->type != CFI_type_char)
    a.refuse("holds elements of type ", type_name(d->type), " (code ", d->type,
             "), not character (code ", CFI_type_char, ")");
  if (d->elem_len > 0 && d->base_addr == nullptr)
    a.refuse("has no storage (a null base address)");
  return {static_cast<const char*>(d->base_addr), d->elem_len};
}

}  // namespace symtoep::c_api
