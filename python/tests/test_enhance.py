"""lumivex.enhance against the tool: the same picture gives the same bytes as
`lumivex enhance in.png out.png`, in either channel order, with or without alpha, at odd sizes
and from arrays that are views of larger ones."""
import subprocess
import warnings

import numpy as np
import pytest

import lumivex


def with_alpha(rgb, seed):
    """rgb with an alpha channel of varied values, so a lost or blended alpha shows."""
    alpha = np.random.default_rng(seed).integers(0, 256, rgb.shape[:2], dtype=np.uint8)
    return np.dstack([rgb, alpha])


def bgr(pixels):
    """The same picture in OpenCV's order (BGR or BGRA)."""
    order = [2, 1, 0, 3][: pixels.shape[2]]
    return np.ascontiguousarray(pixels[..., order])


# (sample, crop (height, width) from the top left or None, tool options, module keywords)
CASES = [
    ("coffee_hazy.png", None, [], {}),
    ("chelsea.png", None, [], {}),  # 451 x 300: extended to 456 x 304 and cropped back
    ("astronaut.png", (301, 203), [], {}),
    ("coffee_hazy.png", (97, 75), [], {}),
    ("coffee_hazy.png", None, ["--strength", "0.6"], {"strength": 0.6}),
    ("chelsea.png", (299, 451), ["--strength", "0"], {"strength": 0.0}),
    ("chelsea.png", None, ["--library-region"], {"whole_frame": False}),
    ("astronaut.png", (203, 301), ["--library-region", "--strength", "0.25"],
     {"whole_frame": False, "strength": 0.25}),
]


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("name,crop,options,keywords", CASES)
def test_bytes_equal_the_tools(sample_photo, tool_enhance, name, crop, options, keywords,
                               channels):
    picture = sample_photo(name)
    if crop:
        picture = picture[: crop[0], : crop[1]]
    if channels == 4:
        picture = with_alpha(picture, len(name))
    expected = tool_enhance(picture, *options)
    assert not np.array_equal(expected[..., :3], picture[..., :3]) or "0" in options

    rgb = lumivex.enhance(picture, **keywords)
    assert rgb.shape == picture.shape and rgb.dtype == np.uint8
    np.testing.assert_array_equal(rgb, expected)

    from_bgr = lumivex.enhance(bgr(picture), order="bgr", **keywords)
    np.testing.assert_array_equal(from_bgr, bgr(expected))


def test_views_of_larger_arrays_give_the_same_bytes(sample_photo, tool_enhance):
    """Row and pixel steps of a slice, a reversed view and a channel-reordering view are read
    through their strides, never as if packed."""
    photo = sample_photo("coffee_hazy.png")
    picture = photo[13:13 + 211, 7:7 + 179]
    expected = tool_enhance(picture)
    big = np.zeros((400, 600, 4), np.uint8)
    big[13:13 + 211, 7:7 + 179, :3] = picture
    views = {
        "slice of an RGBA buffer": big[13:13 + 211, 7:7 + 179, :3],
        "every second pixel": np.repeat(picture, 2, axis=1)[:, ::2],
        "negative row step": picture[::-1].copy()[::-1],
        "negative pixel step": picture[:, ::-1].copy()[:, ::-1],
        "transposed": np.ascontiguousarray(picture.transpose(1, 0, 2)).transpose(1, 0, 2),
    }
    for name, view in views.items():
        np.testing.assert_array_equal(lumivex.enhance(view), expected, err_msg=name)
    bgr_view = picture[..., ::-1]  # negative channel step; the result keeps its order
    np.testing.assert_array_equal(lumivex.enhance(bgr_view, order="bgr"), expected[..., ::-1])
    np.testing.assert_array_equal(picture, photo[13:13 + 211, 7:7 + 179])  # input untouched
    rows = np.broadcast_to(picture[100], picture.shape)  # zero row step
    np.testing.assert_array_equal(lumivex.enhance(rows), tool_enhance(np.array(rows)))


def test_the_border_of_the_library_region_passes_through(sample_photo):
    photo = sample_photo("chelsea.png")  # 451 x 300: region 448 x 296
    out = lumivex.enhance(photo, whole_frame=False)
    np.testing.assert_array_equal(out[296:], photo[296:])
    np.testing.assert_array_equal(out[:, 448:], photo[:, 448:])
    assert not np.array_equal(out[:296, :448], photo[:296, :448])


@pytest.mark.parametrize("shape", [(71, 500, 3), (500, 71, 4), (10, 10, 3), (0, 0, 3)])
def test_small_pictures_pass_through_with_a_warning(shape, tool_enhance):
    picture = np.random.default_rng(3).integers(0, 256, shape, dtype=np.uint8)
    with pytest.warns(UserWarning, match=r"below the 72x72 .* returned unchanged"):
        out = lumivex.enhance(picture)
    np.testing.assert_array_equal(out, picture)
    assert out is not picture and not np.shares_memory(out, picture)
    if picture.size:
        np.testing.assert_array_equal(tool_enhance(picture), picture)


def test_a_warning_turned_into_an_error_raises_it():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning):
            lumivex.enhance(np.zeros((8, 8, 3), np.uint8))


def test_the_largest_side_is_the_tools(tool, tmp_path):
    """The module refuses exactly the sizes the tool refuses."""
    from conftest import write_png
    for side, refused in [(16384, False), (16385, True)]:
        picture = np.full((72, side, 3), 90, np.uint8)
        write_png(tmp_path / "wide.png", picture)
        done = subprocess.run([tool, "enhance", str(tmp_path / "wide.png"),
                               str(tmp_path / "wide_out.png"), "--quiet"], capture_output=True)
        assert (done.returncode != 0) == refused, done.stderr
        if refused:
            with pytest.raises(ValueError, match="image width 16385 is outside 0 to 16384"):
                lumivex.enhance(picture)
        else:
            assert lumivex.enhance(picture).shape == picture.shape


def test_version_is_the_librarys(tool):
    info = subprocess.run([tool, "info"], check=True, capture_output=True, text=True).stdout
    assert lumivex.version() and lumivex.version() in info
