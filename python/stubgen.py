"""Writes the type stubs of the package symtoep (symtoep/__init__.pyi).

The signatures and docstrings are read from the package itself, as help()
shows them; only the types come from the tables below.  So the stubs cannot
fall behind a changed default or docstring; a new parameter without a type
here is written without one, and the test of the stubs names it.

    PYTHONPATH=<build>/python python3 stubgen.py OUTPUT.pyi
"""

import inspect
import os
import sys

# Types of the parameters that mean the same wherever they appear.
COMMON = {
    "t": "ArrayLike",
    "check_finite": "bool",
    "threads": "int | None",
    "refine": "int",
    "method": "str",
    "ax": "Axes | None",
}

# Per function (or Class.method): types of its other parameters, and
# "return" for its result.
TYPES = {
    "solve": {"b": "ArrayLike", "return": "NDArray[np.float64]"},
    "factor": {"return": "ToeplitzFactor"},
    "count_below": {"sigma": "float", "return": "int"},
    "slogdet": {"sigma": "float", "return": "tuple[float, float]"},
    "slice": {"a": "float | None", "b": "float | None", "max_per_piece": "int",
              "return": "NDArray[np.void]"},
    "eigh_interval": {"a": "float", "b": "float", "tol": "float | None", "ncv": "int | None",
                      "maxit": "int | None", "operator": "str",
                      "return": "tuple[NDArray[np.float64], NDArray[np.float64]]"},
    "inverse": {"return": "ToeplitzInverse"},
    "inverse_apply": {"b": "ArrayLike", "return": "NDArray[np.float64]"},
    "matvec": {"x": "ArrayLike", "return": "NDArray[np.float64]"},
    "dst1": {"x": "ArrayLike", "axis": "int", "return": "NDArray[np.float64]"},
    "threads": {"k": "int", "return": "AbstractContextManager[int]"},
    "get_threads": {"return": "int"},
    "plot_count": {"a": "float", "b": "float", "points": "int", "max_per_piece": "int | None",
                   "return": "Axes"},
    "plot_eigen": {"result": "tuple[ArrayLike, ArrayLike]", "a": "float | None",
                   "b": "float | None", "return": "Axes"},
    "ToeplitzFactor.solve": {"b": "ArrayLike", "return": "NDArray[np.float64]"},
    "ToeplitzFactor.slogdet": {"return": "tuple[float, float]"},
    "ToeplitzFactor.pivots": {"return": "NDArray[np.float64]"},
    "ToeplitzFactor.breakdown": {"return": "bool"},
    "ToeplitzInverse.apply": {"b": "ArrayLike", "return": "NDArray[np.float64]"},
    "ToeplitzInverse.__matmul__": {"b": "ArrayLike", "return": "NDArray[np.float64]"},
    "ToeplitzInverse.first_column": {"return": "NDArray[np.float64]"},
}

# Public attributes of the classes (their __slots__ without a leading _).
ATTRIBUTES = {"n": "int"}

# Module-level names that are neither functions nor classes.
VALUES = {"__version__": "str", "PIECE_DTYPE": "np.dtype[np.void]"}

HEADER = '''\
# Type stubs of the package symtoep, written by python/stubgen.py from the
# package itself: the signatures and docstrings are the ones help() shows.
from contextlib import AbstractContextManager

import numpy as np
from matplotlib.axes import Axes
from numpy.linalg import LinAlgError as LinAlgError
from numpy.typing import ArrayLike, NDArray
'''


def _docstring(obj, indent):
    doc = inspect.getdoc(obj)
    if not doc:
        return []
    doc = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    lines = doc.split("\n")
    out = [f'{indent}"""{lines[0]}']
    out += [f"{indent}{line}" if line else "" for line in lines[1:]]
    out[-1] += '"""'
    return out


def _default(value):
    if value is None or isinstance(value, (bool, int, float, str)):
        return repr(value)
    return "..."


