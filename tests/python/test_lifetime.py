"""Lifetime: what constructing and dropping predictors leaves in the process, and results that
outlive the predictor that made them. Each case runs in a child interpreter of its own, so that
its resident memory is its own."""
import textwrap

import pytest

from conftest import SANITIZER_ENV, run_python

# The sanitizer's allocator keeps freed memory in quarantine and returns it on its own schedule,
# so resident memory says nothing about the module there.
not_under_sanitizer = pytest.mark.skipif("LD_PRELOAD" in SANITIZER_ENV,
                                         reason="resident memory follows the sanitizer's allocator")

RSS = """
import os

def rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
"""


def run_measuring(net, code):
    """Runs `code`, which may call rss(), and returns its lines that start with "measured "."""
    result = run_python(net, RSS + textwrap.dedent(code))
    assert result.returncode == 0, result.stderr
    return [line.split()[1:] for line in result.stdout.splitlines() if line.startswith("measured ")]


@not_under_sanitizer
def test_twenty_default_predictors_one_after_another_give_their_memory_back():
    # The second predictor's result is kept while 18 more are built and dropped in memory that it
    # would share if it pointed into its workspace; the last one computes it again.
    lines = run_measuring("default", """
        import numpy as np, Zarnik_CPU
        x = np.random.default_rng(5).standard_normal((1, 3, 112, 112)).astype(np.float32)
        for i in range(20):
            p = Zarnik_CPU.Predictor()
            if i == 1:
                kept = p.submit(x)
                snapshot = kept.tobytes()
            if i == 19:
                again = p.submit(x).tobytes()
            del p
            print("measured rss", rss())
        print("measured kept", kept.tobytes() == snapshot, kept.tobytes() == again)
    """)
    rss = [int(value) for name, value in lines[:-1]]
    assert len(rss) == 20
    assert rss[-1] <= 1.10 * rss[0], f"resident MiB after each: {[r >> 20 for r in rss]}"
    assert lines[-1] == ["kept", "True", "True"]


@not_under_sanitizer
@pytest.mark.parametrize("net", ["missing_blob", "unnamed"])
def test_failed_constructions_leave_nothing_behind(net):
    # Each attempt's init run fills blob "1" (147 KiB): 300 leaked workspaces would hold 43 MiB.
    [[_, growth]] = run_measuring(net, """
        import Zarnik_CPU

        def attempts(count):
            for _ in range(count):
                try:
                    Zarnik_CPU.Predictor()
                except RuntimeError:
                    pass

        attempts(30)
        before = rss()
        attempts(300)
        print("measured growth", rss() - before)
    """)
    assert int(growth) < 8 << 20


@not_under_sanitizer
def test_construction_leaves_none_of_the_model_texts_pages_resident():
    # The init text alone is 217 MiB of the module file; the loader reads it once and hands the
    # pages back. A second predictor reads it again from the file and computes the same.
    lines = run_measuring("default", """
        import numpy as np, Zarnik_CPU

        def module_file_pages():
            total, counting = 0, False
            with open("/proc/self/smaps") as f:
                for line in f:
                    fields = line.split()
                    if "-" in fields[0] and len(fields) >= 5:
                        counting = len(fields) >= 6 and fields[5].endswith("/Zarnik_CPU.so")
                    elif counting and fields[0] == "Rss:":
                        total += int(fields[1]) * 1024
            return total

        x = np.random.default_rng(9).standard_normal((1, 3, 112, 112)).astype(np.float32)
        before = module_file_pages()
        first = Zarnik_CPU.Predictor()
        print("measured pages", module_file_pages() - before)
        print("measured same", (first.submit(x) == Zarnik_CPU.Predictor().submit(x)).all())
    """)
    assert lines[1] == ["same", "True"]
    assert int(lines[0][1]) < 4 << 20, f"{int(lines[0][1]) >> 20} MiB of the module file stay resident"
