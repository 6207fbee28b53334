"""The default network's PyTorch twin (an independent engine) computes what the embedded
Caffe2 network computes, and refuses weight files that do not fit it.

The twin file is ZARNIK_TWIN_FILE, or else the build's default_network/twin.bin, which the build
writes with the default network. Torch runs in child interpreters, apart from the Zarnik_CPU
module of this process.
"""
import os
import pathlib
import subprocess
import textwrap

import numpy as np
import pytest

from conftest import BUILD, PYTHON, ROOT, run_python

DEFAULT_NET_DIR = pathlib.Path(os.environ.get("ZARNIK_DEFAULT_NET_DIR", BUILD / "default_network"))
TWIN_MODULE_DIR = ROOT / "tools" / "default_network"


@pytest.fixture(scope="module")
def twin_file():
    if not (DEFAULT_NET_DIR / "init_net.pb").exists():
        pytest.skip(f"the module embeds nets of its own, not the default network ({DEFAULT_NET_DIR})")
    # The build writes the twin with the default network, in the same step.
    twin = pathlib.Path(os.environ.get("ZARNIK_TWIN_FILE", DEFAULT_NET_DIR / "twin.bin"))
    assert twin.exists(), f"no twin file beside the default network: {twin}"
    return twin


def run_torch(code):
    env = dict(os.environ, PYTHONPATH=str(TWIN_MODULE_DIR))
    result = subprocess.run([PYTHON, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                            env=env, timeout=300)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_twin_computes_what_the_embedded_network_computes(twin_file, tmp_path):
    images = np.random.default_rng(11).uniform(-1, 1, (2, 1, 3, 112, 112)).astype(np.float32)
    np.save(tmp_path / "images.npy", images)
    caffe2 = run_python("default", f"""
        import numpy as np, Zarnik_CPU
        predictor = Zarnik_CPU.Predictor()
        images = np.load({str(tmp_path / "images.npy")!r})
        np.save({str(tmp_path / "caffe2.npy")!r}, np.stack([predictor.submit(x) for x in images]))
    """)
    assert caffe2.returncode == 0, caffe2.stderr
    run_torch(f"""
        import numpy as np, torch, torch_twin
        model = torch_twin.load_twin({str(twin_file)!r})
        images = np.load({str(tmp_path / "images.npy")!r})
        with torch.no_grad():
            out = [model(torch.from_numpy(x)).numpy() for x in images]
        np.save({str(tmp_path / "torch.npy")!r}, np.stack(out))
    """)

    ours = np.load(tmp_path / "caffe2.npy")
    theirs = np.load(tmp_path / "torch.npy")
    assert ours.shape == theirs.shape == (2, 1, 512)
    for mine, reference in zip(ours, theirs):
        scale = np.abs(reference).max()
        assert np.isfinite(mine).all()
        assert np.abs(mine - reference).max() <= 1e-4 * scale
    # An embedding of order one that follows its input.
    assert 0.5 < np.abs(theirs).max() < 20
    assert np.abs(theirs[0] - theirs[1]).max() > 0.5


def test_twin_loader_refuses_files_that_do_not_fit(twin_file, tmp_path):
    data = twin_file.read_bytes()
    name = b'"stem_conv.weight"'
    assert name in data[:4096]
    cases = {
        "truncated": data[: len(data) // 2],
        "foreign": b"NOTATWIN" + data[8:],
        "renamed": data.replace(name, b'"stem_conv.weighz"', 1),
    }
    for case, blob in cases.items():
        (tmp_path / case).write_bytes(blob)
    out = run_torch(f"""
        import torch_twin
        for case in {sorted(cases)!r}:
            try:
                torch_twin.load_twin({str(tmp_path)!r} + "/" + case)
                print(case, "loaded")
            except ValueError:
                print(case, "refused")
    """)
    assert sorted(out.split("\n")[:-1]) == [f"{case} refused" for case in sorted(cases)]
