#!/usr/bin/env python3
"""Independent transcription of the keypoint detector (two-pixel Scharr
derivatives, Hessian response, candidate scan, sub-pixel refinement,
orientation with secondary orientations, standard descriptor) used to work
out the expected keypoints of KeypointTest's reference scenes. Integer
arithmetic throughout; C division semantics where the detector divides."""
import math, sys

MASK64 = (1 << 64) - 1

def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q

class Lcg:
    def __init__(self, seed):
        self.s = (seed * 6364136223846793005 + 1442695040888963407) & MASK64
    def next(self):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) & MASK64
        return self.s >> 33
    def within(self, lo, hi):
        return lo + self.next() % (hi - lo + 1)

def c_round(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))

ATAN_X8 = [c_round(8 * math.degrees(math.atan(k / 128))) for k in range(129)]
COS = [c_round(65536 * math.cos(math.radians(i))) for i in range(360)]
SIN = [c_round(65536 * math.sin(math.radians(i))) for i in range(360)]
Q = [[0, 0, 28, 42, 53, 57], [0, 33, 57, 86, 109, 118], [28, 57, 101, 150, 191, 207],
     [42, 86, 150, 224, 285, 308], [53, 109, 191, 285, 362, 392], [57, 118, 207, 308, 392, 425]]
G25 = [[Q[min(r, 10 - r)][min(c, 10 - c)] for c in range(11)] for r in range(11)]

