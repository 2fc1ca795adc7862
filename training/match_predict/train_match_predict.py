#!/usr/bin/env python3
"""Trains the type-29 match-prediction network (5 map planes of 50 x 10
cells -> genuine/impostor logits) on the cell maps that this matcher
produces for generated genuine and impostor comparisons (recorded by
AccuracyBench --dump-maps), quantises it to the fixed-point conventions,
checks it with an integer re-run and writes the table with its provenance.

  train_match_predict.py --maps FILE [--maps FILE ...] --out FILE.inc
                         [--valid-maps FILE ...]
With --valid-maps the held-out figures come from those maps (comparisons of
other seeds), otherwise from a fifth of the training maps."""
import argparse
import datetime
import os
import struct
import sys

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from fixedpoint import INT32_MAX, Int32Watch, conv3x3_valid, quantise_conv  # noqa: E402

WIDTH, HEIGHT = 50, 10
TABLE_COUNT = 7454
NO_PAIR = 0xFFFF


def read_maps(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 16 or data[:8] != b"KVMAPS01":
        raise ValueError(f"{path}: not a prediction-map file")
    w, h = struct.unpack_from("<II", data, 8)
    if (w, h) != (WIDTH, HEIGHT):
        raise ValueError(f"{path}: maps of {w} x {h} cells, the network takes {WIDTH} x {HEIGHT}")
    n = w * h
    size = 2 + 6 * n
    count = (len(data) - 16) // size
    labels, planes = [], []
    for k in range(count):
        off = 16 + k * size
        label, flags = data[off], data[off + 1]
        if not flags & 1:
            continue  # the network never runs without all four maps
        dist = np.frombuffer(data, "<u2", n, off + 2).astype(np.int64)
        resp = np.frombuffer(data, "<u2", n, off + 2 + 2 * n).astype(np.int64)
        part = np.frombuffer(data, "u1", n, off + 2 + 4 * n).astype(np.int64)
        uniq = np.frombuffer(data, "u1", n, off + 2 + 5 * n).astype(np.int64)
        labels.append(label)
        planes.append(input_planes(dist, resp, part, uniq).reshape(5, h, w))
    return np.array(labels, np.int64), np.array(planes, np.int64)


def input_planes(dist, resp, part, uniq):
    """The integer planes the product feeds the network (distance scaled to
    0..256 with 0 for no pair, pair presence +-256, response / 32, partial
    mask x 256, uniqueness)."""
    none = dist == NO_PAIR
    scaled = np.where(dist > 486, 256, (256 * dist + 243) // 486)
    return np.stack([np.where(none, 0, scaled), np.where(none, -256, 256), (resp + 16) >> 5,
                     part * 256, uniq])


class MatchPredict(nn.Module):
    """conv 5->4, conv 4->4, pool, conv 4->8, conv 8->8, pool, flatten
    (channel fastest), fc 192->32, ReLU, fc 32->2. Trained on planes / 256;
    with biases x 256 the same weights run on the integer planes and give
    logits x 256."""

    def __init__(self):
        super().__init__()
        self.c1 = nn.Conv2d(5, 4, 3, padding=1)
        self.c2 = nn.Conv2d(4, 4, 3, padding=1)
        self.c3 = nn.Conv2d(4, 8, 3, padding=1)
        self.c4 = nn.Conv2d(8, 8, 3, padding=1)
        self.f1 = nn.Linear(192, 32)
        self.f2 = nn.Linear(32, 2)

    def forward(self, x):
        a = F.relu(self.c2(F.relu(self.c1(x))))
        a = F.max_pool2d(a, 2)
        a = F.relu(self.c4(F.relu(self.c3(a))))
        a = F.max_pool2d(a, 2)
        a = a.permute(0, 2, 3, 1).reshape(len(a), -1)
        return self.f2(F.relu(self.f1(a)))


def export_values(model):
    parts = [quantise_conv(c.weight.detach().numpy(), c.bias.detach().numpy() * 256.0)
             for c in (model.c1, model.c2, model.c3, model.c4)]
    for fc in (model.f1, model.f2):
        parts.append(quantise_conv(fc.weight.detach().numpy(), fc.bias.detach().numpy() * 256.0))
    return np.concatenate(parts)


def integer_run(values, planes):
    """The product's network on int planes [5, 10, 50] -> (out1 - out0, watch)."""
    watch = Int32Watch()
    pos = 0
    a = planes
    for layer in ((5, 4), (4, 4), None, (4, 8), (8, 8), None):
        if layer is None:
            c, h, w = a.shape
            a = a[:, :h // 2 * 2, :w // 2 * 2].reshape(c, h // 2, 2, w // 2, 2).max(axis=(2, 4))
            continue
        ic, oc = layer
        n = oc + oc * ic * 9
        a = conv3x3_valid(np.pad(a, ((0, 0), (1, 1), (1, 1))), values[pos:pos + n], ic, oc, watch)
        pos += n
    v = a.transpose(1, 2, 0).reshape(-1)
    for n_in, n_out, relu in ((192, 32, True), (32, 2, False)):
        w = values[pos:pos + n_in * n_out].reshape(n_out, n_in)
        b = values[pos + n_in * n_out:pos + n_in * n_out + n_out]
        pos += n_in * n_out + n_out
        terms = (v[None, :] * w + 128) >> 8
        acc = b + terms.sum(axis=1)
        watch.see(acc)
        v = acc >> 8
        if relu:
            v = np.maximum(v, 0)
    assert pos == TABLE_COUNT
    return int(v[1] - v[0]), watch


def check_maps(k):
    """Fixed example maps k = 0, 1, 2 (the table's self-check, rebuilt by
    the C++ test from the same formulas)."""
    i = np.arange(WIDTH * HEIGHT, dtype=np.int64)
    dist = np.where((i * (7 + k)) % 9 == 0, NO_PAIR, (i * 13 + k * 101) % 500)
    resp = (i * 37 + k * 11) % 4000
    part = np.where((i + k) % 11 == 0, 1, 0)
    uniq = (i * 5 + k * 3) % 256
    return input_planes(dist, resp, part, uniq).reshape(5, HEIGHT, WIDTH)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--maps", action="append", required=True)
    ap.add_argument("--valid-maps", action="append", default=[])
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=2101)
    ap.add_argument("--epochs", type=int, default=60)
    ap.add_argument("--provenance", default="")
    args = ap.parse_args()
    torch.manual_seed(args.seed)
    torch.set_num_threads(2)
    rng = np.random.default_rng(args.seed)

    def load(paths):
        labs, pls = [], []
        for path in paths:
            lab, pl = read_maps(path)
            labs.append(lab)
            pls.append(pl)
        return np.concatenate(labs), np.concatenate(pls)

    labels, planes = load(args.maps)
    order = rng.permutation(len(labels))
    labels, planes = labels[order], planes[order]
    if args.valid_maps:
        vlabels, vplanes = load(args.valid_maps)
        cut = len(labels)
        labels, planes = np.concatenate([labels, vlabels]), np.concatenate([planes, vplanes])
    else:
        cut = len(labels) * 4 // 5
    print(f"{len(labels)} maps ({int(labels.sum())} genuine); {cut} for training", flush=True)
    x = torch.from_numpy(planes.astype(np.float32) / 256.0)
    y = torch.from_numpy(labels)
    xt, yt, xv, yv = x[:cut], y[:cut], x[cut:], y[cut:]
    pos = max(int(yt.sum()), 1)
    weight = torch.tensor([len(yt) / (2.0 * (len(yt) - pos)), len(yt) / (2.0 * pos)], dtype=torch.float32)

    model = MatchPredict()
    opt = torch.optim.Adam(model.parameters(), lr=3e-3, weight_decay=1e-4)
    gen = torch.Generator().manual_seed(args.seed)
    for epoch in range(args.epochs):
        model.train()
        perm = torch.randperm(len(xt), generator=gen)
        for i in range(0, len(xt), 64):
            idx = perm[i:i + 64]
            loss = F.cross_entropy(model(xt[idx]), yt[idx], weight=weight)
            opt.zero_grad()
            loss.backward()
            opt.step()
        if (epoch + 1) % 10 == 0:
            model.eval()
            with torch.no_grad():
                acc = (model(xv).argmax(1) == yv).float().mean().item()
            print(f"epoch {epoch + 1}: loss {loss.item():.4f}, held-out accuracy {acc:.3f}", flush=True)

    values = export_values(model)
    assert len(values) == TABLE_COUNT, len(values)
    peak = 0
    right = 0
    diffs = []
    for k in range(len(xv)):
        d, watch = integer_run(values, planes[cut + k])
        peak = max(peak, watch.peak)
        diffs.append(d)
        right += int((d > 0) == (labels[cut + k] == 1))
    int_acc = right / max(len(xv), 1)
    diffs = np.array(diffs)
    vl = labels[cut:]
    gen_d, imp_d = diffs[vl == 1], diffs[vl == 0]
    # Share of genuine-impostor pairs ordered rightly (area under the ROC).
    auc = float((gen_d[:, None] > imp_d[None, :]).mean()) if len(gen_d) and len(imp_d) else 0.0
    tpr = float((gen_d > 0).mean()) if len(gen_d) else 0.0
    tnr = float((imp_d <= 0).mean()) if len(imp_d) else 0.0
    print(f"integer re-run held-out accuracy {int_acc:.3f} (genuine {tpr:.3f}, impostor {tnr:.3f}), "
          f"AUC {auc:.4f}; largest layer sum {peak}")
    if peak > INT32_MAX:
        raise SystemExit("the quantised network would wrap in 32 bits; not exported")
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    with open(args.out, "w") as f:
        f.write("// Generated by training/match_predict/train_match_predict.py; do not edit.\n")
        f.write("// Match-prediction network of sensor type 29 (50 x 10 cells, 5 planes),\n")
        f.write("// trained on the cell maps of this matcher's genuine and impostor\n")
        f.write("// comparisons of generated fingers.\n")
        f.write(f"// Command: scripts/train.sh match ({args.provenance}; training seed {args.seed}, "
                f"{args.epochs} epochs); date {stamp}.\n")
        held = "maps of other seeds" if args.valid_maps else "a fifth of the maps"
        f.write(f"// {cut} training maps, {int(labels[:cut].sum())} genuine. Held out ({held}, "
                f"{len(xv)} maps): accuracy of the integer\n")
        f.write(f"// network {int_acc:.3f} (genuine {tpr:.3f}, impostor {tnr:.3f}), AUC {auc:.4f}; "
                f"largest layer sum {peak}.\n")
        f.write(f"static const int32_t kTrainedMatchPredict[{TABLE_COUNT}] = {{\n")
        for i in range(0, len(values), 12):
            f.write("    " + ", ".join(str(int(v)) for v in values[i:i + 12]) + ",\n")
        f.write("};\n")
        checks = [integer_run(values, check_maps(k))[0] for k in range(3)]
        f.write("// Outputs of the integer network on the example maps of check_maps(0..2),\n")
        f.write("// computed by the script's own integer re-run.\n")
        f.write("static const int32_t kTrainedMatchPredictCheck[3] = { "
                + ", ".join(str(c) for c in checks) + " };\n")
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
