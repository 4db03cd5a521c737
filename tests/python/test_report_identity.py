"""The module's numbers are corvane-report's, bit for bit: the same series
through both, every measure, compared with the files the report writes."""

import json
import warnings

import numpy as np
import pytest
import scipy.spatial.distance

import corvane
from conftest import (assert_same_bits, example_paths, float32_column, read_csv, read_matrix,
                      run_report, write_plain_frame)


@pytest.fixture(params=["examples", "random"])
def series_paths(request, random_series):
    if request.param == "examples":
        paths = example_paths()
        assert len(paths) == 12
        return paths
    return random_series[0]


@pytest.mark.parametrize("measure", corvane.measures())
def test_matrix_distances_and_centres_match_the_report(tmp_path, series_paths, measure):
    run_report(["--measure", measure, "--matrix", "--centre", "min", "--output", tmp_path]
               + series_paths)
    series = corvane.read_series(series_paths)
    frames = series.frames
    n = len(series_paths)
    assert frames.shape[0] == n and frames.dtype == np.float32

    labels, matrix = read_matrix(tmp_path / "matrix.csv")
    assert labels == series.names
    assert_same_bits(corvane.pairwise(frames, measure), matrix)
    assert_same_bits(corvane.pdist(frames, measure), matrix[np.triu_indices(n, 1)])
    assert_same_bits(corvane.cdist(frames[:3], frames, measure), matrix[:3])

    report = json.loads((tmp_path / "report.json").read_text())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        assert corvane.centre(frames, "min", measure) == report["min"]["index"]
        assert corvane.centre(frames, "max", measure) == report["max"]["index"]
    centre = report["centre"]["index"]

    rows = read_csv(tmp_path / "distances.csv")
    assert rows[0] == ["frame", "distance", "mean_distance"]
    assert [row[0] for row in rows[1:]] == series.names
    assert_same_bits(corvane.distances_from(frames, centre, measure), float32_column(rows, 1))
    assert_same_bits(corvane.distances_from(frames, frames[centre], measure),
                     float32_column(rows, 1))
    assert_same_bits(corvane.distances_from(frames, np.int64(centre - n), measure),
                     float32_column(rows, 1))
    means = corvane.mean_distances(frames, measure)
    assert means.dtype == np.float64
    assert_same_bits(means.astype(np.float32), float32_column(rows, 2))


@pytest.mark.parametrize("measure", ["Simple Distance", "Correlation Distance"])
def test_skip_nonfinite_centre_matches_the_report(tmp_path, random_series, measure):
    paths, _ = random_series
    for which in ("min", "max"):
        run_report(["--measure", measure, "--centre", which, "--skip-nonfinite", "--output",
                    tmp_path / which] + paths)
        report = json.loads((tmp_path / which / "report.json").read_text())
        frames = corvane.read_series(paths).frames
        assert report["left_out_not_finite"] == [{"name": "frame04.csv", "index": 4}]
        found = corvane.centre(frames, which, measure, skip_nonfinite=True)
        assert found == report["centre"]["index"]
    # Without skipping, the frame with a NaN spoils every mean under Simple
    # Distance, and the search falls back to the first frame, saying so.
    with pytest.warns(RuntimeWarning, match="cannot choose a centre"):
        assert corvane.centre(frames, "min", "Simple Distance") == 0


def test_series_frames_are_the_files_frames(random_series):
    paths, written = random_series
    series = corvane.read_series(paths)
    assert series.frames.flags["C_CONTIGUOUS"]
    # Every frame is loaded with its diagonal set to 0.
    expected = written.copy()
    expected[:, np.arange(7), np.arange(7)] = 0
    assert_same_bits(series.frames, expected)
    for i, path in enumerate(paths):
        cells, concepts = corvane.read_frame(path)
        assert cells.shape == (7, 7) and cells.dtype == np.float32
        assert_same_bits(cells, series.frames[i])
        assert concepts == series.concepts == list("ABCDEFG")


def test_series_keeps_the_files_diagonals(random_series):
    paths, written = random_series
    series = corvane.read_series(paths)
    assert series.diagonals.shape == (9, 7) and series.diagonals.dtype == np.float32
    assert_same_bits(series.diagonals, np.diagonal(written, axis1=1, axis2=2))


SPD_MEASURES = ["Log-Euclidean Distance", "Log-Cholesky Distance", "Affine-Invariant Distance",
                "Log-Det Distance", "Fisher z Distance"]


@pytest.mark.parametrize("measure", SPD_MEASURES)
def test_covariance_files_match_the_report_with_their_diagonals(tmp_path, measure):
    # The SPD measures read a file's own diagonal: with the kept diagonals put
    # back, the module measures a covariance series as the report does.
    rng = np.random.default_rng(29)
    paths = []
    for i in range(6):
        samples = rng.standard_normal((5, 9 + i)) * rng.uniform(0.2, 0.9, (5, 1))
        cells = (np.cov(samples) * 0.8).astype(np.float32)
        path = tmp_path / ("cov%d.csv" % i)
        write_plain_frame(path, cells)
        paths.append(str(path))
    run_report(["--measure", measure, "--matrix", "--output", tmp_path / "out"] + paths)
    _, matrix = read_matrix(tmp_path / "out" / "matrix.csv")
    series = corvane.read_series(paths)
    frames = series.frames.copy()
    frames[:, np.arange(5), np.arange(5)] = series.diagonals
    assert np.all(np.isfinite(matrix))
    assert_same_bits(corvane.pairwise(frames, measure), matrix)


@pytest.mark.parametrize("measure,metric", [("Simple Distance", "cityblock"),
                                            ("Euclidean Distance", "euclidean")])
def test_agrees_with_scipy(measure, metric):
    rng = np.random.default_rng(7)
    frames = rng.uniform(-3.0, 3.0, (40, 11, 11)).astype(np.float32)
    expected = scipy.spatial.distance.pdist(frames.reshape(40, -1).astype(np.float64), metric)
    np.testing.assert_allclose(corvane.pdist(frames, measure), expected, rtol=1e-5)
    cross = scipy.spatial.distance.cdist(frames[:5].reshape(5, -1).astype(np.float64),
                                         frames.reshape(40, -1).astype(np.float64), metric)
    np.testing.assert_allclose(corvane.cdist(frames[:5], frames, measure), cross, rtol=1e-5,
                               atol=1e-6)
    square = corvane.pairwise(frames, measure)
    np.testing.assert_array_equal(square, scipy.spatial.distance.squareform(
        corvane.pdist(frames, measure)))


def test_version_is_the_programs():
    done = run_report(["--version"])
    assert done.stdout.strip() == "corvane-report " + corvane.__version__


@pytest.mark.parametrize("measure", corvane.measures())
def test_frames_of_many_concepts_match_row_by_row(measure):
    # Frames this large are measured in pieces of a few rows each, so that
    # Ctrl-C is seen soon; the pieces give each row's own bits.
    rng = np.random.default_rng(11)
    frames = rng.standard_normal((70, 200, 200)).astype(np.float32)
    matrix = corvane.pairwise(frames, measure)
    for i in (0, 1, 51, 52, 69):
        assert_same_bits(matrix[i], corvane.distances_from(frames, i, measure))
