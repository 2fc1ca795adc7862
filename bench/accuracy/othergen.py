#!/usr/bin/env python3
"""A second fingerprint synthesiser, for the accuracy benchmark only: it makes
the same set file as `kvfpgen set|variety` (imageset.py) from models of its
own, so that the matcher can be measured on fingerprints that do not share
the project generator's habits. Never linked into the product, never run by
the tests.

Models (all seeded from numpy Generators, reproducible):
- orientation: the doubled angle is the sum of the singular points' windings
  (each through a random stretch of the plane; whorls with a fading spiral)
  and a harmonic correction that makes the flow follow an arch-like pad flow
  on the border of a domain well beyond the finger, turned afterwards by a
  smooth random warp (loops, whorls, double loops, tented and plain arches
  in about the usual shares);
- ridges: centre lines traced along the field and spaced by the local
  period (evenly spaced streamlines); lines end where they run into
  others, at random, or join a neighbour (a bifurcation); the grey level is
  a profile of the distance to the nearest centre line, so the ridge width
  is a free parameter of each impression;
- placement and skin: shift and rotation, a plastic distortion with a rigid
  contact core and torsion and drag fading outside it, an elliptic contact
  area that shrinks under light pressure, lifted edges;
- conditions: dry (thin ridges broken by a noise threshold, pores, faint
  patches), wet (wide, merging ridges and dark blotches), noise (white
  noise, column gain and offset, gain shading), distortion, rotation,
  small overlap, and mixed;
- sensor: a capacitive blur, gain and offset, noise and 8-bit quantisation.

    othergen.py --type 29 --seed 1 --fingers 40 --nominal 24 --probes 4 \\
        --condition dry -o set.bin [--png DIR]
"""
import argparse
import math
import os
import sys

import cv2
import numpy as np

from imageset import HELD_OUT_SEED_BASE, write_set

WINDOWS = {19: (57, 46), 29: (120, 25)}
CONDITIONS = ("nominal", "rotation", "overlap", "dry", "wet", "noise", "distortion", "mixed")
PROBE_FACTORS = ("rotation", "overlap", "dry", "wet", "noise", "distortion", "pressure")
# Header seeds from the held-out base up are refused by training scripts.
SEED_OFFSET = 2 * HELD_OUT_SEED_BASE

# The master finger, in sensor pixels (about 10.6 per millimetre).
MASTER_W, MASTER_H = 176, 216
SCALE = 3          # canvas pixels per sensor pixel for the centre lines
MARGIN = 70        # orientation domain beyond the master on every side


def rng_for(*keys):
    return np.random.default_rng([int(k) for k in keys])


# ---------------------------------------------------------------- orientation

def smooth_field(rng, shape, terms, scale):
    """A smooth random field on a grid: a few random cosine waves."""
    h, w = shape
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    out = np.zeros(shape)
    for _ in range(terms):
        kx, ky = rng.normal(0.0, 1.0, 2) * (2 * math.pi / scale)
        out += rng.normal(0.0, 1.0) * np.cos(kx * x + ky * y + rng.uniform(0, 2 * math.pi))
    return out / math.sqrt(terms)


