"""Ctrl-C stops a long measurement within a second."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import corvane


@pytest.mark.parametrize("call", ["pdist", "pairwise", "cdist", "mean_distances"])
def test_sigint_during_a_long_call_raises_keyboard_interrupt(call):
    # About 4e10 cell pairs: many seconds on two threads of any processor,
    # while each piece of work between two looks at the signal is small.
    frames = np.random.default_rng(3).random((6000, 48, 48), dtype=np.float32)
    run = {
        "pdist": lambda: corvane.pdist(frames, "Euclidean Distance", threads=2),
        "pairwise": lambda: corvane.pairwise(frames, "Euclidean Distance", threads=2),
        "cdist": lambda: corvane.cdist(frames, frames, "Euclidean Distance", threads=2),
        "mean_distances": lambda: corvane.mean_distances(frames, "Euclidean Distance",
                                                         threads=2),
    }[call]
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            run()
        stopped = time.monotonic() - started
    finally:
        timer.cancel()
        timer.join()
    assert stopped < 0.3 + 1.0
    # The module works on after the interruption.
    assert corvane.pdist(frames[:3], "Euclidean Distance").shape == (3,)
