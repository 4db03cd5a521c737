"""What the module refuses, and how: the programs' own messages for files and
frames that do not fit, TypeError for arrays it would have to copy."""

import os

import numpy as np
import pytest

import corvane
from conftest import assert_same_bits, example_paths, run_report, write_plain_frame


def report_refusal(arguments):
    """The first line corvane-report writes to standard error, without its prefix."""
    done = run_report(arguments, check=False)
    assert done.returncode != 0
    first = done.stderr.splitlines()[0]
    assert first.startswith("corvane-report: ")
    return first[len("corvane-report: "):]


# A frame as it is loaded: its diagonal is 0.
GOOD = np.array([[0, 1.5, -2], [3, 0, 0.25], [7, 8, 0]], dtype=np.float32)


@pytest.fixture
def bad_files(tmp_path):
    good = tmp_path / "good.csv"
    write_plain_frame(good, GOOD)
    bad_value = tmp_path / "bad value.csv"
    bad_value.write_text("1,2,3\n4,x,6\n7,8,9\n")
    short = tmp_path / "short.csv"
    short.write_text("1,2,3\n4,5\n7,8,9\n")
    bigger = tmp_path / "bigger.csv"
    write_plain_frame(bigger, np.eye(4, dtype=np.float32))
    missing = tmp_path / "missing.csv"
    return {"good": str(good), "bad value": str(bad_value), "short": str(short),
            "bigger": str(bigger), "missing": str(missing)}


@pytest.mark.parametrize("which", ["bad value", "short", "missing"])
def test_a_file_that_fails_raises_load_error_with_the_reports_message(tmp_path, bad_files, which):
    path = bad_files[which]
    expected = report_refusal(["--output", tmp_path / "out", path])
    with pytest.raises(corvane.LoadError) as raised:
        corvane.read_frame(path)
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == expected
    assert raised.value.path == path
    assert expected == path + ": " + raised.value.explanation
    with pytest.raises(corvane.LoadError) as raised:
        corvane.read_series([bad_files["good"], path])
    assert str(raised.value) == expected


def test_a_frame_that_does_not_fit_the_first_raises_the_reports_message(tmp_path, bad_files):
    paths = [bad_files["good"], bad_files["bigger"]]
    expected = report_refusal(["--output", tmp_path / "out"] + paths)
    with pytest.raises(corvane.LoadError, match="^") as raised:
        corvane.read_series(paths)
    assert str(raised.value) == expected


def test_skip_failed_keeps_the_frames_that_loaded(bad_files):
    paths = [bad_files["good"], bad_files["short"], bad_files["good"], bad_files["bigger"],
             bad_files["missing"]]
    series = corvane.read_series(paths, skip_failed=True)
    assert series.frames.shape == (2, 3, 3)
    assert_same_bits(series.frames[0], GOOD)
    assert_same_bits(series.frames[1], GOOD)
    assert series.paths == [bad_files["good"], bad_files["good"]]
    assert sorted(series.failed) == sorted([bad_files["short"], bad_files["bigger"],
                                            bad_files["missing"]])
    with pytest.raises(corvane.LoadError) as raised:
        corvane.read_frame(bad_files["short"])
    assert series.failed[bad_files["short"]] == raised.value.explanation


def test_paths_may_be_path_objects_and_bytes(bad_files):
    import pathlib
    cells, _ = corvane.read_frame(pathlib.Path(bad_files["good"]))
    cells_from_bytes, _ = corvane.read_frame(os.fsencode(bad_files["good"]))
    assert_same_bits(cells, cells_from_bytes)
    with pytest.raises(TypeError, match="sequence of paths"):
        corvane.read_series(bad_files["good"])


def test_an_unknown_measure_is_refused_in_the_reports_words(tmp_path):
    expected = report_refusal(["--measure", "Manhattan", "--output", tmp_path] + example_paths())
    frames = np.zeros((2, 3, 3), dtype=np.float32)
    for call in (lambda: corvane.pdist(frames, "Manhattan"),
                 lambda: corvane.centre(frames, "min", "Manhattan"),
                 lambda: corvane.states(frames, 2, "Manhattan")):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == expected


FRAMES = np.arange(4 * 5 * 5, dtype=np.float32).reshape(4, 5, 5) % 7


@pytest.mark.parametrize("given", [
    FRAMES.astype(np.float64),
    np.asfortranarray(FRAMES),
    np.concatenate([FRAMES, FRAMES], axis=2)[:, :, :5],
    [FRAMES[0], FRAMES[1].astype(np.float64), FRAMES[2], FRAMES[3]],
    [FRAMES[0].tolist(), FRAMES[1], FRAMES[2], FRAMES[3]],
])
def test_other_layouts_need_copy(given):
    with pytest.raises(TypeError, match="float32 C-contiguous") as raised:
        corvane.pdist(given)
    assert "copy=True" in str(raised.value)
    assert_same_bits(corvane.pdist(given, copy=True), corvane.pdist(FRAMES))
    assert_same_bits(corvane.pairwise(given, "Correlation Distance", copy=True),
                     corvane.pairwise(FRAMES, "Correlation Distance"))


