"""PyTorch twin of the default network that make_default_network builds for Caffe2.

`load_twin(path)` builds the same architecture and loads the weights that
`make_default_network --twin <path>` wrote, in eval mode. As a script it runs the twin on a
raw float32 (1, 3, 112, 112) input (or a fixed random one) and prints the output's statistics
and the eager time per run:

    python3 torch_twin.py TWIN [--input RAW] [--output RAW] [--runs N] [--threads T]
"""
import argparse
import json
import struct
import time

import numpy as np
import torch
from torch import nn

STAGES = ((3, 64), (4, 128), (6, 256), (3, 512))
STEM_CHANNELS = 64
EMBEDDING_SIZE = 512
FINAL_SIZE = 7
EPSILON = 1e-5
INPUT_SHAPE = (1, 3, 112, 112)
MAGIC = b"ZTWIN001"
ALIGNMENT = 64


class ResidualBlock(nn.Module):
    def __init__(self, in_channels, out_channels, stride):
        super().__init__()
        self.bn1 = nn.BatchNorm2d(in_channels, eps=EPSILON)
        self.conv1 = nn.Conv2d(in_channels, out_channels, 3, 1, 1, bias=False)
        self.bn2 = nn.BatchNorm2d(out_channels, eps=EPSILON)
        self.prelu = nn.PReLU(out_channels)
        self.conv2 = nn.Conv2d(out_channels, out_channels, 3, stride, 1, bias=False)
        self.bn3 = nn.BatchNorm2d(out_channels, eps=EPSILON)
        if stride != 1 or in_channels != out_channels:
            self.shortcut_conv = nn.Conv2d(in_channels, out_channels, 1, stride, 0, bias=False)
            self.shortcut_bn = nn.BatchNorm2d(out_channels, eps=EPSILON)
        else:
            self.shortcut_conv = None

    def forward(self, x):
        y = self.bn3(self.conv2(self.prelu(self.bn2(self.conv1(self.bn1(x))))))
        shortcut = x if self.shortcut_conv is None else self.shortcut_bn(self.shortcut_conv(x))
        return y + shortcut


class DefaultNetwork(nn.Module):
    def __init__(self):
        super().__init__()
        self.stem_conv = nn.Conv2d(INPUT_SHAPE[1], STEM_CHANNELS, 3, 1, 1, bias=False)
        self.stem_bn = nn.BatchNorm2d(STEM_CHANNELS, eps=EPSILON)
        self.stem_prelu = nn.PReLU(STEM_CHANNELS)
        blocks = []
        channels = STEM_CHANNELS
        for count, width in STAGES:
            for b in range(count):
                blocks.append(ResidualBlock(channels, width, 2 if b == 0 else 1))
                channels = width
        self.blocks = nn.Sequential(*blocks)
        self.final_bn = nn.BatchNorm2d(channels, eps=EPSILON)
        self.fc = nn.Linear(channels * FINAL_SIZE * FINAL_SIZE, EMBEDDING_SIZE)
        self.embedding_bn = nn.BatchNorm1d(EMBEDDING_SIZE, eps=EPSILON)

    def forward(self, x):
        x = self.stem_prelu(self.stem_bn(self.stem_conv(x)))
        x = self.final_bn(self.blocks(x))
        return self.embedding_bn(self.fc(torch.flatten(x, 1)))


def read_twin(path):
    """The twin file's tensors as a dict of name -> float32 array."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:8] != MAGIC:
        raise ValueError(f"{path}: not a twin file")
    (length,) = struct.unpack_from("<Q", blob, 8)
    index = json.loads(blob[16:16 + length].decode("utf-8"))
    data_start = (16 + length + ALIGNMENT - 1) // ALIGNMENT * ALIGNMENT
    tensors = {}
    for entry in index["tensors"]:
        shape = tuple(entry["shape"])
        count = int(np.prod(shape))
        offset = data_start + entry["offset"]
        if offset + 4 * count > len(blob):
            raise ValueError(f"{path}: {entry['name']} runs past the end of the file")
        tensors[entry["name"]] = np.frombuffer(blob, "<f4", count, offset).reshape(shape)
    return tensors


def load_twin(path):
    """DefaultNetwork with the twin file's weights, in eval mode; every tensor must match."""
    model = DefaultNetwork()
    tensors = read_twin(path)
    state = {k: v for k, v in model.state_dict().items() if not k.endswith("num_batches_tracked")}
    if set(state) != set(tensors):
        missing = sorted(set(state) - set(tensors))
        extra = sorted(set(tensors) - set(state))
        raise ValueError(f"{path}: tensors do not fit the model; missing {missing}, extra {extra}")
    with torch.no_grad():
        for name, target in state.items():
            if tuple(target.shape) != tensors[name].shape:
                raise ValueError(f"{path}: {name} has shape {tensors[name].shape}, "
                                 f"expected {tuple(target.shape)}")
            target.copy_(torch.from_numpy(tensors[name].copy()))
    return model.eval()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("twin")
    parser.add_argument("--input", help="raw float32 (1, 3, 112, 112) file")
    parser.add_argument("--output", help="write the (1, 512) output as raw float32")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--threads", type=int, default=0, help="torch threads (0: default)")
    args = parser.parse_args()
    if args.threads:
        torch.set_num_threads(args.threads)

    model = load_twin(args.twin)
    if args.input:
        image = np.fromfile(args.input, "<f4").reshape(INPUT_SHAPE)
    else:
        image = np.random.default_rng(42).uniform(-1, 1, INPUT_SHAPE).astype(np.float32)
    x = torch.from_numpy(image)
    times = []
    with torch.no_grad():
        out = model(x)
        for _ in range(args.runs):
            start = time.perf_counter()
            out = model(x)
            times.append((time.perf_counter() - start) * 1000)
    y = out.numpy()
    print(f"output {list(y.shape)}: mean {y.mean():.6g}, std {y.std():.6g}, "
          f"min {y.min():.6g}, max {y.max():.6g}, finite {np.isfinite(y).sum()}/{y.size}")
    if times:
        print(f"{len(times)} runs: median {np.median(times):.2f} ms, min {min(times):.2f} ms")
    if args.output:
        y.astype("<f4").tofile(args.output)


if __name__ == "__main__":
    main()
