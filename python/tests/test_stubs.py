"""The type stubs beside the package say what help() says, with a type for
every parameter, and load as Python."""

import ast
import importlib.util
import inspect
import os
from pathlib import Path

import pytest

import symtoep

STUBS = Path(symtoep.__file__).with_name("__init__.pyi")
GENERATOR = Path(__file__).resolve().parents[1] / "stubgen.py"


def _stub_tree():
    if not STUBS.exists():
        pytest.skip(f"no stubs beside {symtoep.__file__} (the package is not built)")
    return ast.parse(STUBS.read_text(encoding="utf-8"))


def _runtime(name):
    obj = symtoep
    for part in name.split("."):
        obj = getattr(obj, part)
    return inspect.unwrap(obj.fget if isinstance(obj, property) else obj)


def _stubbed_functions(tree):
    """{qualified name: ast.FunctionDef} of the module's and classes' functions."""
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            out[node.name] = node
        elif isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    out[f"{node.name}.{member.name}"] = member
    return out


def _stub_parameters(fn):
    """(name, kind, default) of a stubbed function, as inspect names them."""
    a, P = fn.args, inspect.Parameter
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    out = [(p.arg, P.POSITIONAL_OR_KEYWORD, d) for p, d in zip(positional, defaults)]
    if a.vararg:
        out.append((a.vararg.arg, P.VAR_POSITIONAL, None))
    out += [(p.arg, P.KEYWORD_ONLY, d) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        out.append((a.kwarg.arg, P.VAR_KEYWORD, None))
    return [(n, k, None if d is None else ast.literal_eval(d)) for n, k, d in out]


def test_the_stubs_have_the_runtime_signatures_and_docstrings():
    tree = _stub_tree()
    assert ast.get_docstring(tree) == inspect.getdoc(symtoep)
    stubbed = _stubbed_functions(tree)
    public = [n for n in symtoep.__all__ if callable(getattr(symtoep, n))
              and not inspect.isclass(getattr(symtoep, n))]
    assert set(public) <= set(stubbed), set(public) - set(stubbed)
    for name, node in stubbed.items():
        fn = _runtime(name)
        sig = inspect.signature(fn)
        runtime = [(p.name, p.kind, None if p.default is p.empty else p.default)
                   for p in sig.parameters.values()]
        assert _stub_parameters(node) == runtime, name
        assert ast.get_docstring(node) == inspect.getdoc(fn), name


def test_every_parameter_has_a_type_and_the_stubs_load():
    text = _stub_tree() and STUBS.read_text(encoding="utf-8")
    module_spec = importlib.util.spec_from_file_location("symtoep_stubgen", GENERATOR)
    stubgen = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(stubgen)
    _, missing = stubgen.stubs(symtoep)
    assert missing == [], f"add the types of {missing} to {GENERATOR}"
    pytest.importorskip("matplotlib")
    # Executed, every annotation is evaluated: a misspelt type fails here.
    exec(compile(text, os.fspath(STUBS), "exec"), {})
