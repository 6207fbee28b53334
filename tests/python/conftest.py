"""Finds the built modules.

The test process itself imports the test-only module that embeds the `copy` net (blob "324" is
a copy of blob "1"), so that binding and input tests see exactly what reached the workspace.
Only one Zarnik_CPU can live in a process, so other nets, the default network among them, run
in child interpreters through `run_python`.
"""
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("ZARNIK_BUILD_DIR", ROOT / "build")).resolve()
MAIN_MODULE_DIR = BUILD / "python"
TEST_MODULES = BUILD / "test_modules"
PYTHON = "/usr/bin/python3"

sys.path.insert(0, str(TEST_MODULES / "copy"))


def module_dir(net):
    """Folder of the module that embeds `net` ("default" for the real module)."""
    folder = MAIN_MODULE_DIR if net == "default" else TEST_MODULES / net
    if not (folder / "Zarnik_CPU.so").exists():
        pytest.fail(f"module for {net!r} not built in {folder}")
    return folder


# A sanitizer run (scripts/sanitize) preloads the sanitizer runtime into every interpreter; child
# interpreters started with a bare environment keep it too.
SANITIZER_VARIABLES = ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")
SANITIZER_ENV = {name: os.environ[name] for name in SANITIZER_VARIABLES if name in os.environ}


def bare_env(pythonpath):
    """An environment that holds only what a child interpreter needs to find `pythonpath`."""
    return {"PYTHONPATH": str(pythonpath), "PATH": os.environ["PATH"], **SANITIZER_ENV}


def run_python(net, code, interpreter=PYTHON, env=None, timeout=300):
    """Runs `code` in a child interpreter that imports the module embedding `net`."""
    child_env = dict(os.environ)
    child_env.pop("GLOG_minloglevel", None)
    child_env["PYTHONPATH"] = str(module_dir(net))
    if env:
        child_env.update(env)
    return subprocess.run([interpreter, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, env=child_env, timeout=timeout)


STATUS_LINES = [
    "[Zarnik] Initializing.",
    "[Zarnik] Mode: Cpu only",
    "[Zarnik] Loading predictor.",
    "[Zarnik] Ready.",
]
