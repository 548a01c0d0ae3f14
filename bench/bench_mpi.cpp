// symtoep-mpi against dense LAPACK dsyevr, side by side in one run: all the
// eigenpairs of an interval holding `count` eigenvalues of the KMS matrix
// (rho = 0.5), the interval's ends in the gaps beside them (bisection on
// counts), on 1, 2, 4, 8 … ranks with mpirun --bind-to none, each rank's
// threads filling the machine (the driver's default: cores / ranks), and
// dsyevr (range by values, eigenvectors) on all cores.  Per rank count: the
// wall time, the slicing and solving phases, the busy time of each rank
// (min / mean / max and max/mean), the ratio to dsyevr; then the cost per
// piece and per eigenpair, for estimates beyond this machine.  Each rank
// count runs with both operators (T − σI)⁻¹ of the pieces: the
// Gohberg–Semencul form (the default) and the stored factor, with the
// solves per eigenpair and the largest peak memory of a rank.
//
//   bench_mpi [n] [count] [ranks …]     (defaults 8000 1000 1 2 4 8)
//   bench_mpi 20000 1000 1 2 4          (dense needs 8n² bytes: 3.2 GB)
//   BENCH_MPI_OPERATORS=gs              (the form only; default "gs factor")
//
// The dense run is skipped with `count` negated (-1000).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

extern char** environ;

namespace {

using namespace symtoep;
using blas::fint;
using vec = std::vector<double>;
using clock_type = std::chrono::steady_clock;
using json = nlohmann::json;

double since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

std::int32_t below(const vec& t, double x) { return toeplitz_cauchy::dtsysv_neg_below(t, x); }

// A point x with exactly `target` eigenvalues below it, by bisection.
double point_with_count(const vec& t, double lo, double hi, std::int32_t target) {
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    const std::int32_t c = below(t, mid);
    if (c == target) return mid;
    (c < target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

void blas_threads(int k) {
  if (void* f = dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))
    reinterpret_cast<void (*)(int)>(f)(k);
}

// mpirun -np r --bind-to none symtoep-mpi …; standard output returned.
std::string run_driver(int ranks, const std::vector<std::string>& args, double& wall) {
  char path[] = "/tmp/bench_mpi_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) ::close(fd);
  std::vector<std::string> full = {SYMTOEP_MPIEXEC, "-np", std::to_string(ranks),
                                   "--oversubscribe", "--bind-to", "none", SYMTOEP_MPI};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, path, O_WRONLY | O_TRUNC, 0600);
  pid_t pid = 0;
  const auto t0 = clock_type::now();
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
  }
  wall = since(t0);
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  ::unlink(path);
  return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
  const index_t n = argc > 1 ? std::atol(argv[1]) : 8000;
  const long count_arg = argc > 2 ? std::atol(argv[2]) : 1000;
  const bool dense_run = count_arg > 0;
  const auto count = static_cast<std::int32_t>(std::labs(count_arg));
  std::vector<int> ranks;
  for (int k = 3; k < argc; ++k) ranks.push_back(std::atoi(argv[k]));
  if (ranks.empty()) ranks = {1, 2, 4, 8};
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threadsnumber::num_threads = cores;
  const std::string family_text = "kms:" + std::to_string(n) + ":0.5";
  const vec t = matrices::family(family_text);

  // The interval: `count` eigenvalues around the middle of the spectrum.
  auto t0 = clock_type::now();
  double lo = 0, hi = 0;
  eigen_toep::dtsy_eigen_bounds(t, lo, hi);
  const auto first = static_cast<std::int32_t>(n / 2 - count / 2);
  const double a = point_with_count(t, lo - 1, hi + 1, first);
  const double b = point_with_count(t, a, hi + 1, first + count);
  const double t_interval = since(t0);
  std::printf("bench_mpi: %s, %d eigenpairs in [%.17g, %.17g) (eigenvalues %d … %d), %d cores; "
              "interval by bisection in %.2f s\n",
              family_text.c_str(), count, a, b, first + 1, first + count, cores, t_interval);

