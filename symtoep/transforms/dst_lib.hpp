// Type-I discrete sine transform with one prepared plan per length.
//
// For x of length n (positions from 1) the transform replaces x by
//   y(j) = 2 · Σ_{k=1..n} x(k) · sin(π·j·k/(n+1)),   j = 1..n,
// unnormalised: applying it twice multiplies x by 2(n+1).
//
// The Toeplitz solvers transform vectors of the matrix order twice per
// factorization and twice per solve, so the table that depends only on the
// length is prepared once and kept in a process-wide singly linked list,
// newest plan first.
//
// Two routes compute the same transform: the self-contained kernels of
// fftpack.hpp (dsinti prepares, dsint transforms: a real transform of
// length n + 1 of a folded vector), and the transform back end (dfti.hpp:
// minus the imaginary parts of the real transform of length 2n + 2 of the
// odd extension).  Which one is faster depends on the factors of n + 1 and
// 2n + 2, and the kernels' folding and running sums lose digits as n
// grows (an error of 1.4e-14 at n = 8000 against 3e-16 through the back
// end).  So a new plan of length ≥ trial_length tries both on
// (1, 2, …, n), whose transform is known in closed form, and keeps the
// back end unless it is the less accurate one.  The choice rests on the
// two errors alone, never on timings: a choice by speed made two processes
// take different routes for one length (kms:20000 solved to a backward
// error of 2.9e-13 in some runs and 1.1e-11 in others), so the same input
// gave different bits from run to run.  Every transform of a length takes
// the route of its plan.
//
// The list and the module variables are process-wide: every routine of
// this module (the list routines too, whichever list they are given) holds
// the library lock, so calls from several threads run one after the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/transforms/dfti.hpp"

namespace symtoep::dst_lib {

/// One plan (the list head is a record of the same type, with n = 0).
struct dst_node {
  std::int32_t n = 0;                         ///< length served; 0 in the head
  logical use_fftpack = logical_true;         ///< route flag: true the kernels, false the back end
  workspace<double> wsave;                    ///< kernel table, ⌊2.5·n + 15⌋ doubles (kernels)
  workspace<double> work;                     ///< scratch of the kernel, n + 1 doubles (kernels)
  dfti::descriptor_handle descriptor = nullptr;  ///< committed for 2n + 2 (back end), else null
  dst_node* next = nullptr;                   ///< following plan, or null
};

/// Plans from this length on choose their route by the trial; shorter
/// ones take the kernels (a transform there costs well under a
/// microsecond either way, below what a trial can time).
inline constexpr std::int32_t trial_length = 64;

/// How plans made from now on choose their route: by the trial (the
/// default), or always one route (tests compare the routes with it).
enum class route_rule { trial, kernels, back_end };
extern std::atomic<route_rule> route_choice;

/// The module's list head; its next is the most recent plan.
extern dst_node ll_init_sizes;

/// dst: transforms x in place, making the plan for n = x.size() first if
/// the module list has none.
///   x (in/out) any stride (also negative); only its n elements are touched.
/// A plan that cannot be made ends the process with the stop message
/// "Error initializing dst()".
void dst(dvec x);

/// init_dst: makes the plan for n in the module list.
///   n (in) length; n ≤ 0 gives a plan with empty arrays that transforms
///          nothing (no vector has a negative length).
/// Returns the status of ll_dst_add_n_dst (0 made, 1 present, 2 no memory).
std::int32_t init_dst(std::int32_t n);

/// apply_dst: transforms x in place with the existing plan for its length;
/// never makes a plan.
///   x (in/out) any stride.
/// Without a plan: writes "Error: trying to work with a non-initialized
/// problem size" and returns with x unchanged.
void apply_dst(dvec x);

/// dst_finalize: releases every plan of the module list, and the chirp
/// tables that the kernels keep for the last large prime factor of a length.
void dst_finalize();

/// dst_type: the 20-character name of the route of the newest plan made:
/// 20 NUL characters until the first plan is made, then "fftpack" followed
/// by 13 blanks for the kernels, "fftw3" followed by 15 blanks for the
/// back end.
std::string dst_type();

/// dst_time: the elapsed-time accumulator; nothing measures into it (0).
double dst_time();

/// dftierrormanager: status test of the transform back end.
///   status (in) a back-end status.
/// A status outside the class DFTI_NO_ERROR writes its 40-character message
/// as one line and ends the process; else returns.
void dftierrormanager(std::int32_t status);

/// Internal, for counts that run at once in several threads under one
/// caller that holds the library lock (the slicing): while a
/// `borrowed_plan` lives in a thread, dst() of a vector of the plan's
/// length in that thread transforms with that plan and scratch of the
/// guard's own, without taking the library lock.  The plan is only read.
/// It must stay in the list as long as the guard lives: the list changes
/// only under the lock, which the caller that made the plan holds
/// throughout.  Guards do not nest (a new one replaces the thread's last
/// one until it ends).
class borrowed_plan {
 public:
  /// plan: from plan_for (null: nothing is borrowed).  ok() is false when
  /// the scratch (about 2n doubles) cannot be allocated; nothing is
  /// borrowed then.  in_thread false: dst() is left alone (the guard only
  /// lends its transform() and cosine() to an owner that calls them, from
  /// any one thread at a time, such as a count plan).
  explicit borrowed_plan(const dst_node* plan, bool in_thread = true) noexcept;
  ~borrowed_plan();
  borrowed_plan(const borrowed_plan&) = delete;
  borrowed_plan& operator=(const borrowed_plan&) = delete;
  bool ok() const noexcept { return ok_; }
  /// Transforms x (of the plan's length) with the plan and the scratch; a
  /// failure of the back end (no room for its buffers) ends as dst() does.
  void transform(dvec x);
  /// The cosine sums of cosine_sums.hpp with the plan, on the same scratch;
  /// failures as transform().
  void cosine(dvec x);
  const dst_node* plan() const noexcept { return plan_; }

