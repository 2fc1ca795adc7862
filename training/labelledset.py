"""Reads the labelled image sets written by `kvfpgen labelled` (see
tools/fpgen/ImageSetFile.h): pixels with the contact and damage map each
image was made with, its condition and severity."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "bench", "accuracy"))
from imageset import HEADER, read_file  # noqa: E402

MAGIC = b"KVFPLAB1"
CONDITIONS = ["clean", "dry", "wet", "heavy", "light", "scar", "smudge", "noisy", "partial", "blank", "empty"]


def read_labelled(path):
    """Returns a dict: sensor_type, width, height, seed, and arrays
    condition [n], severity [n] (0..1), pixels, contact, damage [n, h, w]
    (contact and damage 0..1)."""
    data, header = read_file(path, MAGIC)
    width, height, count = header["width"], header["height"], header["fingers"]
    plane = width * height
    record = 4 + 3 * plane
    if len(data) != HEADER.size + count * record:
        raise ValueError(f"{path}: {len(data)} bytes, header says {HEADER.size + count * record}")
    raw = np.frombuffer(data, np.uint8, offset=HEADER.size).reshape(count, record)
    planes = raw[:, 4:].reshape(count, 3, height, width)
    return dict(sensor_type=header["sensor_type"], width=width, height=height, seed=header["seed"],
                condition=raw[:, 0].astype(np.int64), severity=raw[:, 1] / 255.0,
                pixels=planes[:, 0].copy(), contact=planes[:, 1] / 255.0, damage=planes[:, 2] / 255.0)
