#!/usr/bin/env python3
"""Peer matcher for the accuracy benchmark: OpenCV keypoints (SIFT or ORB)
on the same generated images, with the same enrolment/probe split and the
same genuine and impostor pairs as AccuracyBench. The score of a probe
against a finger is the largest number of RANSAC inliers of a rotation +
shift + scale model over the finger's enrolment images.

Writes the same score file layout as AccuracyBench and a summary."""
import argparse
import time

import cv2
import numpy as np

from imageset import read_set


def make_detector(kind):
    if kind == "sift":
        return cv2.SIFT_create(contrastThreshold=0.02, edgeThreshold=10), cv2.NORM_L2
    return cv2.ORB_create(nfeatures=300, scaleFactor=1.2, nlevels=3, edgeThreshold=8,
                          patchSize=15, fastThreshold=10), cv2.NORM_HAMMING


def prepare(img):
    # The sensor images are tiny; bring them near 500 dpi as the host
    # matcher does before looking for keypoints.
    up = cv2.resize(img, None, fx=1.85, fy=1.85, interpolation=cv2.INTER_CUBIC)
    return cv2.equalizeHist(up)


def features(det, img):
    kps, desc = det.detectAndCompute(prepare(img), None)
    pts = np.float32([k.pt for k in kps]) if kps else np.zeros((0, 2), np.float32)
    return pts, desc


def pair_score(matcher, norm, a, b):
    pa, da = a
    pb, db = b
    if da is None or db is None or len(pa) < 3 or len(pb) < 3:
        return 0
    knn = matcher.knnMatch(da, db, k=2)
    good = [m[0] for m in knn if len(m) == 2 and m[0].distance < 0.8 * m[1].distance]
    if len(good) < 3:
        return 0
    src = pa[[m.queryIdx for m in good]]
    dst = pb[[m.trainIdx for m in good]]
    model, inliers = cv2.estimateAffinePartial2D(src, dst, method=cv2.RANSAC,
                                                 ransacReprojThreshold=3.0, maxIters=500,
                                                 confidence=0.99)
    if model is None or inliers is None:
        return 0
    # Both images come from the same sensor: a fit that needs rescaling is
    # ridges lined up one period off, not the same finger.
    scale = float(np.hypot(model[0, 0], model[1, 0]))
    if not 0.9 <= scale <= 1.1:
        return 0
    return int(inliers.sum())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--set", required=True)
    ap.add_argument("--enrol", type=int, required=True)
    ap.add_argument("--extra", type=int, default=4)
    ap.add_argument("--probes", type=int, required=True)
    ap.add_argument("--impostors", type=int, default=10)
    ap.add_argument("--identify-n", type=int, default=5)
    ap.add_argument("--detector", choices=["sift", "orb"], default="sift")
    ap.add_argument("--scores", required=True)
    ap.add_argument("--summary", required=True)
    args = ap.parse_args()

    cv2.setRNGSeed(12345)
    cv2.setNumThreads(1)
    header, images = read_set(args.set)
    fingers = header["fingers"]
    offered = args.enrol + args.extra
    if header["impressions"] < offered + args.probes:
        raise SystemExit("the set has too few impressions for this split")
    det, norm = make_detector(args.detector)
    matcher = cv2.BFMatcher(norm)

    templates = [[features(det, images[f, i]) for i in range(args.enrol)] for f in range(fingers)]
    probes = []
    t0 = time.perf_counter()
    for f in range(fingers):
        probes.append([features(det, images[f, offered + p]) for p in range(args.probes)])
    extract_ms = (time.perf_counter() - t0) * 1000.0 / (fingers * args.probes)

    def score(probe, t):
        return max(pair_score(matcher, norm, probe, e) for e in templates[t])

    with open(args.scores, "w") as out:
        out.write("kind\tprobe_finger\tprobe\ttemplate_finger\tscore\tdecision\tcode\n")
        for t in range(fingers):
            for k in range(min(args.impostors + 1, fingers)):
                f = (t - k) % fingers
                for p in range(args.probes):
                    s = score(probes[f][p], t)
                    out.write(f"{'G' if k == 0 else 'I'}\t{f}\t{p}\t{t}\t{s}\t-1\t0\n")

    n = min(args.identify_n, fingers)
    t0 = time.perf_counter()
    runs = 0
    for f in range(fingers):
        for p in range(args.probes):
            max(score(probes[f][p], (f + k) % fingers) for k in range(n))
            runs += 1
    identify_ms = (time.perf_counter() - t0) * 1000.0 / max(runs, 1)

    # Template: the enrolment images' keypoint positions and descriptors.
    def template_bytes(t):
        return sum(len(p) * 8 + (d.nbytes if d is not None else 0) for p, d in t)
    mean_template = sum(template_bytes(t) for t in templates) / max(fingers, 1)

    failed = sum(1 for f in range(fingers) for p in range(args.probes) if probes[f][p][1] is None)
    with open(args.summary, "w") as out:
        out.write(f"detector={args.detector}\nfailed_to_enrol=0\nprobes_total={fingers * args.probes}\n")
        out.write(f"failed_to_acquire={failed}\nextract_ms={extract_ms:.3f}\n")
        out.write(f"template_bytes={mean_template:.0f}\n")
        out.write(f"identify_n={n}\nidentify_ms={identify_ms:.3f}\nidentify_runs={runs}\n")


if __name__ == "__main__":
    main()
