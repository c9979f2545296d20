"""Threads: the module releases the GIL and takes no lock, so threads enhancing at once must
give exactly the bytes one thread gives."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import lumivex


def test_four_threads_give_the_bytes_of_one(sample_photo):
    photos = [sample_photo(name) for name in
              ("coffee_hazy.png", "chelsea.png", "astronaut.png", "coffee.png")]
    photos += [np.ascontiguousarray(p[::-1, :, ::-1]) for p in photos]
    jobs = [(p, order) for p in photos for order in ("rgb", "bgr")]
    one = [lumivex.enhance(p, order=order) for p, order in jobs]
    with ThreadPoolExecutor(4) as pool:
        for _ in range(3):
            many = list(pool.map(lambda job: lumivex.enhance(job[0], order=job[1]), jobs))
            for i, (a, b) in enumerate(zip(one, many)):
                np.testing.assert_array_equal(a, b, err_msg=f"job {i}")


def test_four_sequences_on_four_threads_give_the_bytes_of_one(sample_photo):
    photo = sample_photo("coffee_hazy.png")
    clips = [[np.ascontiguousarray(np.dstack([photo[i + k:i + k + 240, 2 * k:2 * k + 320],
                                             np.full((240, 320), 255, np.uint8)]))
              for i in range(5)] for k in range(4)]

    def run(clip):
        with lumivex.RgbaEnhancer(320, 240) as enhancer:
            return [enhancer.process(frame).rgba for frame in clip]

    one = [run(clip) for clip in clips]
    with ThreadPoolExecutor(4) as pool:
        many = list(pool.map(run, clips))
    for k in range(4):
        for i in range(5):
            np.testing.assert_array_equal(one[k][i], many[k][i], err_msg=f"clip {k}, frame {i}")
