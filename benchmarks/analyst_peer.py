#!/usr/bin/python3
"""The whole-program peer: the script an analyst writes for corvane-report's job.

    analyst_peer.py run OUTPUT_DIR FILE...
        The script itself: reads each file with pandas.read_csv, measures every
        pair with scipy.spatial.distance.pdist(x, 'cityblock') (Simple
        Distance), takes the frame with the largest mean distance as the
        centre, and writes the centre's distances and the whole matrix with
        DataFrame.to_csv, as `corvane-report -c max --matrix` does.

    analyst_peer.py compare CORVANE_REPORT DATA_DIR [W2 W3] [--runs N]
        Times both as whole processes on each workload's files, in turn
        (report, script, report, script, ...), and prints one JSON object: per
        workload the median wall seconds of each and the median of the ratios
        script / report taken pair by pair, so a drift of the machine's speed
        during the runs falls on both sides of each ratio.

Run with Debian's /usr/bin/python3 (python3-pandas, python3-scipy).
"""
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(output, paths):
    import numpy as np
    import pandas as pd
    from scipy.spatial.distance import pdist, squareform

    frames = [pd.read_csv(path, header=None).to_numpy(dtype=np.float32) for path in paths]
    for frame in frames:
        np.fill_diagonal(frame, 0.0)  # the program ignores the diagonal
    x = np.stack([frame.reshape(-1) for frame in frames])
    matrix = squareform(pdist(x, 'cityblock'))
    means = matrix.mean(axis=1)
    centre = int(np.argmax(means))
    names = [os.path.basename(path) for path in paths]
    os.makedirs(output, exist_ok=True)
    pd.DataFrame({'frame': names, 'distance': matrix[centre], 'mean_distance': means}) \
        .to_csv(os.path.join(output, 'distances.csv'), index=False)
    pd.DataFrame(matrix, index=names, columns=names).to_csv(os.path.join(output, 'matrix.csv'))


def files_of(directory):
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith('.csv'))


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def compare(report, root, names, runs):
    result = {'machine': platform.processor() or platform.machine(), 'runs': runs}
    with open('/proc/cpuinfo') as cpuinfo:
        for line in cpuinfo:
            if line.startswith('model name'):
                result['machine'] = line.split(':', 1)[1].strip()
                break
    scratch = tempfile.mkdtemp(prefix='corvane-peer-')
    try:
        for name in names:
            paths = files_of(os.path.join(root, name))
            ours = [report, '-q', '-c', 'max', '--matrix', '-o', os.path.join(scratch, 'report')]
            theirs = [sys.executable, os.path.abspath(__file__), 'run',
                      os.path.join(scratch, 'script')]
            wall(ours + paths)  # warm the page cache for both
            report_s, script_s, ratios = [], [], []
            for _ in range(runs):
                a = wall(ours + paths)
                b = wall(theirs + paths)
                report_s.append(a)
                script_s.append(b)
                ratios.append(b / a)
            result[name] = {
                'frames': len(paths),
                'report_s': statistics.median(report_s),
                'script_s': statistics.median(script_s),
                'ratio': statistics.median(ratios),
                'ratio_min': min(ratios),
                'ratio_max': max(ratios),
            }
            print(name, result[name], file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(json.dumps(result))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'run':
        run(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'compare':
        args = sys.argv[4:]
        runs = 5
        if '--runs' in args:
            at = args.index('--runs')
            runs = int(args[at + 1])
            del args[at:at + 2]
        compare(sys.argv[2], sys.argv[3], args or ['W2', 'W3'], runs)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
