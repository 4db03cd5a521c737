#!/usr/bin/env python3
"""Writes 40 rolling-window correlation frames of 8 made-up sector returns,
named as an analyst's script names them ("rolling window 1970Q1-1974Q4.csv"),
into the folder given: a series whose names share a long beginning and differ
near their end. Standard library only.

    python3 examples/rolling_windows.py /tmp/rolling
"""
import math
import os
import random
import sys

SECTORS = 8
WINDOW = 60  # months
STEP = 3     # months between windows
FRAMES = 40


def correlation(rows):
    m = len(rows)
    mean = [sum(r[i] for r in rows) / m for i in range(SECTORS)]
    sd = [math.sqrt(sum((r[i] - mean[i]) ** 2 for r in rows) / (m - 1)) for i in range(SECTORS)]
    return [[sum((r[i] - mean[i]) * (r[j] - mean[j]) for r in rows) / (m - 1) / sd[i] / sd[j]
             for j in range(SECTORS)] for i in range(SECTORS)]


def quarter(month):
    return f"{1970 + month // 12}Q{1 + (month % 12) // 3}"


def main(folder):
    os.makedirs(folder, exist_ok=True)
    random.seed(7)
    # Calm and stressed regimes take turns: in stress the sectors move together.
    returns = []
    for t in range(FRAMES * STEP + WINDOW):
        common = random.gauss(0, 1) * (1.0 if (t // 45) % 2 == 0 else 0.3)
        returns.append([common + random.gauss(0, 1) for _ in range(SECTORS)])
    for w in range(FRAMES):
        start = w * STEP
        name = f"rolling window {quarter(start)}-{quarter(start + WINDOW - 3)}.csv"
        with open(os.path.join(folder, name), "w") as f:
            for row in correlation(returns[start:start + WINDOW]):
                f.write(",".join(f"{v:.6f}" for v in row) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "rolling")
