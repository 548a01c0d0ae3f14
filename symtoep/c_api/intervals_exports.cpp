// Modules ll_intervals and balance under their exported names, and
// calc_intervals under its plain C name.  C and Fortran callers walk, ship
// and rebuild the lists that the balancing leaves them; the serialized
// arrays are descriptors, so that a Fortran section serves as one.
#include <cstddef>

#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/slicing/ll_intervals.hpp"

namespace {

namespace ll = symtoep::ll_intervals;
namespace bal = symtoep::balance;
using namespace symtoep::c_api;
using symtoep::cdvec;
using symtoep::dvec;
using std::int32_t;
using std::optional;
using ll::interval_node;

// The record is read field by field by C callers: pin the layout of the C
// declaration (two doubles, three 32-bit counts, then the link).
static_assert(offsetof(interval_node, left) == 0);
// One 8-byte double precedes it.
static_assert(offsetof(interval_node, right) == 8);
// Two doubles take 16 bytes, and the three 4-byte counts follow without padding at 16, 20 and 24.
static_assert(offsetof(interval_node, n_in) == 16);
static_assert(offsetof(interval_node, n_below) == 20);
static_assert(offsetof(interval_node, n_above) == 24);
// The counts end at 24 + 4 = 28. With 4-byte pointers the link sits right there; with 8-byte
// pointers alignment moves it to 32. A range is therefore checked instead of one number.
static_assert(offsetof(interval_node, next) % alignof(interval_node*) == 0 &&
              offsetof(interval_node, next) >= 28 && offsetof(interval_node, next) <= 32);

// seq_balance and seq_balance_levdur with the report in its C form.
template <auto balancing>
int32_t balanced(interval_node& head, int32_t n, cdvec t, double a, double b, int32_t n_max,
                 optional<int32_t> n_below_a, optional<int32_t> n_in_ab,
                 optional<int32_t> n_above_b, symtoep_balance_report* report) {
  bal::balance_report r;
  // The routine is a template argument, so each balancing gets an adapter with an address of its
  // own to give to `call`. Both routines must keep accepting this same argument list.
  const int32_t status =
      balancing(head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b, report ? &r : nullptr);
  // The values are matched by position with the fields of symtoep_balance_report. All four are
  // int32_t there, so a changed order would still compile and mislabel the numbers.
  if (report != nullptr) *report = {r.counts, r.breakdowns, r.moved_splits, r.second_method};
  return status;
}

}  // namespace

