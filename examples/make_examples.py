#!/usr/bin/env python3
"""Writes the example frame series: twelve weekly maps of the same twelve
concepts. The weights drift steadily from week to week; week 08 is the odd one
out, with a burst of strong links. Deterministic: the same files every run.

Usage: python3 make_examples.py [output directory, default: this directory]
"""

import os
import random
import sys

CONCEPTS = 12
WEEKS = 12
ODD_WEEK = 8
SEED = 20260105


def clamp(value):
    return max(-1.0, min(1.0, value))


def make_series(rng):
    base = [[rng.uniform(-0.6, 0.6) for _ in range(CONCEPTS)] for _ in range(CONCEPTS)]
    drift = [[rng.uniform(-0.5, 0.5) for _ in range(CONCEPTS)] for _ in range(CONCEPTS)]
    series = []
    for week in range(1, WEEKS + 1):
        progress = (week - 1) / (WEEKS - 1)
        frame = []
        for r in range(CONCEPTS):
            row = []
            for c in range(CONCEPTS):
                if r == c:
                    row.append(0.0)
                    continue
                value = base[r][c] + progress * drift[r][c] + rng.gauss(0.0, 0.03)
                if week == ODD_WEEK and rng.random() < 0.2:
                    # The odd week: a fifth of the links jump to a strong opposite sign.
                    value = -0.9 if value > 0 else 0.9
                row.append(clamp(value))
            frame.append(row)
        series.append(frame)
    return series


def format_value(value):
    text = f"{value:.2f}"
    return "0.00" if text == "-0.00" else text


def write_frame(path, frame):
    lines = [",".join(format_value(v) for v in row) for row in frame]
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(SEED)
    for week, frame in enumerate(make_series(rng), start=1):
        write_frame(os.path.join(directory, f"week{week:02d}.csv"), frame)


if __name__ == "__main__":
    main()
