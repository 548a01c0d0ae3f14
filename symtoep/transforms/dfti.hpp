// Descriptor layer over FFTW3 for one-dimensional real double-precision
// transforms in pack layout.
//
// The plan caches of the sine and real Fourier transforms keep one committed
// descriptor per length.  A descriptor is configured (precision, domain,
// length, packed format), committed (the FFTW plan is made then, with
// FFTW_ESTIMATE so that a new length costs microseconds, not a measurement
// run) and then computes any number of in-place transforms until it is
// freed.  FFTW's r2c output is copied out in the pack layout
//   R0, R1, I1, R2, I2, …            (odd N ends with R_{(N-1)/2}, I_{(N-1)/2})
//   R0, R1, I1, …, R_{N/2}           (even N)
// and the backward transform takes that layout back.  Neither direction
// scales: forward then backward multiplies by N.
//
// Every call returns a 32-bit status; DFTI_NO_ERROR (0) is success.  The
// statuses of failures are this layer's own; dfti_error_class_external
// tells whether a status is in a class and dfti_error_message_external gives
// its text as exactly 40 characters padded with blanks.  Scalars are passed
// by address (const references), as the exported interface requires.
#pragma once

#include <cstddef>
#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::dfti {

/// Opaque descriptor (defined in dfti.cpp); a handle is one pointer.
struct descriptor;
using descriptor_handle = descriptor*;

// Configuration values.
inline constexpr std::int32_t DFTI_DOUBLE = 36;         ///< precision: double
inline constexpr std::int32_t DFTI_REAL = 33;           ///< forward domain: real
inline constexpr std::int32_t DFTI_PACKED_FORMAT = 21;  ///< parameter: layout of the result
inline constexpr std::int32_t DFTI_PACK_FORMAT = 55;    ///< value: R0, R1, I1, R2, I2, …

// Statuses, and the classes dfti_error_class_external recognises.  A
// status is in the class of the same value; DFTI_NO_ERROR is the only
// success.
inline constexpr std::int32_t DFTI_NO_ERROR = 0;                    ///< success
inline constexpr std::int32_t DFTI_MEMORY_ERROR = 1;                ///< an allocation failed
inline constexpr std::int32_t DFTI_INVALID_CONFIGURATION = 2;       ///< a value not supported
inline constexpr std::int32_t DFTI_INCONSISTENT_CONFIGURATION = 3;  ///< computed before commit
inline constexpr std::int32_t DFTI_BAD_DESCRIPTOR = 4;              ///< null or freed handle
inline constexpr std::int32_t DFTI_UNIMPLEMENTED = 5;               ///< a transform not offered
inline constexpr std::int32_t DFTI_PLAN_ERROR = 6;                  ///< FFTW made no plan

/// Length of the text of dfti_error_message_external.
inline constexpr int DFTI_MAX_MESSAGE_LENGTH = 40;

/// dfti_create_descriptor_1d: makes an uncommitted descriptor.
///   handle    (out) the new descriptor; null when the status is not 0.
///   precision (in)  must be DFTI_DOUBLE, else DFTI_INVALID_CONFIGURATION.
///   domain    (in)  must be DFTI_REAL, else DFTI_INVALID_CONFIGURATION.
///   dimension (in)  must be 1, else DFTI_UNIMPLEMENTED.
///   length    (in)  N ≥ 0 (N = 0: transforms do nothing), N < 2^31, else
///                   DFTI_INVALID_CONFIGURATION.
/// Status DFTI_MEMORY_ERROR when the descriptor cannot be allocated.
std::int32_t dfti_create_descriptor_1d(descriptor_handle& handle, const std::int32_t& precision,
                                       const std::int32_t& domain,
                                       const std::int32_t& dimension,
                                       const std::int64_t& length);

