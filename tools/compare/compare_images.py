#!/usr/bin/python3
"""Compares two renderings of one page (any format Pillow reads: BMP, PNG, PPM...).

Prints one line of figures and exits 0 when the images are close, 1 when not, 2 on bad input:
  - the sizes agree within --size-tolerance pixels on each axis (the common top-left part is compared);
  - the mean absolute difference of every channel (R, G, B, of 255) is at most --max-mean;
  - at most --max-fraction of the pixels differ by more than --threshold in some channel.
With --diff FILE a picture of the differing pixels is written (white where equal, darker where they differ).
"""
import argparse
import sys

import numpy as np
from PIL import Image


def load(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGB"), dtype=np.int16)


def compare(a, b, size_tolerance, threshold):
    """Figures for two RGB arrays: size difference, per-channel means, fraction of pixels far apart."""
    dh = abs(a.shape[0] - b.shape[0])
    dw = abs(a.shape[1] - b.shape[1])
    h = min(a.shape[0], b.shape[0])
    w = min(a.shape[1], b.shape[1])
    diff = np.abs(a[:h, :w] - b[:h, :w])
    means = diff.reshape(-1, 3).mean(axis=0) if h and w else np.zeros(3)
    far = (diff.max(axis=2) > threshold) if h and w else np.zeros((0, 0), bool)
    fraction = float(far.mean()) if far.size else 0.0
    return {"size_ok": dw <= size_tolerance and dh <= size_tolerance, "dw": dw, "dh": dh,
            "means": [float(m) for m in means], "fraction": fraction, "diff": diff}


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("ours")
    p.add_argument("reference")
    p.add_argument("--size-tolerance", type=int, default=1)
    p.add_argument("--max-mean", type=float, default=3.0)
    p.add_argument("--max-fraction", type=float, default=0.02)
    p.add_argument("--threshold", type=int, default=64)
    p.add_argument("--diff")
    args = p.parse_args(argv)
    try:
        a = load(args.ours)
        b = load(args.reference)
    except (OSError, ValueError) as e:
        print("cannot read: %s" % e)
        return 2
    r = compare(a, b, args.size_tolerance, args.threshold)
    close = r["size_ok"] and max(r["means"]) <= args.max_mean and r["fraction"] <= args.max_fraction
    print("%s size %dx%d vs %dx%d mean %.2f %.2f %.2f far %.3f%%" % (
        "close" if close else "FAR", a.shape[1], a.shape[0], b.shape[1], b.shape[0],
        r["means"][0], r["means"][1], r["means"][2], 100 * r["fraction"]))
    if args.diff:
        d = r["diff"].max(axis=2) if r["diff"].size else np.zeros((1, 1))
        Image.fromarray((255 - np.clip(d * 4, 0, 255)).astype(np.uint8)).save(args.diff)
    return 0 if close else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
