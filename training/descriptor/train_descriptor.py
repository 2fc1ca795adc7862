#!/usr/bin/env python3
"""Trains the learned keypoint descriptor (ml_vgg_descriptor_typical_2input_5layers,
the layout of VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR) so that patches at the same
spot of the skin in two impressions of one finger give nearly the same 128 bits
and patches of other spots or fingers do not.

The pairs come from `kvfpgen points` (varied impressions: every labelled
condition, rotation up to 35 degrees, strong distortion), for both sensor
windows. Patches are cut the way the extraction does: the impression is
resampled to the extractor's scale and locally normalised, and an 18 x 18
patch is sampled bilinearly in the keypoint's turned frame; the network sees
the patch and its Laplacian with a zero border. The orientation in B is the
one in A plus the skin's true turn and a few degrees of estimation error.

The float model has the integer network's exact shapes (same-padded 3x3
convolutions with rectifiers and rounding, 2 x 2 max pooling rounding down,
channels-fastest flatten, a 256 -> 128 sign layer) and is trained with a
hardest-in-batch margin loss on the sign layer's pre-activations. It is then
quantised to the layer formats (training/fixedpoint.py), re-run in integer
arithmetic on held-out pairs and on fixed check patches, and written out.

  train_descriptor.py --kvfpgen PATH --out FILE.inc [--seed N] [--epochs N]"""
import argparse
import datetime
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from fixedpoint import Int32Watch, conv3x3_batch, flatten_channels_fastest, pool2_batch, quantise_conv  # noqa: E402

SIDE = 18
# Extractor resampling of each sensor window (1/1024 units).
RESAMPLE = {19: 1920, 29: 1860}
TABLE_COUNT = (4 + 4 * 2 * 9) + (16 + 16 * 4 * 9) + (128 + 128 * 256)  # 33,564
# Scales that keep the float layers near the integer ones' working range:
# conv outputs in the tens to hundreds of grey levels.
S1, S2 = 0.3, 1.0
B1, B2 = 32.0, 32.0


# ------------------------------------------------------------------ data

def read_pairs(path):
    """The kvfpgen points file -> (type, images A [n, h, w], B, points [n, k, 5], fingers)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"KVFPPAR1" or len(data) < 36:
        raise ValueError(f"{path}: not a pairs file")
    sensor, w, h, n, k, _, _ = struct.unpack("<7I", data[8:36])
    rec = 4 + 2 * w * h + 20 * k
    if len(data) != 36 + n * rec:
        raise ValueError(f"{path}: {len(data)} bytes, expected {36 + n * rec}")
    a = np.empty((n, h, w), np.uint8)
    b = np.empty((n, h, w), np.uint8)
    pts = np.empty((n, k, 5), np.float64)
    fingers = np.empty(n, np.int64)
    off = 36
    for i in range(n):
        fingers[i] = struct.unpack("<I", data[off:off + 4])[0]
        off += 4
        a[i] = np.frombuffer(data, np.uint8, w * h, off).reshape(h, w)
        off += w * h
        b[i] = np.frombuffer(data, np.uint8, w * h, off).reshape(h, w)
        off += w * h
        pts[i] = np.frombuffer(data, "<f4", k * 5, off).reshape(k, 5)
        off += 20 * k
    return sensor, a, b, pts, fingers


def bilinear(img, x, y):
    """Samples of img at float positions (clamped to the image)."""
    h, w = img.shape
    x = np.clip(x, 0, w - 1)
    y = np.clip(y, 0, h - 1)
    x0 = np.floor(x).astype(np.int64)
    y0 = np.floor(y).astype(np.int64)
    x1 = np.minimum(x0 + 1, w - 1)
    y1 = np.minimum(y0 + 1, h - 1)
    fx = x - x0
    fy = y - y0
    top = img[y0, x0] * (1 - fx) + img[y0, x1] * fx
    bot = img[y1, x0] * (1 - fx) + img[y1, x1] * fx
    return top * (1 - fy) + bot * fy


def box_mean(img, r):
    """Mean over a (2r+1)^2 window, edges replicated."""
    p = np.pad(img, r, mode="edge")
    c = np.cumsum(np.cumsum(np.pad(p, ((1, 0), (1, 0))), 0), 1)
    h, w = img.shape
    s = c[2 * r + 1:2 * r + 1 + h, 2 * r + 1:2 * r + 1 + w] - c[:h, 2 * r + 1:2 * r + 1 + w] \
        - c[2 * r + 1:2 * r + 1 + h, :w] + c[:h, :w]
    return s / float((2 * r + 1) ** 2)


def prepare(img, scale):
    """The extractor's view of an impression: resampled by scale/1024 and
    normalised by its local mean and deviation (radii 5 and 8), 0..255."""
    h, w = img.shape
    f = scale / 1024.0
    H, W = int(h * f), int(w * f)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    r = bilinear(img.astype(np.float64), xx / f, yy / f)
    m = box_mean(r, 5)
    dev = np.sqrt(np.maximum(box_mean((r - m) ** 2, 8), 64.0))
    return np.clip(128.0 + 48.0 * (r - m) / dev, 0, 255)


def cut_patch(img, X, Y, angle_deg):
    """The 18 x 18 patch of the learned descriptor at resampled (X, Y) in the
    frame turned by the angle: row q across it, column p along it."""
    c = np.cos(np.radians(angle_deg))
    s = np.sin(np.radians(angle_deg))
    q, p = np.mgrid[0:SIDE, 0:SIDE].astype(np.float64)
    e2 = SIDE / 2
    x = X - e2 * (c - s) + p * c - q * s
    y = Y - e2 * (c + s) + p * s + q * c
    return np.floor(bilinear(img, x, y)).astype(np.int64)


def patch_inside(img, X, Y):
    h, w = img.shape
    m = SIDE * 0.75  # the turned patch's reach from its centre
    return m <= X <= w - 1 - m and m <= Y <= h - 1 - m


def patches_of(path, rng, jitter_deg):
    """Corresponding patch pairs [m, 18, 18] x 2 and each pair's finger."""
    sensor, A, B, pts, fingers = read_pairs(path)
    scale = RESAMPLE[sensor]
    f = scale / 1024.0
    pa, pb, who = [], [], []
    for i in range(len(A)):
        ia, ib = prepare(A[i], scale), prepare(B[i], scale)
        for xa, ya, xb, yb, turn in pts[i]:
            if xb < 0:
                continue
            Xa, Ya, Xb, Yb = xa * f, ya * f, xb * f, yb * f
            if not (patch_inside(ia, Xa, Ya) and patch_inside(ib, Xb, Yb)):
                continue
            th = rng.uniform(0, 360)
            a = cut_patch(ia, Xa, Ya, th)
            b = cut_patch(ib, Xb, Yb, th + turn + rng.normal(0, jitter_deg))
            if a.std() < 12 or b.std() < 12:
                continue  # no ridges there: no keypoint either
            pa.append(a)
            pb.append(b)
            who.append(fingers[i])
    return np.stack(pa), np.stack(pb), np.asarray(who)


