// Descriptor layer over FFTW3: one-dimensional real double-precision
// transforms in pack layout, in place, unnormalised.
//
// Why this shape: FFTW's r2c transform computes exactly the unnormalised
// real DFT, and its output R0, I0 (= 0), R1, I1, R2, I2, … is the pack
// layout with I0 dropped.  Each committed descriptor keeps its two plans
// (r2c forward, made when it is committed; c2r backward, made on the first
// backward transform: the sine transform's descriptors only run forward,
// and FFTW's planner is most of a new length's cost, some 3 ms of a fresh
// solve's 6 at order 8000), both in place on one FFTW-aligned buffer of
// 2·(N/2 + 1) doubles (the real input padded to the complex output): a
// transform copies the caller's array into the buffer, runs the kept plan
// there and copies the result back in pack order.  The copies cost O(N),
// the caller's array may have any alignment, and the plans run only on
// their own buffer or on buffers of transform_buffer, which have the same
// alignment.  Plans are made with FFTW_ESTIMATE, so committing a new length
// costs no measurement run and never touches the caller's data.
//
// Memory.  FFTW ends the process when one of its own allocations fails (an
// assertion in its allocator, "fftw: alloc.c:29: assertion failed"), so
// nothing here lets it allocate without room: the buffers are this
// layer's own (aligned to 64 bytes, which every FFTW code path accepts,
// allocated without throwing), and before FFTW plans or computes, a block
// of the size it may ask for is allocated and freed again.  A plan of
// length N holds its twiddles and, for a length with a large prime factor
// (Rader's or Bluestein's algorithm on the N/2 complex points), tables of
// up to about 3N doubles and a child plan of the padded length; computing
// takes buffers of up to about 2N doubles.  So committing tries 8N doubles
// and 1 MiB for the planner's own records, computing 4N, each with a
// margin of 8 MiB for what other threads take meanwhile (the slicing runs
// counts, each with its transforms and its pool of threads, side by side:
// without the margin a thread's stack taken between the trial and FFTW's
// request ended the process 4 times in 30 runs under a 96 MB limit); a
// failure is DFTI_MEMORY_ERROR, the library's memory failure.  The margin
// makes this a guard, not a proof: a process whose threads take more than
// it within those microseconds can still meet FFTW's end.  A trial costs
// a malloc and a free of the heap (one mmap and munmap of untouched pages
// for a transform of more than 32 MiB).
#include "symtoep/transforms/dfti.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "symtoep/common/failure.hpp"

