#!/usr/bin/python3
"""The SciPy peer of the SPD benchmarks: what an analyst writes for the
affine-invariant and the log-Euclidean distances between every two frames of
W4 (200 correlation frames of 100 concepts).

    spd_peer.py W4_DIR [--budget SECONDS]

Affine-invariant: for each pair, scipy.linalg.eigh(A, B, eigvals_only=True)
(the generalised eigenvalues, those of B^-1 A), then sqrt(sum(log(l)^2)). The
pairs are taken in pdist's order until the budget (default 20 s) is spent;
when that is before the last pair, the time is scaled by all pairs / pairs
measured and marked so ("affine_scaled"). Log-Euclidean:
scipy.linalg.logm of every frame, then
scipy.spatial.distance.pdist(logs.reshape(n, -1), 'euclidean'), as a whole,
up to three times within the budget, the least time kept.

Prints one JSON object: the wall times in seconds (and the processor
times, which on a shared machine tell the work from the waiting), the pairs measured, the
distance of frames 0 and 1 under both measures (to check against Corvane's),
the versions, and the BLAS and LAPACK SciPy links.
Run with Debian's /usr/bin/python3 (python3-numpy, python3-scipy).
"""
import json
import os
import sys
import time

import numpy as np
import scipy
import scipy.linalg
from scipy.spatial.distance import pdist


def files_of(directory):
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith('.csv'))


def load(paths):
    frames = []
    for path in paths:
        frame = np.loadtxt(path, delimiter=',', dtype=np.float32, ndmin=2).astype(np.float64)
        np.fill_diagonal(frame, 1.0)  # correlation frames
        frames.append(frame)
    return frames


def affine_invariant(a, b):
    eigenvalues = scipy.linalg.eigh(a, b, eigvals_only=True)
    return float(np.sqrt(np.sum(np.log(eigenvalues) ** 2)))


def affine_pass(frames, budget):
    """Every pair in pdist's order until `budget` seconds are spent."""
    n = len(frames)
    total = n * (n - 1) // 2
    done = 0
    processor = time.process_time()
    start = time.perf_counter()
    elapsed = 0.0
    for i in range(n):
        for j in range(i + 1, n):
            affine_invariant(frames[i], frames[j])
            done += 1
            if done % 50 == 0:
                elapsed = time.perf_counter() - start
                if elapsed > budget:
                    break
        else:
            continue
        break
    elapsed = time.perf_counter() - start
    processor = time.process_time() - processor
    return elapsed * total / done, processor * total / done, done, total


def log_euclidean_pass(frames):
    logs = np.stack([scipy.linalg.logm(frame) for frame in frames])
    return pdist(logs.reshape(len(frames), -1), 'euclidean')


def blas_libraries():
    """The BLAS and LAPACK libraries SciPy's extensions load, from the maps."""
    names = set()
    with open('/proc/self/maps') as maps:
        for line in maps:
            path = line.split()[-1]
            base = os.path.basename(path)
            if 'blas' in base or 'lapack' in base:
                names.add(os.path.realpath(path))
    return sorted(names)


def main():
    args = sys.argv[1:]
    budget = 20.0
    if '--budget' in args:
        at = args.index('--budget')
        budget = float(args[at + 1])
        del args[at:at + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    frames = load(files_of(args[0]))

    affine_s, affine_cpu_s, pairs_measured, pairs = affine_pass(frames, budget)
    times = []
    processor = []
    distances = None
    while len(times) < 3 and (not times or sum(times) < budget):
        before = time.process_time()
        start = time.perf_counter()
        distances = log_euclidean_pass(frames)
        times.append(time.perf_counter() - start)
        processor.append(time.process_time() - before)
    report = {
        'frames': len(frames),
        'pairs': pairs,
        'affine_s': affine_s,
        'affine_cpu_s': affine_cpu_s,
        'affine_pairs_measured': pairs_measured,
        'affine_scaled': pairs_measured < pairs,
        'affine_d01': affine_invariant(frames[0], frames[1]),
        'log_euclidean_s': min(times),
        'log_euclidean_cpu_s': processor[times.index(min(times))],
        'log_euclidean_runs': len(times),
        'log_euclidean_d01': float(distances[0]),
        'numpy': np.__version__,
        'scipy': scipy.__version__,
        'libraries': blas_libraries(),
    }
    print(report, file=sys.stderr, flush=True)
    print(json.dumps(report))


if __name__ == '__main__':
    main()
