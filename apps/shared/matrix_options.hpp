// The two ways of giving the matrix on a command line, shared by the
// programs: --column FILE and --matrix NAME:n[:param], excluding each other.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace symtoep_apps {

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

}  // namespace symtoep_apps
