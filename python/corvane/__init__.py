"""Corvane's frames, measures, centres and states from Python.

The numbers are the programs' own: this module is built from the same
libraries as ``corvane`` and ``corvane-report``, so a distance computed here
has the very bits that ``corvane-report`` writes for it.

A *frame* is a square matrix of float32 cells whose rows and columns are
labelled by the same concepts. A list of frames is given as a float32
C-contiguous array of shape ``(n, c, c)`` or as a sequence of float32
C-contiguous arrays of shape ``(c, c)``; such arrays are read where they lie,
without a copy. Any other dtype or layout raises TypeError unless
``copy=True`` is passed, which converts a copy first.

The measuring functions release the GIL and use every core (``threads=``
limits them); Ctrl-C stops a long call with KeyboardInterrupt.

Functions
---------
read_frame      -- one frame file: (cells, concepts)
read_series     -- a series of frame files, as corvane-report loads it
measures        -- the names of the registered measures
pdist           -- condensed distances between every two frames (SciPy's order)
pairwise        -- the n x n distances between every two frames
cdist           -- the distances between two lists of frames
mean_distances  -- each frame's mean distance to all frames
distances_from  -- every frame's distance from a centre
centre          -- the frame of least or greatest mean distance
states          -- recurring states: k-medoids on the distances
"""

import os as _os
import warnings as _warnings

from . import _corvane

__version__ = _corvane.__version__

LoadError = _corvane.LoadError

DEFAULT_MEASURE = "Simple Distance"

__all__ = [
    "DEFAULT_MEASURE",
    "LoadError",
    "MeanFrame",
    "Series",
    "States",
    "cdist",
    "centre",
    "distances_from",
    "mean_distances",
    "mean_frame",
    "measures",
    "pairwise",
    "pdist",
    "read_frame",
    "read_series",
    "states",
]


def _threads(threads):
    if threads is None:
        return 0
    threads = int(threads)
    if threads < 1:
        raise ValueError("threads must be at least 1, or None for every core; got %d" % threads)
    return threads


def measures():
    """The names of the registered measures, in the programs' order.

    Returns
    -------
    names : list of str
        Every name that ``measure=`` accepts, e.g. ``"Simple Distance"``,
        ``"Euclidean Distance"``.
    """
    return list(_corvane.measures())


def read_frame(path):
    """Read one frame file, as the programs read it.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        A frame file: plain numbers or labelled CSV, optionally gzip-compressed.

    Returns
    -------
    cells : ndarray of float32, shape (c, c)
        The frame's cells, row by row.
    concepts : list of str
        The concepts' names (``A``, ``B``, ... for a file of numbers alone).

    Raises
    ------
    LoadError
        The file did not load; its message is the one ``corvane-report`` gives.
    """
    return _corvane.read_frame(_os.fsencode(path))


class Series:
    """Frames read from files, as ``read_series`` returns them.

    Attributes
    ----------
    frames : ndarray of float32, shape (n, c, c), C-contiguous
        The frames that loaded, in the order given.
    names : list of str
        The frames' names as the programs show and write them: each file's
        name, made distinct by as much of its path as needed.
    concepts : list of str
        The concepts' names, shared by every frame.
    paths : list of str
        The file each frame was read from.
    failed : dict of str to str
        With ``skip_failed=True``: each file that failed, and why.
    diagonals : ndarray of float32, shape (n, c)
        The diagonal each file held; the reader sets ``frames``' diagonals
        to 0, as the programs do. The measures of symmetric positive
        definite frames read a file's own diagonal (a covariance frame's
        variances): to measure such a series as ``corvane-report`` does, put
        it back first, ``frames[:, i, i] = diagonals`` for ``i = arange(c)``.
    """

    def __init__(self, frames, names, concepts, paths, failed, diagonals=None):
        self.frames = frames
        self.diagonals = diagonals
        self.names = names
        self.concepts = concepts
        self.paths = paths
        self.failed = failed

    def __len__(self):
        return len(self.names)

    def __repr__(self):
        return "<corvane.Series of %d frames of %d concepts%s>" % (
            len(self.names),
            len(self.concepts),
            ", %d failed" % len(self.failed) if self.failed else "",
        )


