"""set_output_rotation on both sequence classes: each turned output is the unrotated output of
the same frames turned by numpy (an independent rotation), border and odd sizes included,
with the region moved into output coordinates; bad angles and outputs of the wrong shape
raise before the library sees them."""
import numpy as np
import pytest

import lumivex
from test_sequences import clip_rgba, nv21_planes


def turned(plane, degrees, mirror):
    """Clockwise by degrees, then flipped left to right: the first two axes only, so V, U pairs
    and RGBA pixels move whole."""
    out = np.rot90(plane, k=-(degrees // 90), axes=(0, 1))
    return out[:, ::-1] if mirror else out


def turned_region(region, width, height, degrees, mirror):
    """The region (x, y, w, h) of a width x height frame, in the turned frame."""
    x, y, w, h = region
    corners = np.zeros((height, width), bool)
    corners[y:y + h, x:x + w] = True
    rows, cols = np.nonzero(turned(corners, degrees, mirror))
    return (cols.min(), rows.min(), cols.max() - cols.min() + 1, rows.max() - rows.min() + 1)


TURNS = [(d, m) for d in (0, 90, 180, 270) for m in (False, True)]
SIZES = [(160, 120), (333, 251)]  # whole blocks; odd sides with a border the library carries


@pytest.mark.parametrize("width,height", SIZES)
@pytest.mark.parametrize("degrees,mirror", TURNS)
def test_turned_outputs_are_the_upright_ones_turned(sample_photo, width, height, degrees, mirror):
    rgba_frames = clip_rgba(sample_photo("coffee_hazy.png"), width, height, 2)
    nv21_frames = [nv21_planes(f) for f in rgba_frames]
    for cls, frames in ((lumivex.Nv21Enhancer, nv21_frames),
                        (lumivex.RgbaEnhancer, [(f,) for f in rgba_frames])):
        with cls(width, height) as upright, cls(width, height) as turning:
            turning.set_output_rotation(degrees, mirror)
            for i, planes in enumerate(frames):
                expected = upright.process(*planes)
                got = turning.process(*planes)
                for e, g in zip(expected[:-1], got[:-1]):
                    np.testing.assert_array_equal(g, turned(e, degrees, mirror),
                                                  err_msg=f"{cls.__name__} frame {i}")
                assert tuple(got.region) == turned_region(expected.region, width, height,
                                                          degrees, mirror)


@pytest.mark.parametrize("degrees,mirror", [(90, False), (180, False), (0, True), (270, True)])
def test_turned_outputs_into_given_arrays_and_in_place(sample_photo, degrees, mirror):
    width, height = 160, 120
    rgba = clip_rgba(sample_photo("chelsea.png"), width, height, 1)[0]
    y, vu = nv21_planes(rgba)
    quarter = degrees in (90, 270)
    with lumivex.Nv21Enhancer(width, height) as upright, \
            lumivex.Nv21Enhancer(width, height) as turning:
        expected = upright.process(y, vu)
        turning.set_output_rotation(degrees, mirror)
        out_y = np.zeros(turned(y, degrees, mirror).shape, np.uint8)
        out_vu = np.zeros(turned(vu, degrees, mirror).shape, np.uint8)
        got = turning.process(y, vu, out_y=out_y, out_vu=out_vu)
        assert got.y is out_y and got.vu is out_vu
        np.testing.assert_array_equal(out_y, turned(expected.y, degrees, mirror))
        np.testing.assert_array_equal(out_vu, turned(expected.vu, degrees, mirror))
        y2, vu2 = y.copy(), vu.copy()
        if quarter:  # another shape: never in place
            with pytest.raises(ValueError):
                turning.process(y2, vu2, out_y=y2, out_vu=vu2)
        else:
            turning.restart_temporal()  # the bytes of a first frame, as upright's was
            turning.process(y2, vu2, out_y=y2, out_vu=vu2)
            np.testing.assert_array_equal(y2, turned(expected.y, degrees, mirror))
            np.testing.assert_array_equal(vu2, turned(expected.vu, degrees, mirror))
    with lumivex.RgbaEnhancer(width, height) as upright, \
            lumivex.RgbaEnhancer(width, height) as turning:
        expected = upright.process(rgba).rgba
        turning.set_output_rotation(degrees, mirror)
        copy = rgba.copy()
        if quarter:
            with pytest.raises(ValueError):
                turning.process(copy, out=copy)
        else:
            turning.process(copy, out=copy)
            np.testing.assert_array_equal(copy, turned(expected, degrees, mirror))


def test_bad_angles_and_wrong_output_shapes_raise():
    with lumivex.Nv21Enhancer(160, 120) as nv21, lumivex.RgbaEnhancer(160, 120) as rgba:
        for enhancer in (nv21, rgba):
            for degrees in (-90, 45, 360, 1):
                with pytest.raises(ValueError, match=f"set_output_rotation: degrees {degrees} "):
                    enhancer.set_output_rotation(degrees)
        y, vu = np.zeros((120, 160), np.uint8), np.zeros((60, 80, 2), np.uint8)
        nv21.set_output_rotation(90)
        assert nv21.process(y, vu).y.shape == (160, 120)
        with pytest.raises(ValueError, match="out_y"):
            nv21.process(y, vu, out_y=np.zeros((120, 160), np.uint8))  # the upright shape
        rgba.set_output_rotation(270, True)
        frame = np.zeros((120, 160, 4), np.uint8)
        assert rgba.process(frame).rgba.shape == (160, 120, 4)
        with pytest.raises(ValueError, match="out"):
            rgba.process(frame, out=np.zeros((120, 160, 4), np.uint8))
        rgba.close()
        with pytest.raises(ValueError, match="closed"):
            rgba.set_output_rotation(90)
