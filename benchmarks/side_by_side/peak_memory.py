"""Child of bench.py: the resident memory that one construction adds to this process.
peak_memory.py PATHS zarnik|caffe2   Prints one line of JSON (bytes): the peak of the total
(VmHWM) and the sampled peaks of the total and of anonymous memory, each above what the process
held before, and what it still holds after."""
import json
import sys

import zarnik_bench


def hwm():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise KeyError("VmHWM")


def main():
    paths, side = json.load(open(sys.argv[1])), sys.argv[2]
    if side == "zarnik":
        import Zarnik_CPU

        def construct():
            return Zarnik_CPU.Predictor()
    else:
        nets = zarnik_bench.SerialisedNets(paths["init_net"], paths["predict_net"])

        def construct():
            return zarnik_bench.DirectNets(nets)
    before = zarnik_bench.resident()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # restarts VmHWM from the current resident size
    sampler = zarnik_bench.RssSampler()
    held = construct()
    peaks = sampler.stop()
    after = zarnik_bench.resident()
    print(json.dumps({
        "peak": hwm() - before["total"],
        "sampled_peak": peaks["total"] - before["total"],
        "anonymous_peak": peaks["anonymous"] - before["anonymous"],
        "held": after["total"] - before["total"],
        "held_anonymous": after["anonymous"] - before["anonymous"],
    }))
    del held


if __name__ == "__main__":
    main()
