#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, then builds and runs a
# consumer through find_package and checks the pkg-config file.
set -euo pipefail
build=$1 source=$2
prefix="$build/install-test/prefix"
rm -rf "$build/install-test"
cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/include/symtoep/common/views.hpp"
test -f "$prefix/lib/cmake/symtoep/symtoepConfigVersion.cmake" || test -f "$prefix"/lib*/cmake/symtoep/symtoepConfigVersion.cmake
pc=$(ls "$prefix"/lib*/pkgconfig/symtoep.pc | head -n 1)
PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --libs symtoep | grep -q -- "-lsymtoep"
cmake -S "$source/tests/install/consumer" -B "$build/install-test/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/install-test/consumer" >/dev/null
LD_LIBRARY_PATH="$(dirname "$pc")/.." "$build/install-test/consumer/consumer"