def singular_points(rng):
    """Class and singular points: (x, y, kind, spiral) in master coordinates
    around the pad centre; kind +1 core, -1 delta, +2 whorl centre. Only a
    whorl centre uses its spiral; the other kinds' fourth values are drawn
    and unused (the windings set their pattern), which keeps the random
    streams, and so the sets the documented figures were measured on."""
    r = rng.uniform()
    cx, cy = rng.normal(0, 10), rng.normal(-8, 14)

    def delta(x, y):
        return (x, y, -1, math.atan2(cy - y, cx - x) + rng.normal(0, 0.15))

    if r < 0.06:
        return "arch", []
    if r < 0.11:
        return "tented", [(cx, cy, 1, math.pi / 2 + rng.normal(0, 0.15)),
                          delta(cx + rng.normal(0, 4), cy + rng.uniform(22, 34))]
    if r < 0.74:
        # Left or right loop: the delta sits on one side of the core, below it.
        side = 1 if r < 0.42 else -1
        legs = math.pi / 2 - side * rng.uniform(0.25, 0.7)
        return "loop", [(cx, cy, 1, legs), delta(cx - side * rng.uniform(38, 62), cy + rng.uniform(28, 52))]
    deltas = [delta(cx - rng.uniform(40, 62), cy + rng.uniform(30, 50)),
              delta(cx + rng.uniform(40, 62), cy + rng.uniform(30, 50))]
    if r < 0.93:
        return "whorl", [(cx, cy, 2, rng.normal(0, 0.35))] + deltas
    # Double loop: two cores side by side with opposite legs.
    a = rng.uniform(0, math.pi)
    d = rng.uniform(7, 12)
    return "double", [(cx + d * math.cos(a), cy + d * math.sin(a), 1, a + math.pi / 2),
                      (cx - d * math.cos(a), cy - d * math.sin(a), 1, a - math.pi / 2)] + deltas


def winding(kind, dx, dy, stretch, turn):
    """Doubled-angle winding of a singular point, seen through a stretch of
    the plane (elongated or squat loops and whorls)."""
    c, s = math.cos(turn), math.sin(turn)
    u = (c * dx + s * dy) * stretch
    v = (-s * dx + c * dy) / stretch
    phi = np.arctan2(v, u) + turn
    return {1: 1.0, -1: -1.0, 2: 2.0}[kind] * phi


def border_path(h, w):
    """Indices of a grid's border, once round."""
    top = [(0, x) for x in range(w)]
    right = [(y, w - 1) for y in range(1, h)]
    bottom = [(h - 1, x) for x in range(w - 2, -1, -1)]
    left = [(y, 0) for y in range(h - 2, 0, -1)]
    return np.array(top + right + bottom + left)


def orientation(rng):
    """Ridge angle (radians) on the master grid, the class and singular points.

    Doubled angle = windings of the singular points + a harmonic correction
    that makes the flow follow an arch-like pad flow on the border of a
    domain well beyond the finger + a smooth random warp."""
    cell = 4
    gw = (MASTER_W + 2 * MARGIN) // cell
    gh = (MASTER_H + 2 * MARGIN) // cell
    ys, xs = np.mgrid[0:gh, 0:gw].astype(np.float64)
    mx = xs * cell - MARGIN - MASTER_W / 2      # pad centre at 0
    my = ys * cell - MARGIN - MASTER_H / 2
    klass, points = singular_points(rng)
    xn = mx / (MASTER_W / 2)
    yn = my / (MASTER_H / 2)
    bend = rng.uniform(0.5, 1.1) if klass != "arch" else rng.uniform(0.9, 1.6)
    tilt = rng.normal(0, 0.12)
    base = 2 * (np.arctan(-bend * xn * np.clip((1.2 - yn) / 2.2, 0, 1.5)) + tilt)
    wind = np.zeros((gh, gw))
    for (px, py, kind, spiral) in points:
        dx, dy = mx - px, my - py
        wind += winding(kind, dx, dy, rng.uniform(0.75, 1.3), rng.uniform(0, math.pi))
        if kind == 2:
            r = np.sqrt(dx * dx + dy * dy)
            wind += 2 * spiral * np.log(np.maximum(r, 3.0) / 3.0) * np.exp(-r * r / (2 * 40.0 ** 2))
    path = border_path(gh, gw)
    resid = np.unwrap(base[path[:, 0], path[:, 1]] - wind[path[:, 0], path[:, 1]])
    corr = np.zeros((gh, gw))
    corr[path[:, 0], path[:, 1]] = resid
    # Harmonic interior, coarse to fine (Jacobi sweeps per level).
    h = None
    for step, sweeps in ((8, 300), (4, 200), (2, 200), (1, 200)):
        sub = (slice(None, None, step), slice(None, None, step))
        vals = corr[sub]
        fs = np.zeros(vals.shape, bool)
        fs[0, :] = fs[-1, :] = fs[:, 0] = fs[:, -1] = True
        # The coarse grids' last row and column may fall inside: take the
        # border values nearest to them.
        edge = vals.copy()
        edge[-1, :] = corr[-1, ::step][:vals.shape[1]]
        edge[:, -1] = corr[::step, -1][:vals.shape[0]]
        if h is None:
            hs = np.full(vals.shape, float(resid.mean()))
        else:
            hs = cv2.resize(h.astype(np.float32), (vals.shape[1], vals.shape[0]), interpolation=cv2.INTER_LINEAR)
            hs = hs.astype(np.float64)
        hs[fs] = edge[fs]
        for _ in range(sweeps):
            hs[1:-1, 1:-1] = 0.25 * (hs[:-2, 1:-1] + hs[2:, 1:-1] + hs[1:-1, :-2] + hs[1:-1, 2:])
        h = hs
    psi = wind + h + 2 * 0.15 * smooth_field(rng, (gh, gw), 5, 60.0 / cell)
    full = cv2.resize(np.dstack([np.cos(psi), np.sin(psi)]).astype(np.float32),
                      ((MASTER_W + 2 * MARGIN), (MASTER_H + 2 * MARGIN)), interpolation=cv2.INTER_LINEAR)
    full = full[MARGIN:MARGIN + MASTER_H, MARGIN:MARGIN + MASTER_W]
    theta = 0.5 * np.arctan2(full[..., 1], full[..., 0])
    sp = [(px + MASTER_W / 2, py + MASTER_H / 2, kind) for (px, py, kind, _) in points]
    return klass, theta, sp


