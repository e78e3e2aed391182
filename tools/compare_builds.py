#!/usr/bin/env python3
"""Compares the render speed of two builds on a busy machine.

Runs the old and the new build at the same time, both pinned to one core, so
that both share whatever else that core does in those seconds, and compares
their CPU time: a benchmark of kivo_bench (CPU time per iteration) and
kivo-render --threads 1 on the dense 16-channel song (tools/dense_song.py;
user + system seconds of the whole process). The two start in turn first from
round to round. Prints each round and the median of new / old; below 1 the new
build is faster. Two copies of one build come out up to about 1 % apart
(where the code lands in memory): read a smaller difference as none.

    tools/compare_builds.py OLD-BUILD NEW-BUILD [rounds]   (default 6)
      --core N       the core (default: the last one)
      --filter RE    the kivo_bench benchmarks (default: the whole
                     instrument, 16 parts x 8 voices, one thread)
      --seconds S    the song's length (default 60); 0 skips the song
      --min-time S   each benchmark's --benchmark_min_time (default 3)
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_pair(commands, core):
    """Starts the commands at once on `core`; returns (stdout, CPU seconds) of each."""
    procs = []
    for command in commands:
        procs.append(subprocess.Popen(["taskset", "-c", str(core)] + command,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True))
    results = []
    for proc in procs:
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            sys.exit("failed: " + " ".join(proc.args))
        results.append((out, usage.ru_utime + usage.ru_stime))
    return results


def bench_cpu(out):
    """CPU time per iteration of each benchmark in kivo_bench's JSON output."""
    benchmarks = json.loads(out)["benchmarks"] if out.strip() else []
    if not benchmarks:
        sys.exit("no benchmark matches the filter")
    return {b["name"] + " (" + b["time_unit"] + ")": b["cpu_time"] for b in benchmarks}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("rounds", nargs="?", type=int, default=6)
    parser.add_argument("--core", type=int, default=os.cpu_count() - 1)
    parser.add_argument("--filter", default="BM_Instrument16PartsOf8Voices/1/8/")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--min-time", default="3")
    args = parser.parse_args()
    builds = [os.path.abspath(args.old), os.path.abspath(args.new)]
    for build in builds:
        for program in ("kivo_bench", "kivo-render"):
            if not os.access(os.path.join(build, program), os.X_OK):
                sys.exit(f"{build} has no {program} (a Release build with the benchmarks)")

    with tempfile.TemporaryDirectory(prefix="kivo-compare-") as scratch:
        song = os.path.join(scratch, "dense.mid")
        if args.seconds > 0:
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "dense_song.py"), song,
                            str(args.seconds)], check=True, stdout=subprocess.DEVNULL)
        ratios = {}
        for r in range(args.rounds):
            order = [0, 1] if r % 2 == 0 else [1, 0]
            bench = [[os.path.join(builds[i], "kivo_bench"), "--benchmark_filter=" + args.filter,
                      "--benchmark_min_time=" + args.min_time, "--benchmark_format=json"] for i in order]
            runs = dict(zip(order, run_pair(bench, args.core)))
            old, new = bench_cpu(runs[0][0]), bench_cpu(runs[1][0])
            line = []
            for name in old:
                ratios.setdefault(name, []).append(new[name] / old[name])
                line.append(f"{name} {old[name]:.1f} -> {new[name]:.1f}")
            if args.seconds > 0:
                render = [[os.path.join(builds[i], "kivo-render"), "--threads", "1", song,
                           os.path.join(scratch, f"out{i}.wav")] for i in order]
                runs = dict(zip(order, run_pair(render, args.core)))
                ratios.setdefault("dense song CPU s", []).append(runs[1][1] / runs[0][1])
                line.append(f"dense song {runs[0][1]:.2f} s -> {runs[1][1]:.2f} s")
            print(f"round {r + 1} ({'old' if order[0] == 0 else 'new'} first): " + "; ".join(line), flush=True)
        for name, values in ratios.items():
            print(f"{name}: new / old median {statistics.median(values):.3f} "
                  f"(range {min(values):.3f}-{max(values):.3f}, {len(values)} rounds)")


if __name__ == "__main__":
    main()