 private:
  const dst_node* plan_;
  workspace<double> scratch_;          // kernels: n + 2 for the folded vector, n + 1 for the passes
  std::optional<dfti::transform_buffer> buffer_;  // back end
  borrowed_plan* previous_;
  bool ok_ = false;
  bool in_thread_ = true;
};

/// The plan for length n, made first when the list has none; null when it
/// cannot be made.  Holds the library lock.
const dst_node* plan_for(std::int32_t n);

/// ll_dst_add_n_dst: makes the plan for n and links it at the front.
///   list (in/out) a list head; n (in) the length.
/// Returns 1 if list already holds a plan for n (nothing changes), 0 after a
/// plan was made, 2 when its memory could not be allocated (the line "Error
/// allocating memory in ll_dst_add_n_dst" is written; nothing is linked).
/// The route is chosen as route_choice says; a trial or a back-end plan
/// that cannot be had (no memory for the descriptor, a back-end failure)
/// leaves the plan on the kernels, silently: they work without it.
std::int32_t ll_dst_add_n_dst(dst_node& list, std::int32_t n);

/// ll_dst_get_n_node: node = the first plan of list for n, or null.
void ll_dst_get_n_node(dst_node*& node, const dst_node& list, std::int32_t n);

/// ll_dst_exists_n: true when list holds a plan for n.
logical ll_dst_exists_n(const dst_node& list, std::int32_t n);

/// ll_dst_length: number of plans after the head.
std::int32_t ll_dst_length(const dst_node& list);

/// ll_dst_remove_node: unlinks and frees the k-th plan after the head.
///   k (in) 1 ≤ k ≤ ll_dst_length(list); a k outside that range changes
///          nothing.
/// Returns 0.
std::int32_t ll_dst_remove_node(dst_node& list, std::int32_t k);

/// ll_dst_finalize: removes every plan of list, front first.  Returns 0.
std::int32_t ll_dst_finalize(dst_node& list);

}  // namespace symtoep::dst_lib
