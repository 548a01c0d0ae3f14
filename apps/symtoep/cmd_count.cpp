// symtoep count: the eigenvalues of T below a shift.
//
//   symtoep count --column t.txt --sigma 1.5
//   symtoep count --matrix kms:4000:0.5 --sigma 1 --method levinson --json
//
// The count is the inertia of T − σ·I by the Cauchy-like halves or the
// Durbin recursion, through a count plan on the command's threads; either
// is checked by the library's trust test and made again by a second
// method when it fails.  A count that cannot be made is a failure, not a
// result.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "json_output.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "timing.hpp"

namespace symtoep_cli {

namespace {

using json = nlohmann::json;
using symtoep_apps::clock_type;
using symtoep_apps::seconds_since;

struct count_options {
  common_options common;
  std::string sigma;
} opts;

// Eigenvalues below sigma (the shift goes to the library, which subtracts
// it after scaling the column: no overflow), and how the count was made,
// on the command's threads.
std::int32_t count_below(const std::vector<double>& t, double sigma, const std::string& method,
                         int threads, symtoep::toeplitz_cauchy::count_report& how) {
  symtoep::count_plan::plan p(t, threads,
                              method == "cauchy" ? symtoep::count_plan::method::cauchy
                                                 : symtoep::count_plan::method::levinson);
  return p.below(sigma, symtoep::toeplitz_cauchy::on_breakdown::recount, &how);
}

}  // namespace

CLI::App* add_count_command(CLI::App& app) {
  auto* count = app.add_subcommand("count", "number of eigenvalues below a shift");
  add_common(count, opts.common, true);
  count->add_option("--sigma", opts.sigma, "the shift")->required();
  return count;
}

int run_count_command() {
  const common_options& o = opts.common;
  const double sigma = symtoep_apps::real_option("--sigma", opts.sigma);
  symtoep_apps::thread_count(threads_asked(o));
  auto t0 = clock_type::now();
  const std::vector<double> t = load_matrix(o);
  const double t_input = seconds_since(t0);
  check_order(t.size(), o.method);
  if (!std::isfinite(sigma)) throw input_error("--sigma must be finite");
  const int threads = symtoep_apps::thread_count(threads_asked(o));
  t0 = clock_type::now();
  symtoep::toeplitz_cauchy::count_report how;
  const std::int32_t below = count_below(t, sigma, o.method, threads, how);
  const double t_count = seconds_since(t0);
  if (below == symtoep::toeplitz_cauchy::count_refused)
    throw std::runtime_error("no eigenvalue count can be trusted at this shift: it lies too "
                             "near an eigenvalue for the accuracy the count reaches there "
                             "(status " + std::to_string(below) + ")");
  if (below < 0)
    throw std::runtime_error("no eigenvalue count could be trusted at this shift, even with "
                             "pivoting (status " + std::to_string(below) + ")");
  const auto n = static_cast<std::int64_t>(t.size());
  if (o.json) {
    json j = {{"command", "count"}, {"n", n},          {"sigma", sigma},
              {"below", below},     {"at_or_above", n - below},
              {"method", o.method}, {"threads", threads},
              {"breakdown", how.breakdown}, {"pivoted_halves", how.pivoted_halves},
              {"within_rounding", how.within_rounding},
              {"timings", {{"input", t_input}, {"count", t_count}}}};
    std::cout << symtoep_apps::json_text(j) << '\n';
  } else {
    std::printf("symtoep count: order %lld, method %s, %d thread%s\n", static_cast<long long>(n),
                o.method.c_str(), threads, threads == 1 ? "" : "s");
    std::printf("eigenvalues below %.17g: %d\neigenvalues at or above: %lld\n", sigma, below,
                static_cast<long long>(n - below));
    if (how.breakdown)
      std::printf("the %s at this shift was not trusted; counted again %s\n",
                  o.method == "cauchy" ? "elimination without pivoting" : "recursion",
                  o.method == "cauchy" || n >= 4 ? "with pivoting" : "from the closed form");
    if (how.within_rounding)
      std::printf("an eigenvalue lies within rounding of the shift and may count on either "
                  "side of it\n");
    std::printf("time: input %.3f s, count %.3f s\n", t_input, t_count);
  }
  return 0;
}

}  // namespace symtoep_cli
