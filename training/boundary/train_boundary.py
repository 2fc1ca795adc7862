#!/usr/bin/env python3
"""Trains a block boundary-extension network without labels: on generated
sensor windows the outer rows are hidden and predicted from the rows inside
them, at both edges (the top edge flipped). Two models:
  7to3   seven rows in, three out (sensor type 29: rows only);
  11to5  eleven rows in, five out, trained on the rows and the columns of
         both module sensors' windows (types 19 and 29).
Training images mix nominal impressions (wider placement and rotation) with
hard ones (dry, wet, heavy, light, noisy, scarred and smudged skin, from
`kvfpgen labelled`). The trained network is quantised to the fixed-point
conventions, checked by an integer re-run for 32-bit safety on held-out
nominal and hard windows (other seeds) and written out as a C++ table with
its provenance.

  train_boundary.py --kvfpgen PATH --out FILE.inc [--model 7to3|11to5]
                    [--seed N] [--epochs N]"""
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
from labelledset import CONDITIONS, read_labelled  # noqa: E402

# rows in, rows out, zero columns each side, layers (same and valid
# alternate, starting and ending with a same layer), table name, sensors,
# whether columns are trained too.
MODELS = {
    "7to3": dict(inp=7, out=3, zero=2, layers=[(1, 4), (4, 8), (8, 12), (12, 16), (16, 1)],
                 name="kTrainedEdge7to3", types=(29,), columns=False),
    "11to5": dict(inp=11, out=5, zero=3,
                  layers=[(1, 4), (4, 8), (8, 12), (12, 16), (16, 12), (12, 8), (8, 1)],
                  name="kTrainedEdge11to5", types=(19, 29), columns=True),
}
HARD = ["dry", "wet", "heavy", "light", "noisy", "scar", "smudge"]


class EdgeNet(nn.Module):
    """The layer chain of the C network: same and valid 3x3 convolutions in
    turn, with rectifiers; the valid layers' outputs sit inside a zero
    border, which the same layer after them sees as padding."""

    def __init__(self, layers):
        super().__init__()
        self.convs = nn.ModuleList(nn.Conv2d(ic, oc, 3) for ic, oc in layers)

    def forward(self, x):
        # Trained on grey levels / 255; rectifier networks scale, so the
        # same weights with biases times 255 run on whole grey levels.
        a = x
        for k, conv in enumerate(self.convs):
            a = F.relu(conv(F.pad(a, (1, 1, 1, 1)) if k % 2 == 0 else a))
        return a


def samples(images, m, bands=True):
    """Windows [n, h, w] -> inputs [k, 1, IN, w + 2 zero] and targets
    [k, OUT, w]: the outer rows of both edges, and with `bands` every run of
    rows inside too; the input rows run from the inside out towards the
    hidden rows."""
    n, h, w = images.shape
    span = m["inp"] + m["out"]
    starts = range(0, h - span + 1) if bands else [h - span]
    xs, ys = [], []
    for src in (images, images[:, ::-1, :]):
        for r in starts:
            xs.append(src[:, r:r + m["inp"], :])
            ys.append(src[:, r + m["inp"]:r + span, :])
    x = np.concatenate(xs).astype(np.float32)
    y = np.concatenate(ys).astype(np.float32)
    x = np.pad(x, ((0, 0), (0, 0), (m["zero"], m["zero"])))
    return x[:, None], y.copy()


def integer_run(values, x, m):
    """The C network on one int input [IN, w + 2 zero] -> [OUT, w], and the
    sum watch."""
    watch = Int32Watch()
    pos = 0
    a = x[None].astype(np.int64)
    for k, (ic, oc) in enumerate(m["layers"]):
        n = oc + oc * ic * 9
        if k % 2 == 0:
            a = np.pad(a, ((0, 0), (1, 1), (1, 1)))
        a = conv3x3_valid(a, values[pos:pos + n], ic, oc, watch)
        pos += n
    return np.minimum(a[0], 255), watch


def copy_edge_mae(x, y, m):
    """The hand-built table's prediction: every new row repeats the edge."""
    edge = x[:, 0, m["inp"] - 1, m["zero"]:-m["zero"]]
    return float(np.abs(edge[:, None, :] - y).mean())


def windows(images, m):
    """Rows of the windows and, where the model is used on columns, the
    transposed windows too (each size kept apart: they stack by size)."""
    out = [images]
    if m["columns"]:
        out.append(np.ascontiguousarray(images.transpose(0, 2, 1)))
    return out


def nominal_set(kvfpgen, stype, seed, fingers, impressions, path):
    subprocess.run([kvfpgen, "set", "--type", str(stype), "--seed", str(seed), "--fingers", str(fingers),
                    "--impressions", str(impressions), "--spread", "40", "--rotation", "30", "-o", path],
                   check=True)
    _, images = read_set(path)
    return images.reshape(-1, images.shape[2], images.shape[3])


def hard_set(kvfpgen, stype, seed, count, path):
    parts = []
    for k, cond in enumerate(HARD):
        p = f"{path}.{cond}"
        subprocess.run([kvfpgen, "labelled", "--type", str(stype), "--seed", str(seed + k), "--count", str(count),
                        "--condition", cond, "--severity", "0.7", "-o", p], check=True)
        parts.append(read_labelled(p)["pixels"])
    assert all(c in CONDITIONS for c in HARD)
    return np.concatenate(parts)


