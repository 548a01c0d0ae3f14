// The BLAS's threads and workspace in the programs.
//
// OpenBLAS starts its pool of threads when it is loaded, before main, from
// OPENBLAS_NUM_THREADS (by default one per CPU); openblas_set_num_threads
// afterwards only changes how many of them work.  Under an address-space
// limit that pool is the trouble: at 64 MB OpenBLAS cannot start it and
// ends the process at load; at 128–256 MB a worker that cannot get its
// 128 MiB buffer retries the allocation for ever, so that the process,
// having written its answer, hangs in exit joining it.  The programs
// therefore run with one BLAS thread from the start of the process:
// unless the environment gives the BLAS's thread count, the process starts
// itself again with OPENBLAS_NUM_THREADS=1 added to its environment before
// any shared library is initialised (from the executable's
// .preinit_array, which the dynamic loader runs first; setenv there would
// be undone by the C library's own start).
//
// Even on one thread, OpenBLAS takes a 128 MiB buffer at the first call
// that needs one (a matrix-vector product, LAPACK's reductions) and spins
// for ever when it cannot get it.  A program about to call such routines
// reserves that buffer first (reserve_blas_buffer), where a failure can
// still be one line and status 1.
#pragma once

namespace symtoep_apps {

/// Call once from main (it also brings the start-up code into the
/// program).  When the process could not start again (no /proc/self/exe),
/// sets the BLAS to one thread through its entry, as late as that is, unless
/// the environment gives the count.
void settle_blas_threads() noexcept;

/// Makes OpenBLAS take the buffer of the calling thread now, after making
/// sure that the address space holds it; throws std::runtime_error ("out
/// of memory: …") when it does not.  Does nothing for another BLAS, or when
/// this thread's buffer exists.
void reserve_blas_buffer();

}  // namespace symtoep_apps