def read_series(paths, *, skip_failed=False):
    """Read a series of frame files, as ``corvane-report`` loads them.

    Files are read several at a time and joined in the order given. Every
    frame must have the concepts of the first frame that loaded.

    Parameters
    ----------
    paths : iterable of str, bytes or os.PathLike
        The frame files, in order.
    skip_failed : bool, optional
        Leave out the files that fail (listed in ``Series.failed``) instead
        of raising for the first of them.

    Returns
    -------
    series : Series
        ``frames`` (float32, shape (n, c, c)), ``names``, ``concepts``,
        ``paths``, ``failed`` and ``diagonals``.

    Raises
    ------
    LoadError
        A file did not load, or its concepts differ from the first frame's
        (unless ``skip_failed``); the message is the one ``corvane-report``
        gives.
    """
    if isinstance(paths, (str, bytes, _os.PathLike)):
        raise TypeError("paths must be a sequence of paths, not a single path")
    loaded = _corvane.read_series([_os.fsencode(p) for p in paths], skip_failed)
    failed = {}
    for path, reason in loaded["failed"]:
        failed.setdefault(path, reason)
    return Series(
        loaded["frames"],
        loaded["names"],
        loaded["concepts"],
        loaded["paths"],
        failed,
        loaded["diagonals"],
    )


def pdist(frames, measure=DEFAULT_MEASURE, *, copy=False, threads=None):
    """Pairwise distances between frames, in condensed form.

    Parameters
    ----------
    frames : array_like
        A float32 C-contiguous array of shape (n, c, c), or a sequence of n
        float32 C-contiguous arrays of shape (c, c).
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    copy : bool, optional
        Convert frames of another dtype or layout (a copy) instead of
        raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    Y : ndarray of float32, shape (n * (n - 1) / 2,)
        The distance of every pair i < j, in the order of
        ``scipy.spatial.distance.pdist``: ``Y[k]`` for the k-th pair counted
        row by row. ``scipy.spatial.distance.squareform`` makes the square
        matrix of it. Each value is bit for bit the one ``corvane-report``
        writes in matrix.csv.

    Raises
    ------
    TypeError
        The frames are not float32 C-contiguous and ``copy`` is false.
    ValueError
        The frames are not square, differ in size, or the measure is unknown.

    See Also
    --------
    pairwise : the square matrix, optionally into an array of the caller's.
    cdist : the distances between two lists of frames.

    Examples
    --------
    >>> x = np.random.default_rng(1).random((4, 3, 3), dtype=np.float32)
    >>> corvane.pdist(x, "Euclidean Distance").shape
    (6,)
    """
    return _corvane.pdist(frames, measure, bool(copy), _threads(threads))


def pairwise(frames, measure=DEFAULT_MEASURE, out=None, *, copy=False, threads=None):
    """The square matrix of distances between every two frames.

    Parameters
    ----------
    frames : array_like
        A float32 C-contiguous array of shape (n, c, c), or a sequence of n
        float32 C-contiguous arrays of shape (c, c).
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    out : ndarray of float32, shape (n, n), optional
        Where to write the matrix: a writable float32 C-contiguous array,
        e.g. an ``np.memmap`` for a matrix larger than memory. Past 8192
        frames the rows are measured one by one, so memory stays bounded.
    copy : bool, optional
        Convert frames of another dtype or layout instead of raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    D : ndarray of float32, shape (n, n)
        ``D[i, j]`` is the distance of frame i (the reference) to frame j,
        bit for bit as in ``corvane-report``'s matrix.csv; ``out`` when given.

    Raises
    ------
    TypeError
        The frames or ``out`` are not float32 C-contiguous (``out`` also
        when read-only).
    ValueError
        The frames are not square or differ in size, ``out`` has the wrong
        shape, or the measure is unknown.
    """
    return _corvane.pairwise(frames, measure, out, bool(copy), _threads(threads))