def planes(patches):
    """[n, 18, 18] -> [n, 2, 18, 18]: the patch and its Laplacian with zero
    outside the patch, as MLdescriptor_36 builds them."""
    p = np.pad(patches, ((0, 0), (1, 1), (1, 1)))
    lap = p[:, :-2, 1:-1] + p[:, 2:, 1:-1] + p[:, 1:-1, :-2] + p[:, 1:-1, 2:] - 4 * patches
    return np.stack([patches, lap], axis=1)


# ----------------------------------------------------------------- model

class RoundSTE(torch.autograd.Function):
    @staticmethod
    def forward(ctx, x):
        return torch.floor(x + 0.5)

    @staticmethod
    def backward(ctx, g):
        return g


class Descriptor(nn.Module):
    """The integer network's shapes in float: every conv output rounded to a
    whole number as the integer layers do, so training sees their steps."""

    def __init__(self):
        super().__init__()
        self.c1 = nn.Conv2d(2, 4, 3, padding=1)
        self.c2 = nn.Conv2d(4, 16, 3, padding=1)
        self.fc = nn.Linear(256, 128)

    def weights(self):
        return (self.c1.weight * S1, self.c1.bias * B1, self.c2.weight * S2, self.c2.bias * B2)

    def forward(self, x):
        w1, b1, w2, b2 = self.weights()
        a = RoundSTE.apply(F.relu(F.conv2d(x, w1, b1, padding=1)))
        a = F.max_pool2d(a, 2)                        # 18 -> 9
        a = RoundSTE.apply(F.relu(F.conv2d(a, w2, b2, padding=1)))
        a = F.max_pool2d(a, 2)                        # 9 -> 4, rounding down
        a = a.permute(0, 2, 3, 1).reshape(len(a), -1)  # channels fastest
        return self.fc(a)


def hardest_margin_loss(za, zb, margin=0.5):
    """Soft bits of both sides; the distance of each true pair must beat the
    closest wrong pairing in the batch, both ways, by the margin."""
    sa = torch.tanh(za / za.detach().std(0, keepdim=True).clamp_min(1e-6))
    sb = torch.tanh(zb / zb.detach().std(0, keepdim=True).clamp_min(1e-6))
    d = torch.cdist(sa, sb) / np.sqrt(sa.shape[1])
    pos = d.diag()
    big = d + torch.eye(len(d)) * 10.0
    neg = torch.minimum(big.min(1).values, big.min(0).values)
    balance = (sa.mean(0) ** 2).mean() + (sb.mean(0) ** 2).mean()
    return F.relu(margin + pos - neg).mean() + 0.1 * balance


