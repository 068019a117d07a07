#!/usr/bin/env python3
"""Summarises a run of bench/run.sh: the core benchmarks as a table, how flat
the time per marker stays from 10k to 1M markers, the memory figures, and
each performance target, met or not.

    python3 bench/summary.py BUILD_DIR/bench-results
"""
import json
import os
import re
import sys

SIZES = ["10k", "100k", "1M"]
SHAPES = ["typical", "rules", "files", "nolocations", "hugemessages"]
OPS = ["baseline_memchr", "load_first", "reload", "api_first", "api_reload", "filter_pattern", "write"]
FLAT_OPS = ["load_first", "reload", "filter_pattern", "write"]


def load_runs(path):
    """{(op, shape, size): run} from one benchmark program's JSON output: the
    median aggregate when there are repetitions, else the single run."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        kind = b.get("run_type")
        if kind == "aggregate" and b.get("aggregate_name") != "median":
            continue
        parts = b["run_name"].split("/")
        key = tuple(parts[:3])
        if kind == "aggregate" or key not in runs:
            runs[key] = b
    return data.get("context", {}), runs


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else "build/bench-results"
    core = os.path.join(results, "core_bench.json")
    if not os.path.exists(core):
        sys.exit("no core_bench.json in " + results)
    context, runs = load_runs(core)
    sizes = [s for s in SIZES if any(k[2] == s for k in runs)]

    print("Core benchmarks (median of the repetitions; x_memchr = speed as a"
          " fraction of the memchr baseline on the same file)")
    print(f"{'benchmark':<40} {'ms':>9} {'MB/s':>8} {'markers/s':>11} {'ns/marker':>10} {'x_memchr':>9}")
    for size in sizes:
        for shape in SHAPES:
            for op in OPS:
                b = runs.get((op, shape, size))
                if not b:
                    continue
                print(f"{op + '/' + shape + '/' + size:<40} {ms(b):>9.2f}"
                      f" {b.get('bytes_per_second', 0) / 1e6:>8.0f}"
                      f" {b.get('items_per_second', 0) / 1e6:>10.2f}M"
                      f" {b.get('per_marker', 0) * 1e9:>10.0f}"
                      f" {b.get('x_memchr', 0):>9.3f}")

    print()
    print("Time per marker against the 10k file (flat: every size within 0.70x-1.30x)")
    flat_fail = []
    for op in FLAT_OPS + ["baseline_memchr"]:
        for shape in SHAPES:
            base = runs.get((op, shape, "10k"))
            if not base or len(sizes) < 2:
                continue
            cells, worst = [], 1.0
            for size in sizes:
                b = runs.get((op, shape, size))
                if not b:
                    continue
                r = b["per_marker"] / base["per_marker"]
                worst = max(worst, r, 1 / r if r else 0)
                cells.append(f"{size} {b['per_marker'] * 1e9:7.0f} ns ({r:4.2f}x)")
            ok = worst <= 1.3
            if not ok and op != "baseline_memchr":
                flat_fail.append(f"{op}/{shape}")
            print(f"  {op + '/' + shape:<30} " + "   ".join(cells) + ("" if ok else "   <- not flat"))

    print()
    print("The same against the memchr baseline: x_memchr at each size (the baseline itself")
    print("runs faster per marker on 10k files, which stay in the processor's caches)")
    for op in FLAT_OPS:
        for shape in SHAPES:
            values = [(size, runs[(op, shape, size)].get("x_memchr")) for size in sizes
                      if (op, shape, size) in runs]
            values = [(size, v) for size, v in values if v]
            if len(values) < 2:
                continue
            lo, hi = min(v for _, v in values), max(v for _, v in values)
            ok = hi / lo <= 1.3
            print(f"  {op + '/' + shape:<30} " +
                  "   ".join(f"{size} {v:6.3f}" for size, v in values) +
                  f"   spread {hi / lo:4.2f}x" + ("" if ok else "   <- not flat"))

    memory = os.path.join(results, "memory.txt")
    mem = {}
    if os.path.exists(memory):
        print()
        print("Memory (mkrmem):")
        with open(memory) as f:
            for line in f:
                print("  " + line.rstrip())
                m = re.match(r"(first|second) load .*peak .*\(([\d.]+)x file\).*resident .*?([\d.]+) MiB \(([\d.]+)x file\)", line)
                if m:
                    mem[m.group(1)] = (float(m.group(2)), float(m.group(3)), float(m.group(4)))

    print()
    print("Targets")
    top = sizes[-1]

    def target(text, ok):
        print(f"  [{'met' if ok else 'NOT MET'}] {text}")

    for op, goal in (("api_first", 0.25), ("load_first", 0.25), ("api_reload", 0.3), ("reload", 0.3)):
        b = runs.get((op, "typical", top))
        if b:
            target(f"{op} typical/{top} at >= {goal} of memchr: {b['x_memchr']:.3f}"
                   f" ({b['bytes_per_second'] / 1e6:.0f} MB/s, {ms(b) / 1e3:.2f} s)",
                   b["x_memchr"] >= goal)
    low = [(shape, runs[("load_first", shape, top)]["x_memchr"]) for shape in SHAPES
           if ("load_first", shape, top) in runs]
    if low:
        target(f"load_first of every shape at {top} at >= 0.2 of memchr: " +
               ", ".join(f"{shape} {x:.3f}" for shape, x in low), min(x for _, x in low) >= 0.2)
    target("time per marker flat within 30% from 10k to " + top + " (load, reload, filter, write)"
           + ("" if not flat_fail else ": not flat for " + ", ".join(flat_fail)), not flat_fail)
    if "first" in mem:
        peak, res_mib, res = mem["first"]
        target(f"peak resident during the load <= 1.5x the file: {peak:.2f}x", peak <= 1.5)
        target(f"resident after the load <= 1x the file: {res:.2f}x", res <= 1.0)
        if "second" in mem:
            grow = mem["second"][1] - res_mib
            target(f"a second load does not grow resident memory: {grow:+.1f} MiB"
                   f" ({grow / res_mib * 100:+.1f}%)", grow <= 0.01 * res_mib)
    b = runs.get(("filter_pattern", "typical", top))
    if b:
        rate = b["items_per_second"] / 1e6
        target(f"ApplyFilter with a pattern over typical/{top} at >= 5M markers/s: {rate:.1f}M/s",
               rate >= 5)

    others = [f for f in sorted(os.listdir(results)) if f.endswith("_bench.json") and f != "core_bench.json"]
    for name in others:
        _, other = load_runs(os.path.join(results, name))
        print()
        print(name[:-5] + " (median times)")
        for key, b in other.items():
            print(f"  {'/'.join(key):<40} {ms(b):>10.3f} ms")

    print()
    ctx = context
    print(f"Run: {ctx.get('date', '?')} on {ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')}"
          f" CPUs at {ctx.get('mhz_per_cpu', '?')} MHz, load average {ctx.get('load_avg', '?')}")


if __name__ == "__main__":
    main()
