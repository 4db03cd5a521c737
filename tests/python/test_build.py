"""The module under test is the one this build made, with its documentation."""

import os
import pydoc

import corvane


def test_the_module_is_this_builds():
    built = os.environ["CORVANE_PYTHON_DIR"]
    assert os.path.realpath(corvane.__file__).startswith(os.path.realpath(built) + os.sep)
    assert os.path.realpath(corvane._corvane.__file__).startswith(os.path.realpath(built) + os.sep)


def test_every_public_name_is_documented():
    for name in corvane.__all__:
        item = getattr(corvane, name)
        if callable(item):
            assert item.__doc__ and len(item.__doc__) > 60, name
    text = pydoc.render_doc(corvane.pdist, renderer=pydoc.plaintext)
    for heading in ("Parameters", "Returns", "Raises", "measure : str", "Y : ndarray"):
        assert heading in text
