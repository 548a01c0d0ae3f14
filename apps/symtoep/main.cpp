// symtoep: eigenvalue counts, spectrum slicing, solves and eigenpairs for
// one real symmetric Toeplitz matrix, given by its first column in a file
// or as one of the built-in families.  One file per subcommand:
//
//   symtoep slice --matrix kms:4000:0.5 --max 200             (cmd_slice.cpp)
//   symtoep count --column t.txt --sigma 1.5                  (cmd_count.cpp)
//   symtoep solve --column t.txt --rhs b.txt --refine 2       (cmd_solve.cpp)
//   symtoep eig --matrix kms:2000:0.5 --interval 1.2 1.3      (cmd_eig.cpp)
//
// Output: a table for people by default, JSON with --json, on standard
// output, which is checked to the end: a result that could not be written
// (a full disk, a closed output, a reader that went away) is a failure.
// Output files are replaced only when complete (apps/shared/output.hpp).
//
// Exit status: 0 done; 2 bad arguments or input (an argument the library
// refused included); 1 another failure.
// Command-line text is never passed to a shell; the only files touched are
// the ones named.  Errors are one line on standard error, with every byte
// that is not valid UTF-8 text shown as \xHH; the library's diagnostic lines
// go to standard error too, after the result (library_lines.hpp), so that
// standard output holds only the result.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "blas_start.hpp"
#include "commands.hpp"
#include "library_lines.hpp"
#include "memory_limit.hpp"
#include "output.hpp"
#include "progress.hpp"
#include "symtoep/common/failure.hpp"
#include "text.hpp"

namespace {

// The one line of a failure, its text shown as printable() shows it.
void print_error(const std::string& text) {
  symtoep_apps::clear_progress();
  try {
    std::fprintf(stderr, "symtoep: error: %s\n", symtoep_apps::printable(text).c_str());
  } catch (...) {  // no memory to escape it
    std::fprintf(stderr, "symtoep: error: %s\n", text.c_str());
  }
}

// A failure after the arguments were taken: its one line, with the
// library's first line as the cause when the program's words come first,
// and nothing of the library's other lines.
int failed(const std::string& text, bool with_cause = true) {
  std::string line = text;
  try {
    if (with_cause) line = symtoep_apps::with_library_cause(text);
  } catch (...) {
  }
  symtoep_apps::forget_library_lines();
  print_error(line);
  return 1;
}

int run_command(CLI::App* slice, CLI::App* count, CLI::App* solve, CLI::App* eig) {
  if (!symtoep_apps::standard_output_open())
    return failed("standard output is closed: the result could not be written");
  int status = 1;
  try {
    if (*slice) status = symtoep_cli::run_slice_command();
    else if (*count) status = symtoep_cli::run_count_command();
    else if (*solve) status = symtoep_cli::run_solve_command();
    else if (*eig) status = symtoep_cli::run_eig_command();
  } catch (const symtoep_cli::input_error& e) {
    symtoep_apps::forget_library_lines();
    print_error(e.what());
    return 2;
  } catch (const symtoep::process_end& e) {
    // A failure inside the library: its line, or its stop message; the
    // status by its kind.
    failed(symtoep_apps::failure_text(e.failure(), e.what()), false);
    return e.failure() == symtoep::failure_kind::argument ? 2 : 1;
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  std::string why;
  if (!symtoep_apps::close_standard_output(why))
    return failed("standard output: " + why + ": the result was not written");
  symtoep_apps::show_library_lines("symtoep");
  return status;
}

int run(int argc, char** argv) {
  CLI::App app{"Eigenvalue counts, spectrum slicing and solves for a real symmetric Toeplitz "
               "matrix T(i, j) = t(|i - j| + 1)."};
  app.require_subcommand(1);
  CLI::App* slice = symtoep_cli::add_slice_command(app);
  CLI::App* count = symtoep_cli::add_count_command(app);
  CLI::App* solve = symtoep_cli::add_solve_command(app);
  CLI::App* eig = symtoep_cli::add_eig_command(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    print_error(e.what());
    return 2;
  }
  return run_command(slice, count, solve, eig);
}

}  // namespace

int main(int argc, char** argv) {
  // The library's lines are kept for the end of the run; a failure in the
  // library unwinds to here instead of ending the process at once.
  symtoep_apps::keep_library_lines();
  symtoep::set_end_handler(&symtoep::throwing_end_handler);
  // The BLAS runs on one thread from the start of the process
  // (blas_start.hpp): under a memory limit OpenBLAS's pool ended the process
  // at load or hung it in exit, and the library's own threads have the
  // machine (OpenBLAS's, spinning after each call they share, made eig
  // 1.3–1.6 times slower at order 8000).  A count the environment gives the
  // BLAS is kept.
  symtoep_apps::settle_blas_threads();
  symtoep_apps::fit_heaps_to_memory_limit();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}
