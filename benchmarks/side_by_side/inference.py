"""Child of bench.py: submit on the embedded network against its PyTorch twin (eager, and frozen
+ optimize_for_inference) and against the plain-CPU-operator form of the same network run by
Caffe2, on one input, alternating in one process.   inference.py PATHS THREADS ROUNDS WARMUP

bench.py starts one process per thread count with OMP_NUM_THREADS, OPENBLAS_NUM_THREADS and
MKL_NUM_THREADS set to it; torch.set_num_threads is set to it here as well."""
import importlib.util
import json
import statistics
import sys

import numpy as np
import torch

import Zarnik_CPU
import zarnik_bench

from timing import alternate, print_ratio, print_table


def load_twin(paths):
    spec = importlib.util.spec_from_file_location("torch_twin", paths["twin_script"])
    twin = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(twin)
    return twin.load_twin(paths["twin"])


def multiply_adds(model, example):
    """Multiply-adds of one forward pass: those of every convolution and linear layer, which
    carry all but a sliver of the network's arithmetic."""
    total = 0

    def count(layer, _, output):
        nonlocal total
        if isinstance(layer, torch.nn.Conv2d):
            per_output = layer.in_channels // layer.groups * layer.kernel_size[0] * layer.kernel_size[1]
            total += output.numel() * per_output
        elif isinstance(layer, torch.nn.Linear):
            total += output.numel() * layer.in_features

    hooks = [layer.register_forward_hook(count) for layer in model.modules()
             if isinstance(layer, (torch.nn.Conv2d, torch.nn.Linear))]
    with torch.no_grad():
        model(example)
    for hook in hooks:
        hook.remove()
    return total


def print_throughput(samples, macs):
    """GFLOP/s of each side at its median time, two floating-point operations per multiply-add."""
    print(f"  the network: {macs / 1e9:.3f} G multiply-adds per image")
    for name, values in samples.items():
        print(f"  {name:<24} {2 * macs / statistics.median(values) / 1e9:8.1f} GFLOP/s")


def best_mode(model, example):
    with torch.no_grad():
        frozen = torch.jit.freeze(torch.jit.trace(model, example))
        return torch.jit.optimize_for_inference(frozen)


def main():
    paths = json.load(open(sys.argv[1]))
    threads, rounds, warmup = (int(a) for a in sys.argv[2:5])
    torch.set_num_threads(threads)

    image = np.random.default_rng(42).uniform(-1, 1, (1, 3, 112, 112)).astype(np.float32)
    x = torch.from_numpy(image)
    predictor = Zarnik_CPU.Predictor()
    eager = load_twin(paths)
    best = best_mode(eager, x)
    plain = zarnik_bench.DirectNets(
        zarnik_bench.SerialisedNets(paths["plain_init_net"], paths["plain_predict_net"]))

    with torch.no_grad():
        reference = eager(x).numpy()
        agreement = {
            "submit": predictor.submit(image),
            "torch best": best(x).numpy(),
            "caffe2 plain": plain.run(image),
        }
        scale = float(np.abs(reference).max())
        print(f"outputs against PyTorch eager (max |eager| {scale:.3g}): " + ", ".join(
            f"{name} max |diff| {float(np.abs(out - reference).max()):.3g}"
            for name, out in agreement.items()))

        sides = [
            ("submit", lambda: predictor.submit(image)),
            ("torch eager", lambda: eager(x)),
            ("torch frozen+optimized", lambda: best(x)),
            ("caffe2 plain operators", lambda: plain.run(image)),
        ]
        samples = alternate(sides, rounds, warmup, settle=0.3)
    print_table(f"inference at {threads} thread(s) ({rounds} rounds after {warmup} warm-up, "
                "alternating, 0.3 s apart)", samples)
    print_throughput(samples, multiply_adds(eager, x))
    print_ratio(samples, "submit", "torch eager", goal=0.8)
    print_ratio(samples, "submit", "torch frozen+optimized", goal=1.0)
    print_ratio(samples, "submit", "caffe2 plain operators")


if __name__ == "__main__":
    main()
