"""corvane.mean_frame against scipy's matrix functions, and against the
mean.csv corvane-report -c mean writes."""

import json

import numpy as np
import pytest

import corvane
from conftest import assert_same_bits, read_matrix, run_report

linalg = pytest.importorskip("scipy.linalg")


def spd_frames(count, concepts, seed):
    """Covariance frames with their variances (a nonzero diagonal), float32."""
    random = np.random.default_rng(seed)
    frames = []
    for i in range(count):
        x = random.standard_normal((concepts, 2 * concepts + 3 + i))
        frames.append((x @ x.T / x.shape[1]).astype(np.float32))
    return np.array(frames)


def measured(frames):
    """The frames as the SPD measures read them at no shrinkage: in double,
    symmetric."""
    wide = frames.astype(np.float64)
    return (wide + np.swapaxes(wide, 1, 2)) / 2


def test_log_euclidean_mean_is_exp_of_the_mean_logm():
    frames = spd_frames(6, 5, 1)
    mean = corvane.mean_frame(frames, "Log-Euclidean Distance")
    logs = [np.real(linalg.logm(s)) for s in measured(frames)]
    expected = linalg.expm(np.mean(logs, axis=0))
    assert mean.kind == "log-euclidean"
    assert mean.used == list(range(6))
    np.testing.assert_allclose(mean.cells, expected, rtol=2e-5, atol=1e-6)


def test_karcher_mean_satisfies_its_condition():
    frames = spd_frames(5, 4, 2)
    mean = corvane.mean_frame(frames, "Affine-Invariant Distance")
    assert mean.kind == "karcher"
    assert mean.converged
    assert 1 <= mean.iterations <= 50
    x = mean.cells.astype(np.float64)
    root = np.real(linalg.sqrtm(x))
    inverse_root = np.linalg.inv(root)
    logs = [np.real(linalg.logm(inverse_root @ s @ inverse_root)) for s in measured(frames)]
    spread = np.mean([np.linalg.norm(log) for log in logs])
    assert np.linalg.norm(np.mean(logs, axis=0)) < 1e-5 * spread


def test_arithmetic_mean_is_the_double_sum_over_n():
    frames = spd_frames(4, 3, 3)
    frames[2, 0, 0] = np.nan
    mean = corvane.mean_frame(frames, "Euclidean Distance")
    assert mean.kind == "arithmetic"
    assert mean.used == [0, 1, 3]
    assert mean.left_out == [2]
    kept = frames[[0, 1, 3]].astype(np.float64)
    assert_same_bits(mean.cells, (kept.sum(axis=0) / 3).astype(np.float32))


@pytest.mark.parametrize(
    "measure", ["Log-Cholesky Distance", "Affine-Invariant Distance", "Fisher z Distance"]
)
def test_report_writes_the_same_mean(tmp_path, measure):
    # Correlation frames as files leave them (the diagonal reads as 0).
    frames = spd_frames(5, 4, 4).astype(np.float64)
    scale = np.sqrt(np.einsum("nii->ni", frames))
    frames = (frames / scale[:, :, None] / scale[:, None, :]).astype(np.float32)
    paths = []
    for i, frame in enumerate(frames):
        path = tmp_path / ("f%d.csv" % i)
        np.savetxt(path, frame, delimiter=",", fmt="%.9g")
        paths.append(str(path))
    out = tmp_path / "out"
    run_report(["-m", measure, "-c", "mean", "--shrinkage", "0.1", "-o", out] + paths)
    series = corvane.read_series(paths)
    mean = corvane.mean_frame(series.frames, measure, shrinkage=0.1)
    _, written = read_matrix(out / "mean.csv")
    off = ~np.eye(4, dtype=bool)
    assert_same_bits(written[off], mean.cells[off])
    report = json.loads((out / "report.json").read_text())
    assert report["centre"]["name"] == mean.name == "mean of 5 frames"
    assert report["mean"]["mean_kind"] == mean.kind