def atan2(y, x):
    if x == 0:
        return 90 if y > 0 else 270
    if y == 0:
        return 0 if x > 0 else 180
    ax, ay = abs(x), abs(y)
    d = ATAN_X8[(ay * 128 + ax // 2) // ax] if ax >= ay else 720 - ATAN_X8[(ax * 128 + ay // 2) // ay]
    if x > 0:
        return (d + 4) >> 3 if y >= 0 else (0 if d <= 4 else (2884 - d) >> 3)
    return (1444 - d) >> 3 if y >= 0 else (1444 + d) >> 3

def scene(seed, w, h, bumps):
    """4096 plus quadratic bumps: amp x (r2 - d2) / r2 inside each bump."""
    rng = Lcg(seed)
    placed = []
    for _ in range(bumps):
        cx, cy = rng.within(0, w - 1), rng.within(0, h - 1)
        r2 = rng.within(9, 64)
        amp = rng.within(500, 6000) * (1 if rng.next() & 1 else -1)
        placed.append((cx, cy, r2, amp))
    img = [[4096] * w for _ in range(h)]
    for (cx, cy, r2, amp) in placed:
        for y in range(h):
            for x in range(w):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if d2 < r2:
                    img[y][x] += tdiv(amp * (r2 - d2), r2)
    return img

def mirror(p, n):
    if p < 0: p = -p - 1
    if p >= n: p = 2 * n - 1 - p
    return p

def r64(v):
    return ((v > 0) + v + 31) >> 6

def scharr(src, w, h):
    gx = [[0] * w for _ in range(h)]; gy = [[0] * w for _ in range(h)]
    for y in range(h):
        s, m, t = src[mirror(y - 2, h)], src[y], src[mirror(y + 2, h)]
        for x in range(w):
            l, r = mirror(x - 2, w), mirror(x + 2, w)
            gx[y][x] = r64(10 * (m[r] - m[l]) + 3 * (s[r] + t[r] - s[l] - t[l]))
            gy[y][x] = r64(10 * (t[x] - s[x]) + 3 * (t[l] + t[r] - s[l] - s[r]))
    return gx, gy

def scharr_border(src, w, h, start):
    gx = {}; gy = {}
    for y in range(start, h - start):
        s, m, t = src[y - 2], src[y], src[y + 2]
        for x in range(start, w - start):
            l, r = x - 2, x + 2
            gx[(x, y)] = r64(10 * (m[r] - m[l]) + 3 * (s[r] + t[r] - s[l] - t[l]))
            gy[(x, y)] = r64(10 * (t[x] - s[x]) + 3 * (t[l] + t[r] - s[l] - s[r]))
    return gx, gy

def bilinear(mats, w, h, X, Y):
    if X < 0 or Y < 0 or (X >> 16) >= w or (Y >> 16) >= h:
        return None
    x0, y0 = X >> 16, Y >> 16
    x1, y1 = min(x0 + 1, w - 1), min(y0 + 1, h - 1)
    fx, fy = X & 0xFFFF, Y & 0xFFFF
    out = []
    for M in mats:
        top = (M[y0][x0] * (65536 - fx) + M[y0][x1] * fx) >> 16
        bot = (M[y1][x0] * (65536 - fx) + M[y1][x1] * fx) >> 16
        out.append(((65536 - fy) * top + fy * bot) >> 16)
    return out

def describe(img, gx, gy, w, h, X, Y, angle, t, r):
    c, s = COS[angle], SIN[angle]
    bits = []
    rs10 = lambda v: ((v > 0) + v + 511) >> 10
    q4 = lambda v: ((v > 0) + v + 7) >> 4
    q12 = lambda v: ((v > 0) + v + 2047) >> 12
    for n in (2, 3, 4):
        S = (2 * r + 1) * 1024 // n
        B = -r * 1024 - 512
        vals = [[0] * (n * n) for _ in range(3)]
        for j in range(n):
            for k in range(n):
                us, ue, vs, ve = B + j * S, B + (j + 1) * S, B + k * S, B + (k + 1) * S
                u0, v0 = rs10(us), rs10(vs)
                N = SI = SX = SY = SE = 0
                a = 0
                while us + 1024 * a < ue:
                    b = 0
                    while vs + 1024 * b < ve:
                        u, v = u0 + a, v0 + b
                        smp = bilinear((img, gx, gy), w, h, X + u * c - v * s, Y + u * s + v * c)
                        if smp is not None:
                            N += 1; SI += smp[0]; SX += smp[1]; SY += smp[2]
                            SE += smp[1] ** 2 + smp[2] ** 2
                        b += 1
                    a += 1
                if N <= 11:
                    return None
                cell = j * n + k
                vals[0][cell] = tdiv(SI, N)
                if t == 2:
                    vals[1][cell] = tdiv(SE, N)
                if t == 3:
                    kx, ky = q4(SX), q4(SY)
                    vals[1][cell] = tdiv(q12(c * kx + s * ky), N)
                    vals[2][cell] = tdiv(q12(c * ky - s * kx), N)
        cells = n * n
        for ch in range(t):
            for i1 in range(cells - 1):
                for i2 in range(i1 + 1, cells):
                    bits.append(1 if vals[ch][i2] < vals[ch][i1] else 0)
    desc = [0] * 64
    for i, bit in enumerate(bits):
        if bit:
            desc[i // 8] |= 1 << (i % 8)
    return desc

def detect(S, w, h, opt):
    B = opt['border']
    gx, gy = scharr(S, w, h)
    start = max(B - 1, 2)
    gxx, gxy = scharr_border(gx, w, h, start)
    _, gyy = scharr_border(gy, w, h, start)
    R, kind = {}, {}
    for key in gxx:
        v = gxx[key] * gyy[key] - gxy[key] ** 2
        R[key] = max(-(1 << 28), min(1 << 28, ((v > 0) + v + 7) >> 4))
        kind[key] = 1 if gxx[key] < 0 else 0
    lst = []
    done = False
    for y in range(B, h - B):
        if done: break
        for x in range(B, w - B):
            r = R[(x, y)]
            if r <= opt['threshold']:
                continue
            if any(R[(x + dx, y + dy)] >= r for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dx or dy):
                continue
            near = None
            for e in lst:
                if (x - e[0]) ** 2 + (y - e[1]) ** 2 < opt['spacing']:
                    near = e; break
            if near is None:
                lst.append([x, y, r, kind[(x, y)]])
            elif r > near[2]:
                near[:] = [x, y, r, kind[(x, y)]]
            if len(lst) == opt['max_candidates']:
                done = True; break
    o = 10 if opt['radius'] > 6 else 5
    kept = []
    for (x, y, r, kd) in lst:
        at = lambda a, b: R[(a, b)]
        cc = at(x, y)
        dxx = at(x + 1, y) + at(x - 1, y) - 2 * cc
        dyy = at(x, y + 1) + at(x, y - 1) - 2 * cc
        dxy = tdiv(at(x - 1, y - 1) + at(x + 1, y + 1) - at(x - 1, y + 1) - at(x + 1, y - 1) + 2, 4)
        G = dxy * dxy - dxx * dyy
        if G == 0: continue
        dx = tdiv(at(x + 1, y) - at(x - 1, y) + 1, 2)
        dy = tdiv(at(x, y + 1) - at(x, y - 1) + 1, 2)
        U = dyy * dx - dxy * dy
        V = dxx * dy - dxy * dx
        if abs(U) > abs(G) or abs(V) > abs(G): continue
        g = G >> 16
        X = (x << 16) + (tdiv(U + tdiv(g, 2), g) if g else 0)
        Y = (y << 16) + (tdiv(V + tdiv(g, 2), g) if g else 0)
        if X < ((w - o) << 16) and Y < ((h - o) << 16):
            kept.append(dict(x=x, y=y, response=min(r, 8191), kind=kd, X=X, Y=Y))
    code = opt['orientation_code']
    k = 0; v = code % 10
    while v > 1:
        k += 1; v >>= 1
    nb = 360 >> k
    T = code // 10 if code // 10 else 64
    win = T >> k
    step = 2 if opt['radius'] >= 7 else 1
    feats = []
    extra = []
    limit = 2 * len(kept)
    count = len(kept)
    for kp in kept:
        x, y = (kp['X'] + 32768) >> 16, (kp['Y'] + 32768) >> 16
        HX = [0] * (nb + win); HY = [0] * (nb + win)
        for j in range(-5, 6):
            for i in range(-5, 6):
                px, py = x + step * i, y + step * j
                if px < 0 or py < 0 or px >= w or py >= h: continue
                wt = G25[j + 5][i + 5]
                wx, wy = wt * gx[py][px], wt * gy[py][px]
                if wx == 0 and wy == 0: continue
                b = atan2(wy, wx) >> k
                HX[b] += wx; HY[b] += wy
        for i in range(win):
            HX[nb + i] = HX[i]; HY[nb + i] = HY[i]
        qr = lambda v: tdiv(v + 4096, 8192) if v >= 0 else tdiv(v - 4096, 8192)
        wins = []
        best, bestm = -1, 0
        for i in range(nb):
            sx, sy = sum(HX[i:i + win]), sum(HY[i:i + win])
            m = qr(sx) ** 2 + qr(sy) ** 2
            wins.append([sx, sy, m])
            if m > bestm:
                best, bestm = i, m
        L = opt['least']
        angle = -1
        if best >= 0 and not (L != 0 and L * L > bestm) and not (wins[best][0] == 0 and wins[best][1] == 0):
            angle = atan2(wins[best][1], wins[best][0])
        kp['angle'] = angle
        if angle < 0:
            continue
        kp['desc'] = describe(S, gx, gy, w, h, kp['X'], kp['Y'], angle, opt['type'], opt['radius'])
        if kp['desc'] is None:
            kp['angle'] = -1
            continue
        if opt['dedup'] and count < limit:
            t = (opt['dedup'] * wins[best][2]) >> 10
            F = best
            while count < limit:
                for d in range(-win, win + 1):
                    wins[(F + d) % nb][2] = 0
                nbst = -1
                for wi in range(nb):
                    if wins[wi][2] >= t and wins[wi][2] > 0 and (nbst < 0 or wins[wi][2] >= wins[nbst][2]):
                        nbst = wi
                if nbst < 0: break
                F = nbst
                e = dict(kp)
                e['angle'] = atan2(wins[F][1], wins[F][0])
                e['desc'] = describe(S, gx, gy, w, h, kp['X'], kp['Y'], e['angle'], opt['type'], opt['radius'])
                count += 1
                if e['desc'] is None:
                    e['angle'] = -1
                extra.append(e)
    return [kp for kp in kept + extra if kp['angle'] >= 0]

def fnv(desc, nbytes):
    hsh = 2166136261
    for b in desc[:nbytes]:
        hsh = ((hsh ^ b) * 16777619) & 0xFFFFFFFF
    return hsh

if __name__ == '__main__':
    # The rows of KeypointTest's ReferenceScenesGiveTheWorkedOutKeypoints.
    W, H = 96, 72
    S = scene(29, W, H, 40)
    runs = [
        ('configured type 29', dict(border=9, threshold=840, max_candidates=512, spacing=7, radius=9,
                                    orientation_code=648, least=400, dedup=900, type=3)),
        ('patch radius 6, orientation code 8', dict(border=5, threshold=1000, max_candidates=512, spacing=7,
                                                    radius=6, orientation_code=8, least=0, dedup=0, type=3)),
        ('secondary orientations at 100 / 1024', dict(border=9, threshold=840, max_candidates=512, spacing=7,
                                                      radius=9, orientation_code=648, least=0, dedup=100, type=3)),
    ]
    for name, opt in runs:
        f = detect(S, W, H, opt)
        print('\t\t{ "%s", %d, %d, %d, %d, %d, %d, %d,\n\t\t  {' % (
            name, opt['border'], opt['threshold'], opt['radius'], opt['orientation_code'], opt['least'],
            opt['dedup'], len(f)))
        for kp in f:
            print('\t\t\t{ %d, %d, %d, %d, %d, 0x%08xu },' % (
                kp['x'], kp['y'], kp['response'], kp['kind'], kp['angle'], fnv(kp['desc'], 61)))
        print('\t\t  } },')
