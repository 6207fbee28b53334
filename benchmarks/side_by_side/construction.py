"""Child of bench.py: Zarnik_CPU.Predictor() against Caffe2 loading the same two serialised nets
from memory, alternating in one process.   construction.py PATHS ROUNDS WARMUP"""
import json
import sys

import Zarnik_CPU
import zarnik_bench

from timing import alternate, print_ratio, print_table


def main():
    paths = json.load(open(sys.argv[1]))
    rounds, warmup = int(sys.argv[2]), int(sys.argv[3])
    nets = zarnik_bench.SerialisedNets(paths["init_net"], paths["predict_net"])
    # Each side's object is dropped inside its timed call, so the two never hold weights at once;
    # the destruction is timed on both sides alike.
    sides = [
        ("Zarnik_CPU.Predictor()", lambda: Zarnik_CPU.Predictor()),
        ("Caffe2 from memory", lambda: zarnik_bench.DirectNets(nets)),
    ]
    samples = alternate(sides, rounds, warmup)
    print_table(f"construction ({rounds} rounds after {warmup} warm-up, alternating)", samples)
    print_ratio(samples, "Zarnik_CPU.Predictor()", "Caffe2 from memory", goal=1.15)


if __name__ == "__main__":
    main()
