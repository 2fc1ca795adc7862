"""Reads the labelled image sets written by `kvfpgen labelled` (see
tools/fpgen/ImageSetFile.h): pixels with the contact and damage map each
image was made with, its condition and severity."""
import struct

import numpy as np

MAGIC = b"KVFPLAB1"
HEADER = struct.Struct("<8sIIIIIQ")
CONDITIONS = ["clean", "dry", "wet", "heavy", "light", "scar", "smudge", "noisy", "partial", "blank"]


def read_labelled(path):
    """Returns a dict: sensor_type, width, height, seed, and arrays
    condition [n], severity [n] (0..1), pixels, contact, damage [n, h, w]
    (contact and damage 0..1)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER.size:
        raise ValueError(f"{path}: too short for a labelled-set header")
    magic, stype, width, height, count, _, seed = HEADER.unpack_from(data)
    if magic != MAGIC:
        raise ValueError(f"{path}: not a labelled-set file")
    plane = width * height
    record = 4 + 3 * plane
    if len(data) != HEADER.size + count * record:
        raise ValueError(f"{path}: {len(data)} bytes, header says {HEADER.size + count * record}")
    raw = np.frombuffer(data, np.uint8, offset=HEADER.size).reshape(count, record)
    planes = raw[:, 4:].reshape(count, 3, height, width)
    return dict(sensor_type=stype, width=width, height=height, seed=seed,
                condition=raw[:, 0].astype(np.int64), severity=raw[:, 1] / 255.0,
                pixels=planes[:, 0].copy(), contact=planes[:, 1] / 255.0, damage=planes[:, 2] / 255.0)
