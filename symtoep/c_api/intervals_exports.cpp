// calc_intervals and the interval-list routines under their C names: every
// argument by address, an absent optional argument as a null pointer.  C
// callers walk, ship and rebuild the lists that calc_intervals leaves them.
// Every body runs through c_api::guarded, so that a failure under a handler
// that returns ends at the entry with SYMTOEP_FAILED.
#include <cstddef>

#include "symtoep/c_api/entry.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/slicing/ll_intervals.hpp"

namespace {

using symtoep::c_api::guarded;
using symtoep::ll_intervals::interval_node;

std::optional<std::int32_t> opt(const std::int32_t* p) {
  return p != nullptr ? std::optional<std::int32_t>(*p) : std::nullopt;
}

// The record is read field by field by C callers: pin the layout of the C
// declaration (two doubles, three 32-bit counts, then the link).
static_assert(offsetof(interval_node, left) == 0);
static_assert(offsetof(interval_node, right) == 8);
static_assert(offsetof(interval_node, n_in) == 16);
static_assert(offsetof(interval_node, n_below) == 20);
static_assert(offsetof(interval_node, n_above) == 24);
static_assert(offsetof(interval_node, next) % alignof(interval_node*) == 0 &&
              offsetof(interval_node, next) >= 28 && offsetof(interval_node, next) <= 32);

}  // namespace

extern "C" {

std::int32_t calc_intervals(interval_node* head, const std::int32_t* n, const double* t,
                            const double* a, const double* b, const std::int32_t* n_max) {
  return guarded(SYMTOEP_FAILED, [&] {
    return symtoep::balance::seq_balance(*head, *n, symtoep::cdvec(t, *n < 0 ? 0 : *n), *a, *b,
                                         *n_max);
  });
}

void ll_intervals_mp_ll_init_(interval_node* head, const double* a, const double* b,
                              const std::int32_t* n_in, const std::int32_t* n_below,
                              const std::int32_t* n_above) {
  guarded([&] {
    symtoep::ll_intervals::ll_init(*head, *a, *b, *n_in, opt(n_below), opt(n_above));
  });
}

std::int32_t ll_intervals_mp_ll_length_(const interval_node* head) {
  return guarded(SYMTOEP_FAILED, [&] { return symtoep::ll_intervals::ll_length(*head); });
}

std::int32_t ll_intervals_mp_ll_i_node_(const interval_node* head, const std::int32_t* i,
                                        double* a, double* b, std::int32_t* n_in) {
  return guarded(SYMTOEP_FAILED,
                 [&] { return symtoep::ll_intervals::ll_i_node(*head, *i, *a, *b, *n_in); });
}

std::int32_t ll_intervals_mp_ll_split_node_(interval_node* head, const std::int32_t* i,
                                            const std::int32_t* n_below_mid,
                                            const std::int32_t* n_above_mid) {
  return guarded(SYMTOEP_FAILED, [&] {
    return symtoep::ll_intervals::ll_split_node(*head, *i, *n_below_mid, *n_above_mid);
  });
}

void ll_intervals_mp_ll_remove_node_(interval_node* head, const std::int32_t* i) {
  guarded([&] { symtoep::ll_intervals::ll_remove_node(*head, *i); });
}

void ll_intervals_mp_ll_finalize_(interval_node* head) {
  guarded([&] { symtoep::ll_intervals::ll_finalize(*head); });
}

void ll_intervals_mp_ll_serialize_(const interval_node* head, double* buf,
                                   const std::int32_t* first, const std::int32_t* last) {
  guarded([&] {
    const std::int32_t mem =
        symtoep::ll_intervals::ll_serialize_mem(*head, opt(first), opt(last));
    if (mem <= 0) return;
    symtoep::ll_intervals::ll_serialize(*head, symtoep::dvec(buf, mem), opt(first), opt(last));
  });
}

std::int32_t ll_intervals_mp_ll_serialize_mem_(const interval_node* head,
                                               const std::int32_t* first,
                                               const std::int32_t* last) {
  return guarded(SYMTOEP_FAILED, [&] {
    return symtoep::ll_intervals::ll_serialize_mem(*head, opt(first), opt(last));
  });
}

// The view is the caller's buffer, of *buf_len doubles, so that an *m
// beyond it is refused instead of read.
std::int32_t ll_intervals_mp_ll_add_serialized_(interval_node* head, const std::int32_t* m,
                                                const double* buf,
                                                const std::int32_t* buf_len) {
  return guarded(SYMTOEP_FAILED, [&] {
    return symtoep::ll_intervals::ll_add_serialized(
        *head, *m, symtoep::cdvec(buf, *buf_len > 0 ? *buf_len : 0));
  });
}

}  // extern "C"
