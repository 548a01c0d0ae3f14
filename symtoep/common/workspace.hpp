// Workspace of a routine: allocated on entry, released on every way out.
//
// Allocation does not throw: a routine that must report a failed allocation
// in its own words (a line, a status, the end of the process) tests ok()
// and says so.  Sizes are 64-bit; a negative or overflowing request fails
// like an exhausted heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep {

namespace detail {
/// Asks for transparent huge pages on the 2 MiB-aligned interior of a block
/// of 4 MiB or more; a hint only, ignored where unsupported.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;
}  // namespace detail

template <class T>
class workspace {
 public:
  workspace() noexcept = default;
  /// `count` elements, value-initialised (zero for arithmetic types).
  explicit workspace(index_t count) noexcept { allocate(count); }

  workspace(const workspace&) = delete;
  workspace& operator=(const workspace&) = delete;
  workspace(workspace&&) noexcept = default;
  workspace& operator=(workspace&&) noexcept = default;

  /// Releases what is held and allocates `count` elements; false on failure.
  bool allocate(index_t count) noexcept { return reserve(count, true, false); }
  /// As allocate, but the elements are left uninitialised (T must be
  /// trivially constructible), and a block of 4 MiB or more is advised to
  /// the kernel for huge pages before it is first touched.  For a large
  /// array that the routine writes before it reads (a factor), this spares
  /// the zero-filling pass and most of the page faults.
  bool allocate_uninitialized(index_t count) noexcept {
    static_assert(std::is_trivially_default_constructible_v<T>);
    return reserve(count, false, true);
  }
  /// As allocate_uninitialized, but without the huge-page advice: for a
  /// large array of which the routine touches only a part (the factor of
  /// an eigensolver, whose two lower triangles fill half of it).  With
  /// 4 KiB pages the untouched part is never mapped; with 2 MiB pages
  /// nearly all of it would be.
  bool allocate_sparse(index_t count) noexcept {
    static_assert(std::is_trivially_default_constructible_v<T>);
    return reserve(count, false, false);
  }
  void release() noexcept {
    data_.reset();
    size_ = 0;
    failed_ = false;
  }

  /// True when the last request was met (an empty request is met).
  bool ok() const noexcept { return !failed_; }
  /// Status in the style of an allocation statement: 0 when ok.
  int status() const noexcept { return ok() ? 0 : 1; }

  T* data() const noexcept { return data_.get(); }
  index_t size() const noexcept { return size_; }
  T& operator[](index_t i) const noexcept { return data_[static_cast<std::size_t>(i)]; }

  vec_view<T> view() const noexcept { return vec_view<T>(data_.get(), size_); }
  vec_view<T> view(index_t first, index_t count) const noexcept {
    return vec_view<T>(data_.get() + first, count);
  }
  /// The storage read as a rows × cols column-major matrix.
  mat_view<T> matrix(index_t rows, index_t cols) const noexcept {
    return mat_view<T>(data_.get(), rows, cols, rows < 1 ? 1 : rows);
  }

 private:
  bool reserve(index_t count, bool value_init, bool huge) noexcept {
    data_.reset();
    size_ = 0;
    failed_ = true;
    // The largest array a new-expression may make is PTRDIFF_MAX bytes:
    // beyond it, new throws bad_array_new_length even in its nothrow form.
    if (count < 0 ||
        static_cast<std::uint64_t>(count) >
            static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T))
      return false;
    if (count > 0) {
      const auto c = static_cast<std::size_t>(count);
      data_.reset(value_init ? new (std::nothrow) T[c]() : new (std::nothrow) T[c]);
      if (!data_) return false;
      if (huge) detail::advise_huge_pages(data_.get(), c * sizeof(T));
    }
    size_ = count;
    failed_ = false;
    return true;
  }

  std::unique_ptr<T[]> data_;
  index_t size_ = 0;
  bool failed_ = false;
};

/// Copies src into dst element by element (equal sizes are the caller's duty).
template <class T, class U>
inline void copy(vec_view<T> src, vec_view<U> dst) noexcept {
  const index_t n = src.size() < dst.size() ? src.size() : dst.size();
  if (src.contiguous() && dst.contiguous() && n > 0) {
    std::memmove(dst.data(), src.data(), static_cast<std::size_t>(n) * sizeof(U));
    return;
  }
  for (index_t i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace symtoep
