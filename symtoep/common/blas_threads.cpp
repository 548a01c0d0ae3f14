#include "symtoep/common/blas_threads.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "symtoep/common/blas_lapack.hpp"

namespace symtoep::blas {

namespace {

// An entry of the BLAS the library calls: among the global symbols (a
// program linked with it), else in the file that holds dgemv_ (a Python
// extension loads its libraries locally, where RTLD_DEFAULT does not look).
void* blas_entry(const char* name) {
  if (void* sym = dlsym(RTLD_DEFAULT, name)) return sym;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&dgemv_), &info) == 0 || info.dli_fname == nullptr)
    return nullptr;
  void* file = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (file == nullptr) return nullptr;
  void* sym = dlsym(file, name);
  dlclose(file);  // still loaded: the library links it
  return sym;
}

}  // namespace

std::string set_blas_threads(int k) {
  for (const char* name :
       {"openblas_set_num_threads", "flexiblas_set_num_threads", "MKL_Set_Num_Threads"}) {
    void* sym = blas_entry(name);
    if (sym == nullptr) continue;
    auto* set = reinterpret_cast<void (*)(int)>(sym);
    set(k);
    return name;
  }
  return {};
}

int blas_threads() {
  for (const char* name :
       {"openblas_get_num_threads", "flexiblas_get_num_threads", "MKL_Get_Max_Threads"}) {
    void* sym = blas_entry(name);
    if (sym == nullptr) continue;
    return reinterpret_cast<int (*)()>(sym)();
  }
  return 0;
}

bool blas_threads_from_environment() {
  for (const char* name : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS",
                           "FLEXIBLAS_NUM_THREADS", "MKL_NUM_THREADS"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace symtoep::blas
