// symtoep solve: T·x = b for one or more right-hand sides.
//
//   symtoep solve --column t.txt --rhs b.txt --refine 2
//   symtoep solve --matrix kms:1000:0.5 --rhs many.txt --method gs
//
// The right-hand-side file holds n numbers per right-hand side, one after
// the other (solve_many.hpp).  A solution whose backward error stays above
// max_backward_error is a failure, not a result.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "json_output.hpp"
#include "progress.hpp"
#include "solve_many.hpp"
#include "timing.hpp"

namespace symtoep_cli {

namespace {

using json = nlohmann::json;
using symtoep_apps::clock_type;
using symtoep_apps::seconds_since;

struct solve_options {
  common_options common;
  std::string rhs, refine;
  CLI::Option* refine_opt = nullptr;
} opts;

// Largest backward error ‖b − T·x‖∞ / (‖T‖∞·‖x‖∞ + ‖b‖∞) a solve may
// leave and still be reported as a solution: well above the 1e-16 to 1e-13
// of a sound factorization, far below what a breakdown leaves.
constexpr double max_backward_error = 1e-10;

}  // namespace

CLI::App* add_solve_command(CLI::App& app) {
  auto* solve = app.add_subcommand("solve", "solve T x = b");
  add_common(solve, opts.common, false);
  solve->add_option("--rhs", opts.rhs,
                    "file with the right-hand sides, n numbers each, one after the other "
                    "(e.g. one per line; as --column)")
      ->required();
  solve->add_option("--method", opts.common.method,
                    "cauchy: stoepsv for each right-hand side (default); gs: one stoepsv for "
                    "T^-1 e1, then the Gohberg-Semencul form for every right-hand side")
      ->check(CLI::IsMember({"cauchy", "gs"}));
  opts.refine_opt = solve->add_option(
      "--refine", opts.refine, "refinement steps (default: until the backward error stops halving)");
  opts.common.threads_option = solve->add_option(
      "--threads", opts.common.threads,
      "worker threads of each solve (default: the CPUs the program may run on)");
  return solve;
}

int run_solve_command() {
  const common_options& o = opts.common;
  const std::string& rhs_file = opts.rhs;
  const int refine =
      opts.refine_opt->count() > 0
          ? symtoep_apps::whole_option("--refine", opts.refine, 0, 100, "between 0 and 100")
          : auto_refine;
  auto t0 = clock_type::now();
  const std::vector<double> t = load_matrix(o);
  if (o.column_file == "-" && rhs_file == "-")
    throw input_error("--column and --rhs cannot both read standard input");
  const std::vector<double> numbers = symtoep_apps::read_numbers_file(rhs_file);
  const double t_input = seconds_since(t0);
  const std::size_t n = t.size();
  if (n < 4) throw input_error("the matrix has order " + std::to_string(n) + "; solve needs at least 4");
  const auto rhs = split_rhs(numbers, n, rhs_file);
  // No BLAS buffer is reserved: the solves (stoepsv, the Gohberg–Semencul
  // form, the refinement) call no BLAS routine that takes one, so that a
  // small solve runs under a small memory limit.

  apply_threads(o);  // the solve's eliminations run on the task pool
  const solve_outcome s = solve_many(t, rhs, o.method, refine, max_backward_error);
  const std::size_t k = rhs.size();
  const double per_rhs = s.solve_seconds / static_cast<double>(k);
  // A solution that does not solve its system is a failure, not a result.
  for (std::size_t c = 0; c < k; ++c)
    if (!(s.backward_error[c] <= max_backward_error)) {
      char text[96];
      std::snprintf(text, sizeof text, "backward error %.3e after %d refinement step%s",
                    s.backward_error[c], s.refinement_steps[c],
                    s.refinement_steps[c] == 1 ? "" : "s");
      throw std::runtime_error(
          "no accurate solution" +
          (k == 1 ? std::string() : " of right-hand side " + std::to_string(c + 1)) + ": " +
          text + (refine == 0 ? "; try --refine" : ""));
    }

  // Above 1/(n·ε) the solution may have no correct digit: said on
  // standard error, whatever the output.
  const double limit = 1.0 / (static_cast<double>(n) * 0x1p-52);
  for (std::size_t c = 0; c < k; ++c)
    if (!(s.condition[c] <= limit)) {
      symtoep_apps::clear_progress();
      std::fprintf(stderr,
                   "symtoep: warning: T is singular or ill-conditioned to working precision%s "
                   "(condition estimate %.2e, above 1/(n*eps) = %.2e): the solution may not be "
                   "accurate\n",
                   k == 1 ? "" : (" (right-hand side " + std::to_string(c + 1) + ")").c_str(),
                   s.condition[c], limit);
      break;
    }
  const json refine_json = refine == auto_refine ? json("auto") : json(refine);
  if (o.json) {
    json j = {{"command", "solve"}, {"n", n}, {"method", o.method}, {"refine", refine_json},
              {"refinement_steps", s.refinement_steps},
              {"condition_estimate", s.condition[0]}, {"condition_estimates", s.condition},
              {"rhs", k}, {"x", s.x[0]}, {"relative_residual", s.residual[0]},
              {"solutions", s.x}, {"relative_residuals", s.residual},
              {"backward_error", s.backward_error[0]}, {"backward_errors", s.backward_error},
              {"breakdown", s.breakdown}, {"pivoted_halves", s.pivoted_halves},
              {"timings", {{"input", t_input}, {"setup", s.setup_seconds},
                           {"solve", s.solve_seconds}, {"per_rhs", per_rhs}}}};
    std::cout << symtoep_apps::json_text(j) << '\n';
  } else {
    if (refine == auto_refine)
      std::printf("symtoep solve: order %zu, %zu right-hand side%s, method %s, refined until "
                  "the backward error stops halving\n",
                  n, k, k == 1 ? "" : "s", o.method.c_str());
    else
      std::printf("symtoep solve: order %zu, %zu right-hand side%s, method %s, %d refinement "
                  "step%s\n",
                  n, k, k == 1 ? "" : "s", o.method.c_str(), refine, refine == 1 ? "" : "s");
    std::printf("%9s", "i");
    for (std::size_t c = 0; c < k; ++c) {
      const std::string head = k == 1 ? "x(i)" : "x" + std::to_string(c + 1) + "(i)";
      std::printf("  %24s", head.c_str());
    }
    std::printf("\n");
    for (std::size_t i = 0; i < n; ++i) {
      std::printf("%9zu", i + 1);
      for (std::size_t c = 0; c < k; ++c) std::printf("  %24.17g", s.x[c][i]);
      std::printf("\n");
    }
    for (std::size_t c = 0; c < k; ++c)
      std::printf("relative residual |b - T x| / |b|%s: %.3e, backward error %.3e after %d "
                  "refinement step%s, condition estimate %.2e\n",
                  k == 1 ? "" : (" of right-hand side " + std::to_string(c + 1)).c_str(),
                  s.residual[c], s.backward_error[c], s.refinement_steps[c],
                  s.refinement_steps[c] == 1 ? "" : "s", s.condition[c]);
    if (s.breakdown)
      std::printf("the factorization without pivoting broke down; %d half%s factored again "
                  "with pivoting\n",
                  s.pivoted_halves, s.pivoted_halves == 1 ? "" : "s");
    std::printf("time: input %.3f s, set-up %.3f s, solve %.3f s (%.6f s per right-hand side)\n",
                t_input, s.setup_seconds, s.solve_seconds, per_rhs);
  }
  return 0;
}

}  // namespace symtoep_cli
