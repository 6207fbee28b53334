"""Runs one prediction on the network embedded in the built module and prints the result."""
import os
import sys

import numpy as np

build = os.environ.get("ZARNIK_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "build"))
sys.path.insert(0, os.path.join(build, "python"))
import Zarnik_CPU  # noqa: E402

predictor = Zarnik_CPU.Predictor()
image = np.random.default_rng(0).uniform(-1.0, 1.0, (1, 3, 112, 112)).astype(np.float32)
output = predictor.submit(image)
print(f"output: shape {output.shape}, dtype {output.dtype}")
print("first values:", np.array2string(output.ravel()[:8], precision=5))
print(f"norm: {np.linalg.norm(output):.5f}")