def train(xa, xb, epochs, seed, batch=256, lr=3e-3):
    torch.manual_seed(seed)
    gen = torch.Generator().manual_seed(seed)
    model = Descriptor()
    opt = torch.optim.Adam(model.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=epochs)
    ta = torch.from_numpy(xa.astype(np.float32))
    tb = torch.from_numpy(xb.astype(np.float32))
    for epoch in range(epochs):
        model.train()
        order = torch.randperm(len(ta), generator=gen)
        total = 0.0
        for i in range(0, len(ta) - batch + 1, batch):
            idx = order[i:i + batch]
            # Either side may be the anchor.
            loss = hardest_margin_loss(model(ta[idx]), model(tb[idx]))
            opt.zero_grad()
            loss.backward()
            opt.step()
            total += loss.item() * len(idx)
        sched.step()
        print(f"  epoch {epoch + 1}: loss {total / len(ta):.4f}", flush=True)
    model.eval()
    return model


def export(model):
    """int32 table in the layer order: conv 2->4, conv 4->16, sign layer.
    The sign layer's scale is free, so its rows are scaled up for
    resolution, keeping the bias (shifted left by 8 in 32 bits) in range."""
    w1, b1, w2, b2 = (t.detach().double().numpy() for t in model.weights())
    wf = model.fc.weight.detach().double().numpy()
    bf = model.fc.bias.detach().double().numpy()
    gain = 1000.0 / max(np.abs(wf).max(), 1e-9)
    gain = min(gain, 30000.0 / max(np.abs(bf).max(), 1e-9))
    return np.concatenate([quantise_conv(w1, b1), quantise_conv(w2, b2), quantise_conv(wf * gain, bf * gain)])


def integer_bits(values, x):
    """The C network on int64 input planes [n, 2, 18, 18] -> bits [n, 128]."""
    watch = Int32Watch()
    n1 = 4 + 4 * 2 * 9
    n2 = 16 + 16 * 4 * 9
    a = conv3x3_batch(np.pad(x, ((0, 0), (0, 0), (1, 1), (1, 1))), values[:n1], 2, 4, watch)
    a = pool2_batch(a)
    a = conv3x3_batch(np.pad(a, ((0, 0), (0, 0), (1, 1), (1, 1))), values[n1:n1 + n2], 4, 16, watch)
    a = pool2_batch(a)
    v = flatten_channels_fastest(a)
    fc = values[n1 + n2:]
    w = fc[:256 * 128].reshape(128, 256)
    b = fc[256 * 128:]
    acc = (b << 8)[None, :] + v @ w.T
    watch.see(b << 8)
    return (acc >= 0).astype(np.uint8), watch


def run_integer(values, x, chunk=4096):
    outs, peak = [], 0
    for i in range(0, len(x), chunk):
        bits, watch = integer_bits(values, x[i:i + chunk])
        outs.append(bits)
        peak = max(peak, watch.peak)
    return np.concatenate(outs), peak


