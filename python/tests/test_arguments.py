"""Every bad argument raises TypeError or ValueError naming it, before any native call: the
outputs the call was given keep every byte, and the process never reaches the library's
fatal abort."""
import threading

import numpy as np
import pytest

import lumivex

W, H = 96, 80
SENTINEL = 0x5A


def planes():
    rng = np.random.default_rng(7)
    return (rng.integers(0, 256, (H, W), dtype=np.uint8),
            rng.integers(0, 256, (H // 2, W // 2, 2), dtype=np.uint8))


def filled(shape):
    return np.full(shape, SENTINEL, np.uint8)


def read_only(array):
    array.flags.writeable = False
    return array


class Outputs:
    """Output arrays for one case, all filled with SENTINEL; check() says none was touched."""

    def __init__(self):
        self.buffer = filled(4 * W * H + 64)  # one buffer, for outputs that overlap
        self.y = filled((H, W))
        self.vu = filled((H // 2, W // 2, 2))
        self.rgba = filled((H, W, 4))

    def luma_at(self, offset):
        return self.buffer[offset:offset + W * H].reshape(H, W)

    def chroma_at(self, offset):
        return self.buffer[offset:offset + W * H // 2].reshape(H // 2, W // 2, 2)

    def check(self):
        for name in ("buffer", "y", "vu", "rgba"):
            assert (getattr(self, name) == SENTINEL).all(), f"{name} was written"


y0, vu0 = planes()
rgba0 = np.random.default_rng(8).integers(0, 256, (H, W, 4), dtype=np.uint8)
nv21 = lumivex.Nv21Enhancer(W, H)
rgba = lumivex.RgbaEnhancer(W, H)

# (name, call(outputs), exception, message pattern)
CASES = [
    ("enhance: a list", lambda o: lumivex.enhance([[1, 2, 3]]), TypeError,
     "image must be a uint8 numpy array, not list"),
    ("enhance: float64", lambda o: lumivex.enhance(np.zeros((80, 80, 3))), TypeError,
     "image must be a uint8 array, not float64"),
    ("enhance: two dimensions", lambda o: lumivex.enhance(np.zeros((80, 80), np.uint8)),
     ValueError, r"image has shape \(80, 80\); it must be \(H, W, 3\) or \(H, W, 4\)"),
    ("enhance: two channels", lambda o: lumivex.enhance(np.zeros((80, 80, 2), np.uint8)),
     ValueError, r"\(80, 80, 2\)"),
    ("enhance: strength above 1", lambda o: lumivex.enhance(rgba0[..., :3], strength=1.5),
     ValueError, "strength 1.5.* is outside 0 to 1"),
    ("enhance: strength below 0", lambda o: lumivex.enhance(rgba0, strength=-0.01),
     ValueError, "strength -0.01.* is outside 0 to 1"),
    ("enhance: strength nan", lambda o: lumivex.enhance(rgba0, strength=float("nan")),
     ValueError, "strength nan is outside 0 to 1"),
    ("enhance: order", lambda o: lumivex.enhance(rgba0, order="rgba"), ValueError,
     "order 'rgba' is neither 'rgb' nor 'bgr'"),
    ("enhance: too tall", lambda o: lumivex.enhance(np.zeros((16385, 1, 3), np.uint8)),
     ValueError, "image height 16385 is outside 0 to 16384"),
    ("Nv21Enhancer: negative width", lambda o: lumivex.Nv21Enhancer(-8, 80), ValueError,
     "Nv21Enhancer: width -8 is outside 0 to 16384"),
    ("RgbaEnhancer: height too large", lambda o: lumivex.RgbaEnhancer(80, 20000), ValueError,
     "RgbaEnhancer: height 20000 is outside 0 to 16384"),
    ("set_strength: above 1", lambda o: nv21.set_strength(1.01), ValueError,
     "Nv21Enhancer.set_strength: strength 1.01.* is outside 0 to 1"),
    ("set_strength: nan", lambda o: rgba.set_strength(float("nan")), ValueError,
     "RgbaEnhancer.set_strength: strength nan is outside 0 to 1"),
    ("set_thread_count: 257", lambda o: rgba.set_thread_count(257), ValueError,
     "RgbaEnhancer.set_thread_count: threads 257 is outside 0 to 256"),
    ("set_thread_count: negative", lambda o: nv21.set_thread_count(-1), ValueError,
     "threads -1 is outside 0 to 256"),
    ("process: y int16", lambda o: nv21.process(y0.astype(np.int16), vu0, out_y=o.y),
     TypeError, "Nv21Enhancer.process: y must be a uint8 array, not int16"),
    ("process: y of another size", lambda o: nv21.process(y0[:-2], vu0, out_y=o.y), ValueError,
     r"y has shape \(78, 96\); the frame needs \(80, 96\)"),
    ("process: vu flat", lambda o: nv21.process(y0, vu0.reshape(H // 2, W), out_y=o.y),
     ValueError, r"vu has shape \(40, 96\); the frame needs \(40, 48, 2\)"),
    ("process: out_y read-only", lambda o: nv21.process(y0, vu0, out_y=read_only(o.y),
                                                         out_vu=o.vu),
     ValueError, "out_y is not writable"),
    ("process: out_vu of another shape", lambda o: nv21.process(
        y0, vu0, out_y=o.y, out_vu=o.buffer[:W * H // 2].reshape(H // 2, W)),
     ValueError, r"out_vu has shape \(40, 96\); the frame needs \(40, 48, 2\)"),
    ("process: out_y with a pixel step", lambda o: nv21.process(
        y0, vu0, out_y=o.buffer[:2 * W * H].reshape(H, 2 * W)[:, ::2], out_vu=o.vu),
     ValueError, r"out_y of shape \(80, 96\) has strides \(192, 2\); an output needs rows of "
                 r"96 contiguous bytes"),
    ("process: out_y rows bottom up", lambda o: nv21.process(
        y0, vu0, out_y=o.y[::-1], out_vu=o.vu), ValueError, r"strides \(-96, 1\)"),
    ("process: out_y over out_vu", lambda o: nv21.process(
        y0, vu0, out_y=o.luma_at(0), out_vu=o.chroma_at(W * H - W)),
     ValueError, "out_vu overlaps out_y"),
    ("process: out_y over vu", lambda o: nv21.process(
        y0, o.chroma_at(W * H // 2), out_y=o.luma_at(0), out_vu=o.vu),
     ValueError, "out_y overlaps vu"),
    ("process: out_y one row into y", lambda o: nv21.process(
        o.luma_at(0), vu0, out_y=o.luma_at(W), out_vu=o.vu),
     ValueError, "out_y overlaps y without being the same array"),
    ("process: out_vu is y's bytes", lambda o: nv21.process(
        o.luma_at(0), vu0, out_y=o.y, out_vu=o.chroma_at(0)),
     ValueError, "out_vu overlaps y"),
    ("RgbaEnhancer.process: out shifted a pixel", lambda o: rgba.process(
        o.buffer[:4 * W * H].reshape(H, W, 4), out=o.buffer[4:4 + 4 * W * H].reshape(H, W, 4)),
     ValueError, "out overlaps rgba without being the same array"),
    ("RgbaEnhancer.process: out float", lambda o: rgba.process(rgba0, out=np.zeros((H, W, 4))),
     TypeError, "out must be a uint8 array, not float64"),
    ("nv21_to_rgba: odd width", lambda o: lumivex.nv21_to_rgba(
        np.zeros((80, 81), np.uint8), np.zeros((40, 40, 2), np.uint8), out=o.rgba),
     ValueError, r"y has shape \(80, 81\); the conversions take even widths and heights"),
    ("nv21_to_rgba: out over y", lambda o: lumivex.nv21_to_rgba(
        o.luma_at(0), vu0, out=o.buffer[:4 * W * H].reshape(H, W, 4)),
     ValueError, "out overlaps y"),
    ("nv21_to_rgba: out in place of y", lambda o: lumivex.nv21_to_rgba(y0, vu0, out=o.y),
     ValueError, r"out has shape \(80, 96\); the frame needs \(80, 96, 4\)"),
    ("rgba_to_nv21: three channels", lambda o: lumivex.rgba_to_nv21(rgba0[..., :3], out_y=o.y),
     ValueError, r"rgba has shape \(80, 96, 3\); it must be \(H, W, 4\)"),
    ("rgba_to_nv21: outputs overlap", lambda o: lumivex.rgba_to_nv21(
        rgba0, out_y=o.luma_at(0), out_vu=o.chroma_at(100)), ValueError, "out_vu overlaps out_y"),
    ("resize_nv21: negative height", lambda o: lumivex.resize_nv21(y0, vu0, 40, -2, out_y=o.y),
     ValueError, "resize_nv21: height -2 is outside 0 to 16384"),
    ("resize_nv21: from nothing", lambda o: lumivex.resize_nv21(
        np.zeros((0, 0), np.uint8), np.zeros((0, 0, 2), np.uint8), W, H, out_y=o.y, out_vu=o.vu),
     ValueError, r"the source \(0, 0\) has no pixels to resize to 96x80"),
    ("resize_nv21: out_y is y", lambda o: lumivex.resize_nv21(
        o.luma_at(0), vu0, W, H, out_y=o.luma_at(0), out_vu=o.vu),
     ValueError, "out_y is y; this call cannot write in place"),
]


@pytest.mark.parametrize("name,call,error,message", CASES, ids=[c[0] for c in CASES])
def test_bad_arguments_raise_and_write_nothing(name, call, error, message):
    outputs = Outputs()
    with pytest.raises(error, match=message):
        call(outputs)
    outputs.check()


def test_the_same_frame_in_place_is_accepted():
    y, vu = planes()
    region = nv21.process(y, vu, out_y=y, out_vu=vu).region
    assert region == lumivex.Region(0, 0, 96, 80)


def test_one_object_on_two_threads_is_refused_not_aborted():
    """A call on an object that another thread is using raises RuntimeError (the module takes
    no lock, so it never waits); the running call completes and the object stays usable."""
    enhancer = lumivex.RgbaEnhancer(1280, 720)
    frame = np.random.default_rng(9).integers(0, 256, (720, 1280, 4), dtype=np.uint8)
    stop = threading.Event()
    errors, results = [], []

    def run():
        while not stop.is_set():
            try:
                results.append(enhancer.process(frame).region)
            except RuntimeError as error:
                errors.append(str(error))

    worker = threading.Thread(target=run)
    worker.start()
    try:
        for _ in range(5000):  # until the two threads' calls meet, from either side
            if errors:
                break
            try:
                results.append(enhancer.process(frame).region)
            except RuntimeError as error:
                errors.append(str(error))
    finally:
        stop.set()
        worker.join()
    assert errors, "the two threads' calls never overlapped"
    assert all("RgbaEnhancer.process: the object is in use by another thread" in e for e in errors)
    assert results and all(r == lumivex.Region(0, 0, 1280, 720) for r in results)
    assert enhancer.process(frame).rgba.shape == frame.shape
