// Array views taken by every routine of the library.
//
// The routines work on caller-owned storage: a vector argument is a strided
// view (pointer, extent, stride), a matrix argument a column-major view
// (pointer, rows, columns, leading dimension).  A routine takes its sizes
// from the views it is given.  A stride may be negative, so a reversed
// vector is only a view: element i of a view with stride s lives at
// data + i·s, and reversed() re-anchors the pointer on the last element.
//
// Views own nothing and never allocate.  Indexing is 0-based here; the
// formulas in the documentation count from 1.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "symtoep/common/types.hpp"

namespace symtoep {

template <class T>
class vec_view {
 public:
  using value_type = std::remove_const_t<T>;

  constexpr vec_view() noexcept = default;
  constexpr vec_view(T* data, index_t size, index_t stride = 1) noexcept
      : data_(data), size_(size < 0 ? 0 : size), stride_(stride) {}

  /// Whole std::vector (const or mutable element type as T says).
  template <class A>
  vec_view(std::vector<value_type, A>& v) noexcept  // NOLINT: implicit by design
      : vec_view(v.data(), static_cast<index_t>(v.size())) {}
  template <class A, class U = T, class = std::enable_if_t<std::is_const_v<U>>>
  vec_view(const std::vector<value_type, A>& v) noexcept  // NOLINT
      : vec_view(v.data(), static_cast<index_t>(v.size())) {}

  /// A mutable view converts to a read-only one.
  template <class U, class = std::enable_if_t<std::is_const_v<T> &&
                                              std::is_same_v<const U, T>>>
  constexpr vec_view(vec_view<U> v) noexcept  // NOLINT
      : data_(v.data()), size_(v.size()), stride_(v.stride()) {}

  constexpr T* data() const noexcept { return data_; }
  constexpr index_t size() const noexcept { return size_; }
  constexpr index_t stride() const noexcept { return stride_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  constexpr bool contiguous() const noexcept { return stride_ == 1 || size_ <= 1; }

  constexpr T& operator[](index_t i) const noexcept {
    assert(i >= 0 && i < size_);
    return data_[i * stride_];
  }

  /// Elements first, first + step, …: count of them.
  constexpr vec_view sub(index_t first, index_t count, index_t step = 1) const noexcept {
    assert(first >= 0 && count >= 0);
    assert(count == 0 || (first + (count - 1) * step >= 0 &&
                          first + (count - 1) * step < size_));
    return vec_view(data_ + first * stride_, count, stride_ * step);
  }
  /// Elements first … first + count − 1.
  constexpr vec_view segment(index_t first, index_t count) const noexcept {
    return sub(first, count, 1);
  }
  /// The same elements in the opposite order.
  constexpr vec_view reversed() const noexcept {
    return size_ == 0 ? *this : vec_view(data_ + (size_ - 1) * stride_, size_, -stride_);
  }

 private:
  T* data_ = nullptr;
  index_t size_ = 0;
  index_t stride_ = 1;
};

template <class T>
class mat_view {
 public:
  using value_type = std::remove_const_t<T>;

  constexpr mat_view() noexcept = default;
  /// rows × cols block stored column by column, column j at data + j·ld.
  constexpr mat_view(T* data, index_t rows, index_t cols, index_t ld) noexcept
      : data_(data), rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols),
        ld_(ld < 1 ? 1 : ld) {
    assert(ld_ >= rows_ || cols_ <= 1);
  }
  /// Dense rows × cols matrix (leading dimension rows).
  constexpr mat_view(T* data, index_t rows, index_t cols) noexcept
      : mat_view(data, rows, cols, rows) {}
  /// A std::vector of at least rows·cols entries, read as a dense matrix.
  template <class A>
  mat_view(std::vector<value_type, A>& v, index_t rows, index_t cols) noexcept
      : mat_view(v.data(), rows, cols, rows) {
    assert(static_cast<index_t>(v.size()) >= rows * cols);
  }
  template <class A, class U = T, class = std::enable_if_t<std::is_const_v<U>>>
  mat_view(const std::vector<value_type, A>& v, index_t rows, index_t cols) noexcept
      : mat_view(v.data(), rows, cols, rows) {
    assert(static_cast<index_t>(v.size()) >= rows * cols);
  }
  template <class U, class = std::enable_if_t<std::is_const_v<T> &&
                                              std::is_same_v<const U, T>>>
  constexpr mat_view(mat_view<U> m) noexcept  // NOLINT
      : data_(m.data()), rows_(m.rows()), cols_(m.cols()), ld_(m.ld()) {}

  constexpr T* data() const noexcept { return data_; }
  constexpr index_t rows() const noexcept { return rows_; }
  constexpr index_t cols() const noexcept { return cols_; }
  constexpr index_t ld() const noexcept { return ld_; }

  constexpr T& operator()(index_t i, index_t j) const noexcept {
    assert(i >= 0 && i < rows_ && j >= 0 && j < cols_);
    return data_[i + j * ld_];
  }
  /// Column j as a contiguous vector view.
  constexpr vec_view<T> col(index_t j) const noexcept {
    assert(j >= 0 && j < cols_);
    return vec_view<T>(data_ + j * ld_, rows_, 1);
  }
  /// Row i as a vector view of stride ld.
  constexpr vec_view<T> row(index_t i) const noexcept {
    assert(i >= 0 && i < rows_);
    return vec_view<T>(data_ + i, cols_, ld_);
  }
  /// The section rows i0 … i0+r−1, columns j0 … j0+c−1 (same leading dimension).
  constexpr mat_view block(index_t i0, index_t j0, index_t r, index_t c) const noexcept {
    assert(i0 >= 0 && j0 >= 0 && r >= 0 && c >= 0 && i0 + r <= rows_ && j0 + c <= cols_);
    return mat_view(data_ + i0 + j0 * ld_, r, c, ld_);
  }

 private:
  T* data_ = nullptr;
  index_t rows_ = 0;
  index_t cols_ = 0;
  index_t ld_ = 1;
};

/// Views of doubles: mutable (out, in/out) and read-only (in).
using dvec = vec_view<double>;
using cdvec = vec_view<const double>;
using dmat = mat_view<double>;
using cdmat = mat_view<const double>;

}  // namespace symtoep
