#include "symtoep/slicing/ll_intervals.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "symtoep/common/failure.hpp"

namespace symtoep::ll_intervals {

static_assert(std::is_standard_layout_v<interval_node>,
              "interval_node is read by C callers");

namespace {

// Every node of a list comes from here: all fields zero, next null.
interval_node* new_node() {
  auto* p = new (std::nothrow) interval_node{};
  if (p == nullptr)
    stop(failure_kind::memory, "ll_intervals: out of memory allocating an interval node");
  return p;
}

// Node i (1-based) behind head, or null past the end.  i ≤ 1 gives node 1.
interval_node* node_at(const interval_node& head, std::int32_t i) {
  interval_node* p = head.next;
  for (std::int32_t k = 1; k < i && p != nullptr; ++k) p = p->next;
  return p;
}

// A count formed in 64 bits, brought back into the 32-bit range (counts
// handed in by a caller, or read from a record, may be anything).
std::int32_t saturated(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// A count element of a serialized record: a whole number from 0 to
// 2³¹ − 1, else false (the module only writes such numbers, so anything
// else is a damaged record).
bool read_count(double v, std::int32_t& count) {
  if (!(v >= 0.0 && v <= 2147483647.0) || v != std::floor(v)) return false;
  count = static_cast<std::int32_t>(v);
  return true;
}

// Record k of buf as a node (not linked), or null when it is damaged: its
// ends are not ordered (left > right, or a NaN), or a count is not a whole
// number from 0 to 2³¹ − 1, or the three counts add up beyond that.
interval_node* read_record(cdvec buf, index_t k) {
  const index_t o = 5 * k;
  std::int32_t in = 0, below = 0, above = 0;
  if (!(buf[o + 0] <= buf[o + 1]) || !read_count(buf[o + 2], in) ||
      !read_count(buf[o + 3], below) || !read_count(buf[o + 4], above) ||
      std::int64_t{in} + below + above > std::numeric_limits<std::int32_t>::max())
    return nullptr;
  interval_node* p = new_node();
  p->left = buf[o + 0];
  p->right = buf[o + 1];
  p->n_in = in;
  p->n_below = below;
  p->n_above = above;
  return p;
}

// Nodes made for a change of the list, freed unless the change is
// committed: a failed allocation (under a throwing end handler) or a
// refused record leaves the list as it was.
struct pending_nodes {
  interval_node* first = nullptr;
  ~pending_nodes() {
    while (first != nullptr) {
      interval_node* q = first->next;
      delete first;
      first = q;
    }
  }
};

}  // namespace

void ll_init(interval_node& head, double a, double b, std::int32_t n_in,
             std::optional<std::int32_t> n_below, std::optional<std::int32_t> n_above) {
  interval_node* p = new_node();
  p->left = a;
  p->right = b;
  p->n_in = n_in;
  p->n_below = n_below.value_or(0);
  p->n_above = n_above.value_or(0);
  p->next = nullptr;
  head.next = p;
}

std::int32_t ll_length(const interval_node& head) {
  std::int32_t len = 0;
  for (const interval_node* p = head.next; p != nullptr; p = p->next) ++len;
  return len;
}

std::int32_t ll_i_node(const interval_node& head, std::int32_t i, double& a, double& b,
                       std::int32_t& n_in) {
  const interval_node* p = nullptr;
  if (i == 0)
    p = &head;
  else if (i > 0)
    p = node_at(head, i);
  if (p == nullptr) {
    a = 0.0;
    b = 0.0;
    n_in = 0;
    return -1;
  }
  a = p->left;
  b = p->right;
  n_in = p->n_in;
  return i;
}

std::int32_t ll_split_node(interval_node& head, std::int32_t i, std::int32_t n_below_mid,
                           std::int32_t n_above_mid) {
  const interval_node* p = head.next;
  for (std::int32_t k = 1; k < i && p != nullptr; ++k) p = p->next;
  const double mid = p != nullptr ? ll_midpoint(p->left, p->right) : 0.0;
  return ll_split_node_at(head, i, mid, n_below_mid, n_above_mid);
}

std::int32_t ll_split_node_at(interval_node& head, std::int32_t i, double mid,
                              std::int32_t n_below_mid, std::int32_t n_above_mid) {
  if (head.next == nullptr) return -1;
  if (i < 0) return -2;
  // Walk to interval i (0 and 1 both give the first) keeping its predecessor.
  interval_node* prev = &head;
  interval_node* cur = head.next;
  for (std::int32_t k = 1; k < i; ++k) {
    prev = cur;
    cur = cur->next;
    if (cur == nullptr) return -2;
  }

  // 64-bit differences: counts handed in by a caller may be anything, and
  // the counts of the halves are brought back into the 32-bit range.
  const std::int64_t d1 = std::int64_t{n_below_mid} - cur->n_below;
  const std::int64_t d2 = std::int64_t{n_above_mid} - cur->n_above;
  const std::int64_t d1p = d1 > 0 ? d1 : 0;
  const std::int64_t d2p = d2 > 0 ? d2 : 0;

  // Both halves are made before the list is touched, so that a failed
  // allocation leaves it whole.
  pending_nodes made;
  interval_node** link = &made.first;
  std::int32_t count = 0;
  if (d1 > 0) {
    interval_node* l = *link = new_node();
    l->left = cur->left;
    l->right = mid;
    l->n_in = saturated(d1);
    l->n_below = cur->n_below;
    l->n_above = saturated(std::int64_t{cur->n_above} + d2p);
    link = &l->next;
    ++count;
  }
  if (d2 > 0) {
    interval_node* r = *link = new_node();
    r->left = mid;
    r->right = cur->right;
    r->n_in = saturated(d2);
    r->n_below = saturated(std::int64_t{cur->n_below} + d1p);
    r->n_above = cur->n_above;
    link = &r->next;
    ++count;
  }
  // The halves (left first) take the interval's place; none: its successor.
  *link = cur->next;
  prev->next = made.first;
  made.first = nullptr;
  delete cur;
  return count;
}

void ll_remove_node(interval_node& head, std::int32_t i) {
  interval_node* prev = &head;
  for (std::int32_t k = 1; k < i && prev->next != nullptr; ++k) prev = prev->next;
  interval_node* cur = prev->next;
  if (cur == nullptr) return;
  prev->next = cur->next;
  delete cur;
}

void ll_finalize(interval_node& head) {
  interval_node* p = head.next;
  while (p != nullptr) {
    interval_node* q = p->next;
    delete p;
    p = q;
  }
  head.next = nullptr;
}

void ll_serialize(const interval_node& head, dvec buf, std::optional<std::int32_t> first,
                  std::optional<std::int32_t> last) {
  const std::int32_t f = first.value_or(1);
  const std::int32_t l = last.has_value() ? *last : ll_length(head);
  if (l < f) return;
  const interval_node* p = node_at(head, f);
  const std::int64_t records = std::int64_t{l} - f + 1;
  for (std::int64_t k = 0; k < records && p != nullptr; ++k, p = p->next) {
    if (5 * k + 5 > buf.size()) return;
    buf[5 * k + 0] = p->left;
    buf[5 * k + 1] = p->right;
    buf[5 * k + 2] = static_cast<double>(p->n_in);
    buf[5 * k + 3] = static_cast<double>(p->n_below);
    buf[5 * k + 4] = static_cast<double>(p->n_above);
  }
}

std::int32_t ll_serialize_mem(const interval_node& head, std::optional<std::int32_t> first,
                              std::optional<std::int32_t> last) {
  const std::int32_t f = first.value_or(1);
  const std::int32_t l = last.has_value() ? *last : ll_length(head);
  return saturated(5 * (std::int64_t{l} - f + 1));
}

std::int32_t ll_add_serialized(interval_node& head, std::int32_t m, cdvec buf) {
  if (m % 5 != 0) return -1;
  if (m > buf.size()) return -1;
  // Every record is read before anything is linked: a damaged one refuses
  // the whole array.
  pending_nodes added;
  interval_node** link = &added.first;
  for (index_t k = 0; k < m / 5; ++k) {
    interval_node* p = read_record(buf, k);
    if (p == nullptr) return -1;
    *link = p;
    link = &p->next;
  }
  interval_node* tail = &head;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = added.first;
  added.first = nullptr;
  return 0;
}

}  // namespace symtoep::ll_intervals
