#!/usr/bin/env python3
"""Trains the image-to-image networks (three 5 x 5 convolutions, 1 -> 4 ->
8 -> 1, every layer rectified, zero padding; 1113 values per table) on
condition pairs of the generator (`kvfpgen pairs`: one impression rendered
without a condition and with a wet or heavy touch, same finger, placement
and noise):

  w2n29     Mar15_w2n_5028_W2N_table  wet -> normal, type 29 pairs
  w2n35     Sep14_w2n_4031_W2N_table  wet -> normal, type 19 and 29 pairs
  w2nother  Jun01_w2n_1995_W2N_table  wet -> normal, type 19 and 29 pairs
                                      (type 19 uses it)
  h2l29     Jul16_h2l_2499_H2L_table  heavy -> light, type 19 and 29 pairs
                                      (every type but 35 uses it)
  h2l35     Sep14_h2l_1912_H2l_table  heavy -> light, type 19 and 29 pairs
  srz       Mar22_srz_e200_SRZ_table  super resolution (type 23 only): half
                                      resolution brought back to size -> full
                                      resolution, type 19 and 29 pairs

The generator has no type-35 or type-23 window, so those tables learn from
both windows it has. Training starts from the pass-through (one channel carries
the image through all three layers), so the held-out error can only be
compared with the pass-through's, not with an untrained network's.

Each float model is quantised to the layers' fixed point
(training/fixedpoint.py), re-run in integer arithmetic on held-out pairs, and
written as a C++ table with its provenance, the held-out error of the
pass-through and of the integer network, and the integer output's sum on one
check pair, which the C++ test compares with the product's network.
--check-only recomputes that sum for the tables already written, without
training.

  train_image_nets.py --kvfpgen PATH --out-dir DIR [--nets w2n29,...]
                      [--sets DIR (pair files kept between runs)] [--check-only]"""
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
from fixedpoint import Int32Watch, conv_batch, quantise_conv, table_source  # noqa: E402
from imageset import read_set  # noqa: E402

