#!/usr/bin/env bash
# Installs the built tree into a scratch prefix and imports the installed
# package from there, away from the build tree: the package must come from
# the prefix and find the installed library through its run path.
#   install_check.sh <build dir> <python> <package dir relative to the prefix>
set -euo pipefail
build=$1 python=$2 reldir=$3
prefix="$build/python-install-test/prefix"
rm -rf "$build/python-install-test"
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$build/python-install-test"
PYTHONPATH="$prefix/$reldir" "$python" - "$prefix" <<'EOF'
import sys
import numpy as np
import symtoep
prefix = sys.argv[1]
assert symtoep.__file__.startswith(prefix), symtoep.__file__
assert symtoep._symtoep.__file__.startswith(prefix), symtoep._symtoep.__file__
t = 0.5 ** np.arange(100)
x = symtoep.solve(t, np.ones(100))
assert np.allclose(symtoep.matvec(t, x), 1.0)
print("installed package:", symtoep.__file__)
EOF
