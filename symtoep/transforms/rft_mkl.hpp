// Real discrete Fourier transform in place, one committed descriptor per
// length kept in a process-wide list.
//
// Forward (rft), positions from 1, sums over j = 1..n:
//   x(1)    = Σ x_j
//   x(2k)   =  Σ x_j cos(2πk(j−1)/n),  x(2k+1) = −Σ x_j sin(2πk(j−1)/n),
//             k = 1 … ⌊(n−1)/2⌋
//   x(n)    =  Σ (−1)^(j−1) x_j        (even n)
// Backward (irft) maps such a vector p back to
//   x_j = p(1) + 2 Σ_k [p(2k) cos(2πk(j−1)/n) − p(2k+1) sin(2πk(j−1)/n)]
//         + p(n)(−1)^(j−1)             (the last term for even n).
// Neither direction scales: irft after rft multiplies by n.
//
// The convolution and the Gohberg–Semencul routines transform many vectors
// of one length, so each length pays the descriptor commit once; the list
// runs from the newest plan to the oldest.  Process-wide: every routine of
// this module holds the library lock, so calls from several threads run one
// after the other.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/transforms/dfti.hpp"

namespace symtoep::rft_mkl {

/// One plan: a descriptor committed for length n.
struct rft_node {
  std::int32_t n = 0;                            ///< transform length
  dfti::descriptor_handle descriptor = nullptr;  ///< committed descriptor
  rft_node* next = nullptr;                      ///< following plan, or null
};

/// The module's list head (its n and descriptor are not used).
extern rft_node ll_init_sizes;

/// rft: forward transform of x in place (pack layout), making the plan for
/// n = x.size() on first use.
///   x (in/out) any stride; a non-contiguous x goes through a contiguous
///              copy that is written back (a copy that cannot be allocated
///              writes "Error allocating memory in apply_rft" and ends the
///              process).
/// A plan that cannot be made ends the process with the stop message
/// "Error initializing rft()"; a failing back end as dftierrormanager.
void rft(dvec x);

/// irft: unnormalised backward transform of x (pack layout) in place.
///   x (in/out) as for rft.
void irft(dvec x);

/// apply_rft: forward (forward true) or backward transform of x with the
/// existing plan for its length.
///   x       (in/out) any stride.
///   forward (in)     logical.
/// Without a plan: writes "Error: trying to work with a non-initialized
/// problem size" and returns with x unchanged.
void apply_rft(dvec x, logical forward);

/// Internal: the committed descriptor of the plan for length n, made on
/// first use (as rft would make it, with its failures), both directions
/// planned, for routines that run it on buffers of their own
/// (dfti::forward_in_buffer).  It stays
/// valid until rft_finalize or ll_rft_remove_node removes the plan: the
/// caller holds the library lock for as long as it uses the handle.
dfti::descriptor_handle plan_for(std::int32_t n);

/// init_rft: makes the plan for n unless it exists.
/// Returns the status of ll_rft_add_n_rft.
std::int32_t init_rft(std::int32_t n);

/// rft_finalize: frees every plan of the module list and its descriptor.
void rft_finalize();

/// dftierrormanager: a status outside the class DFTI_NO_ERROR writes its
/// 40-character message as one line and ends the process; else returns.
void dftierrormanager(std::int32_t status);

/// ll_rft_add_n_rft: makes the plan for n and puts it first.
///   list (in/out) a list head; n (in) the length (n = 0: a plan that
///                 transforms nothing).
/// Returns 1 when a plan for n exists (nothing changes), 0 when one was
/// made, 2 when no plan could be made: the node could not be allocated
/// ("Error allocating memory in ll_rft_add_n_rft" is written) or n < 0
/// (nothing is written).  A back-end failure during creation ends the
/// process as dftierrormanager.
std::int32_t ll_rft_add_n_rft(rft_node& list, std::int32_t n);

/// ll_rft_exists_n: true when list holds a plan for n.
logical ll_rft_exists_n(const rft_node& list, std::int32_t n);

/// ll_rft_get_n_node: the first plan of list for n, or null.
rft_node* ll_rft_get_n_node(const rft_node& list, std::int32_t n);

/// ll_rft_length: number of plans after the head.
std::int32_t ll_rft_length(const rft_node& list);

/// ll_rft_remove_node: unlinks the k-th plan (from 1) and frees it with its
/// descriptor.  A k outside 1 … ll_rft_length(list) changes nothing.
/// Returns 0.
std::int32_t ll_rft_remove_node(rft_node& list, std::int32_t k);

/// ll_rft_finalize: removes every plan, front first.  Returns 0.
std::int32_t ll_rft_finalize(rft_node& list);

}  // namespace symtoep::rft_mkl
