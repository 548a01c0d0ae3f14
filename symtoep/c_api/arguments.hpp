// Internal: the arguments of the <module>_mp_<routine>_ exports.
//
// Each export names its arguments by kind, in the order of its argument
// list, and hands them to `call` with the routine of the library:
//
//   call(__func__, &toeplitz_cauchy::stoepsv, dvec_in(t, "t"), dvec_out(b, "b"),
//        dvec_out_opt(x, "x"), opt(nref), ...);
//
// `call` runs through c_api::guarded (entry.hpp), reads every argument in
// order — a descriptor becomes a view after the checks of descriptors.h, a
// scalar address its value — and only when all of them are sound calls the
// routine.  The first unsound one writes the line
//   " <symbol>: argument <k> (<name>) <what is wrong>"
// and ends the process (fail_line), which under a handler that returns makes
// the export return its failure value: nothing of the routine has run.
//
// Arguments are read in order because a braced list is evaluated left to
// right; that is what numbers them.
#pragma once

#include <ISO_Fortran_binding.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "symtoep/c_api/entry.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::c_api {

/// What the elements of an array argument are.
enum class element { real64, real32, int32, logical32 };

/// The export being read and the position of its next argument.
class arguments {
 public:
  explicit arguments(const char* symbol) noexcept : symbol_(symbol) {}

  /// Moves to the next argument, called `name`.
  void next(const char* name) noexcept {
    ++position_;
    name_ = name;
  }

  /// Writes " <symbol>: argument <k> (<name>) " + what, and ends.
  template <class... Args>
  [[noreturn]] void refuse(const Args&... what) const {
    fail_line(failure_kind::argument, symbol_, ": argument ", position_, " (", name_, ") ",
              what...);
  }

 private:
  const char* symbol_;
  const char* name_ = "";
  int position_ = 0;
};

/// A checked array descriptor: the address of element 0 and, per
/// dimension, the extent and the stride in elements.
struct array_shape {
  void* base = nullptr;
  index_t extent[2] = {0, 0};
  index_t stride[2] = {1, 1};
};

/// Checks d as an array of `rank` (1 or 2) with elements of `kind`, under
/// the rules of descriptors.h, and returns its shape; refuses it otherwise.
array_shape read_array(const arguments& a, const CFI_cdesc_t* d, int rank, element kind);

/// Checks d as a text (rank 0, CFI_type_char) and returns its characters.
std::string_view read_text(const arguments& a, const CFI_cdesc_t* d);

template <class T>
constexpr element element_of() noexcept {
  using U = std::remove_const_t<T>;
  if constexpr (std::is_same_v<U, double>) return element::real64;
  else if constexpr (std::is_same_v<U, float>) return element::real32;
  else return element::int32;
}

// ---- The argument kinds --------------------------------------------------

/// A vector of T (const T: read only), required or optional.
template <class T, element E, bool Optional>
struct vector_arg {
  const CFI_cdesc_t* d;
  const char* name;
  auto get(arguments& a) const {
    a.next(name);
    if constexpr (Optional) {
      if (d == nullptr) return std::optional<vec_view<T>>();
      return std::optional<vec_view<T>>(view(a));
    } else {
      if (d == nullptr) a.refuse("is missing");
      return view(a);
    }
  }
  vec_view<T> view(const arguments& a) const {
    const array_shape s = read_array(a, d, 1, E);
    return vec_view<T>(static_cast<T*>(s.base), s.extent[0], s.stride[0]);
  }
};

/// A matrix of doubles stored by columns (const: read only).
template <class T>
struct matrix_arg {
  const CFI_cdesc_t* d;
  const char* name;
  bool optional;
  mat_view<T> get(arguments& a) const {
    a.next(name);
    if (d == nullptr) {
      if (!optional) a.refuse("is missing");
      return mat_view<T>();
    }
    const array_shape s = read_array(a, d, 2, element::real64);
    return mat_view<T>(static_cast<T*>(s.base), s.extent[0], s.extent[1],
                       s.extent[1] > 1 ? s.stride[1] : std::max<index_t>(s.extent[0], 1));
  }
};

/// A text (Fortran character(len=*)), read only.
struct text_arg {
  const CFI_cdesc_t* d;
  const char* name;
  std::string_view get(arguments& a) const {
    a.next(name);
    if (d == nullptr) a.refuse("is missing");
    return read_text(a, d);
  }
};

/// The storage of a text the routine writes: its address and length.
struct text_out_arg {
  const CFI_cdesc_t* d;
  const char* name;
  struct storage {
    char* data;
    std::size_t size;
  };
  storage get(arguments& a) const {
    a.next(name);
    if (d == nullptr) a.refuse("is missing");
    const std::string_view s = read_text(a, d);
    return {const_cast<char*>(s.data()), s.size()};
  }
};

