"""The sequence classes against the C++ front ends: a short clip put through one object of
each class gives the bytes python_reference_clip writes for the same clip through the C++
API (new outputs, caller's outputs and in place alike), and the objects' life."""
import subprocess

import numpy as np
import pytest

import lumivex


def clip_rgba(photo, width, height, frames):
    """A few frames of a pan over the photo that also brightens, so the smoothed level carried
    from frame to frame matters."""
    out = []
    for i in range(frames):
        frame = photo[3 * i:3 * i + height, 5 * i:5 * i + width].astype(np.int32) + 12 * i
        alpha = np.full((height, width, 1), 40 + i, np.int32)
        out.append(np.clip(np.dstack([frame, alpha]), 0, 255).astype(np.uint8))
    return out


def nv21_planes(rgba):
    height, width = rgba.shape[:2]
    even = rgba[: height & ~1, : width & ~1]
    y, vu = lumivex.rgba_to_nv21(np.ascontiguousarray(even))
    luma = np.zeros((height, width), np.uint8)
    luma[: y.shape[0], : y.shape[1]] = y
    luma[:, y.shape[1]:] = 77  # the odd column and row, which the conversion does not make
    luma[y.shape[0]:, :] = 33
    return luma, vu


def run_reference(reference_clip, tmp_path, kind, width, height, frames, *controls):
    source, target = tmp_path / f"{kind}.in", tmp_path / f"{kind}.out"
    with open(source, "wb") as f:
        for frame in frames:
            for plane in frame:
                f.write(np.ascontiguousarray(plane).tobytes())
    subprocess.run([reference_clip, kind, str(width), str(height), str(len(frames)),
                    str(source), str(target), *map(str, controls)], check=True)
    return np.fromfile(target, np.uint8)


SIZES = [(328, 248), (333, 251), (72, 72), (64, 80)]  # multiples of 8, odd, smallest, too small


