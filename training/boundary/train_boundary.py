#!/usr/bin/env python3
"""Trains the 7-to-3 boundary-extension network (sensor type 29) without
labels: on generated 120 x 25 windows the outer three rows are hidden and
predicted from the seven rows inside them, at the bottom edge and, flipped,
at the top edge. The trained network is quantised to the fixed-point
conventions, checked by an integer re-run for 32-bit safety, and written out
as a C++ table with its provenance.

  train_boundary.py --kvfpgen PATH --out FILE.inc [--seed N] [--epochs N]"""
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
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "accuracy"))
from fixedpoint import Int32Watch, conv3x3_valid, quantise_conv  # noqa: E402
from imageset import read_set  # noqa: E402

IN_ROWS = 7
OUT_ROWS = 3
ZERO_COLS = 2
LAYERS = [(1, 4), (4, 8), (8, 12), (12, 16), (16, 1)]
TABLE_COUNT = sum(oc + oc * ic * 9 for ic, oc in LAYERS)  # 3101


class Edge7to3(nn.Module):
    """The layer chain of the C network: same, valid, same, valid, same
    3x3 convolutions with rectifiers; the valid layers' outputs sit inside
    a zero border, which a same layer after them sees as padding."""

    def __init__(self):
        super().__init__()
        self.convs = nn.ModuleList(nn.Conv2d(ic, oc, 3) for ic, oc in LAYERS)

    def forward(self, x):
        # Trained on grey levels / 255; rectifier networks scale, so the
        # same weights with biases times 255 run on whole grey levels.
        a = F.relu(self.convs[0](F.pad(x, (1, 1, 1, 1))))
        a = F.relu(self.convs[1](a))
        a = F.relu(self.convs[2](F.pad(a, (1, 1, 1, 1))))
        a = F.relu(self.convs[3](a))
        return F.relu(self.convs[4](F.pad(a, (1, 1, 1, 1))))


def samples(images, bands=True):
    """Windows [n, 25, 120] -> inputs [m, 1, 7, 124] and targets [m, 3, 120]:
    the outer rows of both edges, and with `bands` every run of ten rows
    inside too; the input rows run from the inside out towards the hidden
    rows."""
    n, h, w = images.shape
    starts = range(0, h - IN_ROWS - OUT_ROWS + 1) if bands else [h - IN_ROWS - OUT_ROWS]
    xs, ys = [], []
    for src in (images, images[:, ::-1, :]):
        for r in starts:
            xs.append(src[:, r:r + IN_ROWS, :])
            ys.append(src[:, r + IN_ROWS:r + IN_ROWS + OUT_ROWS, :])
    x = np.concatenate(xs).astype(np.float32)
    y = np.concatenate(ys).astype(np.float32)
    x = np.pad(x, ((0, 0), (0, 0), (ZERO_COLS, ZERO_COLS)))
    return torch.from_numpy(x[:, None]), torch.from_numpy(y.copy())


def integer_run(values, x):
    """The C network on one int input [7, 124] -> [3, 120], and the sum watch."""
    watch = Int32Watch()
    pos = 0
    parts = []
    for ic, oc in LAYERS:
        n = oc + oc * ic * 9
        parts.append(values[pos:pos + n])
        pos += n
    a = np.pad(x[None].astype(np.int64), ((0, 0), (1, 1), (1, 1)))
    a = conv3x3_valid(a, parts[0], 1, 4, watch)
    a = conv3x3_valid(a, parts[1], 4, 8, watch)
    a = conv3x3_valid(np.pad(a, ((0, 0), (1, 1), (1, 1))), parts[2], 8, 12, watch)
    a = conv3x3_valid(a, parts[3], 12, 16, watch)
    a = conv3x3_valid(np.pad(a, ((0, 0), (1, 1), (1, 1))), parts[4], 16, 1, watch)
    return np.minimum(a[0], 255), watch


def copy_edge_mae(x, y):
    """The hand-built table's prediction: every new row repeats the edge."""
    edge = x[:, 0, IN_ROWS - 1, ZERO_COLS:-ZERO_COLS]
    return (edge[:, None, :] - y).abs().mean().item()


