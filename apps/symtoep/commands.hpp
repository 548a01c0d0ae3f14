// Subcommands of the symtoep program that live in files of their own.
// Each has two entries: one adds it to the application (its options bound
// to storage of its own file), the other runs it once the command line
// chose it, returning the exit status; bad arguments or input throw
// input_error (status 2), other failures other exceptions (status 1).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "matrix_options.hpp"

namespace symtoep_cli {

using symtoep_apps::add_matrix_options;

/// `symtoep eig`: the eigenpairs of T in an interval (cmd_eig.cpp).
CLI::App* add_eig_command(CLI::App& app);
int run_eig_command();

}  // namespace symtoep_cli
