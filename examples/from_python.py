#!/usr/bin/env python3
"""Reads the example series with the Python module, measures the distances
between every two weeks, finds three recurring states and draws the matrix
with the weeks ordered by state, into matrix_by_state.png in the folder given
(the current folder by default). Needs the module corvane, numpy and
matplotlib.

    python3 examples/from_python.py --output /tmp/corvane-example
"""
import argparse
import glob
import os
import sys

import numpy as np

import corvane

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", default=".", help="the folder to write the picture into")
    parser.add_argument("--measure", default="Simple Distance", choices=corvane.measures())
    parser.add_argument("--states", type=int, default=3, help="how many states to find")
    arguments = parser.parse_args()
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("from_python.py: skipped: matplotlib is not installed (python3-matplotlib)")
        return 77

    series = corvane.read_series(sorted(glob.glob(os.path.join(HERE, "week*.csv"))))
    matrix = corvane.pairwise(series.frames, arguments.measure)
    found = corvane.states(matrix, arguments.states)

    # Weeks of one state together, states in the order of their medoids,
    # each state's weeks in their own order; weeks that take no part last.
    order = sorted(range(len(series)), key=lambda i: (found.labels[i] or found.k + 1, i))
    ordered = matrix[np.ix_(order, order)]

    figure, axes = plt.subplots(figsize=(7, 6), dpi=100)
    image = axes.imshow(ordered, cmap="viridis")
    figure.colorbar(image, ax=axes, label=arguments.measure)
    labels = ["%s (%d)" % (series.names[i].removesuffix(".csv"), found.labels[i]) for i in order]
    axes.set_xticks(range(len(order)), labels, rotation=90)
    axes.set_yticks(range(len(order)), labels)
    # Lines between the states.
    edges = np.cumsum(found.sizes)[:-1] - 0.5
    for edge in edges:
        axes.axhline(edge, color="white", linewidth=1.5)
        axes.axvline(edge, color="white", linewidth=1.5)
    axes.set_title("%d weeks in %d states (corvane %s)" % (len(series), found.k,
                                                          corvane.__version__))
    figure.tight_layout()

    os.makedirs(arguments.output, exist_ok=True)
    path = os.path.join(arguments.output, "matrix_by_state.png")
    figure.savefig(path)
    print("states by week:", " ".join(str(label) for label in found.labels))
    print("wrote", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