def make_set(kvfpgen, seed, fingers, impressions, path):
    subprocess.run([kvfpgen, "set", "--type", "29", "--seed", str(seed), "--fingers", str(fingers),
                    "--impressions", str(impressions), "-o", path], check=True)
    _, images = read_set(path)
    return images.reshape(-1, images.shape[2], images.shape[3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvfpgen", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=1301)
    ap.add_argument("--fingers", type=int, default=150)
    ap.add_argument("--impressions", type=int, default=6)
    ap.add_argument("--epochs", type=int, default=10)
    args = ap.parse_args()

    torch.manual_seed(args.seed)
    torch.set_num_threads(2)
    np.random.seed(args.seed)
    with tempfile.TemporaryDirectory() as tmp:
        train = make_set(args.kvfpgen, args.seed, args.fingers, args.impressions, os.path.join(tmp, "t.bin"))
        valid = make_set(args.kvfpgen, args.seed + 1, 60, 4, os.path.join(tmp, "v.bin"))
    xt, yt = samples(train)
    xv, yv = samples(valid, bands=False)

    model = Edge7to3()
    opt = torch.optim.Adam(model.parameters(), lr=3e-3)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=args.epochs)
    gen = torch.Generator().manual_seed(args.seed)
    for epoch in range(args.epochs):
        model.train()
        order = torch.randperm(len(xt), generator=gen)
        total = 0.0
        for i in range(0, len(xt), 256):
            idx = order[i:i + 256]
            pred = model(xt[idx] / 255.0)[:, 0]
            loss = F.smooth_l1_loss(pred, yt[idx] / 255.0, beta=0.02)
            opt.zero_grad()
            loss.backward()
            opt.step()
            total += loss.item() * len(idx)
        sched.step()
        model.eval()
        with torch.no_grad():
            mae = (model(xv / 255.0)[:, 0] * 255.0 - yv).abs().mean().item()
        print(f"epoch {epoch + 1}: train loss {total / len(xt):.5f}, validation MAE {mae:.3f}", flush=True)

    values = np.concatenate([quantise_conv(c.weight.detach().numpy(), c.bias.detach().numpy() * 255.0)
                             for c in model.convs])
    assert len(values) == TABLE_COUNT, len(values)
    errs = []
    peak = 0
    for k in range(len(xv)):
        out, watch = integer_run(values, xv[k, 0].numpy().astype(np.int64))
        peak = max(peak, watch.peak)
        errs.append(np.abs(out - yv[k].numpy()).mean())
    int_mae = float(np.mean(errs))
    base_mae = copy_edge_mae(xv, yv)
    print(f"integer re-run MAE {int_mae:.3f} (edge-row copy {base_mae:.3f}); largest layer sum {peak}")
    if peak > 2**31 - 1:
        raise SystemExit("the quantised network would wrap in 32 bits; not exported")

    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    with open(args.out, "w") as f:
        f.write("// Generated by training/boundary/train_boundary.py; do not edit.\n")
        f.write("// Boundary-extension network 7-to-3 (sensor type 29), trained without labels\n")
        f.write("// on generated 120 x 25 windows (hidden outer rows predicted from the seven\n")
        f.write("// rows inside them).\n")
        f.write(f"// Command: scripts/train.sh (seed {args.seed}, {args.fingers} fingers x "
                f"{args.impressions} impressions, {args.epochs} epochs); date {stamp}.\n")
        f.write(f"// Held-out mean absolute error of the integer network: {int_mae:.3f} grey levels\n")
        f.write(f"// (copying the edge row: {base_mae:.3f}); largest layer sum {peak}.\n")
        f.write(f"static const int32_t kTrainedEdge7to3[{TABLE_COUNT}] = {{\n")
        for i in range(0, len(values), 12):
            f.write("    " + ", ".join(str(int(v)) for v in values[i:i + 12]) + ",\n")
        f.write("};\n")
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