def cdist(a, b, measure=DEFAULT_MEASURE, *, copy=False, threads=None):
    """Distances between each frame of one list and each of another.

    Parameters
    ----------
    a : array_like
        m frames (the references): shape (m, c, c) or a sequence of (c, c).
    b : array_like
        n frames: shape (n, c, c) or a sequence of (c, c).
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    copy : bool, optional
        Convert frames of another dtype or layout instead of raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    Y : ndarray of float32, shape (m, n)
        ``Y[i, j]`` is the distance of ``a[i]`` to ``b[j]``, as in
        ``scipy.spatial.distance.cdist``.

    Raises
    ------
    TypeError, ValueError
        As for ``pdist``; frames of ``a`` and ``b`` must have one size.
    """
    return _corvane.cdist(a, b, measure, bool(copy), _threads(threads))


def mean_distances(frames, measure=DEFAULT_MEASURE, *, copy=False, threads=None):
    """Each frame's mean distance to all frames, itself included.

    Parameters
    ----------
    frames : array_like
        Shape (n, c, c), or a sequence of (c, c) arrays.
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    copy : bool, optional
        Convert frames of another dtype or layout instead of raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    means : ndarray of float64, shape (n,)
        ``means[i]`` is the sum, in order and in double precision, of frame
        i's distances to every frame, divided by n: the value the centre
        search compares. ``corvane-report`` writes it rounded to float32
        (the ``mean_distance`` column of distances.csv).
    """
    return _corvane.mean_distances(frames, measure, bool(copy), _threads(threads))


def distances_from(frames, centre, measure=DEFAULT_MEASURE, *, copy=False, threads=None):
    """Every frame's distance from a centre frame.

    Parameters
    ----------
    frames : array_like
        Shape (n, c, c), or a sequence of (c, c) arrays.
    centre : int or array_like
        The index of the centre among ``frames``, or a (c, c) frame.
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    copy : bool, optional
        Convert frames of another dtype or layout instead of raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    distances : ndarray of float32, shape (n,)
        The measure of (centre, frame i): the ``distance`` column of
        ``corvane-report``'s distances.csv.
    """
    return _corvane.distances_from(frames, centre, measure, bool(copy), _threads(threads))


def centre(frames, which="min", measure=DEFAULT_MEASURE, *, skip_nonfinite=False, copy=False,
           threads=None):
    """The frame of least or greatest mean distance to all frames.

    The search of ``corvane-report --centre min|max``: every frame is tried as
    centre; a mean wins only when strictly better, so ties keep the earliest
    frame and a NaN mean never wins. When no frame has a finite mean the
    first frame is the centre, with a RuntimeWarning saying so.

    Parameters
    ----------
    frames : array_like
        Shape (n, c, c), or a sequence of (c, c) arrays; at least one frame.
    which : {"min", "max"}, optional
        The least (default) or greatest mean distance.
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    skip_nonfinite : bool, optional
        Search only the frames whose cells are all finite, each mean taken
        over those frames only (``--skip-nonfinite``).
    copy : bool, optional
        Convert frames of another dtype or layout instead of raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    index : int
        The centre's index among ``frames``.
    """
    index, warning = _corvane.centre(frames, which, measure, bool(skip_nonfinite), bool(copy),
                                     _threads(threads))
    if warning:
        _warnings.warn(warning, RuntimeWarning, stacklevel=2)
    return index


class MeanFrame:
    """The mean frame of a series, as ``mean_frame`` makes it.

    Attributes
    ----------
    cells : ndarray of float32, shape (c, c)
        The mean; no concepts (shape (0, 0)) when no frame took part.
    name : str
        "mean of N frames", N the frames that took part.
    used : list of int
        The frames that took part, in order.
    left_out : list of int
        The frames left out, in order, and ``left_out_reasons`` why.
    kind : str
        "arithmetic", "log-euclidean", "log-cholesky" or "karcher":
        ``report.json``'s ``mean_kind``.
    iterations : int
        The Karcher iteration's steps (0 for the closed forms).
    converged : bool
        Whether the Karcher iteration's last step was below 1e-8.
    """

    def __init__(self, values):
        self.__dict__.update(values)

    def __repr__(self):
        return "<corvane.MeanFrame %s, %s>" % (self.name, self.kind)