# ---------------------------------------------------------------- ridge lines

class LineField:
    """Evenly spaced centre lines along the orientation field."""

    def __init__(self, rng, theta, period, singular):
        self.rng = rng
        self.c2 = np.cos(2 * theta)
        self.s2 = np.sin(2 * theta)
        self.period = period
        self.singular = singular
        self.h = 0.8
        self.cell = 4.0
        self.grid = {}
        self.lines = []
        self.end_length = rng.uniform(260, 520)   # mean free length before a random end
        self.join = rng.uniform(0.35, 0.65)       # share of blocked ends that join (bifurcations)

    def direction(self, x, y):
        ix = min(max(int(x + 0.5), 0), MASTER_W - 1)
        iy = min(max(int(y + 0.5), 0), MASTER_H - 1)
        c, s = self.c2[iy, ix], self.s2[iy, ix]
        a = 0.5 * math.atan2(s, c)
        return math.cos(a), math.sin(a), self.period[iy, ix]

    def nearest(self, x, y, radius, line_id=-1, index=0, skip=0):
        """Distance to the nearest stored point within radius (and that point),
        ignoring the last `skip` points of line `line_id`."""
        best, where = radius, None
        c0, r0 = int(x // self.cell), int(y // self.cell)
        span = int(radius // self.cell) + 1
        for gy in range(r0 - span, r0 + span + 1):
            for gx in range(c0 - span, c0 + span + 1):
                for (px, py, lid, idx) in self.grid.get((gx, gy), ()):
                    if lid == line_id and index - idx < skip:
                        continue
                    d = math.hypot(px - x, py - y)
                    if d < best:
                        best, where = d, (px, py)
        return best, where

    def store(self, x, y, lid, idx):
        self.grid.setdefault((int(x // self.cell), int(y // self.cell)), []).append((x, y, lid, idx))

    def near_singular(self, x, y, p):
        for (sx, sy, kind) in self.singular:
            if math.hypot(sx - x, sy - y) < (0.45 if kind != 2 else 0.9) * p:
                return True
        return False

    def trace_half(self, x, y, dx, dy, lid, start_idx, sign):
        pts = []
        idx = start_idx
        pdx, pdy = dx * sign, dy * sign
        for _ in range(2000):
            ux, uy, p = self.direction(x, y)
            if ux * pdx + uy * pdy < 0:
                ux, uy = -ux, -uy
            mxp, myp = x + 0.5 * self.h * ux, y + 0.5 * self.h * uy
            vx, vy, p = self.direction(mxp, myp)
            if vx * ux + vy * uy < 0:
                vx, vy = -vx, -vy
            nx, ny = x + self.h * vx, y + self.h * vy
            if not (-4 <= nx < MASTER_W + 4 and -4 <= ny < MASTER_H + 4):
                break
            if self.near_singular(nx, ny, p):
                break
            d, where = self.nearest(nx, ny, 0.55 * p, lid, idx, int(2.2 * p / self.h))
            if where is not None:
                if self.rng.uniform() < self.join:
                    pts.append(where)      # run into the neighbour: a fork
                else:
                    del pts[-int(0.45 * p / self.h):]    # a clear end
                break
            if self.rng.uniform() < self.h / self.end_length:
                break
            idx += sign
            pts.append((nx, ny))
            self.store(nx, ny, lid, idx)
            x, y, pdx, pdy = nx, ny, vx, vy
        return pts

    def trace(self, x, y):
        ux, uy, p = self.direction(x, y)
        if self.nearest(x, y, 0.95 * p)[1] is not None or self.near_singular(x, y, p):
            return None
        lid = len(self.lines)
        self.store(x, y, lid, 0)
        fwd = self.trace_half(x, y, ux, uy, lid, 0, 1)
        back = self.trace_half(x, y, ux, uy, lid, 0, -1)
        line = back[::-1] + [(x, y)] + fwd
        self.lines.append(line)
        return line

    def fill(self):
        queue = [self.trace(MASTER_W / 2 + self.rng.normal(0, 3), MASTER_H / 2 + self.rng.normal(0, 3))]
        queue = [q for q in queue if q]
        tries = 0
        while queue or tries < 40:
            if not queue:
                # Seed anywhere still empty (areas cut off by others).
                tries += 1
                line = self.trace(self.rng.uniform(0, MASTER_W), self.rng.uniform(0, MASTER_H))
                if line:
                    queue.append(line)
                    tries = 0
                continue
            line = queue.pop()
            for i in range(0, len(line), 3):
                x, y = line[i]
                ux, uy, p = self.direction(x, y)
                for side in (1, -1):
                    sx, sy = x - side * uy * p, y + side * ux * p
                    if 0 <= sx < MASTER_W and 0 <= sy < MASTER_H:
                        new = self.trace(sx, sy)
                        if new and len(new) > 2:
                            queue.append(new)
        # Most fragments shorter than a period go (dots stay rare).
        keep = []
        for line in self.lines:
            if len(line) * self.h >= 1.2 * self.direction(*line[len(line) // 2])[2] or self.rng.uniform() < 0.2:
                keep.append(line)
        return keep


class Master:
    """One finger: centre-line distance map and period map on the canvas."""

    def __init__(self, seed, finger):
        rng = rng_for(seed, finger, 0)
        self.klass, theta, self.singular = orientation(rng)
        base = rng.uniform(4.5, 6.3)
        yy = (np.mgrid[0:MASTER_H, 0:MASTER_W][0] - MASTER_H / 2) / (MASTER_H / 2)
        self.period = base * (1.0 + 0.07 * smooth_field(rng, (MASTER_H, MASTER_W), 4, 90.0) - 0.05 * yy)
        lines = LineField(rng, theta, self.period, self.singular).fill()
        canvas = np.full((MASTER_H * SCALE, MASTER_W * SCALE), 255, np.uint8)
        polys = [np.int32(np.round(np.array(l) * SCALE * 16)) for l in lines if len(l) > 1]
        cv2.polylines(canvas, polys, False, 0, 1, cv2.LINE_8, shift=4)
        # Distance to the nearest centre line, in sensor pixels.
        self.dist = cv2.distanceTransform(canvas, cv2.DIST_L2, 5).astype(np.float32) / SCALE
        self.period_canvas = cv2.resize(self.period.astype(np.float32), (MASTER_W * SCALE, MASTER_H * SCALE),
                                        interpolation=cv2.INTER_LINEAR)
        # Pad outline (semi-axes in sensor pixels) and finger-wide skin.
        self.pad = (rng.uniform(74, 86), rng.uniform(88, 100))
        self.width = rng.uniform(0.40, 0.52)
        self.ridge_grey = rng.uniform(38, 62)
        self.valley_grey = rng.uniform(188, 214)
        self.pores = rng.uniform(size=self.dist.shape).astype(np.float32)


# ---------------------------------------------------------------- impressions

def factors_for(condition, rng):
    if condition == "nominal":
        return set()
    if condition == "mixed":
        chosen = {f for f in PROBE_FACTORS if rng.uniform() < 0.35}
        if not chosen:
            chosen = {PROBE_FACTORS[rng.integers(len(PROBE_FACTORS))]}
        return chosen
    return {condition}


def overlap_shift(rng, w, h, frac):
    """A shift leaving `frac` of a w x h window over the unshifted one."""
    a = rng.uniform(0, 2 * math.pi)
    c, s = abs(math.cos(a)), abs(math.sin(a))
    lo, hi = 0.0, float(w + h)
    for _ in range(40):
        t = 0.5 * (lo + hi)
        area = max(w - t * c, 0) * max(h - t * s, 0) / (w * h)
        lo, hi = (t, hi) if area > frac else (lo, t)
    return lo * math.cos(a), lo * math.sin(a)


def noise_map(rng, shape, sigma):
    n = rng.normal(0, 1, shape).astype(np.float32)
    n = cv2.GaussianBlur(n, (0, 0), sigma)
    return n / max(float(n.std()), 1e-6)


def impression(master, sensor, rng, factors):
    ww, wh = WINDOWS[sensor]
    ss = 2                                       # supersampling of the window
    sw, sh = ww * ss, wh * ss
    # Placement: the window centre on the master, rotation.
    jitter = 10.0
    ox, oy = rng.uniform(-jitter, jitter), rng.uniform(-jitter, jitter)
    rot = rng.uniform(-10, 10)
    if "rotation" in factors:
        rot = rng.choice((-1, 1)) * rng.uniform(12, 35)
    if "overlap" in factors:
        ox, oy = overlap_shift(rng, ww, wh, rng.uniform(0.15, 0.45))
    centre = np.array([MASTER_W / 2 + ox, MASTER_H / 2 - 6 + oy])
    a = math.radians(rot)
    ca, sa = math.cos(a), math.sin(a)
    py, px = np.mgrid[0:sh, 0:sw].astype(np.float32)
    wx = (px + 0.5) / ss - ww / 2                 # window coordinates, centre 0
    wy = (py + 0.5) / ss - wh / 2
    # Plastic distortion about the first contact point: rigid core, torsion
    # and drag outside it.
    # Heavy distortion stretches or squeezes the skin locally by up to about
    # a quarter (a fifth typically), nominal contact by a few per cent.
    if "distortion" in factors:
        torsion, drag, core = rng.uniform(3, 8), rng.uniform(2, 5), rng.uniform(4, 10)
        elastic = rng.uniform(0.3, 0.7)
    else:
        torsion, drag, core = rng.uniform(0, 2), rng.uniform(0, 1), rng.uniform(8, 16)
        elastic = rng.uniform(0.1, 0.25)
    ramp = rng.uniform(14, 20)
    torsion = math.radians(torsion) * rng.choice((-1, 1))
    dangle = rng.uniform(0, 2 * math.pi)
    cx0, cy0 = rng.uniform(-0.25, 0.25) * ww, rng.uniform(-0.25, 0.25) * wh
    rx, ry = wx - cx0, wy - cy0
    r = np.sqrt(rx * rx + ry * ry)
    fade = 1.0 - np.exp(-np.maximum(r - core, 0) ** 2 / (2 * ramp * ramp))
    ct, st = math.cos(torsion), math.sin(torsion)
    dxp = (ct * rx - st * ry - rx + drag * math.cos(dangle)) * fade
    dyp = (st * rx + ct * ry - ry + drag * math.sin(dangle)) * fade
    # Slow elastic waves (wavelengths of tens of pixels on either window).
    dxp += elastic * smooth_field(rng, (sh, sw), 4, 80.0 * ss)
    dyp += elastic * smooth_field(rng, (sh, sw), 4, 80.0 * ss)
    qx, qy = wx + dxp, wy + dyp
    mx = (ca * qx - sa * qy + centre[0]).astype(np.float32)
    my = (sa * qx + ca * qy + centre[1]).astype(np.float32)
    dist = cv2.remap(master.dist, mx * SCALE, my * SCALE, cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
    period = cv2.remap(master.period_canvas, mx * SCALE, my * SCALE, cv2.INTER_LINEAR,
                       borderMode=cv2.BORDER_REPLICATE)

    # Skin: ridge width from pressure, dryness and wetness.
    pressure = rng.uniform(0.9, 1.1)
    if "pressure" in factors:
        pressure = rng.choice((rng.uniform(0.6, 0.8), rng.uniform(1.25, 1.5)))
    width = master.width * pressure ** 0.7
    dry = rng.uniform(0.4, 1.0) if "dry" in factors else 0.0
    wet = rng.uniform(0.4, 1.0) if "wet" in factors else 0.0
    width *= (1 - 0.3 * dry) * (1 + 0.4 * wet)
    half = 0.5 * width * period
    soft = 0.35 + 0.25 * rng.uniform()
    ridge = np.clip((half - dist) / soft + 0.5, 0, 1)
    ridge = ridge * ridge * (3 - 2 * ridge)
    if dry:
        # Broken ridges: a noise threshold eats into them; pores; faint patches.
        gaps = noise_map(rng, (sh, sw), 1.6 * ss)
        ridge *= np.clip((gaps + 1.9 - 1.3 * dry) * 2.0, 0, 1)
        pores = cv2.remap(master.pores, mx * SCALE, my * SCALE, cv2.INTER_NEAREST)
        ridge *= np.where((pores < 0.02 + 0.05 * dry) & (dist < 0.35), 0.2, 1.0)
        ridge *= np.clip(1 - dry * 0.45 * np.clip(noise_map(rng, (sh, sw), 10 * ss), 0, None), 0.3, 1)
    grey_ridge = master.ridge_grey + 35 * dry + rng.normal(0, 4)
    grey_valley = master.valley_grey - 30 * wet + rng.normal(0, 4)
    img = grey_valley + (grey_ridge - grey_valley) * ridge
    if wet:
        blot = np.zeros((sh, sw), np.float32)
        for _ in range(rng.integers(1, 5)):
            bx, by = rng.uniform(0, sw), rng.uniform(0, sh)
            br = rng.uniform(2, 7) * ss
            blot = np.maximum(blot, np.exp(-((px - bx) ** 2 + (py - by) ** 2) / (2 * br * br)).astype(np.float32))
        blot = np.clip(blot * 1.4 * wet - 0.2, 0, 1)
        img = img + (grey_ridge + 10 - img) * blot

    # Contact: the pad ellipse, shrinking under light pressure; lifted edges.
    ea, eb = master.pad
    shrink = 0.85 if pressure < 0.85 else 1.0
    ex = (mx - MASTER_W / 2) / (ea * shrink)
    ey = (my - MASTER_H / 2 + 8) / (eb * shrink)
    contact = np.clip((1 - np.sqrt(ex * ex + ey * ey)) * 12, 0, 1)
    if "overlap" in factors:
        # A light touch: contact shrinks to an ellipse about the window's
        # middle covering roughly 55..80 % of it.
        k = rng.uniform(0.85, 1.05)
        ox2, oy2 = rng.uniform(-0.1, 0.1) * ww, rng.uniform(-0.1, 0.1) * wh
        e = np.sqrt(((wx - ox2) / (0.5 * ww * k)) ** 2 + ((wy - oy2) / (0.5 * wh * k)) ** 2)
        contact *= np.clip((1 - e) * 6, 0, 1)
    if "overlap" in factors or rng.uniform() < 0.1:
        # A lifted edge.
        la = rng.uniform(0, 2 * math.pi)
        proj = (wx * math.cos(la) + wy * math.sin(la)) / (0.5 * abs(ww * math.cos(la)) + 0.5 * abs(wh * math.sin(la)))
        cut = rng.uniform(0.4, 0.8) if "overlap" in factors else rng.uniform(0.6, 0.95)
        contact *= np.clip((cut - proj) * 4, 0, 1)
    background = rng.uniform(222, 244)
    img = background + (img - background) * contact

    # Sensor.
    img = cv2.resize(img.astype(np.float32), (ww, wh), interpolation=cv2.INTER_AREA)
    img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.45, 0.7))
    noisy = "noise" in factors
    sigma = rng.uniform(8, 18) if noisy else rng.uniform(2, 5)
    col_off = rng.normal(0, rng.uniform(6, 14) if noisy else 1.5, ww)
    col_gain = rng.normal(1, 0.08 if noisy else 0.02, ww)
    img = (img - 128) * col_gain[None, :] + 128 + col_off[None, :]
    if noisy:
        yy, xx = np.mgrid[0:wh, 0:ww]
        g = 1 - rng.uniform(0.15, 0.35) * (((xx - rng.uniform(0, ww)) / ww) ** 2 + ((yy - rng.uniform(0, wh)) / wh) ** 2)
        img = 255 - (255 - img) * g
    img = img + rng.normal(0, sigma, img.shape)
    return np.clip(np.round(img), 0, 255).astype(np.uint8)


# ---------------------------------------------------------------- set file

def make_set(sensor, seed, fingers, nominal, probes, condition, png=None):
    ww, wh = WINDOWS[sensor]
    cond_code = CONDITIONS.index(condition)
    out = np.zeros((fingers, nominal + probes, wh, ww), np.uint8)
    for f in range(fingers):
        master = Master(seed, f)
        for i in range(nominal + probes):
            if i < nominal:
                rng = rng_for(seed, f, 1, sensor, i)
                factors = set()
            else:
                rng = rng_for(seed, f, 2, sensor, i, cond_code)
                factors = factors_for(condition, rng_for(seed, f, 3, sensor, i, cond_code))
            out[f, i] = impression(master, sensor, rng, factors)
        if png:
            os.makedirs(png, exist_ok=True)
            row = np.hstack([np.pad(im, 1, constant_values=255) for im in out[f]])
            cv2.imwrite(os.path.join(png, f"{condition}-{sensor}-{f:03d}-{master.klass}.png"),
                        cv2.resize(row, None, fx=3, fy=3, interpolation=cv2.INTER_NEAREST))
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--type", type=int, choices=sorted(WINDOWS), required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--fingers", type=int, default=100)
    ap.add_argument("--nominal", type=int, default=24, help="enrolment impressions per finger (nominal)")
    ap.add_argument("--probes", type=int, default=4, help="probes per finger (with the condition)")
    ap.add_argument("--condition", choices=CONDITIONS, default="nominal")
    ap.add_argument("--png", help="also write one PNG strip per finger into this folder")
    ap.add_argument("-o", "--output", required=True)
    a = ap.parse_args(argv)
    if a.fingers < 1 or a.nominal < 1 or a.probes < 0 or a.seed < 0:
        ap.error("fingers and nominal must be positive, probes and seed not negative")
    images = make_set(a.type, a.seed, a.fingers, a.nominal, a.probes, a.condition, a.png)
    write_set(a.output, a.type, SEED_OFFSET + a.seed, images)
    return 0


if __name__ == "__main__":
    sys.exit(main())
