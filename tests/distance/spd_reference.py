#!/usr/bin/python3
"""Reference distances for the SPD measures, computed independently with
numpy and scipy in double precision.

Input (argv[1]): a first line "CONCEPTS FRAMES SHRINKAGE", then one line per
frame holding its cells row by row, each as the shortest text of a float32.
Output (argv[2]): for each measure in the order of MEASURES, one line of
FRAMES x FRAMES distances row by row ("nan" for a pair with a frame that
takes no part), each written with repr().
"""

import sys

import numpy as np
import scipy.linalg


def measured_matrix(cells, alpha):
    """The frame's shrunk symmetric part, or None when it takes no part."""
    c = cells.shape[0]
    if c == 0 or not np.all(np.isfinite(cells)):
        return None
    if np.all(np.diag(cells) == 0):
        # As read from a file: a correlation frame, 1s on the diagonal.
        cells = cells + np.eye(c)
    if np.max(np.abs(cells - cells.T)) > 1e-6 * np.max(np.abs(cells)):
        return None
    s = (cells + cells.T) / 2
    s = (1 - alpha) * s + alpha * (np.trace(cells) / c) * np.eye(c)
    values = scipy.linalg.eigh(s, eigvals_only=True)
    if values[0] <= np.sqrt(c) * 2.0**-24 * values[-1]:
        return None
    try:
        scipy.linalg.cholesky(s, lower=True)
    except scipy.linalg.LinAlgError:
        return None
    return s


def log_euclidean(a, b):
    return np.linalg.norm(np.real(scipy.linalg.logm(a)) - np.real(scipy.linalg.logm(b)), "fro")


def log_cholesky(a, b):
    la = scipy.linalg.cholesky(a, lower=True)
    lb = scipy.linalg.cholesky(b, lower=True)
    lower = np.tril(la - lb, -1)
    diagonal = np.log(np.diag(la)) - np.log(np.diag(lb))
    return np.sqrt(np.sum(lower**2) + np.sum(diagonal**2))


def affine_invariant(a, b):
    # The generalised eigenvalues of b v = λ a v: those of L_a⁻¹ b L_a⁻ᵀ.
    values = scipy.linalg.eigh(b, a, eigvals_only=True)
    return np.sqrt(np.sum(np.log(values) ** 2))


def log_det(a, b):
    _, mean = np.linalg.slogdet((a + b) / 2)
    _, first = np.linalg.slogdet(a)
    _, second = np.linalg.slogdet(b)
    return np.sqrt(max(0.0, mean - (first + second) / 2))


def fisher_z(a, b):
    off = ~np.eye(a.shape[0], dtype=bool)
    if np.any(np.abs(a[off]) >= 1) or np.any(np.abs(b[off]) >= 1):
        return float("nan")
    return np.sqrt(np.sum((np.arctanh(a[off]) - np.arctanh(b[off])) ** 2))


MEASURES = [log_euclidean, log_cholesky, affine_invariant, log_det, fisher_z]


def main():
    with open(sys.argv[1]) as source:
        concepts, count, alpha = source.readline().split()
        concepts, count, alpha = int(concepts), int(count), float(alpha)
        frames = []
        for _ in range(count):
            cells = np.array(source.readline().split(), dtype=np.float32)
            frames.append(cells.astype(np.float64).reshape(concepts, concepts))
    measured = [measured_matrix(cells, alpha) for cells in frames]
    with open(sys.argv[2], "w") as out:
        for measure in MEASURES:
            row = []
            for a in measured:
                for b in measured:
                    row.append(float("nan") if a is None or b is None else float(measure(a, b)))
            out.write(" ".join(repr(x) for x in row) + "\n")


if __name__ == "__main__":
    main()