def _signature(qualname, fn, missing, method=False):
    sig = inspect.signature(fn)
    table = TYPES.get(qualname, {})
    parts, star_done = [], False
    for p in sig.parameters.values():
        if method and p.name == "self":
            parts.append("self")
            continue
        if p.kind is p.KEYWORD_ONLY and not star_done:
            parts.append("*")
            star_done = True
        if p.kind is p.VAR_POSITIONAL:
            star_done = True
        kind = {p.VAR_POSITIONAL: "*", p.VAR_KEYWORD: "**"}.get(p.kind, "")
        ann = table.get(p.name, COMMON.get(p.name))
        if ann is None:
            missing.append(f"{qualname}({p.name})")
        text = f"{kind}{p.name}" + (f": {ann}" if ann else "")
        if p.default is not p.empty:
            text += f" = {_default(p.default)}" if ann else f"={_default(p.default)}"
        parts.append(text)
    ret = table.get("return")
    if ret is None:
        missing.append(f"{qualname}(return)")
    return f"({', '.join(parts)})" + (f" -> {ret}" if ret else "")


def _function(qualname, name, fn, indent, missing, method=False):
    lines = [f"{indent}def {name}{_signature(qualname, fn, missing, method)}:"]
    doc = _docstring(fn, indent + "    ")
    return lines + (doc if doc else [f"{indent}    ..."])


def _class(name, cls, missing):
    bases = [b.__name__ for b in cls.__bases__ if b is not object]
    lines = [f"class {name}({', '.join(bases)}):" if bases else f"class {name}:"]
    body = _docstring(cls, "    ")
    for attr in getattr(cls, "__slots__", ()):
        if not attr.startswith("_"):
            body.append(f"    {attr}: {ATTRIBUTES.get(attr, 'Any')}")
            if attr not in ATTRIBUTES:
                missing.append(f"{name}.{attr}")
    for member, value in vars(cls).items():
        qual = f"{name}.{member}"
        if member.startswith("_") and member != "__matmul__":
            continue
        if isinstance(value, property):
            ret = TYPES.get(qual, {}).get("return")
            if ret is None:
                missing.append(f"{qual}(return)")
            body += ["    @property", f"    def {member}(self) -> {ret or 'Any'}:"]
            body += _docstring(value, "        ") or ["        ..."]
        elif inspect.isfunction(value):
            body += _function(qual, member, value, "    ", missing, method=True)
    return lines + (body or ["    ..."])


def stubs(package):
    """The text of the stubs of `package`, and the names that have no type."""
    missing = []
    out = _docstring(package, "") + [""] + HEADER.split("\n")
    names = list(package.__all__) + [v for v in VALUES if v not in package.__all__]
    for name in names:
        obj = getattr(package, name)
        if name == "LinAlgError":
            continue  # re-exported from NumPy in the header
        if name in VALUES:
            out += [f"{name}: {VALUES[name]}", ""]
        elif inspect.isclass(obj):
            out += _class(name, obj, missing) + ["", ""]
        elif callable(obj):
            out += _function(name, name, inspect.unwrap(obj), "", missing) + ["", ""]
        else:
            out += [f"{name}: Any", ""]
            missing.append(name)
    text = "\n".join(out).rstrip("\n") + "\n"
    if "Any" in text:
        text = text.replace("from contextlib import", "from typing import Any\nfrom contextlib import", 1)
    return text, missing


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: stubgen.py OUTPUT.pyi")
    # The package built, from PYTHONPATH: not its sources beside this file.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path = [p for p in sys.path if os.path.abspath(p or os.curdir) != here]
    import symtoep

    text, missing = stubs(symtoep)
    with open(argv[1], "w", encoding="utf-8") as f:
        f.write(text)
    if missing:
        print("stubgen.py: no type for " + ", ".join(missing) + " (add it to python/stubgen.py)",
              file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv)
