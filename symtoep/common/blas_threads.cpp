/*
 * Searches the running process for known BLAS thread-count entries and calls the first one found;
 * a separate check looks only at whether certain environment variables exist, not at their values.
 */
#include "symtoep/common/blas_threads.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace symtoep::blas {

std::string set_blas_threads(int k) {
  for (const char* name :
       {"openblas_set_num_threads", "flexiblas_set_num_threads", "MKL_Set_Num_Threads"}) {
    void* sym = dlsym(RTLD_DEFAULT, name);
    if (sym == nullptr) continue;
    auto* set = reinterpret_cast<void (*)(int)>(sym);
    set(k);
    // Returning here leaves later entries uncalled when several are loaded.
    return name;
  }
  return {};
}

bool blas_threads_from_environment() {
  for (const char* name : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS",
                           "FLEXIBLAS_NUM_THREADS", "MKL_NUM_THREADS"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace symtoep::blas
