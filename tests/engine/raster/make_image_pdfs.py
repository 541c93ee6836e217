#!/usr/bin/python3
"""Writes image test pages as one PDF, for comparing our rendering with MuPDF's.

  make_image_pdfs.py OUT.pdf

Page 1: one photo-like RGB image upright, rotated by 30 degrees, quarter-turned, flipped and mirrored.
Page 2: masks over a coloured background: a soft mask, an explicit mask coarser and one finer than its image,
        a colour key, an inverted stencil mask, and a rotated soft-masked image.
Page 3: inline images: 4-bit gray rotated, a stencil mask, ASCIIHex-coded RGB, a 2-bit indexed image.
Page 4: depths and decodes: 16-bit RGB, 1-bit gray with Decode [1 0], a 4-bit indexed image, an upscaled
        tiny image and a heavily downscaled large one.
The pictures are computed, not taken from anywhere.
"""
import math
import sys
import zlib

import numpy as np


def photo(w, h, seed=1):
    """A photo-like RGB picture: sky gradient, hills, a sun and noise."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w].astype(float)
    fx, fy = x / w, y / h
    ground = fy > 0.55 + 0.1 * np.sin(fx * 9)
    r = np.where(ground, 60 + 40 * np.sin(x * 0.3), 120 + 100 * fy)
    g = np.where(ground, 110 + 30 * np.cos(y * 0.2), 150 + 80 * fy)
    b = np.where(ground, 40 + 20 * fx * 3, 230 - 40 * fy)
    sun = np.hypot(fx - 0.7, fy - 0.25) < 0.1
    r, g, b = np.where(sun, 255, r), np.where(sun, 220, g), np.where(sun, 60, b)
    img = np.stack([r, g, b], axis=2) + rng.integers(-6, 7, (h, w, 3))
    return np.clip(img, 0, 255).astype(np.uint8)


class Pdf:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def stream(self, entries, data, compress=True):
        if compress:
            data = zlib.compress(data)
            entries += " /Filter /FlateDecode"
        return self.add(b"<< " + entries.encode() + b" /Length %d >>\nstream\n" % len(data) + data +
                        b"\nendstream")

    def image(self, pixels, space, bits=8, extra=""):
        h, w = pixels.shape[:2]
        return self.stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d "
                           "/ColorSpace %s %s" % (w, h, bits, space, extra), pack(pixels, bits))

    def mask(self, bits01, extra=""):
        h, w = bits01.shape
        return self.stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true %s" % (w, h, extra),
                           pack(bits01, 1))

    def write(self, path, pages):
        """pages: list of (content bytes, {name: object number})."""
        kids = []
        pages_num = len(self.objects) + 1 + 2 * len(pages)
        for content, xobjects in pages:
            c = self.stream("", content)
            xo = " ".join("/%s %d 0 R" % (n, o) for n, o in xobjects.items())
            kids.append(self.add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 300] /Contents %d 0 R "
                                  "/Resources << /XObject << %s >> >> >>" % (pages_num, c, xo)).encode()))
        assert self.add(("<< /Type /Pages /Kids [%s] /Count %d >>" %
                         (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()) == pages_num
        root = self.add(("<< /Type /Catalog /Pages %d 0 R >>" % pages_num).encode())
        out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        with open(path, "wb") as f:
            f.write(out)


def pack(samples, bits):
    """Rows of samples (h x w or h x w x c) packed most significant bit first, rows on byte boundaries."""
    a = np.asarray(samples)
    if a.ndim == 2:
        a = a[:, :, None]
    h = a.shape[0]
    rows = a.reshape(h, -1).astype(np.uint32)
    if bits == 8:
        return rows.astype(np.uint8).tobytes()
    if bits == 16:
        return rows.astype(">u2").tobytes()
    per = 8 // bits
    out = bytearray()
    for row in rows:
        padded = np.concatenate([row, np.zeros((-len(row)) % per, np.uint32)])
        groups = padded.reshape(-1, per)
        shifts = np.array([bits * (per - 1 - i) for i in range(per)], np.uint32)
        out += (groups << shifts).sum(axis=1).astype(np.uint8).tobytes()
    return bytes(out)


def cm(a, b, c, d, e, f):
    return "%.4f %.4f %.4f %.4f %.4f %.4f cm" % (a, b, c, d, e, f)


def rotated(w, h, deg, cx, cy):
    """cm placing a w x h image centred at (cx, cy), rotated by deg."""
    t = math.radians(deg)
    c, s = math.cos(t), math.sin(t)
    a, b, cc, d = w * c, w * s, -h * s, h * c
    return cm(a, b, cc, d, cx - (a + cc) / 2, cy - (b + d) / 2)


def main(path):
    pdf = Pdf()
    pic = photo(120, 90)
    p1 = pdf.image(pic, "/DeviceRGB")
    page1 = "\n".join([
        "q " + cm(120, 0, 0, 90, 10, 200) + " /P Do Q",
        "q " + rotated(110, 80, 30, 220, 240) + " /P Do Q",
        "q " + cm(0, 100, -75, 0, 100, 60) + " /P Do Q",   # quarter turn
        "q " + cm(80, 0, 0, -60, 130, 170) + " /P Do Q",   # flipped
        "q " + cm(-80, 0, 0, 60, 290, 30) + " /P Do Q",    # mirrored
    ])

    # Page 2: masks.
    y, x = np.mgrid[0:80, 0:80]
    alpha = np.clip(255 - np.hypot(x - 40, y - 40) * 6, 0, 255).astype(np.uint8)
    smask = pdf.image(alpha, "/DeviceGray")
    soft = pdf.image(photo(80, 80, 2), "/DeviceRGB", extra="/SMask %d 0 R" % smask)
    coarse_mask = pdf.mask(((np.mgrid[0:16, 0:16][0] // 4 + np.mgrid[0:16, 0:16][1] // 4) % 2).astype(np.uint8))
    coarse = pdf.image(photo(64, 64, 3), "/DeviceRGB", extra="/Mask %d 0 R" % coarse_mask)
    yy, xx = np.mgrid[0:128, 0:128]
    fine_mask = pdf.mask((np.hypot(xx - 64, yy - 64) > 50).astype(np.uint8), extra="/Decode [0 1]")
    fine = pdf.image(photo(32, 32, 4), "/DeviceRGB", extra="/Mask %d 0 R" % fine_mask)
    keyed_pixels = photo(60, 60, 5)
    keyed_pixels[15:45, 15:45] = (0, 0, 0)
    keyed = pdf.image(keyed_pixels, "/DeviceRGB", extra="/Mask [0 8 0 8 0 8]")
    ring = (np.abs(np.hypot(np.mgrid[0:40, 0:40][1] - 20, np.mgrid[0:40, 0:40][0] - 20) - 12) < 4)
    stencil = pdf.mask(ring.astype(np.uint8), extra="/Decode [1 0]")
    page2 = "\n".join([
        "0.6 0.9 0.9 rg 0 0 300 300 re f 0.9 0.6 0.2 rg 0 150 150 150 re f",
        "q " + cm(100, 0, 0, 100, 20, 180) + " /S Do Q",
        "q " + cm(100, 0, 0, 100, 170, 180) + " /C Do Q",
        "q " + cm(100, 0, 0, 100, 20, 40) + " /F Do Q",
        "q " + cm(90, 0, 0, 90, 180, 30) + " /K Do Q",
        "q 0.8 0 0.1 rg " + cm(60, 0, 0, 60, 125, 120) + " /R Do Q",
        "q " + rotated(70, 70, 40, 150, 80) + " /S Do Q",
    ])

    # Page 3: inline images.
    gray4 = (np.add.outer(np.arange(12), np.arange(16)) % 16).astype(np.uint8)
    rgb = photo(6, 4, 6)
    hexdata = pack(rgb, 8).hex().upper().encode() + b">"
    idx = (np.add.outer(np.arange(8), np.arange(8)) % 4).astype(np.uint8)
    ring8 = ring[::5, ::5].astype(np.uint8)
    page3 = b"\n".join([
        b"q " + rotated(120, 90, -20, 80, 220).encode() + b" BI /W 16 /H 12 /BPC 4 /CS /G ID\n" + pack(gray4, 4) +
        b"\nEI Q",
        b"q 0 0 1 rg " + cm(80, 0, 0, 80, 180, 180).encode() + b" BI /W 8 /H 8 /IM true ID\n" + pack(ring8, 1) +
        b"\nEI Q",
        b"q " + cm(120, 0, 0, 80, 20, 30).encode() + b" BI /W 6 /H 4 /BPC 8 /CS /RGB /F /AHx ID\n" + hexdata +
        b"\nEI Q",
        b"q " + rotated(90, 90, 15, 220, 80).encode() +
        b" BI /W 8 /H 8 /BPC 2 /CS [/I /RGB 3 <FF0000 00A000 2040FF FFE000>] ID\n" + pack(idx, 2) + b"\nEI Q",
    ])

    # Page 4: depths and decodes.
    deep = pdf.image(photo(40, 30, 7).astype(np.uint16) * 257, "/DeviceRGB", bits=16)
    bw = pdf.image(((np.add.outer(np.arange(20), np.arange(20)) // 3) % 2).astype(np.uint8), "/DeviceGray", bits=1,
                   extra="/Decode [1 0]")
    pal = bytes([int(255 * i / 15) for i in range(16) for _ in range(3)])
    ind4 = pdf.image((np.add.outer(np.arange(16), np.arange(16)) % 16).astype(np.uint8),
                     "[/Indexed /DeviceRGB 15 <%s>]" % pal.hex(), bits=4)
    tiny = pdf.image(photo(3, 2, 8), "/DeviceRGB")
    big = pdf.image(photo(900, 700, 9), "/DeviceRGB")
    page4 = "\n".join([
        "q " + cm(120, 0, 0, 90, 10, 200) + " /D Do Q",
        "q " + cm(100, 0, 0, 100, 170, 180) + " /B Do Q",
        "q " + cm(100, 0, 0, 100, 20, 40) + " /I Do Q",
        "q " + cm(60, 0, 0, 40, 160, 110) + " /T Do Q",
        "q " + cm(90, 0, 0, 70, 170, 20) + " /G Do Q",
    ])

    pdf.write(path, [
        (page1.encode(), {"P": p1}),
        (page2.encode(), {"S": soft, "C": coarse, "F": fine, "K": keyed, "R": stencil}),
        (page3, {}),
        (page4.encode(), {"D": deep, "B": bw, "I": ind4, "T": tiny, "G": big}),
    ])


if __name__ == "__main__":
    main(sys.argv[1])