/// dfti_set_value_intval: sets one integer-valued parameter before commit.
///   handle (in/out) a created descriptor, else DFTI_BAD_DESCRIPTOR.
///   param  (in)     only DFTI_PACKED_FORMAT is known (else
///                   DFTI_INVALID_CONFIGURATION).
///   value  (in)     only DFTI_PACK_FORMAT is offered (else
///                   DFTI_INVALID_CONFIGURATION).
std::int32_t dfti_set_value_intval(descriptor_handle& handle, const std::int32_t& param,
                                   const std::int32_t& value);

/// dfti_commit_descriptor_external: makes the FFTW plans (forward and
/// backward) and the aligned scratch of the descriptor.
///   handle (in/out) a created descriptor, else DFTI_BAD_DESCRIPTOR.
/// Status DFTI_MEMORY_ERROR when the scratch cannot be allocated, or the
/// address space has no room for what FFTW's plan may take (8N doubles
/// tried before it plans: FFTW itself would end the process), and
/// DFTI_PLAN_ERROR when FFTW returns no plan; the descriptor then stays
/// uncommitted.  Committing again re-makes the plans.
std::int32_t dfti_commit_descriptor_external(descriptor_handle& handle);

/// dfti_compute_forward_d: forward transform in place.
///   handle (in)     a committed descriptor (DFTI_BAD_DESCRIPTOR if null,
///                   DFTI_INCONSISTENT_CONFIGURATION if not committed).
///   x      (in/out) N contiguous doubles, any alignment; on return the
///                   unnormalised transform in pack layout.
/// Status DFTI_MEMORY_ERROR, x unchanged, when the address space has no
/// room for the buffers FFTW may take while computing (4N doubles tried).
std::int32_t dfti_compute_forward_d(descriptor_handle& handle, double* x);

/// Internal: a thread's own buffer for the kept plan of a descriptor of
/// the given length (aligned as the descriptor's own buffer is).
/// ok() is false when it could not be allocated (or the length is out of
/// range).
class transform_buffer {
 public:
  explicit transform_buffer(std::int64_t length) noexcept;
  ~transform_buffer();
  transform_buffer(const transform_buffer&) = delete;
  transform_buffer& operator=(const transform_buffer&) = delete;
  bool ok() const noexcept { return data_ != nullptr; }
  double* data() const noexcept { return data_; }
  std::int64_t length() const noexcept { return length_; }

 private:
  double* data_ = nullptr;
  std::int64_t length_ = -1;
};

/// Internal, the transforms of the Gohberg–Semencul operator of the
/// eigensolvers, which multiply spectra and need no pack layout: the kept
/// plans of a descriptor run in place on a caller's buffer, in FFTW's own
/// layout — R0, I0, R1, I1, …, R_{N/2}, I_{N/2} (I0 and, for even N,
/// I_{N/2} zero), N/2 + 1 complex numbers in 2·(N/2 + 1) doubles — without
/// the copies of dfti_compute_forward_d.  Threads with buffers of their own
/// may run one descriptor at once (FFTW's new-array execution), and the
/// result is bitwise that of the descriptor's own computation.
///   handle (in)     committed, of the buffer's length (else
///                   DFTI_INVALID_CONFIGURATION, or the statuses of
///                   check_computable).
///   own    (in/out) forward: the N real values in data()[0 … N−1] before,
///                   the spectrum after; backward: the spectrum before, the
///                   N real values of the unnormalised backward transform
///                   after (the spectrum is destroyed).
/// DFTI_MEMORY_ERROR, the buffer unchanged, as for dfti_compute_forward_d.
/// The backward plan is made on a descriptor's first backward transform
/// (make_backward_plan); backward_in_buffer never plans, and gives
/// DFTI_INCONSISTENT_CONFIGURATION without it.
std::int32_t forward_in_buffer(const descriptor_handle& handle, transform_buffer& own);
std::int32_t backward_in_buffer(const descriptor_handle& handle, transform_buffer& own);

/// Internal: the descriptor's backward plan, made unless it exists (the
/// sine transform's descriptors only run forward and never make it).
///   handle (in/out) committed (else the statuses of check_computable).
/// DFTI_MEMORY_ERROR when the room a plan may take is not there,
/// DFTI_PLAN_ERROR when FFTW makes none.
std::int32_t make_backward_plan(descriptor_handle& handle);

