"""Recurring states as corvane-report --states finds and writes them."""

import json

import numpy as np
import pytest

import corvane
from conftest import assert_same_bits, example_paths, read_csv, read_matrix, run_report


@pytest.mark.parametrize("k", [2, 3, 5])
@pytest.mark.parametrize("which", ["examples", "random"])
@pytest.mark.parametrize("measure", ["Simple Distance", "Correlation Distance"])
def test_states_match_the_report(tmp_path, random_series, which, k, measure):
    paths = example_paths() if which == "examples" else random_series[0]
    run_report(["--measure", measure, "--states", k, "--matrix", "--output", tmp_path] + paths)
    frames = corvane.read_series(paths).frames
    _, matrix = read_matrix(tmp_path / "matrix.csv")

    from_frames = corvane.states(frames, k, measure)
    from_matrix = corvane.states(corvane.pairwise(frames, measure), k)
    rows = read_csv(tmp_path / "states.csv")
    assert rows[0] == ["frame", "state", "silhouette"]
    labels = np.array([int(row[1]) for row in rows[1:]])
    silhouettes = np.array([np.float32(float(row[2])) for row in rows[1:]], dtype=np.float32)
    report = json.loads((tmp_path / "report.json").read_text())["states"]
    names = [row[0] for row in rows[1:]]
    _, transitions = read_matrix(tmp_path / "transitions.csv")

    for found in (from_frames, from_matrix, corvane.states(matrix, k)):
        assert found.k == k == report["k"]
        np.testing.assert_array_equal(found.labels, labels)
        assert_same_bits(found.silhouettes, silhouettes)
        assert [names[i] for i in found.medoids] == report["medoids"]
        assert list(found.sizes) == report["sizes"]
        assert [names[i] for i in found.left_out] == report["left_out"]
        for ours, theirs in ((found.mean_dwell, report["mean_dwell"]),
                             (found.mean_silhouette, report["mean_silhouette"])):
            np.testing.assert_array_equal(
                ours, np.array([np.nan if v is None else v for v in theirs]))
        np.testing.assert_array_equal(found.transitions, transitions.astype(int))
        # Frames that take no part have state 0 and no silhouette.
        assert all(found.labels[i] == 0 and np.isnan(found.silhouettes[i])
                   for i in found.left_out)


def test_frames_taking_no_part_can_leave_too_few_for_k(random_series):
    frames = random_series[1].copy()
    frames[1:, 0, 0] = np.nan  # only the first frame is finite
    with pytest.raises(ValueError, match="only 1 of the 9 frames take part"):
        corvane.states(frames, 2)


@pytest.mark.parametrize("k,words", [(1, "from 2 to 20"), (21, "from 2 to 20"),
                                     (10, "10 states need at least 10 frames")])
def test_k_out_of_range_is_refused(random_series, k, words):
    with pytest.raises(ValueError, match=words):
        corvane.states(random_series[1], k)


def test_a_distance_table_must_be_square_float32():
    with pytest.raises(TypeError, match="float32 C-contiguous array of shape \\(n, n\\)"):
        corvane.states(np.zeros((4, 4)), 2)
    with pytest.raises(ValueError, match="shape \\(n, n\\)"):
        corvane.states(np.zeros((4, 5), np.float32), 2)
