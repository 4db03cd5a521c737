#!/usr/bin/python3
"""The numpy peer of the core benchmarks.

Loads every file of each workload with numpy.loadtxt and finds the frame with
the smallest and the largest mean Simple Distance (sum of absolute cell
differences) to all frames, vectorised, each pair once. Prints one JSON object:
per workload the median wall times in seconds and the centres found.

Run with Debian's /usr/bin/python3 (python3-numpy):
    /usr/bin/python3 benchmarks/numpy_peer.py DATA_DIR [W1 W2 W3]
"""
import json
import os
import statistics
import sys
import time

import numpy as np


def files_of(directory):
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith('.csv'))


def load(paths):
    frames = []
    for path in paths:
        frame = np.loadtxt(path, delimiter=',', dtype=np.float32, ndmin=2)
        np.fill_diagonal(frame, 0.0)  # as the program reads a frame
        frames.append(frame)
    return frames


def mean_distances(frames):
    """Mean Simple Distance of every frame to all frames, each pair once."""
    x = np.stack([f.reshape(-1) for f in frames])
    n = x.shape[0]
    d = np.zeros((n, n))
    for i in range(n):
        d[i, i:] = np.abs(x[i:] - x[i]).sum(axis=1, dtype=np.float32)
    d = d + np.triu(d, 1).T
    return d.mean(axis=1)


def centre(frames, largest):
    means = mean_distances(frames)
    return int(np.argmax(means) if largest else np.argmin(means))


def timed(action, budget=20.0, repeats=3):
    """Median wall time of up to `repeats` runs, fewer when they are slow."""
    times = []
    result = None
    while len(times) < repeats and (not times or sum(times) < budget):
        start = time.perf_counter()
        result = action()
        times.append(time.perf_counter() - start)
    return statistics.median(times), len(times), result


def main():
    root = sys.argv[1]
    names = sys.argv[2:] or ['W1', 'W2', 'W3']
    report = {'numpy': np.__version__}
    for name in names:
        paths = files_of(os.path.join(root, name))
        load_s, load_runs, frames = timed(lambda: load(paths))
        min_s, min_runs, min_centre = timed(lambda: centre(frames, False))
        max_s, max_runs, max_centre = timed(lambda: centre(frames, True))
        report[name] = {
            'frames': len(frames), 'load_s': load_s, 'load_runs': load_runs,
            'min_s': min_s, 'min_runs': min_runs, 'min_centre': min_centre,
            'max_s': max_s, 'max_runs': max_runs, 'max_centre': max_centre,
        }
        print(name, report[name], file=sys.stderr, flush=True)
    print(json.dumps(report))


if __name__ == '__main__':
    main()
