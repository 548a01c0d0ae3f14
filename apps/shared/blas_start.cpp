#include "blas_start.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "symtoep/common/blas_threads.hpp"

namespace symtoep_apps {

namespace {

// The variables with which the environment gives the BLAS its thread
// count (as symtoep::blas::blas_threads_from_environment reads them).
constexpr const char* thread_variables[] = {"OPENBLAS_NUM_THREADS=", "GOTO_NUM_THREADS=",
                                            "OMP_NUM_THREADS=", "FLEXIBLAS_NUM_THREADS=",
                                            "MKL_NUM_THREADS="};

// The start could not go through the environment (constant-initialised:
// the hook below writes it before any constructor runs).
bool too_late = false;

// Runs before every shared library's constructor, with the C library
// relocated but not yet started: only plain calls (no getenv, no malloc).
void start_with_one_blas_thread(int, char** argv, char** envp) {
  if (argv == nullptr || envp == nullptr) return;
  std::size_t count = 0;
  for (char** e = envp; *e != nullptr; ++e, ++count)
    for (const char* v : thread_variables)
      if (std::strncmp(*e, v, std::strlen(v)) == 0) return;
  static char one[] = "OPENBLAS_NUM_THREADS=1";
  const std::size_t bytes = (count + 2) * sizeof(char*);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    too_late = true;
    return;
  }
  auto** env = static_cast<char**>(block);
  for (std::size_t i = 0; i < count; ++i) env[i] = envp[i];
  env[count] = one;
  env[count + 1] = nullptr;
  // Through the file's own path where /proc tells it: the kernel names a
  // process after the file it executes, and ps, top, pgrep and killall
  // should see the program's name, not "exe".
  static char self[4096];
  const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len > 0) {
    self[len] = '\0';
    ::execve(self, argv, env);
  }
  ::execve("/proc/self/exe", argv, env);  // the file renamed or removed since
  ::munmap(block, bytes);  // still here: no /proc, or no permission
  too_late = true;
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const start_hook)(int, char**, char**) =
    &start_with_one_blas_thread;

// OpenBLAS's buffer: BUFFER_SIZE (128 MiB on x86-64) and a page.
constexpr std::size_t openblas_buffer = (std::size_t{128} << 20) + 4096;

}  // namespace

void settle_blas_threads() noexcept {
  if (too_late && !symtoep::blas::blas_threads_from_environment())
    symtoep::blas::set_blas_threads(1);
}

void reserve_blas_buffer() {
  // OpenBLAS may keep its buffers per thread: each thread that calls it
  // reserves its own.
  thread_local bool reserved = false;
  if (reserved || dlsym(RTLD_DEFAULT, "openblas_get_config") == nullptr) return;
  using dgemv_t = void (*)(const char*, const int*, const int*, const double*, const double*,
                           const int*, const double*, const int*, const double*, double*,
                           const int*, std::size_t);
  const auto dgemv = reinterpret_cast<dgemv_t>(dlsym(RTLD_DEFAULT, "dgemv_"));
  if (dgemv == nullptr) return;
  // The address space must hold the buffer now, while this thread is the
  // only one that allocates; freed, its room is OpenBLAS's next request.
  void* room = std::malloc(openblas_buffer + (std::size_t{1} << 20));
  if (room == nullptr)
    throw std::runtime_error("out of memory: the address space has no room for the BLAS's "
                             "buffer of 128 MiB");
  std::free(room);
  // A product with m + n above OpenBLAS's stack limit (2048 bytes) takes
  // the buffer; it stays this thread's for the rest of the process.
  const int m = 512, n = 1, one = 1;
  const double alpha = 1.0, beta = 0.0;
  std::vector<double> a(m, 0.0), x(1, 0.0), y(m, 0.0);
  dgemv("N", &m, &n, &alpha, a.data(), &m, x.data(), &one, &beta, y.data(), &one, 1);
  reserved = true;
}

}  // namespace symtoep_apps
