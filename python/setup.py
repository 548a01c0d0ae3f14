"""Build of the wheel: setuptools drives the project's CMake build.

The package is assembled by CMake (python/CMakeLists.txt: the compiled
module, the pure-Python files, the type stubs) and installed here through
its `wheel` component, which puts the shared library beside the module
(found there by the module's run path, $ORIGIN).  Setuptools only packs
what that install made; the metadata comes from pyproject.toml, the version
from the top CMakeLists.txt, the one place it is written.

Environment:
  SYMTOEP_BUILD_DIR  a CMake build tree of this repository configured with
                     the Python module for this interpreter, to reuse (its
                     targets are brought up to date, nothing is configured);
                     by default a tree of its own under setuptools' build
                     folder, with the library and the module only.
  SYMTOEP_CMAKE_ARGS more options for the configuration of that tree.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def library_version():
    top = ROOT / "CMakeLists.txt"
    try:
        text = top.read_text(encoding="utf-8")
    except OSError:
        sys.exit(f"setup.py: {top} not found: build from a clone of the symtoep repository "
                 "(pip install ./python), not from a copy of python/ alone")
    m = re.search(r"project\(\s*symtoep\s+VERSION\s+([0-9][0-9.]*)", text)
    if m is None:
        sys.exit(f"setup.py: no 'project(symtoep VERSION …)' in {top}")
    return m.group(1)


def run(command, **kwargs):
    print("setup.py:", " ".join(shlex.quote(str(c)) for c in command), flush=True)
    subprocess.run([str(c) for c in command], check=True, **kwargs)


def cmake_cache_value(tree, name):
    try:
        text = (tree / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
    except OSError:
        return None
    m = re.search(rf"^{re.escape(name)}:[A-Z]+=(.*)$", text, re.MULTILINE)
    return m.group(1) if m else None


class cmake_build_ext(build_ext):
    """Builds the one extension, symtoep._symtoep, with CMake."""

    def build_extension(self, ext):
        given = os.environ.get("SYMTOEP_BUILD_DIR")
        tree = Path(given).resolve() if given else Path(self.build_temp).resolve() / "cmake"
        jobs = str(os.cpu_count() or 2)
        if given:
            self.check_reused_tree(tree)
        else:
            self.configure(tree)
        run(["cmake", "--build", tree, "--target", "symtoep_python", "-j", jobs])

        stage = Path(self.build_temp).resolve() / "wheel-stage"
        shutil.rmtree(stage, ignore_errors=True)
        run(["cmake", "--install", tree, "--component", "wheel", "--prefix", stage])
        module = Path(self.get_ext_fullpath(ext.name)).resolve()
        self.copy_package(stage / "symtoep", module.parent)
        if not module.exists():
            sys.exit(f"setup.py: the build made no {module.name} (another interpreter's "
                     f"module in {tree}?)")

    def configure(self, tree):
        options = [
            "-DCMAKE_BUILD_TYPE=Release",
            "-DSYMTOEP_BUILD_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DSYMTOEP_BUILD_TESTS=OFF",
            "-DSYMTOEP_BUILD_BENCH=OFF",
            "-DSYMTOEP_BUILD_APPS=OFF",
            "-DSYMTOEP_BUILD_FORTRAN=OFF",
        ]
        options += shlex.split(os.environ.get("SYMTOEP_CMAKE_ARGS", ""))
        run(["cmake", "-S", ROOT, "-B", tree, *options])

    @staticmethod
    def check_reused_tree(tree):
        if cmake_cache_value(tree, "CMAKE_HOME_DIRECTORY") is None:
            sys.exit(f"setup.py: SYMTOEP_BUILD_DIR={tree} is not a configured CMake build tree")
        home = Path(cmake_cache_value(tree, "CMAKE_HOME_DIRECTORY")).resolve()
        if home != ROOT:
            sys.exit(f"setup.py: SYMTOEP_BUILD_DIR={tree} builds {home}, not {ROOT}")
        # The module is made for one interpreter: the tree's must be this one
        # (a virtual environment's python is its base interpreter).
        theirs = cmake_cache_value(tree, "Python3_EXECUTABLE")
        if theirs is None or Path(theirs).resolve() != Path(sys.executable).resolve():
            sys.exit(f"setup.py: SYMTOEP_BUILD_DIR={tree} builds the module for {theirs}, "
                     f"not for {sys.executable}")

    @staticmethod
    def copy_package(staged, target):
        # A wheel holds no symbolic links: a link (the library's soname) is
        # stored as the file it names, and that file is then not stored again.
        target.mkdir(parents=True, exist_ok=True)
        entries = sorted(staged.iterdir())
        linked = {p.resolve() for p in entries if p.is_symlink()}
        for p in entries:
            if p.is_dir() or (not p.is_symlink() and p.resolve() in linked):
                continue
            shutil.copyfile(p.resolve(), target / p.name)


def build_folders():
    # With a reused tree, setuptools' own files go there too, not into the sources.
    given = os.environ.get("SYMTOEP_BUILD_DIR")
    if not given:
        return {}
    base = Path(given).resolve() / "python-wheel"
    base.mkdir(parents=True, exist_ok=True)
    return {"build": {"build_base": str(base / "build")}, "egg_info": {"egg_base": str(base)}}


setup(
    version=library_version(),
    options=build_folders(),
    packages=[],
    ext_modules=[Extension("symtoep._symtoep", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
    zip_safe=False,
)
