// Subcommands of the symtoep program, one file each (cmd_<name>.cpp).
// Each has two entries: one adds it to the application (its options bound
// to storage of its own file), the other runs it once the command line
// chose it, returning the exit status; bad arguments or input throw
// input_error (status 2), other failures other exceptions (status 1).
// The result goes to standard output; main.cpp checks that it got there.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "input.hpp"
#include "matrix_options.hpp"

namespace symtoep_cli {

using symtoep_apps::add_matrix_options;
using symtoep_apps::input_error;

/// `symtoep slice`: the pieces of an interval (cmd_slice.cpp).
CLI::App* add_slice_command(CLI::App& app);
int run_slice_command();

/// `symtoep count`: the eigenvalues below a shift (cmd_count.cpp).
CLI::App* add_count_command(CLI::App& app);
int run_count_command();

/// `symtoep solve`: T·x = b for one or more right-hand sides (cmd_solve.cpp).
CLI::App* add_solve_command(CLI::App& app);
int run_solve_command();

/// `symtoep eig`: the eigenpairs of T in an interval (cmd_eig.cpp).
CLI::App* add_eig_command(CLI::App& app);
int run_eig_command();

// ---- the options slice, count and solve share (command_options.cpp) --------

struct common_options {
  std::string column_file;
  std::string matrix_spec;
  bool json = false;
  std::string threads;  // the CPUs of the affinity mask unless given
  CLI::Option* threads_option = nullptr;
  std::string method = "cauchy";
};

/// The matrix options and --json; with `counting`, --threads and --method
/// (cauchy or levinson) too.
void add_common(CLI::App* sub, common_options& o, bool counting);

/// The first column.
std::vector<double> load_matrix(const common_options& o);

/// What --threads asked for, if it was given.
std::optional<std::string> threads_asked(const common_options& o);

/// Sets the library's thread count from --threads and returns it.
int apply_threads(const common_options& o);

/// The Cauchy-like route needs n ≥ 4; the recursion works for any n ≥ 1.
void check_order(std::size_t n, const std::string& method);

}  // namespace symtoep_cli
