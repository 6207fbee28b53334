"""Nets that break the blob contract in each way the module must report, each embedded in a
test-only module and run in a child interpreter."""
import pytest

from conftest import STATUS_LINES, run_python

SUBMIT_TWICE = """
    import numpy as np, Zarnik_CPU
    p = Zarnik_CPU.Predictor()
    for _ in range(2):
        try:
            out = p.submit(np.ones((1, 3, 112, 112), np.float32))
            print("ok", out.dtype, out.shape, float(out.sum()) if out.size else "-")
        except Exception as e:
            print(type(e).__name__, str(e).splitlines()[0] if str(e) else "")
"""


@pytest.mark.parametrize("net, expected", [
    ("unknown_type", "nqException RunNet failed"),
    ("int_output", "RuntimeError Tensor type mismatch, caller expects elements to be float"),
    ("no_output", 'nqException Output blob "324" is not in the workspace'),
    ("no_input", 'nqException Input blob "1" is not in the workspace'),
    ("flat_output", "ok float32 (512,) 256.0"),
    ("double_output", "ok float32 (2, 512) 512.0"),
    ("empty_output", "ok float32 (0, 512) -"),
    ("cuda_net_option", "ok float32 (1, 3, 112, 112) 37632.0"),
], ids=lambda v: v if isinstance(v, str) and " " not in v else "")
def test_submit_outcome(net, expected):
    result = run_python(net, SUBMIT_TWICE)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[:4] == STATUS_LINES
    # Every call ends the same way: a failure needs no reset.
    for line in lines[4:6]:
        assert line.startswith(expected), line
    assert len(lines) == 6


def test_type_mismatch_message_names_both_types():
    result = run_python("int_output", SUBMIT_TWICE)
    line = result.stdout.splitlines()[4]
    assert "while tensor contains int" in line and "frame #" not in result.stdout


def test_a_net_that_was_never_created_logs_the_library_error():
    result = run_python("unknown_type", SUBMIT_TWICE)
    assert "does not exist yet" in result.stderr


@pytest.mark.parametrize("net, text", [
    ("missing_blob", "never_made"),
    ("unnamed", ""),
])
def test_construction_failure_writes_three_lines_and_raises_runtime_error(net, text):
    result = run_python(net, """
        import Zarnik_CPU
        for attempt in range(2):
            try:
                Zarnik_CPU.Predictor()
                print("constructed")
            except RuntimeError as e:
                print("RuntimeError", str(e).splitlines()[0])
    """)
    lines = result.stdout.splitlines()
    # Both attempts start afresh and fail the same way.
    for start in (0, 4):
        assert lines[start:start + 3] == STATUS_LINES[:3]
        assert lines[start + 3].startswith("RuntimeError")
        assert text in lines[start + 3]
    assert STATUS_LINES[3] not in lines
