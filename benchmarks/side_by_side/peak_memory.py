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


def module_file_pages():
    """Resident bytes of the mappings of Zarnik_CPU's own file, where its model texts lie."""
    total, counting = 0, False
    with open("/proc/self/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:  # a mapping's header line
                counting = len(fields) >= 6 and fields[5].endswith("/Zarnik_CPU.so")
            elif counting and fields[0] == "Rss:":
                total += int(fields[1]) * 1024
    return total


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
    files_before = module_file_pages()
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
        "held_module_file": module_file_pages() - files_before if side == "zarnik" else 0,
    }))
    del held


if __name__ == "__main__":
    main()
