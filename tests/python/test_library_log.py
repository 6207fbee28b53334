"""What reaches standard error: the inference library's errors, not its warnings or info lines,
unless the user asks glog for them."""
from conftest import STATUS_LINES, run_python

PREDICT_ONCE = """
    import numpy as np, Zarnik_CPU
    p = Zarnik_CPU.Predictor()
    out = p.submit(np.zeros((1, 3, 112, 112), np.float32))
    print(out.shape, bool(np.isfinite(out).all()))
"""


def test_construction_and_submit_write_only_the_status_lines():
    result = run_python("default", PREDICT_ONCE)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == STATUS_LINES + ["(1, 512) True"]
    assert result.stderr == ""


def test_a_users_own_glog_level_is_kept():
    result = run_python("copy", PREDICT_ONCE, env={"GLOG_minloglevel": "0"})
    assert result.returncode == 0, result.stderr
    assert "GlobalInit should be run before any other API calls" in result.stderr
