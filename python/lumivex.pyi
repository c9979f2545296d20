"""Haze removal and local contrast for camera frames and photos (numpy arrays of uint8)."""
from types import TracebackType
from typing import Literal, NamedTuple, Optional, Type

import numpy as np
import numpy.typing as npt

Array = npt.NDArray[np.uint8]

MIN_SIDE: int  # 72: smaller frames and photos pass through unchanged
MAX_SIDE: int  # 16384: the largest side taken


class Region(NamedTuple):
    """The region a frame call enhanced: the largest top-left one with sides multiples of 8."""
    x: int
    y: int
    width: int
    height: int


class Nv21Result(NamedTuple):
    y: Array  # (H, W)
    vu: Array  # (H // 2, W // 2, 2)
    region: Region


class RgbaResult(NamedTuple):
    rgba: Array  # (H, W, 4)
    region: Region


class Nv21Planes(NamedTuple):
    y: Array  # (H, W)
    vu: Array  # (H // 2, W // 2, 2)


def version() -> str:
    """The library's version text."""


def enhance(image: Array, strength: float = 1.0, whole_frame: bool = True,
            order: Literal["rgb", "bgr"] = "rgb") -> Array:
    """Enhance a photo (H, W, 3) or (H, W, 4), any strides; a new array of the same shape and
    channel order. Alpha is copied through; strength 0 (the input) to 1 is the library's;
    whole_frame=False enhances only the library's region. Below 72 pixels on a side: returned
    unchanged with a UserWarning. The bytes equal `lumivex enhance in.png out.png`."""


def nv21_to_rgba(y: Array, vu: Array, *, out: Optional[Array] = None) -> Array:
    """NV21 (y (H, W), vu (H // 2, W // 2, 2), H and W even) to RGBA (H, W, 4), alpha 255."""


def rgba_to_nv21(rgba: Array, *, out_y: Optional[Array] = None,
                 out_vu: Optional[Array] = None) -> Nv21Planes:
    """RGBA (H, W, 4), H and W even, to NV21 planes; alpha is ignored."""


def resize_nv21(y: Array, vu: Array, width: int, height: int, *, out_y: Optional[Array] = None,
                out_vu: Optional[Array] = None) -> Nv21Planes:
    """Resize an NV21 frame to width x height: bilinear when wider, area averaging otherwise."""


class Nv21Enhancer:
    """Enhances the NV21 frames of one sequence of one size (brightness smoothed across
    frames). One thread at a time per object; a concurrent call raises RuntimeError."""
    def __init__(self, width: int, height: int) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    def process(self, y: Array, vu: Array, *, out_y: Optional[Array] = None,
                out_vu: Optional[Array] = None) -> Nv21Result:
        """y (H, W), vu (H // 2, W // 2, 2); out_y/out_vu may be y/vu (in place)."""
    def set_strength(self, strength: float) -> None:
        """0 to 1 from the next frame on: the library's blend toward the enhanced frame."""
    def set_thread_count(self, threads: int) -> None:
        """0 (the library's choice) to 256; 1 is the calling thread alone. Same bytes."""
    def set_output_rotation(self, degrees: int, mirror: bool = False) -> None:
        """0, 90, 180 or 270 clockwise, then mirrored if asked; 90/270 swap the output's sides."""
    def restart_temporal(self) -> None:
        """The next frame is treated as the first (no smoothed brightness carried over)."""
    def close(self) -> None: ...
    def __enter__(self) -> "Nv21Enhancer": ...
    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> bool: ...


class RgbaEnhancer:
    """Enhances the RGBA frames of one sequence of one size; the region's alpha becomes 255."""
    def __init__(self, width: int, height: int) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    def process(self, rgba: Array, *, out: Optional[Array] = None) -> RgbaResult:
        """rgba (H, W, 4); out may be rgba (in place)."""
    def set_strength(self, strength: float) -> None:
        """0 to 1 from the next frame on: the library's blend toward the enhanced frame."""
    def set_thread_count(self, threads: int) -> None:
        """0 (the library's choice) to 256; 1 is the calling thread alone. Same bytes."""
    def set_output_rotation(self, degrees: int, mirror: bool = False) -> None:
        """0, 90, 180 or 270 clockwise, then mirrored if asked; 90/270 swap the output's sides."""
    def restart_temporal(self) -> None:
        """The next frame is treated as the first (no smoothed brightness carried over)."""
    def close(self) -> None: ...
    def __enter__(self) -> "RgbaEnhancer": ...
    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> bool: ...
