"""Reads the image-set files written by `kvfpgen set`."""
import struct

import numpy as np

MAGIC = b"KVFPSET1"
HEADER = struct.Struct("<8sIIIIIQ")


def read_set(path):
    """Returns (header dict, uint8 array [fingers, impressions, height, width])."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER.size:
        raise ValueError(f"{path}: too short for an image-set header")
    magic, stype, width, height, fingers, impressions, seed = HEADER.unpack_from(data)
    if magic != MAGIC:
        raise ValueError(f"{path}: not an image-set file")
    need = HEADER.size + fingers * impressions * width * height
    if len(data) != need:
        raise ValueError(f"{path}: {len(data)} bytes, header says {need}")
    images = np.frombuffer(data, dtype=np.uint8, offset=HEADER.size)
    images = images.reshape(fingers, impressions, height, width)
    header = dict(sensor_type=stype, width=width, height=height, fingers=fingers,
                  impressions=impressions, seed=seed)
    return header, images
