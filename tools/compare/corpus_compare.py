#!/usr/bin/python3
"""Renders the pages of the shared corpus with pdfprobe and with MuPDF's mutool at one resolution and writes the
closeness figures of every page (see compare_images.py) as JSON; with --baseline, lists the pages that moved.

  corpus_compare.py --pdfprobe PATH --out FIGURES.json [--baseline OLD.json] [--dpi 100] [--pages 10]

Run it once with the pdfprobe of the old tree and once with the new one, the second time with --baseline.
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_images  # noqa: E402

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus")


def page_count(pdf):
    r = subprocess.run(["qpdf", "--show-npages", pdf], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        return int(r.stdout.strip())
    except ValueError:
        return 1


def figures(pdfprobe, pdf, page, dpi, work):
    ours = os.path.join(work, "ours.bmp")
    ref = os.path.join(work, "ref.png")
    for f in (ours, ref):
        if os.path.exists(f):
            os.remove(f)
    try:
        subprocess.run([pdfprobe, "render", pdf, str(page), str(dpi), ours], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
    except subprocess.TimeoutExpired:
        return "timeout"
    subprocess.run(["mutool", "draw", "-q", "-r", str(dpi), "-o", ref, pdf, str(page)], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    try:
        r = compare_images.compare(compare_images.load(ours), compare_images.load(ref), 1, 64)
    except (OSError, ValueError):
        return "unreadable"
    return {"mean": max(r["means"]), "far": r["fraction"], "size_ok": r["size_ok"]}


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--pdfprobe", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--baseline")
    p.add_argument("--dpi", type=int, default=100)
    p.add_argument("--pages", type=int, default=10, help="at most this many pages of each file")
    args = p.parse_args(argv)
    corpus = os.path.normpath(CORPUS)
    pdfs = sorted(glob.glob(os.path.join(corpus, "sample-files", "**", "*.pdf"), recursive=True) +
                  glob.glob(os.path.join(corpus, "pdf-differences", "**", "*.pdf"), recursive=True) +
                  glob.glob(os.path.join(corpus, "pdf20examples", "**", "*.pdf"), recursive=True))
    result = {}
    with tempfile.TemporaryDirectory() as work:
        for pdf in pdfs:
            for page in range(1, min(page_count(pdf), args.pages) + 1):
                result["%s:%d" % (os.path.relpath(pdf, corpus), page)] = figures(args.pdfprobe, pdf, page, args.dpi,
                                                                                 work)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1, sort_keys=True)
    close = [k for k, v in result.items() if isinstance(v, dict) and v["size_ok"] and v["mean"] <= 3 and
             v["far"] <= 0.02]
    print("%d pages, %d close" % (len(result), len(close)))
    if args.baseline:
        with open(args.baseline) as f:
            old = json.load(f)
        for key in sorted(result):
            a, b = old.get(key), result[key]
            if not isinstance(a, dict) or not isinstance(b, dict):
                if a != b:
                    print("%-70s %s -> %s" % (key, a, b))
                continue
            if abs(b["mean"] - a["mean"]) > 0.01 or abs(b["far"] - a["far"]) > 0.0001:
                worse = b["mean"] > a["mean"] + 0.01 or b["far"] > a["far"] + 0.0001
                print("%-70s %s mean %.2f far %.3f%% -> mean %.2f far %.3f%%" % (
                    key, "FURTHER" if worse else "closer ", a["mean"], 100 * a["far"], b["mean"], 100 * b["far"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