def test_a_sequence_of_frames_is_measured_like_one_array():
    frames = list(FRAMES)
    readonly = FRAMES.copy()
    readonly.flags.writeable = False
    for measure in corvane.measures():
        assert_same_bits(corvane.pdist(frames, measure), corvane.pdist(FRAMES, measure))
        assert_same_bits(corvane.pdist(readonly, measure), corvane.pdist(FRAMES, measure))
        assert_same_bits(corvane.pdist(FRAMES, measure, threads=1),
                         corvane.pdist(FRAMES, measure))


def test_frames_of_other_sizes_are_refused_in_the_programs_words():
    with pytest.raises(ValueError, match=r"^Frames \[frames\[0\]\] and \[frames\[2\]\] are not "
                                         r"compatible$"):
        corvane.pdist([FRAMES[0], FRAMES[1], np.zeros((4, 4), np.float32)])
    with pytest.raises(ValueError, match=r"^Frames \[a\[0\]\] and \[b\[0\]\] are not compatible$"):
        corvane.cdist(FRAMES, np.zeros((2, 6, 6), np.float32))
    with pytest.raises(ValueError, match=r"^Frames \[centre\] and \[frames\[0\]\] are not "
                                         r"compatible$"):
        corvane.distances_from(FRAMES, np.zeros((3, 3), np.float32))


@pytest.mark.parametrize("given,words", [
    (np.zeros((3, 4, 5), np.float32), "4 x 5, not square"),
    (np.zeros((3, 4), np.float32), "got 2 dimensions"),
    ([np.zeros(4, np.float32)], "got 1 dimensions"),
])
def test_frames_that_are_not_square_matrices_are_refused(given, words):
    with pytest.raises(ValueError, match=words):
        corvane.pdist(given)


def test_out_may_be_a_memmap(tmp_path):
    n = len(FRAMES)
    out = np.memmap(tmp_path / "matrix.f32", dtype=np.float32, mode="w+", shape=(n, n))
    returned = corvane.pairwise(FRAMES, "Euclidean Distance", out=out)
    assert returned is out
    out.flush()
    on_disk = np.fromfile(tmp_path / "matrix.f32", dtype=np.float32).reshape(n, n)
    assert_same_bits(on_disk, corvane.pairwise(FRAMES, "Euclidean Distance"))


@pytest.mark.parametrize("out,error", [
    (np.zeros((4, 4), np.float64), TypeError),
    (np.zeros((4, 4), np.float32, order="F")[:, :3], TypeError),
    (np.zeros((4, 5), np.float32), ValueError),
    ([[0.0] * 4] * 4, TypeError),
])
def test_out_of_another_form_is_refused(out, error):
    with pytest.raises(error, match="out must"):
        corvane.pairwise(FRAMES, out=out)


def test_read_only_out_is_refused():
    out = np.zeros((4, 4), np.float32)
    out.flags.writeable = False
    with pytest.raises(TypeError, match="read-only"):
        corvane.pairwise(FRAMES, out=out)


def test_no_frames_and_one_frame():
    assert corvane.pdist(np.zeros((0, 3, 3), np.float32)).shape == (0,)
    assert corvane.pdist(FRAMES[:1]).shape == (0,)
    assert corvane.pairwise(FRAMES[:1]).shape == (1, 1)
    with pytest.raises(ValueError, match="no frames"):
        corvane.centre(np.zeros((0, 3, 3), np.float32))
    with pytest.raises(ValueError, match='"min" or "max"'):
        corvane.centre(FRAMES, "least")
    with pytest.raises(ValueError, match="threads"):
        corvane.pdist(FRAMES, threads=0)


def test_a_centre_index_out_of_range_is_refused():
    with pytest.raises(IndexError, match="centre 4 is out of range for 4 frames"):
        corvane.distances_from(FRAMES, 4)
    with pytest.raises(IndexError, match="centre -5 is out of range"):
        corvane.distances_from(FRAMES, np.int32(-5))


def test_float32_frames_are_read_where_they_lie():
    import tracemalloc
    frames = np.random.default_rng(2).random((500, 40, 40), dtype=np.float32)  # 3.2 MB
    as_float64 = frames.astype(np.float64)
    tracemalloc.start()
    try:
        corvane.mean_distances(frames)
        corvane.mean_distances(list(frames))
        _, peak_without_copy = tracemalloc.get_traced_memory()
        tracemalloc.reset_peak()
        corvane.mean_distances(as_float64, copy=True)
        _, peak_with_copy = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak_without_copy < frames.nbytes / 10
    assert peak_with_copy >= frames.nbytes
