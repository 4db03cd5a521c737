#!/usr/bin/python3
"""The all-pairs work in tiles against one run, and the matrix as .npy against
the matrix as CSV, as whole processes on the same files.

    tiles_peer.py REPORT WORKLOAD_DIR [--tiles 16] [--jobs 2] [--repeats 3]

Prints one JSON object:
- "single": the wall time of `corvane-report -o OUT FILES` (the minimum of
  the repeats);
- "tiled": the wall time of the T tiles run by GNU parallel, --jobs at a
  time, then the merge: "tiles_wall" (parallel's whole run), "merge_wall",
  their sum "pipeline_wall", "tile_walls_sum" (every tile's own wall time,
  from parallel's job log) and "ratio" = pipeline_wall / single;
- "matrix": each form written by the report and read back whole: "npy"
  (--matrix-format npy, then numpy.load) and "csv" (--matrix, then
  pandas.read_csv), each less a run that writes no matrix, and their ratio.

The merged files are compared with the single run's, byte for byte; a
difference ends the benchmark with an error.
"""

import argparse
import filecmp
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        sys.exit("%s ended with status %d: %s" % (command[0], done.returncode,
                                                   done.stderr.decode(errors="replace")[-2000:]))
    return time.perf_counter() - start


def best(repeats, run):
    return min(run() for _ in range(repeats))


def same_files(a, b):
    names = sorted(os.listdir(a))
    if names != sorted(os.listdir(b)):
        return False
    return all(filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False) for n in names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("report")
    parser.add_argument("workload")
    parser.add_argument("--tiles", type=int, default=16)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--measure", default="Simple Distance")
    parser.add_argument("--no-matrix", action="store_true", help="skip the matrix forms")
    args = parser.parse_args()
    if shutil.which("parallel") is None:
        sys.exit("GNU parallel is missing (Debian's parallel)")

    files = sorted(glob.glob(os.path.join(args.workload, "*.csv")))
    work = tempfile.mkdtemp(prefix="corvane-tiles-")
    try:
        single = os.path.join(work, "single")

        def run_single(extra=(), out=single):
            shutil.rmtree(out, ignore_errors=True)
            return timed([args.report, "-q", "-m", args.measure, "-c", "min", *extra, "-o", out,
                          *files])

        single_wall = best(args.repeats, run_single)

        tiles = os.path.join(work, "tiles")
        merged = os.path.join(work, "merged")
        log = os.path.join(work, "joblog")
        listing = os.path.join(work, "files.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("".join(p + "\n" for p in files))

        def run_tiled():
            shutil.rmtree(tiles, ignore_errors=True)
            shutil.rmtree(merged, ignore_errors=True)
            if os.path.exists(log):
                os.remove(log)
            # The names reach each tile from the list, not through parallel's
            # command line (which holds about 64 KB); -q quotes the words.
            tile_command = [
                "parallel", "-q", "-j", str(args.jobs), "--halt", "now,fail=1", "--joblog", log,
                args.report, "-q", "-m", args.measure, "--tiles", str(args.tiles), "--tile", "{}",
                "-o", tiles, "--files-from", listing, ":::", *[str(i) for i in range(args.tiles)],
            ]
            tiles_wall = timed(tile_command)
            merge_wall = timed([args.report, "-q", "--merge", tiles, "-m", args.measure, "-c", "min",
                                "-o", merged])
            with open(log, encoding="utf-8") as f:
                rows = [line.split("\t") for line in f.read().splitlines()[1:]]
            walls = sum(float(row[3]) for row in rows)
            return tiles_wall, merge_wall, walls

        runs = [run_tiled() for _ in range(args.repeats)]
        tiles_wall, merge_wall, walls = min(runs, key=lambda r: r[0] + r[1])
        if not same_files(single, merged):
            sys.exit("the merged files differ from the single run's")

        result = {
            "frames": len(files),
            "measure": args.measure,
            "single": single_wall,
            "tiled": {
                "tiles": args.tiles,
                "jobs": args.jobs,
                "tiles_wall": tiles_wall,
                "merge_wall": merge_wall,
                "pipeline_wall": tiles_wall + merge_wall,
                "tile_walls_sum": walls,
                "ratio": (tiles_wall + merge_wall) / single_wall,
            },
        }
        if args.no_matrix:
            json.dump(result, sys.stdout, indent=1)
            print()
            return

        none = best(args.repeats, lambda: run_single((), os.path.join(work, "none")))

        def npy_round_trip():
            out = os.path.join(work, "npy")
            wall = run_single(("--matrix-format", "npy"), out)
            start = time.perf_counter()
            values = np.load(os.path.join(out, "matrix.npy"))
            with open(os.path.join(out, "matrix_names.txt"), encoding="utf-8") as f:
                names = f.read().splitlines()
            assert values.shape == (len(names), len(names))
            return wall + time.perf_counter() - start

        def csv_round_trip():
            out = os.path.join(work, "csv")
            wall = run_single(("--matrix",), out)
            start = time.perf_counter()
            table = pd.read_csv(os.path.join(out, "matrix.csv"), index_col=0)
            values = table.to_numpy(np.float32)
            assert values.shape[0] == values.shape[1]
            return wall + time.perf_counter() - start

        npy = best(args.repeats, npy_round_trip) - none
        csv = best(args.repeats, csv_round_trip) - none
        result["matrix"] = {"no_matrix_run": none, "npy": npy, "csv": csv, "ratio": csv / npy}
        json.dump(result, sys.stdout, indent=1)
        print()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
