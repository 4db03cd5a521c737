"""What the tests of the Python module share: the module of this build,
corvane-report of this build, and series on disk."""

import csv
import glob
import os
import subprocess

import numpy as np
import pytest

import corvane

REPORT = os.environ.get("CORVANE_REPORT", "")
EXAMPLES = os.environ.get(
    "CORVANE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples")
)


def example_paths():
    return sorted(glob.glob(os.path.join(EXAMPLES, "week*.csv")))


def run_report(arguments, check=True):
    """Runs corvane-report of this build; its completed process."""
    if not REPORT:
        pytest.fail("CORVANE_REPORT must name the corvane-report of this build")
    done = subprocess.run(
        [REPORT, "--quiet"] + [str(a) for a in arguments],
        capture_output=True,
        text=True,
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
    )
    if check and done.returncode != 0:
        pytest.fail("corvane-report failed: " + done.stderr)
    return done


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def float32_column(rows, column):
    return np.array([np.float32(float(row[column])) for row in rows[1:]], dtype=np.float32)


def read_matrix(path):
    """matrix.csv (or any labelled file): the labels and the float32 values."""
    rows = read_csv(path)
    labels = rows[0][1:]
    values = np.array([[np.float32(float(v)) for v in row[1:]] for row in rows[1:]],
                      dtype=np.float32)
    return labels, values


def assert_same_bits(actual, expected):
    """Equal bit for bit, except that any NaN matches any NaN (a NaN's payload
    is not defined, and the files write every NaN as "nan")."""
    actual = np.asarray(actual)
    expected = np.asarray(expected)
    assert actual.dtype == expected.dtype
    assert actual.shape == expected.shape
    nan = np.isnan(actual)
    np.testing.assert_array_equal(nan, np.isnan(expected))
    bits = {4: np.uint32, 8: np.uint64}[actual.dtype.itemsize]
    np.testing.assert_array_equal(actual[~nan].view(bits), expected[~nan].view(bits))


def write_plain_frame(path, cells):
    """A frame file of numbers alone, each in text that reads back to the same float."""
    with open(path, "w", encoding="ascii") as f:
        for row in cells:
            f.write(",".join(repr(float(v)) for v in row) + "\n")


@pytest.fixture(scope="session")
def random_series(tmp_path_factory):
    """Nine frames of seven concepts, on disk: a spread of values, a NaN cell in
    one frame (so that it takes no part in the states), and two equal frames."""
    folder = tmp_path_factory.mktemp("random")
    rng = np.random.default_rng(20261218)
    frames = (rng.standard_normal((9, 7, 7)) * rng.uniform(0.1, 50.0, (9, 1, 1))).astype(np.float32)
    frames[4, 2, 5] = np.nan
    frames[7] = frames[1]
    paths = []
    for i, cells in enumerate(frames):
        path = folder / ("frame%02d.csv" % i)
        write_plain_frame(path, cells)
        paths.append(str(path))
    return paths, frames
