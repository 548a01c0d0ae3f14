// Type-I discrete sine transform through the descriptor layer only.
//
// The same transform, scaling and plan-list design as dst_lib
//   y(j) = 2 · Σ_{k=1..n} x(k) · sin(π·j·k/(n+1)),   j = 1..n,
// but every transform is a real transform of length 2n + 2 of the odd
// extension (0, x(1), …, x(n), 0, −x(n), …, −x(1)): its spectrum is purely
// imaginary and y(j) = −Im z_j.  It trades the kernels' pre-processing
// (which loses digits as n grows) for a transform of twice the length.
// Nothing in the library calls it; it is exported for outside callers.
//
// The module list is its own (separate from dst_lib's), newest plan first,
// process-wide: every routine of this module holds the library lock.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/transforms/dfti.hpp"

namespace symtoep::dst_mkl_lib {

/// One plan: a descriptor committed for length 2n + 2.
struct dst_mkl_node {
  std::int32_t n = 0;                            ///< vector length served
  dfti::descriptor_handle descriptor = nullptr;  ///< committed for 2n + 2
  dst_mkl_node* next = nullptr;                  ///< following plan, or null
};

/// The module's list head; its next is the most recent plan.
extern dst_mkl_node ll_init_sizes;

/// dst: transforms x in place, making the plan for n = x.size() first.
///   x (in/out) any stride.
/// A plan that cannot be made ends the process with the stop message
/// "Error initializing dst()"; a failing back end as dftierrormanager.
void dst(dvec x);

/// init_dst: makes the plan for n; returns the status of ll_dst_add_n_dst.
std::int32_t init_dst(std::int32_t n);

/// apply_dst: transforms x with the existing plan for its length.
///   x (in/out) any stride.
/// Without a plan: writes "Error: trying to work with a non-initialized
/// problem size" and returns with x unchanged.  The odd extension is
/// formed in the plan's own buffer (no allocation per call).
void apply_dst(dvec x);

/// dst_mkl_finalize: frees every plan of the module list and its descriptor.
void dst_mkl_finalize();

/// dftierrormanager: a status outside the class DFTI_NO_ERROR writes its
/// 40-character message as one line and ends the process; else returns.
void dftierrormanager(std::int32_t status);

/// ll_dst_add_n_dst: makes the plan for n and links it first.
///   list (in/out) a list head; n (in) the length.
/// Returns 1 when a plan for n exists (nothing changes), 0 when one was
/// made, 2 when no plan could be made: the node could not be allocated
/// ("Error allocating memory in ll_dst_add_n_dst" is written) or n < 0
/// (nothing is written; a length is never negative inside the library).
/// A back-end failure during creation ends the process as dftierrormanager.
std::int32_t ll_dst_add_n_dst(dst_mkl_node& list, std::int32_t n);

/// ll_dst_get_n_node: node = the first plan of list for n, or null.
void ll_dst_get_n_node(dst_mkl_node*& node, const dst_mkl_node& list, std::int32_t n);

/// ll_dst_exists_n: true when list holds a plan for n.
logical ll_dst_exists_n(const dst_mkl_node& list, std::int32_t n);

/// ll_dst_length: number of plans after the head.
std::int32_t ll_dst_length(const dst_mkl_node& list);

/// ll_dst_remove_node: unlinks the k-th plan (from 1) and frees it with its
/// descriptor.  A k outside 1 … ll_dst_length(list) changes nothing.
/// Returns 0.
std::int32_t ll_dst_remove_node(dst_mkl_node& list, std::int32_t k);

/// ll_dst_finalize: removes every plan, front first.  Returns 0.
std::int32_t ll_dst_finalize(dst_mkl_node& list);

}  // namespace symtoep::dst_mkl_lib
