// libFuzzer harness of the interval list: a serialized array handed to the
// C entry ll_add_serialized (with a buffer exactly as long as it says, so
// that a read past it is caught), then a sequence of list operations.
//
// Checked besides what the sanitizers see (reads past a buffer, signed
// overflow, leaks): an array is taken exactly when every record is sound
// (left ≤ right, counts whole numbers from 0 to 2³¹ − 1 adding up to no
// more) and then appended as it was; a split replaces one interval by the
// number of halves it returns; serializing a list and adding the array to
// an empty head gives the same list whenever the records are sound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "symtoep/c_api/symtoep.h"
#include "symtoep/slicing/ll_intervals.hpp"

namespace {

namespace ll = symtoep::ll_intervals;

// The fuzzer's bytes as the values the list meets: raw bit patterns, small
// whole numbers, quarters and the ends of the ranges.
class reader {
 public:
  reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool more() const { return n_ > 0; }
  std::uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  double value() {
    static constexpr double special[] = {0.0,
                                         -0.0,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         2147483647.0,
                                         2147483648.0,
                                         -1.0,
                                         1e308,
                                         std::numeric_limits<double>::denorm_min(),
                                         0.5};
    switch (byte() % 4) {
      case 0: {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits = bits << 8 | byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      }
      case 1: return static_cast<double>(byte()) - 16.0;
      case 2: return static_cast<double>(byte()) / 4.0;
      default: return special[byte() % std::size(special)];
    }
  }
  std::int32_t count() {
    static constexpr std::int32_t special[] = {std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(),
                                               std::numeric_limits<std::int32_t>::min() + 1,
                                               std::numeric_limits<std::int32_t>::max() - 1, 0};
    switch (byte() % 3) {
      case 0: {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits = bits << 8 | byte();
        return static_cast<std::int32_t>(bits);
      }
      case 1: return static_cast<std::int32_t>(byte()) - 8;
      default: return special[byte() % std::size(special)];
    }
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

bool whole_count(double v) { return v >= 0.0 && v <= 2147483647.0 && v == std::floor(v); }

// The refusal rule, stated independently of the list's code.
bool sound(const double* r) {
  return r[0] <= r[1] && whole_count(r[2]) && whole_count(r[3]) && whole_count(r[4]) &&
         r[2] + r[3] + r[4] <= 2147483647.0;
}

bool same(const ll::interval_node& p, const double* r) {
  auto eq = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  return eq(p.left, r[0]) && eq(p.right, r[1]) && p.n_in == r[2] && p.n_below == r[3] &&
         p.n_above == r[4];
}

struct list {
  ll::interval_node head{};
  ~list() { ll::ll_finalize(head); }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reader in(data, size);

  // The array, in storage of exactly its length.
  const std::int32_t len = in.byte() % 41;
  std::unique_ptr<double[]> buf(new double[static_cast<std::size_t>(len > 0 ? len : 1)]);
  for (std::int32_t k = 0; k < len; ++k) buf[k] = in.value();
  std::int32_t m = len;
  switch (in.byte() % 4) {
    case 0: break;
    case 1: m = len + 5 * (in.byte() % 4); break;  // more than the buffer holds
    case 2: m = len - in.byte() % 8; break;
    default: m = in.count(); break;
  }

  list l;
  symtoep_desc1 d;
  const std::int32_t status =
      ll_intervals_mp_ll_add_serialized_(&l.head, &m, symtoep_dvec(&d, buf.get(), len, 1));
  bool want = m % 5 == 0 && m <= len;
  for (std::int32_t k = 0; want && k + 5 <= m; k += 5) want = sound(&buf[k]);
  check(status == (want ? 0 : -1));
  std::int32_t length = status == 0 && m > 0 ? m / 5 : 0;
  check(ll::ll_length(l.head) == length);
  {
    std::int32_t k = 0;
    for (const ll::interval_node* p = l.head.next; p != nullptr; p = p->next, k += 5)
      check(same(*p, &buf[k]));
  }

  // A split of interval i gave `made`: -1 on an empty list, -2 out of
  // range, else the halves that took its place.
  auto split_done = [&](std::int32_t made, std::int32_t i) {
    if (length == 0) {
      check(made == -1);
    } else if (i < 0 || i > length) {
      check(made == -2);
    } else {
      check(made >= 0 && made <= 2);
      length += made - 1;
    }
  };

  while (in.more()) {
    switch (in.byte() % 7) {
      case 0: {
        const std::int32_t i = in.count(), below = in.count(), above = in.count();
        split_done(ll::ll_split_node(l.head, i, below, above), i);
        break;
      }
      case 1: {
        const std::int32_t i = in.count();
        ll::ll_remove_node(l.head, i);
        if (length > 0 && i <= length) --length;
        break;
      }
      case 2: {
        const std::int32_t i = in.count();
        double a = 1, b = 1;
        std::int32_t c = 1;
        const std::int32_t got = ll::ll_i_node(l.head, i, a, b, c);
        check(got == ((i >= 0 && i <= length) ? i : -1));
        break;
      }
      case 3: {
        // Serialize a range, bounded by the list, and rebuild it.
        const std::int32_t first = in.count(), last = in.count();
        const std::int32_t mem = ll::ll_serialize_mem(l.head, first, last);
        const std::int64_t want_mem = 5 * (std::int64_t{last} - first + 1);
        check(mem == (want_mem > INT32_MAX   ? INT32_MAX
                      : want_mem < INT32_MIN ? INT32_MIN
                                             : want_mem));
        const std::int32_t cap = 5 * length;
        const std::int32_t n = mem < 0 ? 0 : mem < cap ? mem : cap;
        std::vector<double> flat(static_cast<std::size_t>(n), -7.0);
        ll::ll_serialize(l.head, flat, first, last);
        break;
      }
      case 4: {
        // The whole list, serialized and added to an empty head.
        std::vector<double> flat(static_cast<std::size_t>(5 * length));
        ll::ll_serialize(l.head, flat);
        bool all_sound = true;
        for (std::size_t k = 0; k < flat.size(); k += 5) all_sound = all_sound && sound(&flat[k]);
        list copy;
        const std::int32_t got =
            ll::ll_add_serialized(copy.head, static_cast<std::int32_t>(flat.size()), flat);
        check(got == (all_sound ? 0 : -1));
        if (got == 0) {
          std::size_t k = 0;
          for (const ll::interval_node* p = copy.head.next; p != nullptr; p = p->next, k += 5)
            check(same(*p, &flat[k]));
          check(k == flat.size());
        }
        break;
      }
      case 6: {
        // A split at a point of the caller's choice (even outside the
        // interval: the list must stay whole and free of overflow).
        const std::int32_t i = in.count();
        const double x = in.value();
        const std::int32_t below = in.count(), above = in.count();
        split_done(ll::ll_split_node_at(l.head, i, x, below, above), i);
        break;
      }
      default: {
        const double a = in.value(), b = in.value();
        const std::int32_t c = in.count(), below = in.count(), above = in.count();
        ll::ll_finalize(l.head);
        ll::ll_init(l.head, a, b, c, below, above);
        length = 1;
        break;
      }
    }
    check(ll::ll_length(l.head) == length);
  }
  return 0;
}
