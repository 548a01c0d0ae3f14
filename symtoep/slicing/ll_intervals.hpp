// Singly linked list of spectral intervals with eigenvalue counts.
//
// The balancing routines refine one starting interval into pieces by
// bisection; the pieces are handed to separate workers, possibly in other
// processes, so the list has a flat form of five doubles per interval that
// travels as a plain array.  A linked list is used because splitting an
// interval in place is the only frequent change: the list is walked from
// the head and the new halves are linked where the old node was.
//
// The list knows nothing about matrices: counts are given to it.  For a
// consistent list of a matrix of order n, n_below + n_in + n_above = n for
// every interval.
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::ll_intervals {

/// One interval [left, right) with its counts; also the type of the head.
/// C callers read these records directly, so the order and widths of the
/// fields are fixed.  Only the head's `next` is used by the list.
struct interval_node {
  double left = 0.0;            ///< left end
  double right = 0.0;           ///< right end
  std::int32_t n_in = 0;        ///< eigenvalues in [left, right)
  std::int32_t n_below = 0;     ///< eigenvalues below left
  std::int32_t n_above = 0;     ///< eigenvalues at or above right
  interval_node* next = nullptr;  ///< following interval; null at the end
};

/// ll_init: makes [a, b) with the given counts the whole list behind head.
///   head    (in/out) head record; a list it already holds is not released
///                    (finalize it first).
///   a, b    (in)     ends of the interval.
///   n_in    (in)     eigenvalues in [a, b).
///   n_below (in, optional, 0 if absent) eigenvalues below a.
///   n_above (in, optional, 0 if absent) eigenvalues at or above b.
/// Exhausted memory ends the process with a stop message.
void ll_init(interval_node& head, double a, double b, std::int32_t n_in,
             std::optional<std::int32_t> n_below = std::nullopt,
             std::optional<std::int32_t> n_above = std::nullopt);

/// ll_length: number of intervals behind head (0 for an empty list).
std::int32_t ll_length(const interval_node& head);

/// ll_i_node: ends and count of interval i.
///   i (in)  1 ≤ i ≤ ll_length: interval i, result i;
///           i = 0: the head record's own fields, result 0;
///           otherwise a = b = 0.0, n_in = 0, result −1.
///   a, b, n_in (out).
std::int32_t ll_i_node(const interval_node& head, std::int32_t i, double& a, double& b,
                       std::int32_t& n_in);

/// ll_midpoint: (left + right)·0.5, or left·0.5 + right·0.5 where the sum
/// overflows (ends beyond half the largest double); the split point of
/// ll_split_node and of the balancing.
inline double ll_midpoint(double left, double right) noexcept {
  const double mid = (left + right) * 0.5;
  if (mid - mid == 0.0) return mid;  // finite
  return left * 0.5 + right * 0.5;
}

/// ll_split_node: replaces interval i by [left, mid) and [mid, right),
/// mid = ll_midpoint(left, right), keeping the halves that hold eigenvalues.
///   head        (in/out)
///   i           (in) interval to split; 0 designates interval 1 as 1 does.
///   n_below_mid (in) eigenvalues below mid.
///   n_above_mid (in) eigenvalues at or above mid.
/// Left half count d1 = n_below_mid − n_below, right half d2 = n_above_mid −
/// n_above; a half with d ≤ 0 is dropped.  Result: number of nodes that took
/// the interval's place (2, 1 or 0); −1 on an empty list, −2 when i < 0 or
/// i > ll_length (the list is then unchanged).  Afterwards index i names
/// the left half if kept, else the right half, else the old successor.
/// The counts are formed in 64 bits: counts that would leave the 32-bit
/// range (possible only with inconsistent counts) saturate at its ends.
/// Exhausted memory ends the process with a stop message ("ll_intervals:
/// out of memory allocating an interval node"); under a handler that
/// throws, the list is left as it was.
std::int32_t ll_split_node(interval_node& head, std::int32_t i, std::int32_t n_below_mid,
                           std::int32_t n_above_mid);

/// ll_split_node_at: as ll_split_node with the split point x given instead
/// of the midpoint: [left, x) and [x, right), with n_below_x and n_above_x
/// the eigenvalues below and at or above x.  The caller keeps x inside the
/// interval (left < x < right); the balancing uses it when the count at the
/// midpoint could not be trusted and was made at another point.
std::int32_t ll_split_node_at(interval_node& head, std::int32_t i, double x,
                              std::int32_t n_below_x, std::int32_t n_above_x);

/// ll_remove_node: unlinks interval i and frees it.  An i below 1 removes
/// interval 1; an i beyond the end, or an empty list, changes nothing.
void ll_remove_node(interval_node& head, std::int32_t i);

/// ll_finalize: frees every interval, front to back; head.next becomes null.
void ll_finalize(interval_node& head);

/// ll_serialize: writes intervals first … last into buf, five doubles each
/// (left, right, n_in, n_below, n_above; counts as whole-number doubles),
/// interval `first` at buf[0].
///   first (in, optional, default 1), last (in, optional, default ll_length).
///   buf   (out) at least ll_serialize_mem(head, first, last) elements.
/// Nothing is written when last < first.  The caller keeps
/// 1 ≤ first and last ≤ ll_length; the routine never walks past the end of
/// the list nor writes past the end of buf: records beyond either are
/// simply not written.
void ll_serialize(const interval_node& head, dvec buf,
                  std::optional<std::int32_t> first = std::nullopt,
                  std::optional<std::int32_t> last = std::nullopt);

/// ll_serialize_mem: 5·(last − first + 1), the number of doubles (not bytes)
/// that ll_serialize writes; zero or negative when last < first.  Formed in
/// 64 bits and saturated at the ends of the 32-bit range.
///   first (optional, default 1), last (optional, default ll_length).
std::int32_t ll_serialize_mem(const interval_node& head,
                              std::optional<std::int32_t> first = std::nullopt,
                              std::optional<std::int32_t> last = std::nullopt);

/// ll_add_serialized: appends the m/5 intervals held in buf[0 … m−1] behind
/// the current last interval (to an empty list as well), in order.
///   m   (in) number of doubles; must be a multiple of 5 and not above
///            buf.size() (else −1, nothing appended).  m ≤ 0 appends
///            nothing.
///   buf (in) serialized intervals.
/// A damaged record refuses the whole array (−1, nothing appended): ends
/// not ordered (left > right, or a NaN end; left = right is an empty piece
/// and is taken), a count element that is not a whole number from 0 to
/// 2³¹ − 1, or counts whose sum n_below + n_in + n_above exceeds 2³¹ − 1.
/// The records are not compared with each other nor with the list: pieces
/// that overlap or come out of order are appended as given (the list
/// routines work by position and never rely on the order).
/// Result 0, or −1 as above.  Exhausted memory ends the process with a stop
/// message; under a handler that throws, nothing is appended.
std::int32_t ll_add_serialized(interval_node& head, std::int32_t m, cdvec buf);

}  // namespace symtoep::ll_intervals
