"""What the worked examples share: finding the package and the programs of a
build in this repository (when they are not installed), and the checks each
example makes against its independent answer.

The package: an installed `symtoep` (pip or cmake --install) or, failing
that, build/python of this repository.  The programs: $SYMTOEP_BIN, then
build/apps, then PATH.
"""

import os
import shutil
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]

try:
    import symtoep  # noqa: F401
except ImportError:
    sys.path.insert(0, str(REPO / "build" / "python"))
    try:
        import symtoep  # noqa: F401
    except ImportError:
        sys.exit("symtoep is not installed and not built in build/: run "
                 "'bash scripts/build.sh build' or 'pip install ./python' first")


def program(name):
    """Path of the program `name` (symtoep, symtoep-mpi)."""
    for folder in (os.environ.get("SYMTOEP_BIN"), REPO / "build" / "apps"):
        if folder and (Path(folder) / name).is_file():
            return str(Path(folder) / name)
    found = shutil.which(name)
    if found is None:
        sys.exit(f"{name} not found: build it (bash scripts/build.sh build) or set SYMTOEP_BIN")
    return found


_failed = []


def check(what, ok, detail=""):
    """Print one check and remember a failure."""
    print(f"check: {what}: {'ok' if ok else 'FAILED'}{'  (' + detail + ')' if detail else ''}")
    if not ok:
        _failed.append(what)


def finish():
    """Exit status 1 if a check failed."""
    if _failed:
        print(f"{len(_failed)} check(s) failed: {', '.join(_failed)}")
        sys.exit(1)
    print("all checks passed")