def mean_frame(frames, measure=DEFAULT_MEASURE, *, shrinkage=0.0, copy=False):
    """The mean frame of a series under a measure, as ``corvane-report -c mean``
    writes it to mean.csv and the window's "Centre on Mean Frame" makes it.

    Element-wise measures: the cell-wise arithmetic mean of the frames whose
    cells are all finite. SPD measures, over the frames that take part at
    ``shrinkage``: Log-Euclidean exp of the mean logarithm, Log-Cholesky its
    closed form, Affine-Invariant the Karcher mean (fixed-point iteration,
    at most 50 steps, until the step's norm is below 1e-8); Log-Det and
    Fisher z the arithmetic mean.

    Parameters
    ----------
    frames : array_like
        Shape (n, c, c), or a sequence of (c, c) arrays.
    measure : str, optional
        One of ``measures()``. Default ``"Simple Distance"``.
    shrinkage : float, optional
        The SPD measures' shrinkage, 0 <= shrinkage < 1 (``--shrinkage``).
    copy : bool, optional
        Convert frames of another dtype or layout instead of raising TypeError.

    Returns
    -------
    MeanFrame
    """
    return MeanFrame(_corvane.mean_frame(frames, measure, float(shrinkage), bool(copy)))


class States:
    """Recurring states, as ``states`` finds them.

    Attributes
    ----------
    k : int
        The number of states.
    labels : ndarray of int32, shape (n,)
        Each frame's state, 1 to k; 0 for a frame that takes no part (its
        distance to itself is NaN or infinite).
    medoids : ndarray of int32, shape (k,)
        Each state's medoid, as a frame index; states are numbered in the
        order of their medoids.
    silhouettes : ndarray of float32, shape (n,)
        Each frame's silhouette; NaN for a frame that takes no part.
    sizes : ndarray of int32, shape (k,)
        How many frames each state holds.
    mean_silhouette : ndarray of float64, shape (k,)
        Each state's mean silhouette.
    mean_dwell : ndarray of float64, shape (k,)
        The mean length of each state's runs of consecutive frames.
    transitions : ndarray of int32, shape (k, k)
        ``transitions[a, b]``: how often a frame of state a + 1 is followed
        by one of state b + 1, frames that take no part skipped.
    left_out : ndarray of int32
        The frames that take no part.
    mean_silhouette_overall : float
        The mean silhouette of every frame that takes part.
    cost : float
        The partition's total cost.
    """

    def __init__(self, values):
        self.__dict__.update(values)

    def __repr__(self):
        return "<corvane.States k=%d of %d frames, sizes %s>" % (
            self.k,
            len(self.labels),
            list(self.sizes),
        )


def states(distances_or_frames, k, measure=DEFAULT_MEASURE, *, copy=False, threads=None):
    """Recurring states: k-medoids on the distances between every two frames.

    Exactly what ``corvane-report --states K`` computes (BUILD then SWAP,
    every tie settled by index, so the result is fully determined), with each
    frame's silhouette and the states' runs and transitions along the order
    of the frames.

    Parameters
    ----------
    distances_or_frames : array_like
        The square matrix of distances, float32 of shape (n, n) (as
        ``pairwise`` returns it), or the frames: shape (n, c, c) or a
        sequence of (c, c) arrays, measured here with ``measure``.
    k : int
        The number of states, from 2 to 20 and at most the frame count.
    measure : str, optional
        The measure for frames. Default ``"Simple Distance"``.
    copy : bool, optional
        Convert arrays of another dtype or layout instead of raising TypeError.
    threads : int, optional
        The most threads to measure on; every core by default.

    Returns
    -------
    result : States
        ``labels``, ``medoids``, ``silhouettes``, ``sizes``, ``mean_dwell``,
        ``transitions`` and more.

    Raises
    ------
    ValueError
        k is out of range, or fewer than k frames take part.
    """
    return States(_corvane.states(distances_or_frames, int(k), measure, bool(copy),
                                  _threads(threads)))
