"""Shared fixtures: the tool, the C++ reference program and the sample photos, as CTest
passes them (LUMIVEX_TOOL, LUMIVEX_REFERENCE_CLIP, LUMIVEX_SAMPLES)."""
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest
from PIL import Image


def _required(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run the tests through CTest (or set it by hand)")
    return value


@pytest.fixture(scope="session")
def tool():
    return _required("LUMIVEX_TOOL")


@pytest.fixture(scope="session")
def reference_clip():
    return _required("LUMIVEX_REFERENCE_CLIP")


@pytest.fixture(scope="session")
def samples():
    return Path(_required("LUMIVEX_SAMPLES"))


def read_png(path, mode):
    with Image.open(path) as image:
        return np.asarray(image.convert(mode)).copy()


def write_png(path, pixels):
    Image.fromarray(np.ascontiguousarray(pixels)).save(path)


@pytest.fixture(scope="session")
def sample_photo(samples):
    """sample_photo(name, mode="RGB") -> the sample as an (H, W, 3 or 4) array."""
    def load(name, mode="RGB"):
        return read_png(samples / name, mode)
    return load


@pytest.fixture
def tool_enhance(tool, tmp_path):
    """tool_enhance(pixels, *options) -> what `lumivex enhance in.png out.png` makes of pixels
    (RGB or RGBA), read back in the same mode."""
    count = [0]

    def run(pixels, *options):
        count[0] += 1
        source = tmp_path / f"in{count[0]}.png"
        target = tmp_path / f"out{count[0]}.png"
        write_png(source, pixels)
        subprocess.run([tool, "enhance", str(source), str(target), "--quiet", *options],
                       check=True, capture_output=True)
        return read_png(target, "RGBA" if pixels.shape[2] == 4 else "RGB")
    return run
