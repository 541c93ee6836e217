#!/usr/bin/env python3
"""Writes a one-page Letter PDF whose content is one fill of COUNT tiny triangles (a scatter plot drawn as one
path): `x y m x y l x y l h` each, 0.3 pt across, spread over the page, then a single `f`. The content stream is
Flate-compressed (a million triangles make a 17 MB file). Standard library only; the same bytes on every run.

    make_triangles.py COUNT OUT.pdf"""
import random
import sys

from make_pages import pdf, triangles


def content(count):
    return triangles(count, random.Random(11)) + "f\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as f:
        f.write(pdf(content(int(sys.argv[1]))))


if __name__ == "__main__":
    main()