def collect(kvfpgen, m, tmp, seed, fingers, impressions, hard_count, bands, cap, rng):
    """(x, y) lists per window size, nominal and hard images together."""
    groups = {}
    for stype in m["types"]:
        nom = nominal_set(kvfpgen, stype, seed, fingers, impressions, os.path.join(tmp, f"n{stype}-{seed}.bin"))
        hard = hard_set(kvfpgen, stype, seed + 100, hard_count, os.path.join(tmp, f"h{stype}-{seed}.bin"))
        for kind, imgs in (("nominal", nom), ("hard", hard)):
            for win in windows(imgs, m):
                x, y = samples(win, m, bands)
                if cap and len(x) > cap:
                    keep = rng.choice(len(x), cap, replace=False)
                    x, y = x[keep], y[keep]
                groups.setdefault((kind, win.shape[2]), []).append((x, y))
    return {k: (np.concatenate([a for a, _ in v]), np.concatenate([b for _, b in v])) for k, v in groups.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvfpgen", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--model", choices=sorted(MODELS), default="7to3")
    ap.add_argument("--seed", type=int, default=1301)
    ap.add_argument("--fingers", type=int, default=150)
    ap.add_argument("--impressions", type=int, default=6)
    ap.add_argument("--hard", type=int, default=120, help="hard images per condition and sensor")
    ap.add_argument("--epochs", type=int, default=10)
    ap.add_argument("--cap", type=int, default=30000, help="training windows per sensor, kind and size")
    args = ap.parse_args()
    m = MODELS[args.model]
    table_count = sum(oc + oc * ic * 9 for ic, oc in m["layers"])

    torch.manual_seed(args.seed)
    torch.set_num_threads(2)
    rng = np.random.default_rng(args.seed)
    with tempfile.TemporaryDirectory() as tmp:
        train = collect(args.kvfpgen, m, tmp, args.seed, args.fingers, args.impressions, args.hard, True,
                        args.cap, rng)
        # Held out: other seeds, the outer rows only, as the product uses them.
        valid = collect(args.kvfpgen, m, tmp, args.seed + 1000, 40, 2, 20, False, 0, rng)
    train = {k: (torch.from_numpy(x), torch.from_numpy(y)) for k, (x, y) in train.items()}
    total_n = sum(len(x) for x, _ in train.values())
    print(f"{total_n} training windows in {len(train)} groups", flush=True)

    model = EdgeNet(m["layers"])
    opt = torch.optim.Adam(model.parameters(), lr=3e-3)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=args.epochs)
    gen = torch.Generator().manual_seed(args.seed)
    for epoch in range(args.epochs):
        model.train()
        batches = []
        for key, (x, _) in train.items():
            order = torch.randperm(len(x), generator=gen)
            batches += [(key, order[i:i + 256]) for i in range(0, len(x), 256)]
        pick = torch.randperm(len(batches), generator=gen)
        total = 0.0
        for b in pick.tolist():
            key, idx = batches[b]
            x, y = train[key]
            pred = model(x[idx] / 255.0)[:, 0]
            loss = F.smooth_l1_loss(pred, y[idx] / 255.0, beta=0.02)
            opt.zero_grad()
            loss.backward()
            opt.step()
            total += loss.item() * len(idx)
        sched.step()
        print(f"epoch {epoch + 1}: train loss {total / total_n:.5f}", flush=True)

    values = np.concatenate([quantise_conv(c.weight.detach().numpy(), c.bias.detach().numpy() * 255.0)
                             for c in model.convs])
    assert len(values) == table_count, len(values)
    peak = 0
    figures = {}
    for kind in ("nominal", "hard"):
        errs, base = [], []
        for key, (x, y) in valid.items():
            if key[0] != kind:
                continue
            for k in range(len(x)):
                out, watch = integer_run(values, x[k, 0].astype(np.int64), m)
                peak = max(peak, watch.peak)
                errs.append(np.abs(out - y[k]).mean())
            base.append((copy_edge_mae(x, y, m), len(x)))
        figures[kind] = (float(np.mean(errs)), sum(a * n for a, n in base) / sum(n for _, n in base))
        print(f"{kind}: integer re-run MAE {figures[kind][0]:.3f} (edge-row copy {figures[kind][1]:.3f})")
    print(f"largest layer sum {peak}")
    if peak > 2**31 - 1:
        raise SystemExit("the quantised network would wrap in 32 bits; not exported")

    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    sensors = " and ".join(str(t) for t in m["types"])
    with open(args.out, "w") as f:
        f.write("// Generated by training/boundary/train_boundary.py; do not edit.\n")
        f.write(f"// Boundary-extension network {args.model}, trained without labels on generated\n")
        f.write(f"// windows of sensor type {sensors}{' (rows and columns)' if m['columns'] else ''}: hidden outer rows\n")
        f.write(f"// predicted from the {m['inp']} rows inside them; nominal impressions (spread 40,\n")
        f.write(f"// rotation 30) and hard ones ({', '.join(HARD)}, severity 0.7).\n")
        f.write(f"// Command: scripts/train.sh boundary (--model {args.model} --seed {args.seed}, "
                f"{args.fingers} fingers x {args.impressions} impressions, {args.hard} hard images per\n")
        f.write(f"// condition, at most {args.cap} windows per sensor, kind and size, "
                f"{args.epochs} epochs); date {stamp}. Held out (seeds {args.seed + 1000}"
                f" and up), mean absolute\n")
        f.write(f"// error of the integer network in grey levels: nominal {figures['nominal'][0]:.3f} "
                f"(edge-row copy {figures['nominal'][1]:.3f}),\n")
        f.write(f"// hard {figures['hard'][0]:.3f} (edge-row copy {figures['hard'][1]:.3f}); "
                f"largest layer sum {peak}.\n")
        f.write(f"static const int32_t {m['name']}[{table_count}] = {{\n")
        for i in range(0, len(values), 12):
            f.write("    " + ", ".join(str(int(v)) for v in values[i:i + 12]) + ",\n")
        f.write("};\n")
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
