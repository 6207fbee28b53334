"""Side-by-side benchmarks of the built module; scripts/bench runs this after building.

    bench.py [--build DIR] [--only construction,memory,inference,overhead] [--threads 1,8]
             [--quick]

Each pair runs in child processes of its own (only one Zarnik_CPU fits in a process), both sides
alternating in the same process after a warm-up; each table gives median, min and max, and the
ratio of the pair is the ratio of the medians."""
import argparse
import json
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3"  # Debian's interpreter, with Debian's NumPy and torch
PARTS = ("construction", "memory", "inference", "overhead")
THREAD_VARIABLES = ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS")


def child_env(*module_dirs, threads=None):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(HERE), *module_dirs])
    if threads is not None:
        for name in THREAD_VARIABLES:
            env[name] = str(threads)
    return env


def run(command, env, keep=False):
    """Runs a child, passing its lines through except the module's status lines; returns the
    lines kept when `keep`."""
    kept = []
    with subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True) as child:
        for line in child.stdout:
            if line.startswith("[Zarnik] "):
                continue
            if keep:
                kept.append(line)
            else:
                print(line, end="", flush=True)
    if child.returncode != 0:
        sys.exit(f"bench: {' '.join(map(str, command))} failed ({child.returncode})")
    return kept


def script(name):
    return [PYTHON, str(HERE / name)]


def thread_note():
    values = [f"{name}={os.environ[name]}" for name in THREAD_VARIABLES if name in os.environ]
    return ", ".join(values) if values else f"libraries' defaults ({os.cpu_count()} cores)"


def construction(paths, config, quick):
    print(f"== construction (threads: {thread_note()})", flush=True)
    rounds, warmup = (2, 1) if quick else (11, 1)
    run(script("construction.py") + [config, str(rounds), str(warmup)],
        child_env(paths["module_dir"], paths["bench_module_dir"]))
    print("breakdown of one construction (the module's own loader functions, timed step by step):",
          flush=True)
    run([paths["breakdown"], "1" if quick else "5"], child_env())


def memory(paths, config):
    print("== resident memory added by one construction (a fresh process for each side)",
          flush=True)
    init_size = os.path.getsize(paths["init_net"])
    mib = 2 ** 20
    print(f"  serialised init net: {init_size / mib:.1f} MiB ({init_size} bytes); peak = VmHWM, "
          "anonymous = sampled every 0.5 ms, without mapped file pages; Caffe2's side has read "
          "the serialised nets before")
    figures = {}
    for side, label in (("caffe2", "Caffe2 from memory"), ("zarnik", "Zarnik_CPU.Predictor()")):
        lines = run(script("peak_memory.py") + [config, side],
                    child_env(paths["module_dir"], paths["bench_module_dir"]), keep=True)
        f = figures[side] = json.loads(lines[-1])
        goal = ""
        if side == "zarnik":
            met = f["peak"] <= figures["caffe2"]["peak"]
            goal = f"  (goal <= Caffe2's peak: {'met' if met else 'MISSED'})"
        print(f"  {label:<24} peak +{f['peak'] / mib:6.0f} MiB = "
              f"{f['peak'] / init_size:4.2f} x init net{goal}")
        print(f"  {'':<24} anonymous peak +{f['anonymous_peak'] / mib:6.0f} MiB = "
              f"{f['anonymous_peak'] / init_size:4.2f} x; held after construction "
              f"+{f['held'] / mib:.0f} MiB (anonymous +{f['held_anonymous'] / mib:.0f} MiB)")
    texts = figures["zarnik"]["held_module_file"]
    print(f"  pages of the module file (its model texts among them) left resident by construction:"
          f" {texts / mib:.1f} MiB (goal: no text pages: {'met' if texts < 4 * mib else 'MISSED'})")


def inference(paths, config, threads, quick):
    if not paths["embeds_default_network"]:
        print("== inference skipped: the module embeds nets of its own, and the PyTorch twin is "
              "the default network's")
        return
    rounds, warmup = (3, 2) if quick else (20, 3)
    for count in threads:
        settings = ", ".join(f"{v}={count}" for v in THREAD_VARIABLES)
        print(f"== inference at {count} thread(s): {settings}, torch.set_num_threads({count}); "
              "a process of its own", flush=True)
        run(script("inference.py") + [config, str(count), str(rounds), str(warmup)],
            child_env(paths["module_dir"], paths["bench_module_dir"], threads=count))


def overhead(paths, quick):
    print("== overhead of the module (threads: 1)", flush=True)
    rounds, warmup, calls = (3, 1, 200) if quick else (21, 2, 1000)
    run(script("overhead.py") + [str(rounds), str(warmup), str(calls)],
        child_env(paths["copy_module_dir"], paths["bench_module_dir"], threads=1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build",
                        default=os.environ.get("ZARNIK_BUILD_DIR", HERE.parents[1] / "build"))
    parser.add_argument("--only", default=",".join(PARTS))
    parser.add_argument("--threads", default="1,8")
    parser.add_argument("--quick", action="store_true", help="few rounds, to check that it runs")
    args = parser.parse_args()
    config = str(pathlib.Path(args.build).resolve() / "benchmarks" / "bench_paths.json")
    paths = json.load(open(config))
    parts = args.only.split(",")
    unknown = set(parts) - set(PARTS)
    if unknown:
        parser.error(f"unknown parts {sorted(unknown)}; choose from {', '.join(PARTS)}")
    load = ", ".join(f"{v:.1f}" for v in os.getloadavg())
    print(f"{os.cpu_count()} cores; load average {load} (other work on the machine skews the "
          "figures, the 8-thread ones most)", flush=True)
    if "construction" in parts:
        construction(paths, config, args.quick)
    if "memory" in parts:
        memory(paths, config)
    if "inference" in parts:
        inference(paths, config, [int(t) for t in args.threads.split(",")], args.quick)
    if "overhead" in parts:
        overhead(paths, args.quick)


if __name__ == "__main__":
    main()
