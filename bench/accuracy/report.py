#!/usr/bin/env python3
"""Prints the accuracy benchmark's table: the host matcher beside the
peers, every error rate computed here from the score files the same way.

  report.py --title T NAME:SCORES:SUMMARY [NAME:SCORES:SUMMARY ...]

A NAME of the form CONDITION/MATCHER puts the condition in a column of its
own (one row per condition and matcher).

A comparison that could not be made (failed enrolment or extraction, or an
error of the matcher) counts as a non-match with the lowest score."""
import argparse


def read_summary(path):
    out = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                out[k] = v
    return out


def read_scores(path):
    gen, imp, gen_dec, imp_dec = [], [], [], []
    with open(path) as f:
        next(f)
        for line in f:
            kind, _pf, _p, _tf, score, decision, code = line.split("\t")
            s = int(score) if int(code) == 0 or int(code) == 104 else -10**9
            d = int(decision)
            (gen if kind == "G" else imp).append(s)
            (gen_dec if kind == "G" else imp_dec).append(d)
    return gen, imp, gen_dec, imp_dec


def rates_at(gen, imp, thr):
    fnmr = sum(1 for s in gen if s < thr) / len(gen) if gen else float("nan")
    fmr = sum(1 for s in imp if s >= thr) / len(imp) if imp else float("nan")
    return fnmr, fmr


def eer(gen, imp):
    if not gen or not imp:
        return float("nan")
    best = (2.0, 0.0)
    for thr in sorted(set(gen) | set(imp) | {max(gen + imp) + 1}):
        fnmr, fmr = rates_at(gen, imp, thr)
        if abs(fnmr - fmr) < best[0]:
            best = (abs(fnmr - fmr), (fnmr + fmr) / 2.0)
    return best[1]


def fnmr_at_fmr(gen, imp, target):
    if not gen or not imp:
        return float("nan")
    for thr in sorted(set(gen) | set(imp) | {max(gen + imp) + 1}):
        fnmr, fmr = rates_at(gen, imp, thr)
        if fmr <= target:
            return fnmr
    return 1.0


def kib(v):
    try:
        return f"{float(v) / 1024.0:.1f}"
    except (TypeError, ValueError):
        return "n/a"


def pct(v):
    return "n/a" if v != v else f"{100.0 * v:.2f}%"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--title", default="")
    ap.add_argument("runs", nargs="+")
    args = ap.parse_args()
    rows = []
    for spec in args.runs:
        name, scores, summary = spec.split(":")
        s = read_summary(summary)
        gen, imp, gen_dec, imp_dec = read_scores(scores)
        has_decision = any(d >= 0 for d in gen_dec + imp_dec)
        cfg_fnmr = sum(1 for d in gen_dec if d != 1) / len(gen_dec) if has_decision and gen_dec else float("nan")
        cfg_fmr = sum(1 for d in imp_dec if d == 1) / len(imp_dec) if has_decision and imp_dec else float("nan")
        usable = [v for v in gen + imp if v > -10**9]
        fingers = int(s.get("fingers", "0") or 0)
        fte = int(s.get("failed_to_enrol", "0")) / fingers if fingers else float("nan")
        total = int(s.get("probes_total", "0"))
        fta = int(s.get("failed_to_acquire", "0")) / total if total else float("nan")
        rows.append([name.split("/")[0] if "/" in name else "", name.split("/")[-1], str(len(gen)), str(len(imp)), pct(cfg_fnmr), pct(cfg_fmr),
                     pct(eer(gen, imp) if usable else float("nan")),
                     pct(fnmr_at_fmr(gen, imp, 0.01) if usable else float("nan")),
                     pct(fte), pct(fta), kib(s.get("template_bytes")), s.get("extract_ms", "n/a"),
                     f"{s.get('identify_ms', 'n/a')} (N={s.get('identify_n', '?')})"])
        codes = {k: v for k, v in s.items() if k.startswith("codes.")}
        if codes:
            rows[-1].append(" ".join(f"{k[6:]}[{v}]" for k, v in sorted(codes.items())))
    head = ["condition", "matcher", "genuine", "impostor", "FNMR@cfg", "FMR@cfg", "EER", "FNMR@FMR1%",
            "FTE", "FTA", "template KiB", "extract ms", "1:N verify ms"]
    if not any(r[0] for r in rows):
        head = head[1:]
        rows = [r[1:] for r in rows]
    widths = [max(len(head[i]), *(len(r[i]) for r in rows)) for i in range(len(head))]
    if args.title:
        print(args.title)
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)))
    names = len(head) - 11  # the condition and matcher columns
    for r in rows:
        if len(r) > len(head):
            print(f"  {'/'.join(r[:names])} result codes: {r[-1]}")


if __name__ == "__main__":
    main()
