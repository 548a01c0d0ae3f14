// Internal: the BLAS's own thread count, for the programs and benchmarks.
//
// OpenBLAS's threads wait for work by spinning for a while after each call
// they share, and meanwhile take processors from the library's workers: a
// program that runs the library on num_threads threads is faster with the
// BLAS on one (README, "Threads").  The library itself never changes it.
#pragma once

#include <string>

namespace symtoep::blas {

/// Sets the BLAS's own thread count to k through the entry it exports
/// (openblas_set_num_threads, flexiblas_set_num_threads or
/// MKL_Set_Num_Threads, looked up at run time so that any BLAS links).
/// Returns the entry's name, or an empty text when the BLAS has none of
/// them (it then reads its own environment variable, e.g.
/// OPENBLAS_NUM_THREADS, when it loads).
std::string set_blas_threads(int k);

/// The BLAS's own thread count, as its entry (openblas_get_num_threads,
/// flexiblas_get_num_threads or MKL_Get_Max_Threads) tells it; 0 when the
/// BLAS has none of them.
int blas_threads();

/// Whether the environment sets the BLAS's thread count itself
/// (OPENBLAS_NUM_THREADS, GOTO_NUM_THREADS, OMP_NUM_THREADS,
/// FLEXIBLAS_NUM_THREADS or MKL_NUM_THREADS, even empty).
bool blas_threads_from_environment();

}  // namespace symtoep::blas