def check_patches():
    """Fixed patches the C++ test rebuilds from the same integer formula:
    ridge-like triangle waves of period 6 + k along the direction (2 - k, 1 + k),
    grey 40..230, for k = 0..3."""
    q, p = np.mgrid[0:SIDE, 0:SIDE]
    out = []
    for k in range(4):
        period = 6 + k
        phase = (p * (2 - k) + q * (1 + k)) % period
        phase = np.where(phase < 0, phase + period, phase)
        out.append(40 + np.abs(2 * phase - period) * 190 // period)
    return np.stack(out).astype(np.int64)


def hamming_rates(bits_a, bits_b, who, rng, impostors=8):
    """Genuine distances (corresponding patches) against impostor distances
    (patches of other fingers): mean distances, the equal error rate, and
    how often a genuine pair is closer than an impostor pair."""
    gen = (bits_a != bits_b).sum(1)
    n = len(bits_a)
    ia = rng.integers(0, n, n * impostors)
    ib = rng.integers(0, n, n * impostors)
    keep = who[ia] != who[ib]
    imp = (bits_a[ia[keep]] != bits_b[ib[keep]]).sum(1)
    best = 1.0
    for t in range(129):
        frr = (gen > t).mean()
        far = (imp <= t).mean()
        best = min(best, max(frr, far))
    closer = (gen[rng.integers(0, n, 20000)] < imp[rng.integers(0, len(imp), 20000)]).mean()
    return gen.mean(), imp.mean(), best, closer


def make_pairs(kvfpgen, sensor, seed, fingers, pairs, points, out, rotation=35, distortion=6):
    subprocess.run([kvfpgen, "points", "--type", str(sensor), "--seed", str(seed), "--fingers", str(fingers),
                    "--pairs", str(pairs), "--points", str(points), "--rotation", str(rotation),
                    "--distortion", str(distortion), "-o", out], check=True)


def write_table(path, values, header_lines, check_bits):
    with open(path, "w") as f:
        f.write("// Generated by training/descriptor/train_descriptor.py; do not edit.\n")
        for line in header_lines:
            f.write(f"// {line}\n")
        f.write(f"static const int32_t kTrainedDescriptor[{len(values)}] = {{\n")
        for i in range(0, len(values), 12):
            f.write("    " + ", ".join(str(int(v)) for v in values[i:i + 12]) + ",\n")
        f.write("};\n")
        packed = np.zeros((len(check_bits), 16), np.int64)
        for i in range(128):
            packed[:, i // 8] |= check_bits[:, i].astype(np.int64) << (i % 8)
        f.write("// Descriptor bytes of the integer network on check_patches() (the C++ test\n")
        f.write("// rebuilds the patches and compares the product's network with these).\n")
        f.write(f"static const uint8_t kTrainedDescriptorChecks[{packed.size}] = {{ "
                + ", ".join(str(int(v)) for v in packed.reshape(-1)) + " };\n")
    print(f"wrote {path}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvfpgen", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=7300)
    ap.add_argument("--fingers", type=int, default=300)
    ap.add_argument("--held-out-fingers", type=int, default=60)
    ap.add_argument("--epochs", type=int, default=12)
    args = ap.parse_args()
    torch.set_num_threads(2)
    rng = np.random.default_rng(args.seed)

    with tempfile.TemporaryDirectory() as tmp:
        train_a, train_b, held = [], [], {}
        for sensor in (19, 29):
            # Training and held-out pairs come from seeds of their own; the
            # accuracy benchmark and the tests use seeds below 100.
            tr = os.path.join(tmp, f"train-{sensor}.bin")
            ho = os.path.join(tmp, f"held-{sensor}.bin")
            make_pairs(args.kvfpgen, sensor, args.seed + sensor, args.fingers, 4, 48, tr)
            make_pairs(args.kvfpgen, sensor, args.seed + 1000 + sensor, args.held_out_fingers, 2, 48, ho)
            a, b, _ = patches_of(tr, rng, 5.0)
            train_a.append(a)
            train_b.append(b)
            held[sensor] = patches_of(ho, rng, 5.0)
            print(f"type {sensor}: {len(a)} training pairs, {len(held[sensor][0])} held-out pairs", flush=True)
    xa = planes(np.concatenate(train_a))
    xb = planes(np.concatenate(train_b))
    model = train(xa, xb, args.epochs, args.seed)
    values = export(model)
    assert len(values) == TABLE_COUNT, len(values)

    lines, peak = [], 0
    for sensor, (a, b, who) in held.items():
        ba, pa = run_integer(values, planes(a))
        bb, pb = run_integer(values, planes(b))
        peak = max(peak, pa, pb)
        g, i, eer, closer = hamming_rates(ba, bb, who, rng)
        line = (f"type {sensor}: {len(a)} held-out pairs; Hamming distance genuine {g:.1f}, "
                f"other finger {i:.1f}; EER {100 * eer:.2f} %; genuine closer {100 * closer:.1f} %")
        print(line)
        lines.append(line)
    if peak > (1 << 31) - 1:
        raise SystemExit("a layer sum leaves 32 bits")
    checks, _ = run_integer(values, planes(check_patches()))
    head = [
        "Learned keypoint descriptor (VGG_WEIGHT_RE528_PREDICT_DESCRIPTOR, layout of",
        "ml_vgg_descriptor_typical_2input_5layers), trained on corresponding patches of",
        "generated impression pairs of both sensor windows (kvfpgen points: every labelled",
        "condition, rotation up to 35 degrees, distortion up to 6 canvas pixels).",
        f"Command: scripts/train.sh descriptor (seed {args.seed}, {args.fingers} fingers x 4 pairs per type, "
        f"{args.epochs} epochs); date {datetime.date.today().isoformat()}.",
        f"Held-out (seed {args.seed + 1000} + type, integer network): " + lines[0],
        lines[1] + f"; largest layer sum {peak}.",
    ]
    write_table(args.out, values, head, checks)


if __name__ == "__main__":
    main()
