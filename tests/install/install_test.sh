#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, checks that exactly the
# public headers are there and that the installed programs run, then builds and runs outside consumers: a C++
# program through find_package, the same program and a C program through
# pkg-config, and, when the library was built with its Fortran modules, a
# Fortran program through find_package and through pkg-config.
set -euo pipefail
build=$1 source=$2
prefix="$build/install-test/prefix"
rm -rf "$build/install-test"
cmake --install "$build" --prefix "$prefix" >/dev/null
inc="$prefix/include/symtoep"
for h in common/views.hpp common/library_lock.hpp transforms/dst_lib.hpp c_api/symtoep.h c_api/fftpack.h \
         c_api/descriptors.h c_api/modules.h slicing/balance.hpp utilities/matrices.hpp; do
  test -f "$inc/$h" || { echo "public header $h not installed"; exit 1; }
done
for h in common/blas_lapack.hpp cauchy_kernels/task_pool.hpp cauchy_kernels/elimination.hpp \
         cauchy_kernels/module_state.hpp transforms/fftpack.hpp transforms/plan_list.hpp \
         c_api/entry.hpp c_api/arguments.hpp c_api/reports.hpp; do
  test ! -e "$inc/$h" || { echo "internal header $h was installed"; exit 1; }
done
# No installed header may need a header that is not installed.
while IFS= read -r f; do
  for dep in $(grep -o '#include "symtoep/[^"]*"' "$f" | sed 's/#include "symtoep\///; s/"$//'); do
    test -f "$inc/$dep" || { echo "${f#$inc/} includes $dep, which is not installed"; exit 1; }
  done
done < <(find "$inc" -type f)
test -f "$prefix/lib/cmake/symtoep/symtoepConfigVersion.cmake" || test -f "$prefix"/lib*/cmake/symtoep/symtoepConfigVersion.cmake
pc=$(ls "$prefix"/lib*/pkgconfig/symtoep.pc | head -n 1)
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir="$(dirname "$pc")/.."
pkg-config --libs symtoep | grep -q -- "-lsymtoep"

# The programs, run from the prefix: the installed library by their run path.
count() { "$1" count --matrix kms:100:0.5 --sigma 1.5 --threads 2 | grep "^eigenvalues below"; }
test "$(count "$prefix/bin/symtoep")" = "$(count "$build/apps/symtoep")"
if [ -x "$build/apps/symtoep-mpi" ]; then
  test -x "$prefix/bin/symtoep-mpi" || { echo "symtoep-mpi not installed"; exit 1; }
  ! ldd "$prefix/bin/symtoep-mpi" | grep -q "libsymtoep.*not found"
fi

# find_package
cmake -S "$source/tests/install/consumer" -B "$build/install-test/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/install-test/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$build/install-test/consumer/consumer"

# pkg-config, C++ and C
out="$build/install-test"
c++ -std=c++20 "$source/tests/install/consumer/main.cpp" -o "$out/consumer_pc" \
  $(pkg-config --cflags --libs symtoep)
LD_LIBRARY_PATH="$libdir" "$out/consumer_pc"
cc -std=c99 "$source/tests/install/consumer/main.c" -o "$out/consumer_c" \
  $(pkg-config --cflags --libs symtoep)
LD_LIBRARY_PATH="$libdir" "$out/consumer_c"

# The Fortran modules: the .mod files, the library of their objects, the
# package target symtoep::fortran and symtoep-fortran.pc.
if [ -f "$(dirname "$pc")/symtoep-fortran.pc" ]; then
  for m in toeplitz_cauchy eigen_toep ll_intervals balance threadsnumber symtoep_failure; do
    test -f "$inc/fortran/$m.mod" || { echo "Fortran module $m.mod not installed"; exit 1; }
  done
  test -f "$libdir/libsymtoep_fortran.a" || { echo "libsymtoep_fortran.a not installed"; exit 1; }
  cmake -S "$source/tests/install/consumer_fortran" -B "$build/install-test/consumer_fortran" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$build/install-test/consumer_fortran" >/dev/null
  LD_LIBRARY_PATH="$libdir" "$build/install-test/consumer_fortran/consumer_fortran"
  gfortran -std=f2018 "$source/tests/install/consumer_fortran/main.f90" -o "$out/consumer_f_pc" \
    $(pkg-config --cflags --libs symtoep-fortran)
  LD_LIBRARY_PATH="$libdir" "$out/consumer_f_pc"
fi