/// A scalar read by value (required).
template <class T>
struct value_arg {
  const T* p;
  const char* name;
  T get(arguments& a) const {
    a.next(name);
    if (p == nullptr) a.refuse("is missing");
    return *p;
  }
};

/// A scalar that may be absent (null).
template <class T>
struct optional_arg {
  const T* p;
  std::optional<T> get(arguments& a) const {
    a.next("optional");
    return p != nullptr ? std::optional<T>(*p) : std::nullopt;
  }
};

/// A record or scalar the routine writes or updates, by reference
/// (required), or by pointer when it may be absent.
template <class T>
struct reference_arg {
  T* p;
  const char* name;
  T& get(arguments& a) const {
    a.next(name);
    if (p == nullptr) a.refuse("is missing");
    return *p;
  }
};
template <class T>
struct pointer_arg {
  T* p;
  const char* name;
  bool nullable;
  T* get(arguments& a) const {
    a.next(name);
    if (p == nullptr && !nullable) a.refuse("is missing");
    return p;
  }
};

// Makers, one per kind of argument.  `in`: read only; `out`: written or
// updated; `_opt`: may be absent.
inline auto dvec_in(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<const double, element::real64, false>{d, name};
}
inline auto dvec_out(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<double, element::real64, false>{d, name};
}
inline auto dvec_in_opt(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<const double, element::real64, true>{d, name};
}
inline auto dvec_out_opt(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<double, element::real64, true>{d, name};
}
inline auto svec_in(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<const float, element::real32, false>{d, name};
}
inline auto ivec_in(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<const std::int32_t, element::int32, false>{d, name};
}
inline auto ivec_out(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<std::int32_t, element::int32, false>{d, name};
}
inline auto lvec_in(const CFI_cdesc_t* d, const char* name) {
  return vector_arg<const logical, element::logical32, false>{d, name};
}
inline auto dmat_in(const CFI_cdesc_t* d, const char* name) {
  return matrix_arg<const double>{d, name, false};
}
inline auto dmat_out(const CFI_cdesc_t* d, const char* name) {
  return matrix_arg<double>{d, name, false};
}
/// An array argument the routine accepts and ignores: absent, or checked
/// like any other.
inline auto dmat_out_opt(const CFI_cdesc_t* d, const char* name) {
  return matrix_arg<double>{d, name, true};
}
inline auto text_in(const CFI_cdesc_t* d, const char* name) { return text_arg{d, name}; }
inline auto text_out(const CFI_cdesc_t* d, const char* name) { return text_out_arg{d, name}; }
template <class T>
auto in(const T* p, const char* name) {
  return value_arg<T>{p, name};
}
template <class T>
auto opt(const T* p) {
  return optional_arg<T>{p};
}
template <class T>
auto out(T* p, const char* name) {
  return reference_arg<T>{p, name};
}
/// A record passed by address (a list head), required.
template <class T>
auto record(T* p, const char* name) {
  return reference_arg<T>{p, name};
}
/// An explicit-size array (the kernels' style) of `count` elements: its
/// address, which may be null only when count ≤ 0.
template <class T>
auto sized(T* p, index_t count, const char* name) {
  return pointer_arg<T>{p, name, count <= 0};
}
/// An address that may be null (an optional output, an unread argument).
template <class T>
auto nullable(T* p, const char* name) {
  return pointer_arg<T>{p, name, true};
}

/// What an export returns when its routine failed under a handler that
/// returns: SYMTOEP_FAILED for a count or status, NaN for a number, null
/// for an address.
template <class R>
R failed_value() noexcept {
  if constexpr (std::is_floating_point_v<R>) return std::numeric_limits<R>::quiet_NaN();
  else if constexpr (std::is_pointer_v<R>) return nullptr;
  else return static_cast<R>(SYMTOEP_FAILED);
}

/// Reads the arguments in order, then calls `routine` with them; see the
/// head of this file.
template <class F, class... Args>
auto call(const char* symbol, F&& routine, Args... args) noexcept {
  using R = decltype(std::apply(routine, std::declval<std::tuple<
                                             decltype(args.get(std::declval<arguments&>()))...>&>()));
  auto body = [&]() -> R {
    arguments a(symbol);
    std::tuple<decltype(args.get(a))...> values{args.get(a)...};
    return std::apply(routine, values);
  };
  if constexpr (std::is_void_v<R>) guarded(body);
  else return guarded(failed_value<R>(), body);
}

}  // namespace symtoep::c_api
