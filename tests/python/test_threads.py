"""Python threads calling submit at once, on one Predictor and on one each: every call gets
exactly what the same call made alone gets. The interpreter lock is held for a whole call, so
calls take turns; these tests hold whatever lets calls overlap to the same results."""
import threading

import numpy as np
import pytest

import Zarnik_CPU
from conftest import run_python

SHAPE = (1, 3, 112, 112)
THREADS = 4
CALLS = 24
DTYPE_MESSAGE = "Incorrect array dtype, expecting float32"


def in_threads(count, work):
    """Runs work(i) for i in range(count), all threads released at once; returns the results."""
    start = threading.Barrier(count)
    results = [None] * count
    errors = []

    def body(i):
        start.wait()
        try:
            results[i] = work(i)
        except BaseException as error:  # handed to the test's own thread
            errors.append(error)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


def own_inputs(thread):
    rng = np.random.default_rng(thread)
    return [rng.standard_normal(SHAPE).astype(np.float32) for _ in range(CALLS)]


def echo_calls(predictor, thread):
    """Submits this thread's inputs, each after a refused call; returns (input, result) pairs."""
    pairs = []
    for x in own_inputs(thread):
        with pytest.raises(Zarnik_CPU.nqException, match=DTYPE_MESSAGE):
            predictor.submit(x.astype(np.float64))
        pairs.append((x, predictor.submit(x)))
    return pairs


@pytest.mark.parametrize("sharing", ["one predictor", "one each"])
def test_each_call_gets_its_own_input_back(sharing):
    # The copy net returns what reached blob "1": a call that saw another call's input, or its
    # output, would show it.
    shared = Zarnik_CPU.Predictor()

    def work(thread):
        predictor = shared if sharing == "one predictor" else Zarnik_CPU.Predictor()
        return echo_calls(predictor, thread)

    for pairs in in_threads(THREADS, work):
        assert len(pairs) == CALLS
        for x, result in pairs:
            assert result.tobytes() == x.tobytes()


def test_default_network_gives_the_serial_numbers_from_threads():
    result = run_python("default", f"""
        import threading
        import numpy as np, Zarnik_CPU

        inputs = [np.random.default_rng(k).uniform(-1, 1, {SHAPE}).astype(np.float32)
                  for k in range(4)]
        shared = Zarnik_CPU.Predictor()
        serial = [shared.submit(x).tobytes() for x in inputs]
        others = [Zarnik_CPU.Predictor(), Zarnik_CPU.Predictor()]
        # Three threads on the shared predictor, each starting at another input, and one thread on
        # each of the others.
        plans = [(shared, k) for k in range(3)] + [(p, 0) for p in others]
        start = threading.Barrier(len(plans))
        outcome = [None] * len(plans)

        def body(i):
            predictor, first = plans[i]
            start.wait()
            order = [(first + n) % len(inputs) for n in range(len(inputs))]
            outcome[i] = all(predictor.submit(inputs[k]).tobytes() == serial[k] for k in order)

        threads = [threading.Thread(target=body, args=(i,)) for i in range(len(plans))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("outcome", *outcome)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "outcome" + " True" * 5
