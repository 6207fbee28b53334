"""Child of bench.py: submit on a module whose net copies blob "1" to blob "324", against a bare
pybind11 call that takes the same array and returns a new array of the same size.
overhead.py ROUNDS WARMUP CALLS"""
import statistics
import sys

import numpy as np

import Zarnik_CPU
import zarnik_bench

from timing import alternate, print_ratio, print_table


def main():
    rounds, warmup, calls = (int(a) for a in sys.argv[1:4])
    image = np.random.default_rng(42).uniform(-1, 1, (1, 3, 112, 112)).astype(np.float32)
    predictor = Zarnik_CPU.Predictor()
    assert np.array_equal(predictor.submit(image), image)
    assert np.array_equal(zarnik_bench.bare_copy(image), image)
    sides = [
        ("submit on the copy net", lambda: predictor.submit(image)),
        ("bare pybind11 copy", lambda: zarnik_bench.bare_copy(image)),
    ]
    samples = alternate(sides, rounds, warmup, calls)
    print_table(f"overhead per call ({rounds} rounds of {calls} calls after {warmup} warm-up, "
                "alternating)", samples, unit="us")
    print_ratio(samples, "submit on the copy net", "bare pybind11 copy")
    extra = (statistics.median(samples["submit on the copy net"])
             - statistics.median(samples["bare pybind11 copy"])) * 1e6
    print(f"  submit above the bare call: {extra:.2f} us per call "
          f"(goal <= 20 us: {'met' if extra <= 20 else 'MISSED'})")


if __name__ == "__main__":
    main()