namespace symtoep::dfti {

bool has_room(std::size_t doubles) noexcept {
  // FFTW's own buffers grow with the transform (at most some 16n doubles,
  // for a prime length's chirp), and other threads allocate between this
  // trial and FFTW's request (a count's arrays, some hundred KB each): a
  // margin of four times the room asked for, between 2 and 8 MiB.  A fixed
  // 8 MiB, tried on every thread that transforms at once, was most of a
  // small address-space limit; 64 KiB let one slice in some 850 near the
  // limit meet FFTW's end.
  constexpr std::size_t most = std::size_t{1} << 20, least = std::size_t{1} << 18;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator serves a block of this size by mapping
  // and poisoning fresh pages on every call, some thousand times the heap's
  // reuse (an eigensolver's run of short transforms took 40 s instead of
  // 0.2); the address-space limits this trial guards against are not run
  // under it, so the trial is left to the large requests.
  if (doubles < most) return true;
#endif
  const std::size_t margin = doubles >= most / 4 ? most : std::max(least, 4 * doubles);
  if (doubles > std::numeric_limits<std::size_t>::max() / sizeof(double) - margin) return false;
  void* p = std::malloc((doubles + margin) * sizeof(double));
  if (p == nullptr) return false;
  std::free(p);
  return true;
}

struct descriptor {
  std::int64_t length = 0;
  std::int32_t packed_format = DFTI_PACK_FORMAT;
  bool committed = false;
  fftw_plan forward = nullptr;    // r2c in place on buffer
  fftw_plan backward = nullptr;   // c2r in place on buffer
  double* buffer = nullptr;       // 2·(length/2 + 1) doubles, aligned_doubles
};

namespace {

// `count` doubles aligned to 64 bytes, or null.
double* aligned_doubles(std::size_t count) noexcept {
  if (count == 0 || count > (std::numeric_limits<std::size_t>::max() - 63) / sizeof(double))
    return nullptr;
  const std::size_t bytes = (count * sizeof(double) + 63) / 64 * 64;
  return static_cast<double*>(std::aligned_alloc(64, bytes));
}

bool room_for(std::size_t doubles) noexcept { return has_room(doubles); }

void release_plans(descriptor& d) {
  if (d.forward != nullptr) fftw_destroy_plan(d.forward);
  if (d.backward != nullptr) fftw_destroy_plan(d.backward);
  std::free(d.buffer);
  d.forward = nullptr;
  d.backward = nullptr;
  d.buffer = nullptr;
  d.committed = false;
}

// Doubles of the in-place buffer of a transform of length N.
std::size_t padded(std::int64_t length) {
  return 2 * (static_cast<std::size_t>(length) / 2 + 1);
}

fftw_complex* as_complex(double* p) { return reinterpret_cast<fftw_complex*>(p); }

std::int32_t check_computable(const descriptor_handle handle, const double* x) {
  if (handle == nullptr) return DFTI_BAD_DESCRIPTOR;
  if (!handle->committed) return DFTI_INCONSISTENT_CONFIGURATION;
  if (x == nullptr && handle->length > 0) return DFTI_INVALID_CONFIGURATION;
  return DFTI_NO_ERROR;
}

}  // namespace

std::int32_t dfti_create_descriptor_1d(descriptor_handle& handle, const std::int32_t& precision,
                                       const std::int32_t& domain,
                                       const std::int32_t& dimension,
                                       const std::int64_t& length) {
  handle = nullptr;
  if (dimension != 1) return DFTI_UNIMPLEMENTED;
  if (precision != DFTI_DOUBLE || domain != DFTI_REAL) return DFTI_INVALID_CONFIGURATION;
  // FFTW takes an int length.
  if (length < 0 || length > 2147483647) return DFTI_INVALID_CONFIGURATION;
  descriptor* d = new (std::nothrow) descriptor;
  if (d == nullptr) return DFTI_MEMORY_ERROR;
  d->length = length;
  handle = d;
  return DFTI_NO_ERROR;
}

std::int32_t dfti_set_value_intval(descriptor_handle& handle, const std::int32_t& param,
                                   const std::int32_t& value) {
  if (handle == nullptr) return DFTI_BAD_DESCRIPTOR;
  if (param != DFTI_PACKED_FORMAT || value != DFTI_PACK_FORMAT)
    return DFTI_INVALID_CONFIGURATION;
  handle->packed_format = value;
  return DFTI_NO_ERROR;
}

std::int32_t dfti_commit_descriptor_external(descriptor_handle& handle) {
  if (handle == nullptr) return DFTI_BAD_DESCRIPTOR;
  descriptor& d = *handle;
  release_plans(d);
  if (d.length == 0) {  // nothing to transform: no plan needed
    d.committed = true;
    return DFTI_NO_ERROR;
  }
  const int n = static_cast<int>(d.length);
  d.buffer = aligned_doubles(padded(n));
  constexpr std::size_t planner = std::size_t{1} << 17;  // its own records: 1 MiB
  if (d.buffer == nullptr || !room_for(8 * static_cast<std::size_t>(n) + planner)) {
    release_plans(d);
    return DFTI_MEMORY_ERROR;
  }
  d.forward = fftw_plan_dft_r2c_1d(n, d.buffer, as_complex(d.buffer), FFTW_ESTIMATE);
  if (d.forward == nullptr) {
    release_plans(d);
    return DFTI_PLAN_ERROR;
  }
  d.committed = true;
  return DFTI_NO_ERROR;
}

std::int32_t dfti_compute_forward_d(descriptor_handle& handle, double* x) {
  const std::int32_t st = check_computable(handle, x);
  if (st != DFTI_NO_ERROR) return st;
  const std::size_t n = static_cast<std::size_t>(handle->length);
  if (n == 0) return DFTI_NO_ERROR;
  if (!room_for(4 * n)) return DFTI_MEMORY_ERROR;
  std::memcpy(handle->buffer, x, sizeof(double) * n);
  fftw_execute(handle->forward);
  // R0, I0, R1, I1, … with I0 = 0 dropped is R0, R1, I1, R2, I2, …
  const double* z = handle->buffer;
  x[0] = z[0];
  std::memcpy(x + 1, z + 2, sizeof(double) * (n - 1));
  return DFTI_NO_ERROR;
}

std::int32_t make_backward_plan(descriptor_handle& handle) {
  const std::int32_t st = check_computable(handle, handle != nullptr ? handle->buffer : nullptr);
  if (st != DFTI_NO_ERROR) return st;
  const std::size_t n = static_cast<std::size_t>(handle->length);
  if (n == 0 || handle->backward != nullptr) return DFTI_NO_ERROR;
  // The backward plan on first use, with the room a plan may take (as when
  // committing); FFTW_ESTIMATE does not touch the buffer.
  constexpr std::size_t planner = std::size_t{1} << 17;
  if (!room_for(8 * n + planner)) return DFTI_MEMORY_ERROR;
  handle->backward = fftw_plan_dft_c2r_1d(static_cast<int>(n), as_complex(handle->buffer),
                                          handle->buffer, FFTW_ESTIMATE);
  return handle->backward == nullptr ? DFTI_PLAN_ERROR : DFTI_NO_ERROR;
}

std::int32_t dfti_compute_backward_d(descriptor_handle& handle, double* x) {
  const std::int32_t st = check_computable(handle, x);
  if (st != DFTI_NO_ERROR) return st;
  const std::size_t n = static_cast<std::size_t>(handle->length);
  if (n == 0) return DFTI_NO_ERROR;
  const std::int32_t planned = make_backward_plan(handle);
  if (planned != DFTI_NO_ERROR) return planned;
  if (!room_for(4 * n)) return DFTI_MEMORY_ERROR;
  double* z = handle->buffer;
  z[0] = x[0];
  z[1] = 0.0;
  std::memcpy(z + 2, x + 1, sizeof(double) * (n - 1));
  if (n % 2 == 0) z[n + 1] = 0.0;  // the imaginary part of R_{N/2}
  fftw_execute(handle->backward);
  std::memcpy(x, handle->buffer, sizeof(double) * n);
  return DFTI_NO_ERROR;
}

transform_buffer::transform_buffer(std::int64_t length) noexcept {
  if (length < 0 || length > 2147483647) return;
  data_ = aligned_doubles(padded(length));
  if (data_ != nullptr) length_ = length;
}

transform_buffer::~transform_buffer() { std::free(data_); }

namespace {

// The real transform of length 2n + 2 of the odd (odd = true) or even
// extension (0, x(1), …, x(n), 0, ∓x(n), …, ∓x(1)) of x, its frequency j
// (the complex pair at w[2j], w[2j + 1]) giving y(j) = −I_j or R_j.
std::int32_t extended_transform(descriptor_handle& handle, dvec x, transform_buffer* own,
                                bool odd) {
  const std::int32_t st = check_computable(handle, handle != nullptr ? handle->buffer : nullptr);
  if (st != DFTI_NO_ERROR) return st;
  const index_t n = x.size();
  if (handle->length != 2 * n + 2 || (own != nullptr && own->length() != handle->length))
    return DFTI_INVALID_CONFIGURATION;
  if (!room_for(4 * static_cast<std::size_t>(handle->length))) return DFTI_MEMORY_ERROR;
  double* const w = own != nullptr ? own->data() : handle->buffer;
  w[0] = 0.0;
  w[n + 1] = 0.0;
  for (index_t k = 0; k < n; ++k) {
    const double v = x[k];
    w[1 + k] = v;
    w[2 * n + 1 - k] = odd ? -v : v;
  }
  // Another buffer of the same alignment may run the kept plan (FFTW's
  // new-array execution, safe in concurrent threads).
  if (w == handle->buffer)
    fftw_execute(handle->forward);
  else
    fftw_execute_dft_r2c(handle->forward, w, as_complex(w));
  for (index_t j = 1; j <= n; ++j) x[j - 1] = odd ? -w[2 * j + 1] : w[2 * j];
  return DFTI_NO_ERROR;
}

}  // namespace

namespace {

std::int32_t check_buffer(const descriptor_handle& handle, const transform_buffer& own) {
  const std::int32_t st = check_computable(handle, handle != nullptr ? handle->buffer : nullptr);
  if (st != DFTI_NO_ERROR) return st;
  if (!own.ok() || own.length() != handle->length) return DFTI_INVALID_CONFIGURATION;
  if (handle->length > 0 && !room_for(4 * static_cast<std::size_t>(handle->length)))
    return DFTI_MEMORY_ERROR;
  return DFTI_NO_ERROR;
}

}  // namespace

std::int32_t forward_in_buffer(const descriptor_handle& handle, transform_buffer& own) {
  const std::int32_t st = check_buffer(handle, own);
  if (st != DFTI_NO_ERROR || handle->length == 0) return st;
  fftw_execute_dft_r2c(handle->forward, own.data(), as_complex(own.data()));
  return DFTI_NO_ERROR;
}

std::int32_t backward_in_buffer(const descriptor_handle& handle, transform_buffer& own) {
  const std::int32_t st = check_buffer(handle, own);
  if (st != DFTI_NO_ERROR || handle->length == 0) return st;
  // Planning is not for the threads that run the plans: make_backward_plan
  // comes first, in the thread that holds the descriptor.
  if (handle->backward == nullptr) return DFTI_INCONSISTENT_CONFIGURATION;
  fftw_execute_dft_c2r(handle->backward, as_complex(own.data()), own.data());
  return DFTI_NO_ERROR;
}

std::int32_t sine_transform(descriptor_handle& handle, dvec x, transform_buffer* own) {
  return extended_transform(handle, x, own, true);
}

std::int32_t cosine_transform(descriptor_handle& handle, dvec x, transform_buffer* own) {
  return extended_transform(handle, x, own, false);
}

std::int32_t dfti_free_descriptor_external(descriptor_handle& handle) {
  if (handle == nullptr) return DFTI_BAD_DESCRIPTOR;
  release_plans(*handle);
  delete handle;
  handle = nullptr;
  return DFTI_NO_ERROR;
}

std::int32_t dfti_error_class_external(const std::int32_t& status,
                                       const std::int32_t& error_class) {
  return status == error_class ? 1 : 0;
}

std::int32_t dfti_error_message_external(const std::int32_t& status, char* message) {
  const char* text = "Unknown transform status";
  switch (status) {
    case DFTI_NO_ERROR: text = "No error"; break;
    case DFTI_MEMORY_ERROR: text = "Memory allocation failed"; break;
    case DFTI_INVALID_CONFIGURATION: text = "Invalid configuration parameter or value"; break;
    case DFTI_INCONSISTENT_CONFIGURATION: text = "Descriptor is not committed"; break;
    case DFTI_BAD_DESCRIPTOR: text = "Invalid or freed descriptor"; break;
    case DFTI_UNIMPLEMENTED: text = "Requested transform is not implemented"; break;
    case DFTI_PLAN_ERROR: text = "Transform plan could not be made"; break;
    default: break;
  }
  const std::size_t len = std::strlen(text);
  std::memset(message, ' ', DFTI_MAX_MESSAGE_LENGTH);
  std::memcpy(message, text, len < DFTI_MAX_MESSAGE_LENGTH ? len : DFTI_MAX_MESSAGE_LENGTH);
  return DFTI_NO_ERROR;
}

void check_status(std::int32_t status) {
  if (dfti_error_class_external(status, DFTI_NO_ERROR) != 0) return;
  char message[DFTI_MAX_MESSAGE_LENGTH];
  dfti_error_message_external(status, message);
  fail_line(status == DFTI_MEMORY_ERROR ? failure_kind::memory : failure_kind::back_end,
            std::string_view(message, DFTI_MAX_MESSAGE_LENGTH));
}

void make_pack_descriptor(descriptor_handle& handle, std::int64_t length) {
  struct release_on_unwind {
    descriptor_handle& h;
    bool done = false;
    ~release_on_unwind() {
      if (!done && h != nullptr) dfti_free_descriptor_external(h);
    }
  } guard{handle};
  check_status(dfti_create_descriptor_1d(handle, DFTI_DOUBLE, DFTI_REAL, 1, length));
  check_status(dfti_set_value_intval(handle, DFTI_PACKED_FORMAT, DFTI_PACK_FORMAT));
  check_status(dfti_commit_descriptor_external(handle));
  guard.done = true;
}

}  // namespace symtoep::dfti
