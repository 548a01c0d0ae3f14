/*
 * Binds the options that several subcommands share to a caller's common_options and, once parsing
 * is done, turns them into the matrix column, the thread request and the order check.
 */
#include "commands.hpp"

namespace symtoep_cli {

void add_common(CLI::App* sub, common_options& o, bool counting) {
  add_matrix_options(sub, o.column_file, o.matrix_spec);
  sub->add_flag("--json", o.json, "write JSON instead of a table");
  if (counting) {
    o.threads_option = sub->add_option(
        "--threads", o.threads,
        "worker threads of each count (default: the CPUs the program may run on)");
    sub->add_option("--method", o.method, "counting routine: cauchy or levinson")
        ->check(CLI::IsMember({"cauchy", "levinson"}));
  }
}

std::vector<double> load_matrix(const common_options& o) {
  return symtoep_apps::load_column(o.column_file, o.matrix_spec);
}

std::optional<std::string> threads_asked(const common_options& o) {
  // The pointer stays null when no --threads was registered for the subcommand. count() separates
  // an option left out from one given, so nullopt means the user asked for nothing.
  if (o.threads_option == nullptr || o.threads_option->count() == 0) return std::nullopt;
  return o.threads;
}

int apply_threads(const common_options& o) { return symtoep_apps::set_threads(threads_asked(o)); }

void check_order(std::size_t n, const std::string& method) {
  if (method == "cauchy" && n < 4)
    throw input_error("the matrix has order " + std::to_string(n) +
                      "; the cauchy method needs at least 4 (use --method levinson)");
}

}  // namespace symtoep_cli
