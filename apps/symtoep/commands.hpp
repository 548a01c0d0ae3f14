// Subcommands of the symtoep program that live in files of their own.
// Each has two entries: one adds it to the application (its options bound
// to storage of its own file), the other runs it once the command line
// chose it, returning the exit status; bad arguments or input throw
// input_error (status 2), other failures other exceptions (status 1).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace symtoep_cli {

/// The two ways of giving the matrix, shared by every subcommand:
/// --column FILE and --matrix NAME:n[:param], excluding each other.
inline void add_matrix_options(CLI::App* sub, std::string& column_file,
                               std::string& matrix_spec) {
  auto* col = sub->add_option("--column", column_file,
                              "file with the first column of T (numbers separated by blanks "
                              "or newlines; - reads standard input)");
  auto* mat = sub->add_option("--matrix", matrix_spec,
                              "built-in matrix NAME:n[:param]: kms:n:rho, laplace:n, "
                              "prolate:n:w, random:n:seed");
  col->excludes(mat);
}

/// `symtoep eig`: the eigenpairs of T in an interval (cmd_eig.cpp).
CLI::App* add_eig_command(CLI::App& app);
int run_eig_command();

}  // namespace symtoep_cli
