"""Import: the version check against other interpreters, and the module built for CPython 3.6."""
import glob
import os
import re
import subprocess

import pytest

from conftest import BUILD, STATUS_LINES, bare_env, module_dir, run_python

MESSAGE = ("Python version mismatch: module was compiled for Python 3.11, but the interpreter "
           "version is incompatible: {}.")


def other_interpreters():
    """CPython 3 interpreters of another minor version than 3.11 on this machine."""
    found = {}
    for path in sorted(glob.glob(os.path.expanduser("~/.pyenv/versions/3.*/bin/python3"))
                       + glob.glob("/usr/bin/python3.[0-9]*")):
        if not os.access(path, os.X_OK) or path.endswith("-config"):
            continue
        version = subprocess.run([path, "-c", "import sys; print(sys.version)"],
                                 capture_output=True, text=True).stdout.strip()
        if version and not version.startswith("3.11"):
            found.setdefault(version.split()[0], (path, version))
    return list(found.values())


@pytest.mark.parametrize("interpreter", other_interpreters() or [None],
                         ids=lambda i: i[1].split()[0] if i else "none")
def test_other_interpreters_are_refused_with_the_version_message(interpreter):
    if interpreter is None:
        pytest.skip("no CPython of another minor version on this machine")
    path, version = interpreter
    result = subprocess.run(
        [path, "-c", "import Zarnik_CPU"], capture_output=True, text=True,
        env=bare_env(module_dir("default")))
    assert result.returncode != 0
    error = result.stderr.strip()
    last = error.splitlines()[-1]
    if re.search(r"undefined symbol: _?Py", last):
        # This interpreter lacks a C API symbol that the module links against, so the dynamic
        # loader refuses the file before the module's own check can run.
        assert last.startswith("ImportError: ")
        return
    # Older interpreters put a line break inside their version text.
    assert error.endswith("\nImportError: " + MESSAGE.format(version))


def test_module_for_python36_constructs_and_needs_numpy_only_for_submit():
    folder = BUILD / "python36"
    if not (folder / "Zarnik_CPU.so").exists():
        pytest.skip("no CPython 3.6 with headers on this machine")
    python36 = (folder / "interpreter").read_text().strip()
    code = """
import sys
import Zarnik_CPU
p = Zarnik_CPU.Predictor()
for _ in range(2):
    try:
        p.submit(None)
    except ImportError as e:
        print("ImportError", e.name if hasattr(e, "name") else "")
print(repr(p))
"""
    result = subprocess.run([python36, "-c", code], capture_output=True, text=True,
                            env=bare_env(folder))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[:4] == STATUS_LINES
    # Each call tries the import again.
    assert lines[4].startswith("ImportError") and lines[5].startswith("ImportError")
    assert lines[6] == "<Zarnik.Predictor>"


def test_the_module_object_has_exactly_the_references_of_an_import_and_a_failed_one_is_freed():
    # A second copy of the module in one process fails in its body (the class Predictor is
    # registered already) after its module object was made: that object must not linger.
    code = f"""
import gc, importlib.util, sys, types
import _ctypes
import Zarnik_CPU

def own_references(module):
    return sys.getrefcount(module) - len(gc.get_referrers(module))

print(own_references(Zarnik_CPU) == own_references(_ctypes))
spec = importlib.util.spec_from_file_location("Zarnik_CPU", {str(module_dir("default") / "Zarnik_CPU.so")!r})
try:
    importlib.util.module_from_spec(spec)
except ImportError as e:
    print("ImportError", "already registered" in str(e))
gc.collect()
print(sum(1 for o in gc.get_objects() if isinstance(o, types.ModuleType) and o.__name__ == "Zarnik_CPU"))
"""
    result = run_python("copy", code)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["True", "ImportError True", "1"]