extern "C" {

int32_t calc_intervals(interval_node* head, const int32_t* n, const double* t, const double* a,
                       const double* b, const int32_t* n_max) {
  // Computed before `in` has checked n, hence the null test here. A null or negative n gives
  // length 0 and 100 gives 100, so the plain pointer t never gets a negative size.
  const symtoep::index_t order = n != nullptr && *n > 0 ? *n : 0;
  // t is a bare address without a descriptor, so its length has to come from n; the lambda
  // captures it to build the view.
  return call(
      __func__,
      [order](interval_node& h, int32_t nn, const double* tt, double aa, double bb, int32_t mx) {
        // Six arguments only: the known counts and the report are left to the defaults of
        // seq_balance, which a call through a function pointer could not apply.
        return bal::seq_balance(h, nn, cdvec(tt, order), aa, bb, mx);
      },
      record(head, "head"), in(n, "n"), sized(t, order, "t"), in(a, "a"), in(b, "b"),
      in(n_max, "n_max"));
}

int32_t balance_mp_seq_balance_(interval_node* head, const int32_t* n, const CFI_cdesc_t* t,
                                const double* a, const double* b, const int32_t* n_max,
                                const int32_t* n_below_a, const int32_t* n_in_ab,
                                const int32_t* n_above_b, symtoep_balance_report* report) {
  // A null count arrives as an empty optional, which differs from the address of a zero: the first
  // says the count is unknown, the second that it is 0.
  return call(__func__, &balanced<&bal::seq_balance>, record(head, "head"), in(n, "n"),
              dvec_in(t, "t"), in(a, "a"), in(b, "b"), in(n_max, "n_max"), opt(n_below_a),
              opt(n_in_ab), opt(n_above_b), nullable(report, "report"));
}

int32_t balance_mp_seq_balance_levdur_(interval_node* head, const int32_t* n,
                                       const CFI_cdesc_t* t, const double* a, const double* b,
                                       const int32_t* n_max, const int32_t* n_below_a,
                                       const int32_t* n_in_ab, const int32_t* n_above_b,
                                       symtoep_balance_report* report) {
  return call(__func__, &balanced<&bal::seq_balance_levdur>, record(head, "head"), in(n, "n"),
              dvec_in(t, "t"), in(a, "a"), in(b, "b"), in(n_max, "n_max"), opt(n_below_a),
              opt(n_in_ab), opt(n_above_b), nullable(report, "report"));
}

void ll_intervals_mp_ll_init_(interval_node* head, const double* a, const double* b,
                              const int32_t* n_in, const int32_t* n_below,
                              const int32_t* n_above) {
  call(__func__, &ll::ll_init, record(head, "head"), in(a, "a"), in(b, "b"), in(n_in, "n_in"),
       opt(n_below), opt(n_above));
}

int32_t ll_intervals_mp_ll_length_(const interval_node* head) {
  return call(__func__, &ll::ll_length, record(head, "head"));
}

int32_t ll_intervals_mp_ll_i_node_(const interval_node* head, const int32_t* i, double* a,
                                   double* b, int32_t* n_in) {
  return call(__func__, &ll::ll_i_node, record(head, "head"), in(i, "i"), out(a, "a"),
              out(b, "b"), out(n_in, "n_in"));
}

int32_t ll_intervals_mp_ll_split_node_(interval_node* head, const int32_t* i,
                                       const int32_t* n_below_mid,
                                       const int32_t* n_above_mid) {
  // Both counts are required here, while ll_init takes its outer counts as optional.
  return call(__func__, &ll::ll_split_node, record(head, "head"), in(i, "i"),
              in(n_below_mid, "n_below_mid"), in(n_above_mid, "n_above_mid"));
}

void ll_intervals_mp_ll_remove_node_(interval_node* head, const int32_t* i) {
  // There is no status to return, so a C caller learns of a failure that unwound from
  // symtoep_last_failure.
  call(__func__, &ll::ll_remove_node, record(head, "head"), in(i, "i"));
}

void ll_intervals_mp_ll_finalize_(interval_node* head) {
  call(__func__, &ll::ll_finalize, record(head, "head"));
}

// The C++ routine writes what fits; a caller of another language gets a
// buffer too short refused instead of a silently shortened array.
void ll_intervals_mp_ll_serialize_(const interval_node* head, const CFI_cdesc_t* buf,
                                   const int32_t* first, const int32_t* last) {
  call(
      __func__,
      [](const interval_node& h, dvec out, optional<int32_t> f, optional<int32_t> l) {
        // Measured with the same f and l that the write below uses, so the check covers exactly
        // the range that is written.
        const int32_t need = ll::ll_serialize_mem(h, f, l);
        // A buffer of 8 doubles is refused when 10 are needed; one of exactly 10, or longer,
        // passes. The entry's name is spelled out in the message because __func__ inside a lambda
        // would name the lambda's call operator.
        if (need > out.size())
          symtoep::fail_line(symtoep::failure_kind::argument,
                             "ll_intervals_mp_ll_serialize_: argument 2 (buf) holds ", out.size(),
                             " doubles, not the ", need, " the intervals need");
        // Reached only when the whole range fits, so the routine's habit of writing just what fits
        // never shortens the result.
        ll::ll_serialize(h, out, f, l);
      },
      record(head, "head"), dvec_out(buf, "buf"), opt(first), opt(last));
}

int32_t ll_intervals_mp_ll_serialize_mem_(const interval_node* head, const int32_t* first,
                                          const int32_t* last) {
  // The size is in doubles. Call this with the same first and last before ll_serialize to allocate
  // buf, and do not change the list in between.
  return call(__func__, &ll::ll_serialize_mem, record(head, "head"), opt(first), opt(last));
}

int32_t ll_intervals_mp_ll_add_serialized_(interval_node* head, const int32_t* m,
                                           const CFI_cdesc_t* buf) {
  // The receiving side of ll_serialize: buf is only read, while the list behind head is changed.
  return call(__func__, &ll::ll_add_serialized, record(head, "head"), in(m, "m"),
              dvec_in(buf, "buf"));
}

}  // extern "C"