@pytest.mark.parametrize("width,height", SIZES)
def test_nv21_enhancer_equals_the_cpp_front_end(sample_photo, reference_clip, tmp_path, width,
                                                height):
    frames = [nv21_planes(f) for f in clip_rgba(sample_photo("coffee_hazy.png"), width, height, 4)]
    expected = run_reference(reference_clip, tmp_path, "nv21", width, height, frames)
    luma_bytes, chroma_shape = width * height, (height // 2, width // 2, 2)
    region = lumivex.Region(0, 0, width & ~7, height & ~7)

    outputs = {"new": [], "out=": [], "in place": []}
    with lumivex.Nv21Enhancer(width, height) as fresh, \
            lumivex.Nv21Enhancer(width, height) as given, \
            lumivex.Nv21Enhancer(width, height) as in_place:
        out_y, out_vu = np.empty((height, width), np.uint8), np.empty(chroma_shape, np.uint8)
        for y, vu in frames:
            result = fresh.process(y, vu)
            assert result.region == region
            outputs["new"].append((result.y, result.vu))
            out_y[...] = y  # the region is written, the rest is the caller's
            out_vu[...] = vu
            result = given.process(y, vu, out_y=out_y, out_vu=out_vu)
            assert result.y is out_y and result.vu is out_vu and result.region == region
            outputs["out="].append((out_y.copy(), out_vu.copy()))
            y2, vu2 = y.copy(), vu.copy()
            in_place.process(y2, vu2, out_y=y2, out_vu=vu2)
            outputs["in place"].append((y2, vu2))
    for name, planes in outputs.items():
        got = np.concatenate([p.ravel() for frame in planes for p in frame])
        assert got.size == expected.size
        frame_bytes = luma_bytes + 2 * (width // 2) * (height // 2)
        for i in range(len(frames)):
            np.testing.assert_array_equal(got[i * frame_bytes:(i + 1) * frame_bytes],
                                          expected[i * frame_bytes:(i + 1) * frame_bytes],
                                          err_msg=f"{name}, frame {i}")


@pytest.mark.parametrize("width,height", SIZES)
def test_rgba_enhancer_equals_the_cpp_front_end(sample_photo, reference_clip, tmp_path, width,
                                                height):
    frames = clip_rgba(sample_photo("chelsea.png"), width, height, 4)
    expected = run_reference(reference_clip, tmp_path, "rgba", width, height,
                             [(f,) for f in frames]).reshape(len(frames), height, width, 4)
    with lumivex.RgbaEnhancer(width, height) as fresh, \
            lumivex.RgbaEnhancer(width, height) as given, \
            lumivex.RgbaEnhancer(width, height) as in_place:
        out = np.empty((height, width, 4), np.uint8)
        for i, frame in enumerate(frames):
            np.testing.assert_array_equal(fresh.process(frame).rgba, expected[i])
            out[...] = frame
            assert given.process(frame, out=out).rgba is out
            np.testing.assert_array_equal(out, expected[i])
            copy = frame.copy()
            in_place.process(copy, out=copy)
            np.testing.assert_array_equal(copy, expected[i])
    if width >= 72 and height >= 72:
        assert not np.array_equal(expected[0, ..., :3], frames[0][..., :3])


# (strength set before the first frame, frame before which the brightness restarts, threads)
CONTROLS = [(0.5, None, None), (1.0, 2, None), (0.25, 1, 0), (0.0, None, 4)]


@pytest.mark.parametrize("strength,restart,threads", CONTROLS)
def test_controls_equal_the_cpp_front_ends(sample_photo, reference_clip, tmp_path, strength,
                                           restart, threads):
    """set_strength, restart_temporal and set_thread_count reach the library: the same bytes
    as the C++ objects given the same settings (the thread count changes no byte)."""
    width, height = 160, 120
    rgba_frames = clip_rgba(sample_photo("coffee_hazy.png"), width, height, 3)
    nv21_frames = [nv21_planes(f) for f in rgba_frames]
    controls = [strength] + ([restart] if restart is not None else [])
    expected = {
        "nv21": run_reference(reference_clip, tmp_path, "nv21", width, height, nv21_frames,
                              *controls),
        "rgba": run_reference(reference_clip, tmp_path, "rgba", width, height,
                              [(f,) for f in rgba_frames], *controls)}
    for kind, cls, frames in (("nv21", lumivex.Nv21Enhancer, nv21_frames),
                              ("rgba", lumivex.RgbaEnhancer, [(f,) for f in rgba_frames])):
        with cls(width, height) as enhancer:
            enhancer.set_strength(strength)
            if threads is not None:
                enhancer.set_thread_count(threads)
            got = []
            for i, planes in enumerate(frames):
                if i == restart:
                    enhancer.restart_temporal()
                result = enhancer.process(*planes)
                got.extend(p.ravel() for p in result[:-1])
        np.testing.assert_array_equal(np.concatenate(got), expected[kind], err_msg=kind)
    if strength == 0.0:  # the library's strength 0 is the input itself, alpha included
        frame = np.concatenate([f.ravel() for f in rgba_frames])
        np.testing.assert_array_equal(expected["rgba"], frame)


def test_inputs_of_any_layout_are_read_as_they_are(sample_photo):
    rgba = clip_rgba(sample_photo("coffee_hazy.png"), 160, 120, 1)[0]
    y, vu = nv21_planes(rgba)
    with lumivex.Nv21Enhancer(160, 120) as packed, lumivex.Nv21Enhancer(160, 120) as strided:
        expected = packed.process(y, vu)
        wide_y = np.zeros((120, 320), np.uint8)
        wide_y[:, ::2] = y
        got = strided.process(wide_y[:, ::2], vu[::-1].copy()[::-1])
    np.testing.assert_array_equal(got.y, expected.y)
    np.testing.assert_array_equal(got.vu, expected.vu)
    with lumivex.RgbaEnhancer(160, 120) as packed, lumivex.RgbaEnhancer(160, 120) as strided:
        big = np.zeros((240, 200, 4), np.uint8)
        big[::2, 20:180] = rgba
        np.testing.assert_array_equal(strided.process(big[::2, 20:180]).rgba,
                                      packed.process(rgba).rgba)


def test_closed_enhancers_refuse_to_process():
    frame = np.zeros((80, 80, 4), np.uint8)
    with lumivex.RgbaEnhancer(80, 80) as enhancer:
        enhancer.process(frame)
    with pytest.raises(ValueError, match="RgbaEnhancer.process: the enhancer is closed"):
        enhancer.process(frame)
    enhancer.close()  # again: nothing
    nv21 = lumivex.Nv21Enhancer(80, 80)
    assert (nv21.width, nv21.height) == (80, 80)
    nv21.close()
    with pytest.raises(ValueError, match="closed"):
        nv21.process(np.zeros((80, 80), np.uint8), np.zeros((40, 40, 2), np.uint8))
    for control in (lambda: nv21.set_strength(0.5), lambda: nv21.set_thread_count(2),
                    nv21.restart_temporal):
        with pytest.raises(ValueError, match="Nv21Enhancer.* the enhancer is closed"):
            control()


def test_utilities_equal_a_round_trip_of_the_cpp_front_ends(sample_photo):
    """The conversions are the ones the RGBA front end uses: an RGBA frame below the smallest
    processed side passes through as-is; conversion and resize shapes follow their inputs."""
    rgba = np.ascontiguousarray(clip_rgba(sample_photo("coffee.png"), 200, 150, 1)[0])
    y, vu = lumivex.rgba_to_nv21(rgba)
    assert y.shape == (150, 200) and vu.shape == (75, 100, 2)
    back = lumivex.nv21_to_rgba(y, vu)
    assert back.shape == (150, 200, 4) and (back[..., 3] == 255).all()
    assert np.abs(back[..., :3].astype(int) - rgba[..., :3]).mean() < 6
    small = lumivex.resize_nv21(y, vu, 100, 76)
    assert small.y.shape == (76, 100) and small.vu.shape == (38, 50, 2)
    out_y, out_vu = np.empty((76, 100), np.uint8), np.empty((38, 50, 2), np.uint8)
    again = lumivex.resize_nv21(y, vu, 100, 76, out_y=out_y, out_vu=out_vu)
    assert again.y is out_y and again.vu is out_vu
    np.testing.assert_array_equal(out_y, small.y)
    np.testing.assert_array_equal(out_vu, small.vu)
