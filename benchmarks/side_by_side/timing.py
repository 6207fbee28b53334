"""Alternating timings and their summary lines, shared by the side-by-side benchmarks."""
import statistics
import time


def alternate(sides, rounds, warmup, calls=1, settle=0.0):
    """Runs every side in turn, `calls` times each per round, rotating the order every round so
    that no side always follows the same one. The first `warmup` rounds are not kept.
    `settle` seconds of sleep before each side let the previous side's worker threads, which
    spin for a while after their work (OpenBLAS for about 0.1 s), go idle instead of competing.
    `sides` is a list of (name, callable); returns {name: [seconds per call, one per round]}."""
    samples = {name: [] for name, _ in sides}
    for r in range(warmup + rounds):
        shift = r % len(sides)
        for name, work in sides[shift:] + sides[:shift]:
            if settle:
                time.sleep(settle)
            start = time.perf_counter()
            for _ in range(calls):
                work()
            seconds = (time.perf_counter() - start) / calls
            if r >= warmup:
                samples[name].append(seconds)
    return samples


UNITS = {"s": 1.0, "ms": 1e3, "us": 1e6}


def print_table(title, samples, unit="ms"):
    scale = UNITS[unit]
    width = max(len(name) for name in samples)
    print(title)
    print(f"  {'side':<{width}}  {'median':>10}  {'min':>10}  {'max':>10}")
    for name, values in samples.items():
        print(f"  {name:<{width}}  {statistics.median(values) * scale:>7.2f} {unit:<2}"
              f"  {min(values) * scale:>7.2f} {unit:<2}  {max(values) * scale:>7.2f} {unit:<2}")


def ratio(samples, numerator, denominator):
    return statistics.median(samples[numerator]) / statistics.median(samples[denominator])


def print_ratio(samples, numerator, denominator, goal=None):
    """The ratio of the medians, and beside it the median of the rounds' own ratios, which the
    machine's slower swings (other load) disturb less since a round's two sides run back to back."""
    value = ratio(samples, numerator, denominator)
    per_round = statistics.median(a / b for a, b in zip(samples[numerator], samples[denominator]))
    verdict = ""
    if goal is not None:
        verdict = f"  (goal <= {goal:.2f}: {'met' if value <= goal else 'MISSED'})"
    print(f"  ratio {numerator} / {denominator}: {value:.3f}{verdict}; per round {per_round:.3f}")
    return value
