#!/usr/bin/env python3
"""Trains the image-quality and finger-block networks on labelled generated
images (`kvfpgen labelled`: every image carries the contact and damage map it
was made with, so block and image labels are known by construction):

  qty16    VGG_WEIGHT_BLOCK_QTY_RE528        16 x 16 blocks, 3 classes
  ro616    VGG_WEIGHT_BLOCK_QTY_RO616        16 x 16 blocks, 4 class shares
  crop616  VGG_WEIGHT_BLOCK_QTY_RE528_RO616  the same network, central crops
  block    VGG_WEIGHT                        finger/background, 32 x 32 halved
  vdmblock VGG_WEIGHT_VO613_VDM              finger/background, VDM levels
  vdm      WGT_VDM_528                       contact area of a 120 x 25 VDM image
  rnblock  VGG_WEIGHT_RN_FINGER_BLOCK        finger/background, residual, 32 x 32

Besides, empty frames at every grey level (`kvfpgen empty`): a frame with
nothing on the sensor is background whatever its level, so the tables must
read texture, not brightness; for the same reason half of the finger images
are moved to a drawn sensor level. The finger-block and four-share tables first
train on the fingers as drawn, as they did before empty frames, and keep that
model's answers on them as a target while they learn the rest; then the empty
blocks they still get wrong, among many more frames, weigh more.
The VDM block table trains in two stages
(the finger images alone, then the empty frames with a distillation term
that keeps the first stage's answers on fingers); the VDM coverage regression
leaves out finger images whose contact no texture shows. Both VDM tables then
learn again from the empty frames of the pool that they still read as finger.

Each float model is quantised to the fixed-point conventions of the layers
(training/fixedpoint.py), re-run in integer arithmetic on held-out images and
compared with the float model, and written as a C++ table with its
provenance and the integer outputs on fixed check inputs, which the C++
tests compare with the product's networks.

Each network trains from --starts initial weights (its seed + 1000 i) and
keeps the one with the lowest final training loss; the header records every
start's loss and the one kept.

  train_quality.py --kvfpgen PATH --out-dir DIR [--nets qty16,ro616,...] [--starts K]"""
import argparse
import datetime
import os
import subprocess
import sys
import tempfile

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from fixedpoint import (INT32_MAX, Int32Watch, conv3x3_batch, conv3x3_same_batch, fc_batch,  # noqa: E402
                        flatten_channels_fastest, halve_blocks, pool2_batch, quantise_conv, table_source)
from labelledset import read_labelled  # noqa: E402

FINGER = 0.5        # a block is finger when at least half of it touches
FULL = 0.85         # ... and fully usable from this contact on
BAD_DAMAGE = 0.45   # damage share of a block that makes it unusable
SOME_DAMAGE = 0.15  # ... and that lowers its grade


# ---------------------------------------------------------------- labels

def block_means(maps, ks, ys, xs, side):
    """Means of the side x side windows at (ys[j], xs[j]) of maps[ks[j]],
    from summed-area tables."""
    sat = np.pad(maps.cumsum(axis=1).cumsum(axis=2), ((0, 0), (1, 0), (1, 0)))
    total = (sat[ks, ys + side, xs + side] - sat[ks, ys, xs + side] - sat[ks, ys + side, xs] + sat[ks, ys, xs])
    return total / (side * side)


def quality_labels(contact, damage, four):
    """3 classes (0 unusable or background, 1 degraded, 2 good) or 4
    classes (0 damaged finger, 1 degraded, 2 good, 3 background)."""
    rel = damage / np.maximum(contact, 1e-6)
    cls = np.full(len(contact), 2)
    cls[(contact < FULL) | (rel >= SOME_DAMAGE)] = 1
    cls[rel >= BAD_DAMAGE] = 0
    cls[contact < FINGER] = 3 if four else 0
    return cls


# ---------------------------------------------------------------- images

def make_sets(kvfpgen, jobs):
    """Runs the generator for every (command, type, seed, count, path) at
    once; a file already there (--sets) is taken as it is."""
    procs = [subprocess.Popen([kvfpgen, cmd, "--type", str(t), "--seed", str(seed), "--count", str(n),
                               "-o", path]) for cmd, t, seed, n, path in jobs if not os.path.exists(path)]
    for p in procs:
        if p.wait() != 0:
            raise SystemExit("kvfpgen failed")
    return [read_labelled(path) for _, _, _, _, path in jobs]


def sensor_offset(s, rng, share=0.5):
    """A copy of labelled set s in which `share` of the images (drawn) carry
    a sensor's own grey level: the whole frame's contrast scaled by 0.6..1.1
    about its mean and moved by -110..+40 grey levels (a darker empty
    sensor, a temperature drift). The maps stay: a darker finger is still a
    finger, a darker empty frame still empty."""
    px = s["pixels"].astype(np.float64)
    n = len(px)
    pick = rng.random(n) < share
    gain = np.where(pick, rng.uniform(0.6, 1.1, n), 1.0)[:, None, None]
    shift = np.where(pick, rng.uniform(-110.0, 40.0, n), 0.0)[:, None, None]
    mean = px.mean(axis=(1, 2), keepdims=True)
    out = np.clip(np.rint(gain * (px - mean) + mean + shift), 0, 255).astype(np.uint8)
    return dict(s, pixels=out)


def merged(a, b):
    """Labelled sets a and b as one (the arrays joined image by image)."""
    return {k: (np.concatenate([a[k], b[k]]) if isinstance(a[k], np.ndarray) else a[k]) for k in a}


def resample(img, w2, h2):
    """Bilinear resampling of [n, h, w] float images to [n, h2, w2] (close to
    the host algorithm's resampler; used to place blocks at the graders'
    working scale)."""
    n, h, w = img.shape
    ys = np.clip((np.arange(h2) + 0.5) * h / h2 - 0.5, 0, h - 1)
    xs = np.clip((np.arange(w2) + 0.5) * w / w2 - 0.5, 0, w - 1)
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    y1 = np.minimum(y0 + 1, h - 1)
    x1 = np.minimum(x0 + 1, w - 1)
    fy = (ys - y0)[None, :, None]
    fx = (xs - x0)[None, None, :]
    top = img[:, y0][:, :, x0] * (1 - fx) + img[:, y0][:, :, x1] * fx
    bottom = img[:, y1][:, :, x0] * (1 - fx) + img[:, y1][:, :, x1] * fx
    return top * (1 - fy) + bottom * fy


def graded_29(s):
    """Type-29 images as the quality entry point grades them: three edge rows
    repeated on each side, then resampled by 1860/1024 (218 x 56)."""
    def prep(a):
        return resample(np.pad(a, ((0, 0), (3, 3), (0, 0)), mode="edge"), 218, 56)
    return dict(pixels=np.clip(np.rint(prep(s["pixels"].astype(np.float64))), 0, 255),
                contact=prep(s["contact"]), damage=prep(s["damage"]))


