"""matrix.npy, corvane-report's matrix as numpy's own file: numpy maps it, and
it holds matrix.csv's numbers and names, whether one run or tiles wrote it."""

import numpy as np
import pytest

from conftest import assert_same_bits, example_paths, read_matrix, run_report


@pytest.fixture(params=["examples", "random"])
def series_paths(request, random_series):
    if request.param == "examples":
        return example_paths()
    return random_series[0]


@pytest.mark.parametrize("measure", ["Simple Distance", "Correlation Distance"])
def test_npy_maps_to_the_csv_matrix(tmp_path, series_paths, measure):
    run_report(["--measure", measure, "--matrix", "--output", tmp_path / "csv"] + series_paths)
    run_report(["--measure", measure, "--matrix-format", "npy", "--output", tmp_path / "npy"]
               + series_paths)
    labels, expected = read_matrix(tmp_path / "csv" / "matrix.csv")

    matrix = np.load(tmp_path / "npy" / "matrix.npy", mmap_mode="r")
    assert isinstance(matrix, np.memmap)
    assert matrix.dtype == np.dtype("<f4")
    assert matrix.shape == (len(series_paths), len(series_paths))
    assert not np.isfortran(matrix)
    assert_same_bits(np.array(matrix), expected)

    names = (tmp_path / "npy" / "matrix_names.txt").read_text(encoding="utf-8").splitlines()
    assert names == labels
    # The rest of the set is the csv run's.
    assert (tmp_path / "npy" / "distances.csv").read_bytes() == \
        (tmp_path / "csv" / "distances.csv").read_bytes()


@pytest.mark.parametrize("tiles", [1, 3])
def test_tiles_merge_into_the_same_npy(tmp_path, random_series, tiles):
    paths = random_series[0]
    run_report(["--matrix-format", "npy", "-c", "max", "--output", tmp_path / "whole"] + paths)
    for tile in range(tiles):
        run_report(["--tiles", tiles, "--tile", tile, "--output", tmp_path / "tiles"] + paths)
    run_report(["--merge", tmp_path / "tiles", "--matrix-format", "npy", "-c", "max",
                "--output", tmp_path / "merged"])
    for name in ["matrix.npy", "matrix_names.txt", "distances.csv", "report.json"]:
        assert (tmp_path / "merged" / name).read_bytes() == \
            (tmp_path / "whole" / name).read_bytes(), name
    matrix = np.load(tmp_path / "merged" / "matrix.npy", mmap_mode="r")
    assert np.isnan(matrix[4]).all()  # the frame with a NaN cell