/// Internal: whether `doubles` and a margin (four times as many, between
/// 2 and 8 MiB) can be allocated now
/// (a trial allocation, freed at once): the guard taken before FFTW plans
/// or computes, so that its own allocations, which end the process when
/// they fail, find room.
bool has_room(std::size_t doubles) noexcept;

/// Internal, the back-end route of the sine transform:
///   x(j) ← 2·Σ_k x(k)·sin(π·j·k/(n+1)),  j = 1 … n,
/// as minus the imaginary parts of the real transform of length 2n + 2 of
/// the odd extension (0, x(1), …, x(n), 0, −x(n), …, −x(1)).
///   handle (in) committed for length 2n + 2 (else DFTI_INVALID_CONFIGURATION,
///               or the statuses of dfti_compute_forward_d).
///   x      (in/out) n entries, any stride.
///   own    (in) null: the descriptor's own buffer (one caller at a time);
///               else a buffer of the same length, private to the calling
///               thread: threads with buffers of their own may share one
///               descriptor.  The result is the same bitwise either way.
/// DFTI_MEMORY_ERROR, x unchanged, as for dfti_compute_forward_d.
std::int32_t sine_transform(descriptor_handle& handle, dvec x, transform_buffer* own = nullptr);

/// Internal, the back-end route of the cosine sums of dst_lib::cosine_sums:
///   x(j) ← 2·Σ_k x(k)·cos(π·j·k/(n+1)),  j = 1 … n,
/// as the real parts of the real transform of length 2n + 2 of the even
/// extension (0, x(1), …, x(n), 0, x(n), …, x(1)).  Arguments and statuses
/// as sine_transform.
std::int32_t cosine_transform(descriptor_handle& handle, dvec x, transform_buffer* own = nullptr);

/// dfti_compute_backward_d: backward transform in place.
///   handle (in)     as for the forward transform.
///   x      (in/out) N contiguous doubles in pack layout; on return the
///                   unnormalised real backward transform.
/// DFTI_MEMORY_ERROR, x unchanged, as for dfti_compute_forward_d.
std::int32_t dfti_compute_backward_d(descriptor_handle& handle, double* x);

/// dfti_free_descriptor_external: releases the plans, the scratch and the
/// descriptor, and sets handle to null.
///   handle (in/out) a descriptor or null (null gives DFTI_BAD_DESCRIPTOR).
std::int32_t dfti_free_descriptor_external(descriptor_handle& handle);

/// dfti_error_class_external: 1 (true) when status belongs to the class
/// error_class, else 0.  The class DFTI_NO_ERROR holds only status 0.
std::int32_t dfti_error_class_external(const std::int32_t& status,
                                       const std::int32_t& error_class);

/// dfti_error_message_external: the text of status.
///   status  (in)  any status (an unknown one has a text of its own).
///   message (out) exactly DFTI_MAX_MESSAGE_LENGTH characters, padded with
///                 blanks and not terminated.
/// Returns DFTI_NO_ERROR.
std::int32_t dfti_error_message_external(const std::int32_t& status, char* message);

/// check_status: the status test of every back-end call of the transform
/// modules (and their dftierrormanager).  A status outside the class
/// DFTI_NO_ERROR writes its 40-character message as one line and ends the
/// process without a stop message; otherwise it returns.
void check_status(std::int32_t status);

/// make_pack_descriptor: the plan of the transform modules — create (double,
/// real, dimension 1, length), set DFTI_PACKED_FORMAT to DFTI_PACK_FORMAT,
/// commit, each status tested by check_status before the next call.
///   handle (out) the committed descriptor (null on entry).
///   length (in)  N ≥ 0.
/// A failing call ends the process as check_status; if the end handler
/// throws instead, the partly made descriptor is freed and handle is null.
void make_pack_descriptor(descriptor_handle& handle, std::int64_t length);

}  // namespace symtoep::dfti