CHANNELS = (1, 4, 8, 1)
KERNEL = 5
# Training windows, and how far the three layers see around a pixel.
CROP = 24
REACH = 3 * (KERNEL // 2)
WEIGHTS = sum(o * (i * KERNEL * KERNEL + 1) for i, o in zip(CHANNELS[:-1], CHANNELS[1:]))
assert WEIGHTS == 1113

# name: (kind, sensor types of the pairs, C++ array name, product table)
NETS = {
    "w2n29": ("wet", (29,), "kTrainedW2n29", "Mar15_w2n_5028_W2N_table"),
    "w2n35": ("wet", (19, 29), "kTrainedW2n35", "Sep14_w2n_4031_W2N_table"),
    "w2nother": ("wet", (19, 29), "kTrainedW2nOther", "Jun01_w2n_1995_W2N_table"),
    "h2l29": ("heavy", (19, 29), "kTrainedH2l29", "Jul16_h2l_2499_H2L_table"),
    "h2l35": ("heavy", (19, 29), "kTrainedH2l35", "Sep14_h2l_1912_H2l_table"),
    "srz": ("resolution", (19, 29), "kTrainedSrz", "Mar22_srz_e200_SRZ_table"),
}
FILE_NAMES = {"w2n29": "W2n29", "w2n35": "W2n35", "w2nother": "W2nOther", "h2l29": "H2l29", "h2l35": "H2l35", "srz": "Srz"}
# What each kind of pair turns into what, for the table header.
CONVERSIONS = {"wet": "wet -> normal", "heavy": "heavy -> light",
               "resolution": "half -> full resolution"}
ENTRY = {"wet": "ml_generate_WettoNormal", "heavy": "ml_generate_WettoNormal",
         "resolution": "ml_predict_SuperResolution"}


def round_ste(x):
    """Rounds in the forward pass (the layers hand whole numbers on), keeps
    the gradient."""
    return x + (torch.round(x) - x).detach()


class TranslateNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.convs = nn.ModuleList(nn.Conv2d(i, o, KERNEL, padding=KERNEL // 2)
                                   for i, o in zip(CHANNELS[:-1], CHANNELS[1:]))
        c = KERNEL // 2
        with torch.no_grad():
            # Output channel 0 of every layer copies input channel 0 (the
            # pass-through); the other channels start small and random.
            for conv in self.convs:
                conv.weight.normal_(0.0, 0.03)
                conv.bias.zero_()
                conv.weight[0] = 0.0
                conv.weight[0, 0, c, c] = 1.0

    def forward(self, x):
        for conv in self.convs:
            x = round_ste(F.relu(conv(x)))
        return torch.clamp(x, max=255.0)


def pair_file(kvfpgen, sets, kind, stype, seed, count):
    path = os.path.join(sets, f"{kind}-{stype}-{seed}-{count}.bin")
    if not os.path.exists(path):
        subprocess.run([kvfpgen, "pairs", "--kind", kind, "--type", str(stype), "--seed", str(seed),
                        "--count", str(count), "-o", path], check=True)
    return path


def load_pairs(paths):
    """Lists of (with, without) float images [n, 1, h, w], one entry per
    file (the windows differ in size). A pair file holds each pair as
    impression 0 without the condition and impression 1 with it."""
    out = []
    for p in paths:
        _, images = read_set(p)
        out.append((images[:, 1, None].astype(np.float32), images[:, 0, None].astype(np.float32)))
    return out


def crop_range(size, rng):
    """A window of CROP pixels (the whole side when shorter) and the slice
    to cut around it: the window plus the network's reach where the image
    has it, so the loss on the window sees what the whole image would."""
    if size <= CROP:
        return 0, size, 0, size
    start = int(rng.integers(0, size - CROP + 1))
    lo, hi = max(0, start - REACH), min(size, start + CROP + REACH)
    return lo, hi, start - lo, start - lo + CROP


def train(sets, steps, batch, lr, seed):
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    net = TranslateNet()
    opt = torch.optim.Adam(net.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, steps)
    for step in range(steps):
        src, dst = sets[step % len(sets)]
        pick = rng.choice(len(src), size=min(batch, len(src)), replace=False)
        ylo, yhi, y0, y1 = crop_range(src.shape[2], rng)
        xlo, xhi, x0, x1 = crop_range(src.shape[3], rng)
        x = torch.from_numpy(src[pick, :, ylo:yhi, xlo:xhi])
        y = torch.from_numpy(dst[pick, :, ylo:yhi, xlo:xhi])
        loss = F.l1_loss(net(x)[:, :, y0:y1, x0:x1], y[:, :, y0:y1, x0:x1])
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        if step % 200 == 0:
            print(f"  step {step}: L1 {loss.item():.2f}", flush=True)
    return net


def export(net):
    return np.concatenate([quantise_conv(c.weight.detach().numpy(), c.bias.detach().numpy()) for c in net.convs])


def integer_forward(values, images, watch):
    """The product's forward pass in int64 with the 32-bit sums watched:
    [n, h, w] uint8 -> [n, h, w] output bytes (256 and more become 255)."""
    x = images.astype(np.int64)[:, None]
    pos = 0
    pad = KERNEL // 2
    for i, o in zip(CHANNELS[:-1], CHANNELS[1:]):
        n = o * (i * KERNEL * KERNEL + 1)
        x = conv_batch(np.pad(x, ((0, 0), (0, 0), (pad, pad), (pad, pad))), values[pos:pos + n], i, o, watch,
                       kernel=KERNEL)
        pos += n
    return np.minimum(x[:, 0], 255)


def mae(a, b):
    return float(np.abs(a.astype(np.float64) - b.astype(np.float64)).mean())


def check_sum_of(kvfpgen, sets_dir, kind, check_type, check_seed, values):
    """The integer network's output sum on pair 0 of the check seed."""
    check_path = os.path.join(sets_dir, f"check-{kind}-{check_type}.bin")
    subprocess.run([kvfpgen, "pairs", "--kind", kind, "--type", str(check_type), "--seed", str(check_seed),
                    "--count", "1", "-o", check_path], check=True)
    _, check = read_set(check_path)
    return int(integer_forward(values, check[:, 1], Int32Watch()).sum())


def read_table(path, name):
    """The values of `name` in a written table source."""
    text = open(path).read()
    start = text.index("{", text.index(f"{name}["))
    body = text[start + 1:text.index("}", start)]
    return np.array([int(v) for v in body.split(",") if v.strip()], dtype=np.int64)


def write_table(path, name, values, header_lines, check_sum):
    with open(path, "w") as f:
        f.write(table_source("training/image_nets/train_image_nets.py", name, values, header_lines))
        f.write("// Sum of the integer network's output bytes on the check pair (above);\n")
        f.write("// the C++ test runs the product's network on the same pair.\n")
        f.write(f"static const int64_t {name}CheckSum = {int(check_sum)};\n")
    print(f"wrote {path}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvfpgen", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--nets", default=",".join(NETS))
    ap.add_argument("--sets", default=None)
    ap.add_argument("--pairs", type=int, default=500)
    ap.add_argument("--held-out", type=int, default=100)
    ap.add_argument("--steps", type=int, default=1500)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--check-only", action="store_true")
    args = ap.parse_args()
    torch.set_num_threads(2)
    train_seed = {"wet": 6101, "heavy": 6201, "resolution": 6301}
    held_seed = 6901
    check_seed = 6902
    tmp = None
    sets_dir = args.sets
    if sets_dir is None:
        tmp = tempfile.TemporaryDirectory()
        sets_dir = tmp.name
    os.makedirs(sets_dir, exist_ok=True)
    date = datetime.date.today().isoformat()
    for name in args.nets.split(","):
        kind, types, array, table = NETS[name]
        # Each network's own seed, whichever others run with it.
        init_seed = 7000 + list(NETS).index(name)
        if args.check_only:
            values = read_table(os.path.join(args.out_dir, f"{FILE_NAMES[name]}Trained.inc"), array)
            assert len(values) == WEIGHTS
            total = check_sum_of(args.kvfpgen, sets_dir, kind, types[0], check_seed, values)
            print(f"{name}: check sum {total}", flush=True)
            continue
        print(f"{name}: {kind} pairs of types {types}", flush=True)
        train_sets = load_pairs([pair_file(args.kvfpgen, sets_dir, kind, t, train_seed[kind], args.pairs)
                                 for t in types])
        held = load_pairs([pair_file(args.kvfpgen, sets_dir, kind, t, held_seed, args.held_out) for t in types])
        net = train(train_sets, args.steps, args.batch, args.lr, seed=init_seed)
        values = export(net)
        assert len(values) == WEIGHTS
        watch = Int32Watch()
        lines = []
        for t, (src, dst) in zip(types, held):
            with torch.no_grad():
                fl = net(torch.from_numpy(src)).numpy()[:, 0]
            src8 = src[:, 0].astype(np.uint8)
            dst8 = dst[:, 0].astype(np.uint8)
            out = integer_forward(values, src8, watch)
            lines.append(f"  type {t}: pass-through {mae(src8, dst8):.2f}, trained float {mae(fl, dst8):.2f}, "
                         f"integer {mae(out, dst8):.2f}; integer vs float {mae(out, fl):.3f}")
            print(lines[-1], flush=True)
        if not watch.ok():
            raise SystemExit(f"{name}: a layer sum reaches {watch.peak}, beyond 32 bits")
        check_type = types[0]
        check_sum = check_sum_of(args.kvfpgen, sets_dir, kind, check_type, check_seed, values)
        header = [
            f"{table}: {CONVERSIONS[kind]}, layout of {ENTRY[kind]}",
            f"(three 5 x 5 convolutions, 1 -> 4 -> 8 -> 1), trained on `kvfpgen pairs --kind {kind}`",
            f"of sensor types {', '.join(map(str, types))} (seed {train_seed[kind]}, {args.pairs} pairs per type).",
            f"Command: scripts/train.sh image ({args.steps} Adam steps of {args.batch} windows of {CROP} x {CROP},",
            f"rate {args.lr:g}, L1 to the image without the condition, initial seed {init_seed}); date {date}.",
            f"Held-out pairs (seed {held_seed}, {args.held_out} per type), mean absolute error to the image",
            "without the condition:",
            *lines,
            f"Largest layer sum {watch.peak}. Check pair: `kvfpgen pairs --kind {kind} --type {check_type}",
            f"--seed {check_seed} --count 1`.",
        ]
        write_table(os.path.join(args.out_dir, f"{FILE_NAMES[name]}Trained.inc"), array, values, header, check_sum)


if __name__ == "__main__":
    main()
