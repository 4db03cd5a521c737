from os import PathLike
from typing import Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
DEFAULT_MEASURE: str

_Path = Union[str, bytes, PathLike]
_Frames = Union[npt.NDArray[np.float32], Sequence[npt.NDArray[np.float32]], npt.ArrayLike]

class LoadError(ValueError):
    path: str
    message: str
    explanation: str

class Series:
    frames: npt.NDArray[np.float32]
    names: List[str]
    concepts: List[str]
    paths: List[str]
    failed: Dict[str, str]
    diagonals: npt.NDArray[np.float32]
    def __len__(self) -> int: ...

class States:
    k: int
    labels: npt.NDArray[np.int32]
    medoids: npt.NDArray[np.int32]
    silhouettes: npt.NDArray[np.float32]
    sizes: npt.NDArray[np.int32]
    mean_silhouette: npt.NDArray[np.float64]
    mean_dwell: npt.NDArray[np.float64]
    transitions: npt.NDArray[np.int32]
    left_out: npt.NDArray[np.int32]
    mean_silhouette_overall: float
    cost: float

def measures() -> List[str]: ...
def read_frame(path: _Path) -> Tuple[npt.NDArray[np.float32], List[str]]: ...
def read_series(paths: Sequence[_Path], *, skip_failed: bool = ...) -> Series: ...
def pdist(
    frames: _Frames, measure: str = ..., *, copy: bool = ..., threads: Optional[int] = ...
) -> npt.NDArray[np.float32]: ...
def pairwise(
    frames: _Frames,
    measure: str = ...,
    out: Optional[npt.NDArray[np.float32]] = ...,
    *,
    copy: bool = ...,
    threads: Optional[int] = ...,
) -> npt.NDArray[np.float32]: ...
def cdist(
    a: _Frames, b: _Frames, measure: str = ..., *, copy: bool = ..., threads: Optional[int] = ...
) -> npt.NDArray[np.float32]: ...
def mean_distances(
    frames: _Frames, measure: str = ..., *, copy: bool = ..., threads: Optional[int] = ...
) -> npt.NDArray[np.float64]: ...
def distances_from(
    frames: _Frames,
    centre: Union[int, npt.ArrayLike],
    measure: str = ...,
    *,
    copy: bool = ...,
    threads: Optional[int] = ...,
) -> npt.NDArray[np.float32]: ...
def centre(
    frames: _Frames,
    which: str = ...,
    measure: str = ...,
    *,
    skip_nonfinite: bool = ...,
    copy: bool = ...,
    threads: Optional[int] = ...,
) -> int: ...
class MeanFrame:
    cells: npt.NDArray[np.float32]
    name: str
    used: List[int]
    left_out: List[int]
    left_out_reasons: List[str]
    kind: str
    iterations: int
    converged: bool

def mean_frame(
    frames: _Frames, measure: str = ..., *, shrinkage: float = ..., copy: bool = ...
) -> MeanFrame: ...
def states(
    distances_or_frames: _Frames,
    k: int,
    measure: str = ...,
    *,
    copy: bool = ...,
    threads: Optional[int] = ...,
) -> States: ...