def scaled_5_7(s):
    """Images resampled to 5/7 of their size, as the resampling quality
    entry grades them."""
    h, w = s["pixels"].shape[1:]
    w2, h2 = ((5120 * w // 7) + 512) >> 10, ((5120 * h // 7) + 512) >> 10
    return dict(pixels=np.clip(np.rint(resample(s["pixels"].astype(np.float64), w2, h2)), 0, 255),
                contact=resample(s["contact"], w2, h2), damage=resample(s["damage"], w2, h2))


def cut_blocks(s, side, per_image, rng, halve=False, scale=1.0, jitter=False):
    """Random side x side blocks of every image with their contact and
    damage means; `halve` takes 2 x 2 means (32 -> 16, as the block
    classifier does), `scale` multiplies the pixels (VDM levels). `jitter`
    varies the grey level and contrast of finger blocks, so that a grade
    follows the ridges rather than how dark the finger presses."""
    px, ct, dm = s["pixels"], s["contact"], s["damage"]
    n, h, w = px.shape
    if h < side or w < side:
        return None
    k = np.repeat(np.arange(n), per_image)
    ys = rng.integers(0, h - side + 1, len(k))
    xs = rng.integers(0, w - side + 1, len(k))
    win = np.arange(side)
    blocks = px[k[:, None, None], ys[:, None, None] + win[None, :, None], xs[:, None, None] + win[None, None, :]]
    blocks = blocks.astype(np.int64)
    if halve:
        blocks = halve_blocks(blocks)
    if scale != 1.0:
        blocks = np.floor(blocks * scale).astype(np.int64)
    contact = block_means(ct, k, ys, xs, side)
    if jitter:
        finger = contact >= FINGER
        gain = np.where(finger, rng.uniform(0.75, 1.25, len(k)), 1.0)[:, None, None]
        shift = np.where(finger, rng.uniform(-35.0, 35.0, len(k)), 0.0)[:, None, None]
        mean = blocks.mean(axis=(1, 2), keepdims=True)
        blocks = np.clip(np.rint(gain * (blocks - mean) + mean + shift), 0, 255).astype(np.int64)
    return blocks, contact, block_means(dm, k, ys, xs, side), k


def join(parts):
    parts = [p for p in parts if p is not None]
    return tuple(np.concatenate([p[i] for p in parts]) for i in range(3))


# ---------------------------------------------------------------- models

def flat_cf(a):
    return a.permute(0, 2, 3, 1).reshape(len(a), -1)


class Qty16(nn.Module):
    """conv 1->4, pool, conv 4->8, pool, flatten, fc 128->32, ReLU, fc 32->3."""

    def __init__(self):
        super().__init__()
        self.layers = nn.ModuleList([nn.Conv2d(1, 4, 3, padding=1), nn.Conv2d(4, 8, 3, padding=1),
                                     nn.Linear(128, 32), nn.Linear(32, 3)])

    def forward(self, x):
        c1, c2, f1, f2 = self.layers
        a = F.max_pool2d(F.relu(c1(x)), 2)
        a = F.max_pool2d(F.relu(c2(a)), 2)
        return f2(F.relu(f1(flat_cf(a))))


class Qty616(nn.Module):
    """conv 1->4, pool, conv 4->8, flatten, fc 512->4 (shares by soft-max)."""

    def __init__(self):
        super().__init__()
        self.layers = nn.ModuleList([nn.Conv2d(1, 4, 3, padding=1), nn.Conv2d(4, 8, 3, padding=1),
                                     nn.Linear(512, 4)])

    def forward(self, x):
        c1, c2, f1 = self.layers
        a = F.max_pool2d(F.relu(c1(x)), 2)
        return f1(flat_cf(F.relu(c2(a))))


class Block16(nn.Module):
    """Valid convs 1->2->2, pool, 2->4->4, pool, fc 4->2 (finger when
    output 0 > output 1)."""

    def __init__(self):
        super().__init__()
        self.layers = nn.ModuleList([nn.Conv2d(1, 2, 3), nn.Conv2d(2, 2, 3), nn.Conv2d(2, 4, 3),
                                     nn.Conv2d(4, 4, 3), nn.Linear(4, 2)])

    def forward(self, x):
        c1, c2, c3, c4, f1 = self.layers
        a = F.max_pool2d(F.relu(c2(F.relu(c1(x)))), 2)
        a = F.max_pool2d(F.relu(c4(F.relu(c3(a)))), 2)
        return f1(a.reshape(len(a), -1))


class Vdm(nn.Module):
    """conv 1->4, pool, conv 4->8, pool, flatten 1440, fc -> 1 (contact area)."""

    def __init__(self):
        super().__init__()
        self.layers = nn.ModuleList([nn.Conv2d(1, 4, 3, padding=1), nn.Conv2d(4, 8, 3, padding=1),
                                     nn.Linear(1440, 1)])

    def forward(self, x):
        c1, c2, f1 = self.layers
        a = F.max_pool2d(F.relu(c1(x)), 2)
        a = F.max_pool2d(F.relu(c2(a)), 2)
        return f1(flat_cf(a))[:, 0]


class RnBlock(nn.Module):
    """The residual finger-block network on the 2 x 2 means of a 32 x 32
    block (16 x 16, as 2m - 255): strided conv 1->4, 4->8, conv 8->8 + add,
    strided 8->16, conv 16->16 + add, strided 16->32 (1 x 1), fc 32->128,
    ReLU, fc 128->2. Every conv rectifies before the add. Finger when
    output 1 wins (the product: output 0 < margin + output 1)."""

    def __init__(self):
        super().__init__()
        self.layers = nn.ModuleList([nn.Conv2d(1, 4, 3, stride=2, padding=1), nn.Conv2d(4, 8, 3, stride=2, padding=1),
                                     nn.Conv2d(8, 8, 3, padding=1), nn.Conv2d(8, 16, 3, stride=2, padding=1),
                                     nn.Conv2d(16, 16, 3, padding=1), nn.Conv2d(16, 32, 3, stride=2, padding=1),
                                     nn.Linear(32, 128), nn.Linear(128, 2)])

    def forward(self, x):
        c1, c2, c3, c4, c5, c6, f1, f2 = self.layers
        a = F.relu(c2(F.relu(c1(x))))
        a = a + F.relu(c3(a))
        a = F.relu(c4(a))
        a = a + F.relu(c5(a))
        a = F.relu(c6(a))
        return f2(F.relu(f1(flat_cf(a))))


def export(model, in_scale, gain=1.0, input_major_fc=False):
    """Weights x 2^16 and biases x 2^8 of the integer layers. The model was
    trained on inputs / in_scale; rectifier layers scale, so with every bias
    times in_scale the integer network gives in_scale x the float outputs,
    and the last layer is multiplied by `gain` on top."""
    parts = []
    layers = list(model.layers)
    for i, layer in enumerate(layers):
        w = layer.weight.detach().double().numpy()
        b = layer.bias.detach().double().numpy() * in_scale
        if i == len(layers) - 1:
            w, b = w * gain, b * gain
        if isinstance(layer, nn.Linear) and input_major_fc:
            w = w.T
        parts.append(quantise_conv(w, b))
    return np.concatenate(parts)


# ------------------------------------------------------- integer re-runs

def take(values, pos, n):
    return values[pos:pos + n], pos + n


def int_qty16(values, x, watch):
    p = 0
    v, p = take(values, p, 40)
    a = pool2_batch(conv3x3_batch(np.pad(x[:, None], ((0, 0), (0, 0), (1, 1), (1, 1))), v, 1, 4, watch))
    v, p = take(values, p, 296)
    a = pool2_batch(conv3x3_batch(np.pad(a, ((0, 0), (0, 0), (1, 1), (1, 1))), v, 4, 8, watch))
    v, p = take(values, p, 128 * 32 + 32)
    a = np.maximum(fc_batch(flatten_channels_fastest(a), v, 128, 32, watch), 0)
    v, p = take(values, p, 32 * 3 + 3)
    assert p == len(values) == 4563
    return fc_batch(a, v, 32, 3, watch)


def int_qty616(values, x, watch):
    p = 0
    v, p = take(values, p, 40)
    a = pool2_batch(conv3x3_batch(np.pad(x[:, None], ((0, 0), (0, 0), (1, 1), (1, 1))), v, 1, 4, watch))
    v, p = take(values, p, 296)
    a = conv3x3_batch(np.pad(a, ((0, 0), (0, 0), (1, 1), (1, 1))), v, 4, 8, watch)
    v, p = take(values, p, 512 * 4 + 4)
    assert p == len(values) == 2388
    return fc_batch(flatten_channels_fastest(a), v, 512, 4, watch)


def int_block16(values, x, watch):
    p = 0
    a = x[:, None]
    for layer in ((1, 2), (2, 2), None, (2, 4), (4, 4), None):
        if layer is None:
            a = pool2_batch(a)
            continue
        ic, oc = layer
        v, p = take(values, p, oc * (9 * ic + 1))
        a = conv3x3_batch(a, v, ic, oc, watch)
    v, p = take(values, p, 4 * 2 + 2)
    assert p == len(values) == 292
    return fc_batch(a.reshape(len(a), -1), v, 4, 2, watch, input_major=True)


def int_vdm(values, x, watch):
    p = 0
    v, p = take(values, p, 40)
    a = pool2_batch(conv3x3_batch(np.pad(x[:, None], ((0, 0), (0, 0), (1, 1), (1, 1))), v, 1, 4, watch))
    v, p = take(values, p, 296)
    a = pool2_batch(conv3x3_batch(np.pad(a, ((0, 0), (0, 0), (1, 1), (1, 1))), v, 4, 8, watch))
    v, p = take(values, p, 1441)
    assert p == len(values) == 1777
    return fc_batch(flatten_channels_fastest(a), v, 1440, 1, watch)[:, 0]


RN_STAGES = ((1, 4, 2, False), (4, 8, 2, False), (8, 8, 1, True), (8, 16, 2, False), (16, 16, 1, True),
             (16, 32, 2, False))


def rn_input(blocks):
    """The residual network's input from 32 x 32 grey blocks: the 2 x 2
    means, each m as 2m - 255."""
    return 2 * halve_blocks(blocks) - 255


def int_rnblock(values, blocks, watch):
    """The product's residual finger-block network on raw 32 x 32 blocks."""
    p = 0
    a = rn_input(blocks)[:, None]
    for ic, oc, stride, add in RN_STAGES:
        v, p = take(values, p, oc * (9 * ic + 1))
        c = conv3x3_same_batch(a, v, ic, oc, watch, stride)
        a = a + c if add else c
        watch.see(a)
    v, p = take(values, p, 32 * 128 + 128)
    a = np.maximum(fc_batch(flatten_channels_fastest(a), v, 32, 128, watch), 0)
    v, p = take(values, p, 128 * 2 + 2)
    assert p == len(values) == 13530
    return fc_batch(a, v, 128, 2, watch)


def gate(blocks):
    """Blocks the detector hands to a network: mean grey 35..220 (the sum of
    a 32 x 32 block 35840..225280)."""
    s = blocks.reshape(len(blocks), -1).sum(axis=1)
    return (s >= 35 * 1024) & (s <= 220 * 1024)


def centred_rows(s, side):
    """Images shorter than a block as the detector samples them: one block
    row centred on the image, its edge rows repeated."""
    h = s["pixels"].shape[1]
    if h >= side:
        return s
    top = (side - h) // 2
    pad = ((0, 0), (top, side - h - top), (0, 0))
    return dict(s, pixels=np.pad(s["pixels"], pad, mode="edge"), contact=np.pad(s["contact"], pad, mode="edge"),
                damage=np.pad(s["damage"], pad, mode="edge"))


def placements(n, size, side):
    """Where n blocks of `side` start along `size` pixels: the block
    samplers' rule in 1/1024 pixel (overlapping when they do not fit, else
    with equal gaps)."""
    if size < n * side:
        pos, step = 0, ((size - side) << 10) // (n - 1) if n > 1 else 0
    else:
        gap = ((size - side * n) << 10) // (n + 1)
        pos, step = gap, gap + side * 1024
    return [(pos + i * step) >> 10 for i in range(n)]


def grid_blocks(pixels, across, down, side):
    """The side x side blocks of an across x down grid over [n, h, w]
    images, [n x blocks, side, side]."""
    _, h, w = pixels.shape
    return np.stack([pixels[:, y:y + side, x:x + side] for y in placements(down, h, side)
                     for x in placements(across, w, side)], 1).reshape(-1, side, side).astype(np.int64)


def vote_grid(pixels):
    """The 5 x 3 block vote's 32 x 32 blocks that reach a network (mean
    grey 35..220); a side shorter than a block gives one centred row."""
    if pixels.shape[1] < 32:
        pixels = centred_rows({"pixels": pixels, "contact": pixels, "damage": pixels}, 32)["pixels"]
        b = grid_blocks(pixels, 5, 1, 32)
    else:
        b = grid_blocks(pixels, 5, 3, 32)
    return b[gate(b)]


def quality_grids(s):
    """The blocks the quality entries grade: the 5/7 resampled image's grid
    and, on images of at least 108 x 21, the central crop's 7 x 2."""
    px = scaled_5_7(s)["pixels"]
    h2, w2 = px.shape[1:]
    parts = [grid_blocks(px, w2 // 16 + 1, h2 // 16 + 1, 16)]
    h, w = s["pixels"].shape[1:]
    if w >= 108 and h >= 21:
        left, top = (w - 108) // 2, (h - 21) // 2
        parts.append(grid_blocks(s["pixels"][:, top:top + 21, left:left + 108], 7, 2, 16))
    return np.concatenate(parts)


def vdm_grid(h, w):
    """Top-left corners of the blocks that VDM coverage method 8 classifies
    (columns 2, 12, .. below w - 16, rows 1, 11, .. below h - 16) and its
    divisor."""
    pos = [(y, x) for y in range(1, h - 16, 10) for x in range(2, w - 16, 10)]
    return pos, ((h - 16) // 10 + 1) * ((w - 16) // 10 + 1)


def vdm_grid_blocks(px):
    """Method 8's grid blocks of [n, h, w] frames, [n x blocks, 16, 16]."""
    pos, _ = vdm_grid(*px.shape[1:])
    return np.stack([px[:, y:y + 16, x:x + 16] for y, x in pos], 1).reshape(-1, 16, 16)


def vdm_grid_share(values, px):
    """Method 8's percentage for each [n, h, w] frame in integer arithmetic."""
    pos, div = vdm_grid(*px.shape[1:])
    out, _ = run_batched(int_block16, values, vdm_grid_blocks(px).astype(np.int64))
    return (out[:, 1] < out[:, 0]).reshape(len(px), len(pos)).sum(axis=1) * 100 // div


def vdm_empty_blocks(s, div, per, rng):
    """The method-8 grid blocks and `per` drawn blocks of every empty frame
    of set s, its grey divided by `div` (4: VDM levels, 1: plain grey)."""
    px = s["pixels"].astype(np.int64) // div
    grid = vdm_grid_blocks(px)
    drawn, _, _, _ = cut_blocks(dict(s, pixels=px), 16, per, rng)
    return np.concatenate([grid, drawn])


def distil_blocks(teacher, xf, yf, xe, epochs, seed, empty_weight, lam=0.5, temp=2.0, lr=3e-3, batch=512, init=None):
    """Fine-tunes a copy of `teacher` (Block16, class 0 finger) on finger
    blocks xf with labels yf and on empty blocks xe (background, each
    weighing `empty_weight`); on the finger blocks a distillation term
    (`lam`, temperature `temp`) keeps the teacher's outputs. Seeded by
    `seed` alone; returns the model and its last epoch's mean loss."""
    torch.manual_seed(seed)
    model = Block16()
    model.load_state_dict((teacher if init is None else init).state_dict())
    x = torch.from_numpy((np.concatenate([xf, xe])[:, None] / 63.0).astype(np.float32))
    y = torch.from_numpy(np.concatenate([yf, np.ones(len(xe), np.int64)]))
    finger = torch.from_numpy(np.arange(len(x)) < len(xf))
    ew = np.broadcast_to(np.asarray(empty_weight, np.float32), (len(xe),))
    sweight = torch.from_numpy(np.concatenate([np.ones(len(xf), np.float32), ew]))
    with torch.no_grad():
        soft = torch.cat([F.softmax(teacher(x[i:i + 4096]) / temp, 1) for i in range(0, len(xf), 4096)])
    soft = torch.cat([soft, torch.zeros(len(xe), 2)])
    cw = class_weights(yf, 2)

    def step(idx):
        out = model(x[idx])
        ce = F.cross_entropy(out, y[idx], weight=cw, reduction="none") * sweight[idx]
        kd = F.kl_div(F.log_softmax(out / temp, 1), soft[idx], reduction="none").sum(1) * temp * temp
        return (ce + lam * kd * finger[idx]).mean()
    gen = torch.Generator().manual_seed(seed)
    return model, run_epochs(model, len(x), epochs, gen, lr, batch, step, "stage 2 epoch")


def run_epochs(model, count, epochs, gen, lr, batch, step, label):
    """Adam with a cosine schedule over `epochs` passes of `count` samples in
    an order drawn from the generator `gen`; `step(indices)` returns a
    batch's mean loss. Returns the last epoch's mean loss."""
    opt = torch.optim.Adam(model.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=epochs)
    total = 0.0
    for epoch in range(epochs):
        model.train()
        order = torch.randperm(count, generator=gen)
        total = 0.0
        for i in range(0, count, batch):
            idx = order[i:i + batch]
            loss = step(idx)
            opt.zero_grad()
            loss.backward()
            opt.step()
            total += loss.item() * len(idx)
        sched.step()
        print(f"  {label} {epoch + 1}: loss {total / count:.4f}", flush=True)
    model.eval()
    return total / count


def vdm_plane(s, plain=False):
    """Method 9's input plane of every image of set s: the VDM level (grey /
    4, or the grey itself for a frame handed over as it came) x 255 >> 6."""
    px = s["pixels"].astype(np.int64)
    return (px if plain else px // 4) * 255 >> 6


def flat_contact_share(s, side=8, below=2.5):
    """The share of each image where the finger touches yet the VDM levels
    are flat: the standard deviation of the side x side window about the
    pixel is below `below` levels."""
    x = (s["pixels"] // 4).astype(np.float64)
    sat = [np.pad(v.cumsum(axis=1).cumsum(axis=2), ((0, 0), (1, 0), (1, 0))) for v in (x, x * x)]
    box = [(t[:, side:, side:] - t[:, :-side, side:] - t[:, side:, :-side] + t[:, :-side, :-side]) / side ** 2
           for t in sat]
    sd = np.sqrt(np.maximum(box[1] - box[0] ** 2, 0))
    h, w = sd.shape[1:]
    top, left = side // 2, side // 2
    touch = s["contact"][:, top:top + h, left:left + w] >= FINGER
    return (touch & (sd < below)).mean(axis=(1, 2))


def coverage_loss(empty_weight, margin=0.05):
    """The coverage regression's loss: smooth L1 to the area, nothing above
    1 on a covered finger (the entry clamps), and on an empty frame (area
    -1) `empty_weight` x the output's excess over -`margin`."""
    def loss(out, area):
        capped = torch.where(area >= 1, out.clamp(max=1), out)
        fit = F.smooth_l1_loss(capped, area.clamp(min=0), beta=0.02, reduction="none")
        return torch.where(area < 0, empty_weight * F.relu(out + margin), fit).mean()
    return loss


def tune_coverage(model, x, area, epochs, seed, empty_weight, factor, lr=1e-3, batch=64):
    """Further epochs of the coverage regression from `model`; an area of -2
    marks a mined empty frame, whose excess costs `factor` times more."""
    base = coverage_loss(empty_weight)
    xt, at = torch.from_numpy(x.astype(np.float32)), torch.from_numpy(area)

    def step(idx):
        out, a = model(xt[idx]), at[idx]
        mined = a < -1.5
        return base(out, torch.where(mined, torch.tensor(-1.0), a)) + \
            (factor - 1) * empty_weight * (F.relu(out + 0.05) * mined).mean()
    run_epochs(model, len(xt), epochs, torch.Generator().manual_seed(seed), lr, batch, step, "mining epoch")
    return model


EXP_REM = np.array([int(round(1024 * np.exp(i / 256.0))) for i in range(256)], dtype=np.int64)
EXP_I64 = np.array([int(round(65536 * np.exp(k))) for k in range(16)], dtype=np.int64)


def softmax_percent(out):
    """The product's soft-max to whole percentages (outputs in 1/256, the
    same fixed-point exponential tables)."""
    m = out.max(axis=1, keepdims=True)
    t = out - m + 4095
    tc = np.maximum(t, 0)
    e = np.where(t < 0, 0, (EXP_REM[tc % 256] * EXP_I64[tc // 256] + (1 << 25)) >> 26)
    return 100 * e // e.sum(axis=1, keepdims=True)


def class_616(p):
    """The grader's class rule on the four shares (ties keep the lower)."""
    cls = np.zeros(len(p), np.int64)
    best = np.where(p[:, 0] < 0, -1, p[:, 0])
    up = p[:, 1] > best
    cls[up] = 1
    best = np.where(up, p[:, 1], best)
    two = p[:, 2] > best
    cls[two] = np.where(p[two, 3] > p[two, 2], 3, 2)
    rest = ~two & (p[:, 3] > best)
    cls[rest] = 3
    return cls


def class_qty16(o):
    return np.where(o[:, 2] > np.maximum(o[:, 0], o[:, 1]), 2, np.where(o[:, 1] > o[:, 0], 1, 0))


def run_batched(fn, values, x, chunk=2048):
    watch = Int32Watch()
    outs = [fn(values, x[i:i + chunk], watch) for i in range(0, len(x), chunk)]
    return np.concatenate(outs), watch.peak


def check_inputs(shape, count=3):
    """Fixed inputs the C++ tests rebuild from the same formula: a ridge-like
    wave of period 6 + k, turned by k, on grey 40..230 (k = 0, 1) and a flat
    frame of 200 (k = 2)."""
    h, w = shape
    yy, xx = np.mgrid[0:h, 0:w]
    out = []
    for k in range(count):
        if k == 2:
            out.append(np.full((h, w), 200, np.int64))
            continue
        # Integer-exact: a triangle wave, no floating point in the C++ copy.
        period = 6 + k
        phase = (xx * (2 - k) + yy * (1 + k)) % period
        tri = np.abs(2 * phase - period)
        out.append(40 + tri * 190 // period)
    return np.stack(out).astype(np.int64)


# ---------------------------------------------------------------- training

RESTART_STEP = 1000


def train(build, x, y, epochs, seed, loss_fn, lr=3e-3, batch=512, weight=None, start=0, sample_weight=None):
    """Builds the model with `build` after seeding, so its initial weights
    come from `seed` and `start` alone, not from whichever networks trained
    before it. The batch order follows `seed` only: starts differ in their
    initial weights. `sample_weight` (with a classification loss) weighs
    each sample's loss on top of the class weights. Returns the model and
    its last epoch's mean loss."""
    torch.manual_seed(seed + RESTART_STEP * start)
    model = build()
    xt = torch.from_numpy(x.astype(np.float32))
    yt = torch.from_numpy(y)
    swt = None if sample_weight is None else torch.from_numpy(sample_weight.astype(np.float32))

    def step(idx):
        out = model(xt[idx])
        if swt is not None:
            return (loss_fn(out, yt[idx], weight=weight, reduction="none") * swt[idx]).mean()
        return loss_fn(out, yt[idx]) if weight is None else loss_fn(out, yt[idx], weight=weight)
    return model, run_epochs(model, len(xt), epochs, torch.Generator().manual_seed(seed), lr, batch, step, "epoch")


class Restarts:
    """The outcome of training one network from several initial weights."""

    def __init__(self, seed, losses, kept):
        self.seed, self.losses, self.kept = seed, losses, kept

    def header(self):
        """The table header line that records the choice."""
        return (f"Starts: initial weights from seed {self.seed} + {RESTART_STEP} i, i < {len(self.losses)}; final "
                f"training losses {', '.join(f'{v:.5f}' for v in self.losses)}; kept start {self.kept}.")


def train_best(build, x, y, epochs, seed, loss_fn, starts, **kw):
    """Trains from `starts` initial weights and keeps the one with the
    lowest final training loss (the first on a tie). Held-out images play
    no part in the choice. A small network's result depends on where it
    starts; one unlucky start must not decide the table."""
    best, losses = None, []
    for start in range(starts):
        print(f"  start {start}", flush=True)
        model, loss = train(build, x, y, epochs, seed, loss_fn, start=start, **kw)
        losses.append(loss)
        if best is None or loss < losses[best[0]]:
            best = (start, model)
    print(f"  kept start {best[0]}", flush=True)
    return best[1], Restarts(seed, losses, best[0])


class Tuned:
    """The outcome of the second stage: fine-tunes of the first stage's model."""

    def __init__(self, seed, losses, kept, epochs):
        self.seed, self.losses, self.kept, self.epochs = seed, losses, kept, epochs

    def header(self, label="Stage 2", origin="stage 1's weights"):
        return (f"{label}: {self.epochs} epochs from {origin}, batch order from seed {self.seed} + "
                f"{RESTART_STEP} i, i < {len(self.losses)}; final training losses "
                f"{', '.join(f'{v:.5f}' for v in self.losses)}; kept start {self.kept}.")


def distil_tune(teacher, x, y, soft, epochs, seed, starts, lr=1e-3, batch=512, weight=None, sample_weight=None,
                alpha=1.0, mine=None):
    """Stage 2: fine-tunes a copy of the stage-1 model `teacher` on x with
    the hard labels y (class weights `weight`, per-sample weights on top),
    plus `alpha` x the divergence from the teacher's own class shares on the
    samples where `soft` is set: what the teacher learned on fingers stays,
    while the new samples (empty frames, fingers at other sensor levels)
    teach what it lacked. `mine` = (mask, factor, epochs, pool):
    after the epochs, the masked samples the model still gets wrong (true
    class under 0.9) weigh `factor` times more for that many further
    epochs, and so join the samples of `pool` (x, y, weight; seen only here)
    that it gets wrong: hard examples from more frames than it trains on.
    Starts differ in their batch order; the one with the lowest final
    training loss is kept (no held-out data in the choice)."""
    import copy
    xt = torch.from_numpy(x.astype(np.float32))
    yt = torch.from_numpy(y)
    sw = torch.ones(len(x)) if sample_weight is None else torch.from_numpy(sample_weight.astype(np.float32))
    mt = torch.from_numpy(soft.astype(np.float32))
    teacher.eval()
    with torch.no_grad():
        target = torch.cat([F.softmax(teacher(xt[i:i + 4096]), 1) for i in range(0, len(xt), 4096)])
    best, losses = None, []
    for start in range(starts):
        print(f"  stage 2, start {start}", flush=True)
        torch.manual_seed(seed + RESTART_STEP * start)
        model = copy.deepcopy(teacher)
        gen = torch.Generator().manual_seed(seed + RESTART_STEP * start)
        rounds = [(epochs, sw)]
        if mine is not None:
            rounds.append((mine[2], None))
        xr, yr, tr, mr = xt, yt, target, mt
        for passes, w_s in rounds:
            if w_s is None:
                # Hard examples: the masked samples still called wrongly,
                # and the pool's.
                wrong = (true_share(model, xt, yt) < 0.9) & torch.from_numpy(mine[0])
                w_s = torch.where(wrong, sw * mine[1], sw)
                px, py, pw = (torch.from_numpy(a) for a in (mine[3][0].astype(np.float32), mine[3][1],
                                                            mine[3][2].astype(np.float32)))
                pick = true_share(model, px, py) < 0.9
                print(f"  mining: {int(wrong.sum())} of {int(mine[0].sum())} samples and {int(pick.sum())} of "
                      f"{len(py)} in the pool weigh {mine[1]:g} x more", flush=True)
                xr, yr = torch.cat([xt, px[pick]]), torch.cat([yt, py[pick]])
                tr = torch.cat([target, torch.zeros(int(pick.sum()), target.shape[1])])
                mr = torch.cat([mt, torch.zeros(int(pick.sum()))])
                w_s = torch.cat([w_s, pw[pick] * mine[1]])
            loss = fit(model, xr, yr, tr, mr, w_s, passes, gen, lr, batch, weight, alpha)
        model.eval()
        losses.append(loss)
        if best is None or losses[-1] < losses[best[0]]:
            best = (start, model)
    print(f"  kept start {best[0]}", flush=True)
    return best[1], Tuned(seed, losses, best[0], epochs if mine is None else epochs + mine[2])


def true_share(model, x, y):
    """The model's share of the true class on every sample."""
    model.eval()
    with torch.no_grad():
        p = torch.cat([F.softmax(model(x[i:i + 4096]), 1) for i in range(0, len(x), 4096)])
    return p[torch.arange(len(y)), y]


def fit(model, xt, yt, target, mt, sw, epochs, gen, lr, batch, weight, alpha):
    """Epochs of the stage-2 loss (see distil_tune); the last epoch's mean loss."""
    def step(idx):
        out = model(xt[idx])
        hard = F.cross_entropy(out, yt[idx], weight=weight, reduction="none") * sw[idx]
        logp = F.log_softmax(out, 1)
        t = target[idx]
        kl = (t * (torch.log(t.clamp(min=1e-8)) - logp)).sum(1) * mt[idx]
        return (hard + alpha * kl).mean()
    return run_epochs(model, len(xt), epochs, gen, lr, batch, step, "epoch")


def class_weights(y, n):
    counts = np.bincount(y, minlength=n).astype(np.float64)
    return torch.tensor(len(y) / (n * np.maximum(counts, 1)), dtype=torch.float32)


def write_table(path, name, values, header_lines, checks=None, check_name=None):
    with open(path, "w") as f:
        f.write(table_source("training/quality/train_quality.py", name, values, header_lines))
        if checks is not None:
            flat = np.asarray(checks).reshape(-1)
            f.write("// Integer outputs on the check inputs of check_inputs() (the C++ tests\n")
            f.write("// rebuild the inputs and compare the product's network with these).\n")
            f.write(f"static const int32_t {check_name}[{len(flat)}] = {{ "
                    + ", ".join(str(int(v)) for v in flat) + " };\n")
    print(f"wrote {path}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvfpgen", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--nets", default="qty16,ro616,crop616,block,vdmblock,vdm,rnblock")
    ap.add_argument("--seed", type=int, default=4101)
    ap.add_argument("--images", type=int, default=1600)
    ap.add_argument("--held-out", type=int, default=400)
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--starts", type=int, default=4, help="initial weights each network trains from")
    ap.add_argument("--empty", type=int, default=1000, help="empty frames at any grey level per sensor type")
    ap.add_argument("--empty-held-out", type=int, default=100)
    ap.add_argument("--more-empty", type=int, default=3000,
                    help="empty frames per sensor type the finger-block and four-share tables learn from "
                         "(the first --empty of them are those frames)")
    ap.add_argument("--share-empty-weight", type=float, default=20.0,
                    help="loss weight of the empty-frame blocks of the central-crop quality table")
    ap.add_argument("--ro616-empty-weight", type=float, default=10.0, help="the same for the RO616 table")
    ap.add_argument("--share-epochs", type=int, default=24, help="second-stage epochs of the four-share tables")
    ap.add_argument("--mine-factor", type=float, default=10.0,
                    help="extra weight of the empty-frame blocks still called wrongly after the second stage")
    ap.add_argument("--empty-pool", type=int, default=10000,
                    help="empty frames per sensor type the finger-block and four-share tables mine hard "
                         "examples from")
    ap.add_argument("--block-empty-weight", type=float, default=5.0,
                    help="loss weight of the empty-frame blocks of the 16 x 16 finger-block table")
    ap.add_argument("--block-epochs", type=int, default=40, help="epochs of that table")
    ap.add_argument("--block-mine-epochs", type=int, default=8,
                    help="further epochs of that table with the empty blocks it still calls finger")
    ap.add_argument("--block-distil", type=float, default=5.0,
                    help="weight of its own answers on the finger blocks while it learns hard examples")
    ap.add_argument("--rn-empty-weight", type=float, default=5.0,
                    help="loss weight of the empty-frame blocks of the residual finger-block table")
    ap.add_argument("--rn-epochs", type=int, default=24, help="second-stage epochs of that table")
    ap.add_argument("--rn-mine-epochs", type=int, default=16,
                    help="further epochs of that table with the empty blocks it still calls finger")
    ap.add_argument("--rn-mine-factor", type=float, default=30.0,
                    help="extra weight of its empty-frame blocks still called wrongly")
    ap.add_argument("--vdm-coverage-empty-weight", type=float, default=1.0,
                    help="weight of an empty frame's excess coverage in the VDM coverage regression")
    ap.add_argument("--vdm-flat-share", type=float, default=0.04,
                    help="largest flat contact share of a finger image the VDM coverage regression sees")
    ap.add_argument("--vdm-block-epochs", type=int, default=60, help="second stage of the VDM block table")
    ap.add_argument("--vdm-empty-weight", type=float, default=4.0,
                    help="loss weight of an empty-frame block in the VDM block table's second stage")
    ap.add_argument("--vdm-empty-blocks", type=int, default=24, help="drawn blocks of each empty frame, same table")
    ap.add_argument("--vdm-block-mine-epochs", type=int, default=180,
                    help="further epochs of the VDM block table with the pool's empty blocks it calls finger")
    ap.add_argument("--vdm-block-mine-factor", type=float, default=8.0, help="extra weight of those blocks")
    ap.add_argument("--vdm-coverage-epochs", type=int, default=144, help="epochs of the VDM coverage regression")
    ap.add_argument("--vdm-coverage-mine-epochs", type=int, default=192,
                    help="further epochs of the regression with the pool's empty frames that read above the margin")
    ap.add_argument("--vdm-coverage-mine-factor", type=float, default=3.0, help="extra weight of those frames")
    ap.add_argument("--sets", default="", help="folder that keeps the generated sets between runs")
    args = ap.parse_args()
    if args.starts < 1:
        ap.error("--starts must be at least 1")
    nets = args.nets.split(",")
    # One thread and deterministic kernels: the same seed gives the same
    # tables on every run.
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    command = (f"scripts/train.sh quality (seed {args.seed}, {args.images} training and {args.held_out} held-out "
               f"labelled images per sensor type, half of the training images at a drawn sensor grey level, "
               f"{args.empty} training ({args.more_empty} for the finger-block and four-share tables) and "
               f"{args.empty_held_out} held-out empty frames at any grey level (their extra blocks weighing "
               f"{args.vdm_empty_weight:g} in the VDM block table's second stage), "
               f"{args.epochs} epochs, {args.starts} starts)")

    with tempfile.TemporaryDirectory() as scratch:
        tmp = args.sets or scratch
        keys, jobs = [], []
        for stype in (19, 29):
            # Two halves of the training images run side by side.
            half = args.images // 2
            for cmd, part, seed, count in (("labelled", "train", args.seed, half),
                                           ("labelled", "train2", args.seed + 2, args.images - half),
                                           ("labelled", "held", args.seed + 1, args.held_out),
                                           ("empty", "empty", args.seed + 4, args.empty),
                                           ("empty", "empties", args.seed + 4, args.more_empty),
                                           ("empty", "pool", args.seed + 6, args.empty_pool),
                                           ("empty", "emptyheld", args.seed + 5, args.empty_held_out)):
                keys.append((stype, part))
                jobs.append((cmd, stype, seed, count, os.path.join(tmp, f"{part}{stype}-{seed}-{count}.bin")))
        sets = dict(zip(keys, make_sets(args.kvfpgen, jobs)))
        # A sensor's empty frame may sit at any grey level, and so may its
        # fingers: the networks must tell them by texture, not brightness.
        shift_rng = np.random.default_rng([args.seed, 0x6F6666])
        for stype in (19, 29):
            a, b = sets.pop((stype, "train")), sets.pop((stype, "train2"))
            # "main": the fingers as drawn; "shifted": half of them moved.
            sets[(stype, "main")] = merged(a, b)
            sets[(stype, "shifted")] = sensor_offset(sets[(stype, "main")], shift_rng)

    # Each network draws its blocks from a stream of its own, so a run of
    # some of them gives the same tables as a run of all.
    draw = {}

    def reseed(key):
        draw["rng"] = np.random.default_rng([args.seed, sum(key.encode())])

    def blocks(part, stype, **kw):
        return cut_blocks(sets[(stype, part)], kw.pop("side", 16), kw.pop("per", 8), draw["rng"], **kw)

    def blocks29g(part, per, **kw):
        return cut_blocks(graded_29(sets[(29, part)]), 16, per, draw["rng"], **kw)

    # ---- block quality, three classes (type 19 native, type 29 graded scale)
    if "qty16" in nets:
        print("qty16", flush=True)
        reseed("qty16")
        # The grading's table learns from the fingers as drawn alone: taught
        # empty frames, it refused far fewer partial and wet images, while an
        # empty frame is refused anyway by the finger vote beside the grade.
        xtr, ctr, dtr = join([blocks("main", 19, jitter=True), blocks29g("main", 16, jitter=True),
                              blocks("main", 29, per=4, jitter=True)])
        xho, cho, dho = join([blocks("held", 19), blocks29g("held", 16)])
        ytr, yho = quality_labels(ctr, dtr, False), quality_labels(cho, dho, False)
        model, starts = train_best(Qty16, xtr[:, None] / 255.0, ytr, args.epochs, args.seed, F.cross_entropy,
                                   args.starts, weight=class_weights(ytr, 3))
        with torch.no_grad():
            fl = model(torch.from_numpy((xho[:, None] / 255.0).astype(np.float32))).argmax(1).numpy()
        values = export(model, 255.0)
        out, peak = run_batched(int_qty16, values, xho)
        ic = class_qty16(out)
        acc_f, acc_i, agree = (fl == yho).mean(), (ic == yho).mean(), (ic == fl).mean()
        xem, _, _ = join([blocks("emptyheld", 19), blocks29g("emptyheld", 16)])
        em = (class_qty16(run_batched(int_qty16, values, xem)[0]) != 0).mean()
        print(f"  held-out: float {acc_f:.3f}, integer {acc_i:.3f}, agreement {agree:.3f}, peak {peak}; "
              f"empty-frame blocks graded usable {em:.4f}")
        if peak > INT32_MAX:
            raise SystemExit("qty16 would wrap in 32 bits")
        checks, _ = run_batched(int_qty16, values, check_inputs((16, 16)))
        write_table(os.path.join(args.out_dir, "BlockQtyRE528Trained.inc"), "kTrainedBlockQtyRE528", values, [
            "Block quality, three classes (VGG_WEIGHT_BLOCK_QTY_RE528, layout of ml_vgg_inference_qty_16):",
            "0 background or unusable, 1 degraded, 2 good, labelled by the contact and damage",
            "maps of generated blocks (type 19 native, type 29 at the graded 1860/1024 scale);",
            "the fingers as drawn alone, no empty frames (the values of the table before them).",
            f"Command: {command}; date {stamp}.",
            starts.header(),
            f"Held-out blocks {len(yho)}: class accuracy float {acc_f:.3f}, integer {acc_i:.3f},",
            f"integer/float agreement {agree:.3f}; largest layer sum {peak}.",
            f"Held-out empty frames at any grey level: {len(xem)} blocks, graded usable {em:.4f}."],
            checks, "kTrainedBlockQtyRE528Check")

    # ---- block quality, four shares (RO616: native blocks of both types;
    # central crop: type 29 native blocks)
    for key, name, fname, sources in (
            ("ro616", "kTrainedBlockQtyRO616", "BlockQtyRO616Trained.inc", (19, 29)),
            ("crop616", "kTrainedBlockQtyCrop", "BlockQtyCropTrained.inc", (29,))):
        if key not in nets:
            continue
        print(key, flush=True)
        reseed(key)
        # Stage 1: the fingers as drawn (the recipe of the table before
        # empty frames; its model is stage 2's teacher and start).
        per = 8 if len(sources) > 1 else 14
        xtr, ctr, dtr = join([blocks("main", s, per=per, jitter=True) for s in sources])
        xho, cho, dho = join([blocks("held", s) for s in sources])
        ytr, yho = quality_labels(ctr, dtr, True), quality_labels(cho, dho, True)
        teacher, starts = train_best(Qty616, xtr[:, None] / 255.0, ytr, args.epochs, args.seed + len(key),
                                     F.cross_entropy, args.starts, weight=class_weights(ytr, 4))
        # Stage 2: also fingers at drawn sensor levels, and empty frames of
        # both sensors, native and at the 5/7 scale the resampling entry
        # grades: a share counts every block outside class 3, so an empty
        # frame must not leave one. The teacher's shares on the fingers as
        # drawn stay the target there.
        xs, cs, ds = join([blocks("shifted", s, per=per, jitter=True) for s in sources])
        xe, ce, de = join([blocks("empties", s, per=3) for s in (19, 29)] +
                          [cut_blocks(scaled_5_7(sets[(s, "empties")]), 16, 3, draw["rng"]) for s in (19, 29)])
        x2 = np.concatenate([xtr, xs, xe])
        y2 = quality_labels(np.concatenate([ctr, cs, ce]), np.concatenate([dtr, ds, de]), True)
        soft = np.concatenate([np.ones(len(xtr)), np.zeros(len(xs) + len(xe))])
        empty = np.concatenate([np.zeros(len(xtr) + len(xs), bool), np.ones(len(xe), bool)])
        # The crop table serves the no-finger entries; the RO616 table keeps
        # more of its fingers at a lighter weight.
        ew = args.share_empty_weight if key == "crop616" else args.ro616_empty_weight
        sweight = np.where(empty, ew, 1.0)
        # Hard examples from many more frames, as the entries grade them.
        pool = np.concatenate([quality_grids(sets[(s, "pool")]) for s in (19, 29)])
        pool = (pool[:, None] / 255.0, np.full(len(pool), 3), np.full(len(pool), ew))
        model, tuned = distil_tune(teacher, x2[:, None] / 255.0, y2, soft, args.share_epochs, args.seed + len(key),
                                   args.starts, lr=3e-3, weight=class_weights(y2, 4), sample_weight=sweight,
                                   mine=(empty, args.mine_factor, args.share_epochs // 2, pool))
        with torch.no_grad():
            fl = model(torch.from_numpy((xho[:, None] / 255.0).astype(np.float32))).argmax(1).numpy()
        values = export(model, 255.0)
        out, peak = run_batched(int_qty616, values, xho)
        ic = class_616(softmax_percent(out))
        acc_f, acc_i, agree = (fl == yho).mean(), (ic == yho).mean(), (ic == fl).mean()
        xem, _, _ = join([blocks("emptyheld", s) for s in sources])
        em = (class_616(softmax_percent(run_batched(int_qty616, values, xem)[0])) != 3).mean()
        print(f"  held-out: float {acc_f:.3f}, integer {acc_i:.3f}, agreement {agree:.3f}, peak {peak}; "
              f"empty-frame blocks outside class 3 {em:.4f}")
        if peak > INT32_MAX:
            raise SystemExit(f"{key} would wrap in 32 bits")
        checks, _ = run_batched(int_qty616, values, check_inputs((16, 16)))
        checks = softmax_percent(checks)
        where = "both sensor types" if len(sources) > 1 else "type 29 (central crops)"
        table = "VGG_WEIGHT_BLOCK_QTY_RO616" if key == "ro616" else "VGG_WEIGHT_BLOCK_QTY_RE528_RO616"
        write_table(os.path.join(args.out_dir, fname), name, values, [
            f"Block quality, four shares ({table}, layout of",
            "ml_vgg_inference_qty_RE528_RO616_16): 0 damaged finger, 1 degraded, 2 good,",
            f"3 background, labelled by the contact and damage maps of generated blocks of {where}.",
            f"Command: {command}; date {stamp}.",
            "Stage 1 (fingers as drawn): " + starts.header(),
            tuned.header() + f" Empty-frame blocks weigh {ew:g}, the teacher's shares on",
            "the fingers as drawn 1; then empty-frame blocks still called wrongly, and those of the entries' grids",
            f"over {args.empty_pool} more empty frames per type, {args.mine_factor:g} x more.",
            f"Held-out blocks {len(yho)}: class accuracy float {acc_f:.3f}, integer {acc_i:.3f},",
            f"integer/float agreement {agree:.3f}; largest layer sum {peak}.",
            f"Held-out empty frames at any grey level: {len(xem)} blocks, outside class 3 {em:.4f}."],
            checks, name + "Check")

    # ---- finger/background blocks, 16 x 16 network on the 2 x 2 means of
    # 32 x 32 blocks as the block vote hands them over (grey levels)
    if "block" in nets:
        print("block", flush=True)
        reseed("block")
        # The fingers as drawn first (the blocks the table learned from
        # before empty frames; the held-out blocks are drawn after them).
        xtr, ctr, _ = join([blocks("main", 19, side=32, halve=True), blocks("main", 19, per=4),
                            blocks("main", 29, per=6)])
        xho, cho, _ = join([blocks("held", 19, side=32, halve=True), blocks("held", 29, per=4)])

        def vote_blocks(part, stype, per):
            """32 x 32 blocks as the vote samples them (type 29's 25 rows
            centred, edge rows repeated), halved."""
            x, c, d, _ = cut_blocks(centred_rows(sets[(stype, part)], 32), 32, per, draw["rng"])
            return halve_blocks(x), c, d

        # Then fingers at drawn sensor levels and empty frames of both
        # sensors as the vote takes them, weighing more. Telling faint
        # ridges from a noisy or patterned frame at any level takes this
        # small network a texture rule; it learns it from new initial
        # weights over more passes (from the brightness rule the table had
        # before, fine-tuning kept far fewer fingers).
        xs, cs, _ = join([blocks("shifted", 19, side=32, halve=True), blocks("shifted", 19, per=4),
                          blocks("shifted", 29, per=6), vote_blocks("shifted", 29, 8)])
        xe, ce, _ = join([vote_blocks("empty", 19, 12), vote_blocks("empty", 29, 12), blocks("empty", 19, per=4),
                          blocks("empty", 29, per=4)])
        x2 = np.concatenate([xtr, xs, xe])
        # Class 0 is finger: the network calls a block finger when output 0 wins.
        y2, yho = np.where(np.concatenate([ctr, cs, ce]) >= FINGER, 0, 1), np.where(cho >= FINGER, 0, 1)
        empty = np.concatenate([np.zeros(len(xtr) + len(xs), bool), np.ones(len(xe), bool)])
        sweight = np.where(empty, args.block_empty_weight, 1.0)
        first, starts = train_best(Block16, x2[:, None] / 255.0, y2, args.block_epochs, args.seed + 7,
                                   F.cross_entropy, args.starts, lr=5e-3, weight=class_weights(y2, 2),
                                   sample_weight=sweight)
        # Then hard examples: its own answers on every finger block stay
        # the target while the empty blocks it still calls finger, and
        # those the vote takes from many more frames, weigh more.
        pool = np.concatenate([halve_blocks(vote_grid(sets[(s, "pool")]["pixels"])) for s in (19, 29)])
        pool = (pool[:, None] / 255.0, np.ones(len(pool), np.int64), np.full(len(pool), args.block_empty_weight))
        model, tuned = distil_tune(first, x2[:, None] / 255.0, y2, (~empty).astype(np.float32),
                                   1, args.seed + 7, args.starts, lr=1e-3, weight=class_weights(y2, 2),
                                   sample_weight=sweight, alpha=args.block_distil,
                                   mine=(empty, args.mine_factor, args.block_mine_epochs, pool))
        with torch.no_grad():
            fl = model(torch.from_numpy((xho[:, None] / 255.0).astype(np.float32))).argmax(1).numpy()
        values = export(model, 255.0, input_major_fc=True)
        out, peak = run_batched(int_block16, values, xho)
        ic = np.where(out[:, 1] < out[:, 0], 0, 1)
        acc_f, acc_i, agree = (fl == yho).mean(), (ic == yho).mean(), (ic == fl).mean()
        xem = np.concatenate([halve_blocks(x[gate(x)]) for x in (
            cut_blocks(centred_rows(sets[(s, "emptyheld")], 32), 32, 8, draw["rng"])[0] for s in (19, 29))])
        oem, _ = run_batched(int_block16, values, xem)
        em = (oem[:, 1] < oem[:, 0]).mean()
        print(f"  held-out: float {acc_f:.3f}, integer {acc_i:.3f}, agreement {agree:.3f}, peak {peak}; "
              f"empty-frame blocks called finger {em:.4f}")
        if peak > INT32_MAX:
            raise SystemExit("block would wrap in 32 bits")
        checks, _ = run_batched(int_block16, values, check_inputs((16, 16)))
        write_table(os.path.join(args.out_dir, "FingerBlockTrained.inc"), "kTrainedFingerBlock", values, [
            "Finger/background block network (layout of mlvgg_inference; finger when",
            "output 0 > output 1), VGG_WEIGHT: 2 x 2 means of 32 x 32 blocks and plain 16 x 16 blocks,",
            "grey levels; a block is finger when at least half of it touches (generated contact map).",
            f"Fingers as drawn and at drawn sensor levels; empty-frame blocks weigh {args.block_empty_weight:g}.",
            f"Command: {command}; this network {args.block_epochs} epochs; date {stamp}.",
            starts.header(),
            tuned.header("Hard examples", "those weights") + " Its own answers on the finger",
            f"blocks weigh {args.block_distil:g}; empty-frame blocks still called finger, and those the vote takes",
            f"from {args.empty_pool} more empty frames per type, {args.mine_factor:g} x more.",
            f"Held-out blocks {len(yho)}: accuracy float {acc_f:.3f}, integer {acc_i:.3f},",
            f"integer/float agreement {agree:.3f}; largest layer sum {peak}.",
            f"Held-out empty frames at any grey level: {len(xem)} blocks of mean grey 35..220 as the vote",
            f"takes them, called finger {em:.4f}."],
            checks, "kTrainedFingerBlockCheck")

    # ---- VDM block table (method 8 of the VDM coverage check), two stages
    if "vdmblock" in nets:
        print("vdmblock", flush=True)
        reseed("vdmblock")
        # Stage 1, the finger images alone in VDM levels (grey / 4): the
        # table as it was, kept as the teacher of what a finger block is.
        xtr, ctr, _ = join([blocks("main", s, scale=0.25) for s in (19, 29)])
        xho, cho, _ = join([blocks("held", s, scale=0.25) for s in (19, 29)])
        ytr, yho = np.where(ctr >= FINGER, 0, 1), np.where(cho >= FINGER, 0, 1)
        teacher, starts = train_best(Block16, xtr[:, None] / 63.0, ytr, args.epochs, args.seed + 7, F.cross_entropy,
                                     args.starts, lr=5e-3, weight=class_weights(ytr, 2))
        first = export(teacher, 63.0, input_major_fc=True)
        out1, _ = run_batched(int_block16, first, xho)
        acc1 = (np.where(out1[:, 1] < out1[:, 0], 0, 1) == yho).mean()
        # Stage 2 adds empty frames at every level, in VDM levels and as
        # plain grey as the frames came, and fingers moved to a drawn sensor
        # level; the finger blocks keep stage 1's answers beside their labels.
        rng2 = np.random.default_rng([args.seed, 0x76646D32])
        fx, fy = [xtr], [ytr]
        for s in (19, 29):
            b, c, _, _ = cut_blocks(sensor_offset(sets[(s, "main")], rng2, share=1.0), 16, 4, rng2, scale=0.25)
            fx.append(b)
            fy.append(np.where(c >= FINGER, 0, 1))
        xe = np.concatenate([vdm_empty_blocks(sets[(s, "empty")], div, args.vdm_empty_blocks, rng2)
                             for s in (19, 29) for div in (4, 1)])
        model, loss2 = distil_blocks(teacher, np.concatenate(fx), np.concatenate(fy), xe, args.vdm_block_epochs,
                                     args.seed + 7, empty_weight=args.vdm_empty_weight)
        hard, xp = np.zeros((0, 16, 16), np.int16), np.zeros((0, 16, 16), np.int16)
        if args.vdm_block_mine_epochs:
            # Hard examples: the grid blocks of the pool's empty frames that
            # the table still calls finger weigh more for further epochs.
            xp = np.concatenate([vdm_grid_blocks(sets[(s, "pool")]["pixels"].astype(np.int16) // div)
                                 for s in (19, 29) for div in (4, 1)])
            share = true_share(model, torch.from_numpy((xp[:, None] / 63.0).astype(np.float32)),
                               torch.ones(len(xp), dtype=torch.int64))
            hard = xp[(share < 0.9).numpy()]
            print(f"  mining: {len(hard)} of {len(xp)} pool blocks", flush=True)
            model, loss2 = distil_blocks(teacher, np.concatenate(fx), np.concatenate(fy), np.concatenate([xe, hard]),
                                         args.vdm_block_mine_epochs, args.seed + 8, lr=1e-3, init=model,
                                         empty_weight=np.concatenate([np.full(len(xe), args.vdm_empty_weight),
                                                                      np.full(len(hard), args.vdm_empty_weight *
                                                                              args.vdm_block_mine_factor)]))
        values = export(model, 63.0, input_major_fc=True)
        with torch.no_grad():
            fl = model(torch.from_numpy((xho[:, None] / 63.0).astype(np.float32))).argmax(1).numpy()
        out, peak = run_batched(int_block16, values, xho)
        ic = np.where(out[:, 1] < out[:, 0], 0, 1)
        acc_f, acc_i, agree = (fl == yho).mean(), (ic == yho).mean(), (ic == fl).mean()
        worst = {}
        for s in (19, 29):
            px = sets[(s, "emptyheld")]["pixels"].astype(np.int64)
            for div in (4, 1):
                worst[(s, div)] = vdm_grid_share(values, px // div).max()
        print(f"  held-out: stage 1 integer {acc1:.3f}; float {acc_f:.3f}, integer {acc_i:.3f}, agreement {agree:.3f}, "
              f"peak {peak}; empty frames, largest method-8 share (type 19, 29; VDM levels, plain grey) "
              f"{worst}", flush=True)
        if peak > INT32_MAX:
            raise SystemExit("vdmblock would wrap in 32 bits")
        checks, _ = run_batched(int_block16, values, check_inputs((16, 16)) // 4)
        write_table(os.path.join(args.out_dir, "VdmBlockTrained.inc"), "kTrainedVdmBlock", values, [
            "Finger/background block network (layout of mlvgg_inference; finger when",
            "output 0 > output 1), VGG_WEIGHT_VO613_VDM: 16 x 16 blocks of VDM levels (grey / 4);",
            "a block is finger when at least half of it touches (generated contact map).",
            f"Command: {command}; date {stamp}.",
            f"Stage 1, finger images alone ({args.epochs} epochs): " + starts.header(),
            f"Stage 1 held-out integer accuracy {acc1:.3f}. Stage 2 from stage 1, {args.vdm_block_epochs} epochs: the",
            "finger blocks, again at a drawn sensor level, keep stage 1's outputs (distillation) beside",
            f"their labels, and {len(xe)} blocks of empty frames at any level, VDM levels and plain grey,",
            f"weigh {args.vdm_empty_weight:g}; then {args.vdm_block_mine_epochs} epochs more, in which the",
            f"{len(hard)} grid blocks of {len(xp)} from the pool's empty frames that it still calls finger weigh",
            f"{args.vdm_block_mine_factor:g} x more; final training loss {loss2:.5f}.",
            f"Held-out blocks {len(yho)}: accuracy float {acc_f:.3f}, integer {acc_i:.3f},",
            f"integer/float agreement {agree:.3f}; largest layer sum {peak}.",
            "Held-out empty frames, largest method-8 share: type 19 " +
            f"{worst[(19, 4)]} % in VDM levels, {worst[(19, 1)]} % as plain grey; type 29 {worst[(29, 4)]} %, "
            f"{worst[(29, 1)]} %."],
            checks, "kTrainedVdmBlockCheck")

    # ---- VDM coverage regression (type 29, 120 x 25 VDM levels)
    if "vdm" in nets:
        print("vdm", flush=True)
        train29 = sets[(29, "main")]
        xho, aho = vdm_plane(sets[(29, "held")]), sets[(29, "held")]["contact"].mean(axis=(1, 2))
        # The network reads texture: besides the finger images, empty frames
        # at any level, in VDM levels and as plain grey, whose coverage must
        # stay at or below 0. A finger image whose contact is largely flat
        # (drowned or smeared) is contact that no texture shows, and the same
        # flat level is an empty frame: those images stay out.
        readable = flat_contact_share(train29) <= args.vdm_flat_share
        empties = sets[(29, "empty")]
        plains = (False, True)
        xtr = np.concatenate([vdm_plane(train29)[readable]] + [vdm_plane(empties, plain=p) for p in plains])
        # Area -1 marks an empty frame.
        atr = np.concatenate([train29["contact"].mean(axis=(1, 2))[readable],
                              np.full(len(plains) * len(empties["pixels"]), -1.0)]).astype(np.float32)
        model, starts = train_best(Vdm, xtr[:, None] / 1016.0, atr, args.vdm_coverage_epochs, args.seed + 9,
                                   coverage_loss(args.vdm_coverage_empty_weight), args.starts, lr=3e-3, batch=64)
        hard = xp = np.zeros((0, 25, 120), np.int64)
        if args.vdm_coverage_mine_epochs:
            # Hard examples: the pool's empty frames that still read above
            # the margin join the training images, weighing more.
            xp = np.concatenate([vdm_plane(sets[(29, "pool")], plain=p) for p in plains])
            with torch.no_grad():
                pt = torch.from_numpy((xp[:, None] / 1016.0).astype(np.float32))
                po = torch.cat([model(pt[i:i + 1024]) for i in range(0, len(pt), 1024)]).numpy()
            hard = xp[po > -0.05]
            print(f"  mining: {len(hard)} of {len(xp)} pool frames", flush=True)
            # Area -2 marks a mined frame: it costs the mining factor more.
            xm = np.concatenate([xtr, hard])
            am = np.concatenate([atr, np.full(len(hard), -2.0, np.float32)])
            model = tune_coverage(model, xm[:, None] / 1016.0, am, args.vdm_coverage_mine_epochs, args.seed + 10,
                                  args.vdm_coverage_empty_weight, args.vdm_coverage_mine_factor)
        with torch.no_grad():
            fl = model(torch.from_numpy((xho[:, None] / 1016.0).astype(np.float32))).numpy()
        # Integer output = 1000 x area: the percentage is output / 10.
        values = export(model, 1016.0, gain=1000.0 / 1016.0)
        out, peak = run_batched(int_vdm, values, xho, chunk=256)
        pct = np.clip(out, 0, 1000) // 10
        err_i = np.abs(pct * 128 / 100.0 - aho * 128)
        err_f = np.abs(np.clip(fl, 0, 1) * 128 - aho * 128)
        within_i, within_f = (err_i <= 10).mean(), (err_f <= 10).mean()
        held_empty = sets[(29, "emptyheld")]
        worst = [int((np.clip(run_batched(int_vdm, values, vdm_plane(held_empty, plain=p), chunk=256)[0], 0, 1000)
                      // 10).max()) for p in (False, True)]
        print(f"  held-out: within 10/128 float {within_f:.3f}, integer "
              f"{within_i:.3f}; mean error {err_i.mean():.2f}/128; peak {peak}; empty frames, largest coverage "
              f"(VDM levels, plain grey) {worst} %", flush=True)
        if peak > INT32_MAX:
            raise SystemExit("vdm would wrap in 32 bits")
        chk = (check_inputs((25, 120)) // 4) * 255 >> 6
        checks, _ = run_batched(int_vdm, values, chk, chunk=8)
        write_table(os.path.join(args.out_dir, "VdmCoverageTrained.inc"), "kTrainedVdmCoverage", values, [
            "VDM coverage regression (WGT_VDM_528, layout of ml_inference_predict_VDM_RE528):",
            "1000 x the contact area of a 120 x 25 VDM image (grey / 4, input p x 255 >> 6),",
            f"the area from the generated contact map ({args.vdm_coverage_epochs} epochs): "
            f"{int(readable.sum())} of the",
            f"{len(readable)} finger images (those whose contact is at most {args.vdm_flat_share:g} flat) and",
            f"{len(plains) * len(empties['pixels'])} empty frames at any level, VDM levels and plain grey, whose coverage",
            f"costs {args.vdm_coverage_empty_weight:g} x its excess over -0.05; then "
            f"{args.vdm_coverage_mine_epochs} epochs more, in which",
            f"the {len(hard)} of the pool's {len(xp)} empty frames (VDM levels, plain grey) that read above",
            f"-0.05 join them, costing {args.vdm_coverage_mine_factor:g} x more.",
            f"Command: {command}; date {stamp}.",
            starts.header(),
            f"Held-out images {len(aho)}: coverage within 10/128 of the true area: float",
            f"{within_f:.3f}, integer {within_i:.3f}; mean error {err_i.mean():.2f}/128; largest layer sum {peak}.",
            f"Held-out empty frames ({len(held_empty['pixels'])}): largest coverage {worst[0]} % in VDM levels, "
            f"{worst[1]} % as plain grey."],
            checks, "kTrainedVdmCoverageCheck")

    # ---- finger/background, residual network on whole 32 x 32 blocks of both
    # sensor types (type 29 as the detector samples its 25 rows)
    if "rnblock" in nets:
        print("rnblock", flush=True)
        reseed("rnblock")

        def rn_blocks(part, per):
            parts = []
            for stype in (19, 29):
                x, c, _, _ = cut_blocks(centred_rows(sets[(stype, part)], 32), 32, per, draw["rng"])
                keep = gate(x)
                parts.append((x[keep], c[keep]))
            return np.concatenate([p[0] for p in parts]), np.concatenate([p[1] for p in parts])
        # Stage 1: the fingers as drawn (the recipe of the table before
        # empty frames); its model is stage 2's teacher and start.
        xtr, ctr = rn_blocks("main", 10)
        xho, cho = rn_blocks("held", 10)
        # Class 1 is finger: the product calls a block finger when output 1 wins.
        ytr, yho = np.where(ctr >= FINGER, 1, 0), np.where(cho >= FINGER, 1, 0)
        epochs = args.epochs * 2
        teacher, starts = train_best(RnBlock, rn_input(xtr)[:, None] / 255.0, ytr, epochs, args.seed + 11,
                                     F.cross_entropy, args.starts, lr=3e-3, weight=class_weights(ytr, 2))
        # Stage 2: also fingers at drawn sensor levels and empty frames of
        # both sensors; the teacher's answers on the fingers as drawn stay
        # a target.
        xs, cs = rn_blocks("shifted", 10)
        xe, ce = rn_blocks("empties", 6)
        x2 = np.concatenate([xtr, xs, xe])
        y2 = np.where(np.concatenate([ctr, cs, ce]) >= FINGER, 1, 0)
        soft = np.concatenate([np.ones(len(xtr)), np.zeros(len(xs) + len(xe))])
        empty = np.concatenate([np.zeros(len(xtr) + len(xs), bool), np.ones(len(xe), bool)])
        sweight = np.where(empty, args.rn_empty_weight, 1.0)
        # Hard examples from many more frames, as the vote takes them.
        pool = np.concatenate([vote_grid(sets[(s, "pool")]["pixels"]) for s in (19, 29)])
        pool = (rn_input(pool)[:, None] / 255.0, np.zeros(len(pool), np.int64),
                np.full(len(pool), args.rn_empty_weight))
        model, tuned = distil_tune(teacher, rn_input(x2)[:, None] / 255.0, y2, soft, args.rn_epochs, args.seed + 11,
                                   args.starts, lr=1e-3, weight=class_weights(y2, 2), sample_weight=sweight,
                                   mine=(empty, args.rn_mine_factor, args.rn_mine_epochs, pool))
        with torch.no_grad():
            fl = model(torch.from_numpy((rn_input(xho)[:, None] / 255.0).astype(np.float32))).argmax(1).numpy()
        values = export(model, 255.0)
        out, peak = run_batched(int_rnblock, values, xho)
        ic = np.where(out[:, 0] < out[:, 1], 1, 0)
        acc_f, acc_i, agree = (fl == yho).mean(), (ic == yho).mean(), (ic == fl).mean()
        hit, rej = (ic[yho == 1] == 1).mean(), (ic[yho == 0] == 0).mean()
        xem, _ = rn_blocks("emptyheld", 10)
        oem, _ = run_batched(int_rnblock, values, xem)
        em = (oem[:, 0] < oem[:, 1]).mean()
        print(f"  held-out: float {acc_f:.3f}, integer {acc_i:.3f} (finger {hit:.3f}, background {rej:.3f}), "
              f"agreement {agree:.3f}, peak {peak}; empty-frame blocks called finger {em:.4f}")
        if peak > INT32_MAX:
            raise SystemExit("rnblock would wrap in 32 bits")
        checks, _ = run_batched(int_rnblock, values, check_inputs((32, 32)))
        write_table(os.path.join(args.out_dir, "RnFingerBlockTrained.inc"), "kTrainedRnFingerBlock", values, [
            "Residual finger/background block network (VGG_WEIGHT_RN_FINGER_BLOCK, layout of",
            "ml_rn_is_finger_block: 2 x 2 means of a 32 x 32 block as 2m - 255; finger when",
            "output 0 < margin + output 1), 32 x 32 blocks of both sensor types (type 29 with",
            "its 25 rows centred and edge rows repeated) whose mean grey is 35..220;",
            "a block is finger when at least half of it touches (generated contact map).",
            f"Command: {command}; date {stamp}.",
            f"Stage 1 (fingers as drawn, {epochs} epochs): " + starts.header(),
            tuned.header() + f" Empty-frame blocks weigh {args.rn_empty_weight:g}, the teacher's answers",
            "on the fingers as drawn 1; then empty-frame blocks still called wrongly, and those the vote takes",
            f"from {args.empty_pool} more empty frames per type, {args.rn_mine_factor:g} x more.",
            f"Held-out blocks {len(yho)}: accuracy float {acc_f:.3f}, integer {acc_i:.3f}; integer",
            f"finger blocks called finger {hit:.3f} of {int(yho.sum())}, background blocks called",
            f"background {rej:.3f} of {int((yho == 0).sum())}; integer/float agreement {agree:.3f};",
            f"largest layer sum {peak}. Held-out empty frames at any grey level: {len(xem)} blocks",
            f"of mean grey 35..220, called finger {em:.4f}."],
            checks, "kTrainedRnFingerBlockCheck")


if __name__ == "__main__":
    main()
