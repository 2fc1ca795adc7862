"""Reads the image-set files written by `kvfpgen set` (and the header they
share with the labelled sets of `kvfpgen labelled`), and writes them for the
benchmark's second synthesiser."""
import os
import struct

import numpy as np

MAGIC = b"KVFPSET1"
HEADER = struct.Struct("<8sIIIIIQ")


def read_file(path, magic):
    """Returns (file bytes, header dict) of a file with this magic."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER.size:
        raise ValueError(f"{path}: too short for an image-set header")
    found, stype, width, height, fingers, impressions, seed = HEADER.unpack_from(data)
    if found != magic:
        raise ValueError(f"{path}: not a {magic.decode()} file")
    return data, dict(sensor_type=stype, width=width, height=height, fingers=fingers,
                      impressions=impressions, seed=seed)


def read_set(path):
    """Returns (header dict, uint8 array [fingers, impressions, height, width])."""
    data, header = read_file(path, MAGIC)
    fingers, impressions = header["fingers"], header["impressions"]
    width, height = header["width"], header["height"]
    need = HEADER.size + fingers * impressions * width * height
    if len(data) != need:
        raise ValueError(f"{path}: {len(data)} bytes, header says {need}")
    images = np.frombuffer(data, dtype=np.uint8, offset=HEADER.size)
    images = images.reshape(fingers, impressions, height, width)
    return header, images


def write_set(path, sensor_type, seed, images):
    """Writes uint8 images [fingers, impressions, height, width] as a set
    file, through a temporary file renamed into place."""
    fingers, impressions, height, width = images.shape
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(HEADER.pack(MAGIC, sensor_type, width, height, fingers, impressions, seed))
        f.write(np.ascontiguousarray(images, dtype=np.uint8).tobytes())
    os.replace(tmp, path)


# Sets made from these seeds up (`kvfpgen variety|pairs --held-out 1`) are
# held out for the benchmark; training scripts refuse them.
HELD_OUT_SEED_BASE = 1000000


def assert_training_set(header, path=""):
    """Raises if a set comes from the held-out seed space."""
    if header["seed"] >= HELD_OUT_SEED_BASE:
        raise ValueError(f"{path}: seed {header['seed']} is held out from training")
