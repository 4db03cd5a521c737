#!/usr/bin/python3
"""The Python module's speed: corvane.pdist against SciPy on the same arrays,
and the module's cost per call against the same pass inside
corvane_bench_core.

    python_peer.py DATA_DIR [--budget SECONDS]

Needs the module on the path (PYTHONPATH=build-bench/python). Reads W1 and W2
with corvane.read_series, then on W2 times corvane.pdist(frames) ("Simple
Distance") against scipy.spatial.distance.pdist(frames.reshape(n, -1),
"cityblock") on the same float32 array, and on W1 times corvane.pdist alone
(the pass is a fraction of a millisecond there, so what it costs beyond
condensed_pass/W1 of corvane_bench_core is the call's own). Each time is the
least of several runs (other work on a shared machine only ever adds time):
up to 200 within a second for W1, up to five within the budget (default
60 s) for the rest, at least one. Prints one JSON object: the times in
seconds, the runs, and the largest difference between the two W2 results
relative to SciPy's value.
Run with Debian's /usr/bin/python3 (python3-numpy, python3-scipy).
"""
import json
import os
import sys
import time

import numpy as np
import scipy
from scipy.spatial.distance import pdist

import corvane


def files_of(directory):
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith('.csv'))


def least(action, runs, budget):
    """The least wall time of up to `runs` runs within `budget` seconds."""
    times = []
    result = None
    while len(times) < runs and (not times or sum(times) < budget):
        start = time.perf_counter()
        result = action()
        times.append(time.perf_counter() - start)
    return min(times), len(times), result


def main():
    args = sys.argv[1:]
    budget = 60.0
    if '--budget' in args:
        at = args.index('--budget')
        budget = float(args[at + 1])
        del args[at:at + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    root = args[0]
    report = {'numpy': np.__version__, 'scipy': scipy.__version__,
              'python': sys.version.split()[0]}

    w1 = corvane.read_series(files_of(os.path.join(root, 'W1'))).frames
    corvane.pdist(w1)  # the first call sets the module's measures up
    report['W1'] = dict(zip(('pdist_s', 'pdist_runs'),
                            least(lambda: corvane.pdist(w1), 200, 1.0)[:2]))
    report['W1']['frames'] = len(w1)

    w2 = corvane.read_series(files_of(os.path.join(root, 'W2'))).frames
    n = len(w2)
    ours_s, ours_runs, ours = least(lambda: corvane.pdist(w2), 5, budget)
    flat = w2.reshape(n, -1)
    theirs_s, theirs_runs, theirs = least(lambda: pdist(flat, 'cityblock'), 5, budget)
    scale = np.maximum(np.abs(theirs), np.finfo(np.float32).tiny)
    report['W2'] = {
        'frames': n,
        'pdist_s': ours_s, 'pdist_runs': ours_runs,
        'scipy_s': theirs_s, 'scipy_runs': theirs_runs,
        'largest_relative_difference': float(np.max(np.abs(ours - theirs) / scale)),
    }
    print(report, file=sys.stderr, flush=True)
    print(json.dumps(report))


if __name__ == '__main__':
    main()