  double t_dense = 0;
  fint m_dense = 0;
  if (dense_run) {
    blas_threads(cores);
    const fint nn = static_cast<fint>(n);
    vec dense(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    eigen_toep::dtsy_sp2dns(static_cast<std::int32_t>(n), t, dmat(dense, n, n));
    fint info = 0, lwork = -1, liwork = -1, iwq = 0, izero = 0;
    double wq = 0, abstol = 0;
    const fint zcols = count + 10;
    vec w(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n) * zcols);
    std::vector<fint> isuppz(2 * static_cast<std::size_t>(n));
    dsyevr_("V", "V", "L", &nn, dense.data(), &nn, &a, &b, &izero, &izero, &abstol, &m_dense,
            w.data(), z.data(), &nn, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info, 1, 1, 1);
    lwork = static_cast<fint>(wq);
    liwork = iwq;
    vec work(static_cast<std::size_t>(lwork));
    std::vector<fint> iwork(static_cast<std::size_t>(liwork));
    t0 = clock_type::now();
    dsyevr_("V", "V", "L", &nn, dense.data(), &nn, &a, &b, &izero, &izero, &abstol, &m_dense,
            w.data(), z.data(), &nn, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork,
            &info, 1, 1, 1);
    t_dense = since(t0);
    std::printf("dsyevr (dense, range V, %d BLAS threads): %.2f s, %d eigenpairs, info %d\n",
                cores, t_dense, static_cast<int>(m_dense), static_cast<int>(info));
  }

  std::vector<std::string> operators;
  {
    const char* env = std::getenv("BENCH_MPI_OPERATORS");
    std::istringstream words(env != nullptr ? env : "gs factor");
    for (std::string w; words >> w;) operators.push_back(w);
  }
  std::printf("\n%6s %7s %8s %9s %9s %9s  %28s %9s %9s %10s %10s %8s\n", "ranks", "operator",
              "threads", "wall s", "slicing", "solving", "busy s per rank min/mean/max",
              "max/mean", "speed-up", "dsyevr/x", "solves/pr", "peak GB");
  std::map<std::string, double> wall1;
  json last;
  for (int r : ranks)
  for (const std::string& op : operators) {
    double wall = 0;
    // The interval ends travel as text: every digit.
    char ta[40], tb[40];
    std::snprintf(ta, sizeof ta, "%.17g", a);
    std::snprintf(tb, sizeof tb, "%.17g", b);
    const std::string out = run_driver(
        r, {"--matrix", family_text, "--interval", ta, tb, "--operator", op, "--json"}, wall);
    json j;
    try {
      j = json::parse(out);
    } catch (const std::exception&) {
      std::printf("%6d  (no JSON from the driver)\n", r);
      continue;
    }
    double bmin = 1e300, bmax = 0, bsum = 0;
    for (const auto& l : j["rank_loads"]) {
      const double bz = l["busy"].get<double>();
      bmin = std::min(bmin, bz);
      bmax = std::max(bmax, bz);
      bsum += bz;
    }
    const double bmean = bsum / r;
    if (wall1.count(op) == 0) wall1[op] = wall;
    std::int64_t solves = 0;
    for (const auto& p : j["pieces"])
      if (p["ok"].get<bool>()) solves += p["solves"].get<std::int64_t>();
    char busy[64];
    std::snprintf(busy, sizeof busy, "%.1f / %.1f / %.1f", bmin, bmean, bmax);
    std::printf("%6d %7s %8d %9.2f %9.2f %9.2f  %28s %9.2f %9.2f %10.2f %10.2f %8.3f%s\n", r,
                op.c_str(), j["threads_per_rank"].get<int>(), wall,
                j["timings"]["slicing"].get<double>(), j["timings"]["solving"].get<double>(),
                busy, bmax / bmean, wall1[op] / wall, dense_run ? t_dense / wall : 0.0,
                count > 0 ? double(solves) / count : 0.0,
                double(j["peak_memory_bytes"].get<std::int64_t>()) / 1e9,
                j["complete"].get<bool>() && j["found"] == count ? "" : "  INCOMPLETE");
    std::fflush(stdout);
    if (op == operators.front()) last = j;
  }
  if (!last.is_null()) {
    // Per piece, from the last run (the pieces are the same in every run).
    double secs = 0, maxp = 0;
    std::int64_t solves = 0, eig = 0;
    int pieces = 0;
    for (const auto& p : last["pieces"]) {
      if (!p["ok"].get<bool>()) continue;
      secs += p["seconds"].get<double>();
      maxp = std::max(maxp, p["seconds"].get<double>());
      solves += p["solves"].get<std::int64_t>();
      eig += p["n_in"].get<std::int64_t>();
      ++pieces;
    }
    double worst = 0;
    for (const auto& p : last["pairs"]) worst = std::max(worst, p["relative_residual"].get<double>());
    std::printf("\nlast run: %d pieces of at most %d eigenvalues, %.2f s per piece (longest %.2f s) "
                "on %d threads, %.3f s and %.1f solves per eigenpair, slicing %d counts; largest "
                "residual %.1e\n",
                pieces, last["max_per_piece"].get<int>(), pieces ? secs / pieces : 0.0, maxp,
                last["threads_per_rank"].get<int>(), eig ? secs / double(eig) : 0.0,
                eig ? double(solves) / double(eig) : 0.0,
                last["timings"]["slicing_counts"].get<int>(), worst);
  }
  return 0;
}
