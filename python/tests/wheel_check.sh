#!/usr/bin/env bash
# Builds the wheel from a configured build tree (reused: nothing is compiled
# again), installs it into a fresh virtual environment, and runs the
# package's tests there, away from the build tree and the sources: the
# package, its library and its stubs must all come from the wheel.
#   wheel_check.sh <build dir> <python> <source dir>
set -euo pipefail
build=$(cd "$1" && pwd) python=$2 source=$(cd "$3" && pwd)
scratch="$build/python-wheel-test"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# No package index is reachable: the build takes setuptools from the system,
# and the install takes nothing but the wheel.
SYMTOEP_BUILD_DIR="$build" "$python" -m pip wheel --quiet --no-cache-dir --no-build-isolation --no-deps \
  -w dist "$source/python"
wheel=$(ls dist/symtoep-*.whl)
"$python" -m venv --system-site-packages venv
venv/bin/python -m pip install --quiet --no-cache-dir --no-index --no-deps "$wheel"

version=$(PKG_CONFIG_PATH="$build" pkg-config --modversion symtoep)
venv/bin/python - "$scratch/venv" "$version" <<'EOF'
import importlib.metadata
import os
import sys

import symtoep

venv, version = sys.argv[1], sys.argv[2]
here = os.path.dirname(symtoep.__file__)
assert here.startswith(venv), f"symtoep imported from {here}, not from the environment"
for f in ("__init__.pyi", "py.typed", "plot.py"):
    assert os.path.isfile(os.path.join(here, f)), f"the wheel has no symtoep/{f}"
# The library the module loaded is the wheel's own copy.
with open("/proc/self/maps") as maps:
    libs = {line.split()[-1] for line in maps if "libsymtoep.so" in line}
assert libs == {os.path.join(here, "libsymtoep.so.0")}, libs
assert symtoep.__version__ == importlib.metadata.version("symtoep") == version, (
    symtoep.__version__, importlib.metadata.version("symtoep"), version)
print(f"wheel {os.path.basename(sys.argv[0])}: symtoep {version} from {here}")
EOF
OPENBLAS_NUM_THREADS=1 MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1 \
  venv/bin/python -m pytest -q -p no:cacheprovider "$source/python/tests"
