"""Writes layered Photoshop documents from the format's published layout, with the composite each must give.

Usage: psd_fixtures.py FOLDER. For every case writes FOLDER/NAME.psd and FOLDER/NAME.psd.rgb (the composite as
"width height\n" + RGB rows, top row first) and lists them in FOLDER/manifest.txt as "file reference 0". Each
document has one small layer (which readers of the composite skip) before its composite image data, raw or
PackBits, of 8 or 16 bits, in gray, RGB, CMYK or indexed colour.
"""
import os
import struct
import sys

import numpy as np

rng = np.random.default_rng(7)
folder = sys.argv[1]
manifest = []
W, H = 29, 17


def packbits(row):
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 128 and row[i + run] == row[i]:
            run += 1
        if run > 1:
            out += bytes([257 - run, row[i]])
            i += run
        else:
            j = i
            while j < len(row) and j - i < 128 and (j + 1 >= len(row) or row[j + 1] != row[j]):
                j += 1
            if j == i:
                j = i + 1
            out += bytes([j - i - 1]) + bytes(row[i:j])
            i = j
    return bytes(out)


def layer_section():
    # One 2 x 2 layer with one raw channel and a name.
    data = bytes([10, 20, 30, 40])
    record = struct.pack(">iiiiH", 0, 0, 2, 2, 1) + struct.pack(">hI", 0, 2 + len(data))
    record += b"8BIMnorm" + bytes([255, 0, 0, 0])
    name = b"\x05layer" + b"\x00\x00"  # padded to a multiple of 4
    extra = struct.pack(">II", 0, 0) + name
    record += struct.pack(">I", len(extra)) + extra
    info = struct.pack(">h", 1) + record + struct.pack(">H", 0) + data
    if len(info) % 2:
        info += b"\x00"
    section = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    return struct.pack(">I", len(section)) + section


def write(name, mode, depth, planes, composite, compressed, colour_data=b""):
    channels = len(planes)
    out = bytearray(b"8BPS" + struct.pack(">H", 1) + bytes(6))
    out += struct.pack(">HIIHH", channels, H, W, depth, mode)
    out += struct.pack(">I", len(colour_data)) + colour_data
    out += struct.pack(">I", 0)  # no image resources
    out += layer_section()
    rows = []
    for plane in planes:
        for y in range(H):
            row = plane[y]
            rows.append(row.astype(">u2").tobytes() if depth == 16 else
                        (np.packbits(row, axis=0).tobytes() if depth == 1 else row.astype(np.uint8).tobytes()))
    if compressed:
        packed = [packbits(r) for r in rows]
        out += struct.pack(">H", 1) + b"".join(struct.pack(">H", len(p)) for p in packed) + b"".join(packed)
    else:
        out += struct.pack(">H", 0) + b"".join(rows)
    path = os.path.join(folder, name + ".psd")
    with open(path, "wb") as f:
        f.write(bytes(out))
    with open(path + ".rgb", "wb") as f:
        f.write(b"%d %d\n" % (W, H))
        f.write(np.asarray(composite, dtype=np.uint8).tobytes())
    manifest.append("%s %s.rgb 0" % (path, path))


def runs(levels, high=256):
    # Rows of long runs with some noise, so that PackBits has both kinds of packet.
    base = np.repeat(rng.integers(0, high, (H, W // 4 + 1)), 4, axis=1)[:, :W]
    noise = rng.integers(0, high, (H, W))
    return np.where(rng.random((H, W)) < 0.3, noise, base) % levels


for compressed in (False, True):
    tag = "_rle" if compressed else "_raw"
    gray = runs(256)
    write("gray8" + tag, 1, 8, [gray], np.dstack([gray] * 3), compressed)
    gray16 = runs(65536, 65536)
    write("gray16" + tag, 1, 16, [gray16], np.dstack([gray16 >> 8] * 3), compressed)
    rgb = [runs(256) for _ in range(3)]
    write("rgb8" + tag, 3, 8, rgb, np.dstack(rgb), compressed)
    rgb16 = [runs(65536, 65536) for _ in range(3)]
    write("rgb16" + tag, 3, 16, rgb16, np.dstack([p >> 8 for p in rgb16]), compressed)
    cmyk = [runs(256) for _ in range(4)]
    write("cmyk8" + tag, 4, 8, cmyk, np.dstack([cmyk[i] * cmyk[3] // 255 for i in range(3)]), compressed)
    palette = rng.integers(0, 256, (256, 3))
    index = runs(256)
    colour = np.concatenate([palette[:, 0], palette[:, 1], palette[:, 2]]).astype(np.uint8).tobytes()
    write("indexed8" + tag, 2, 8, [index], palette[index], compressed, colour)
    rgba = rgb + [runs(256)]  # a fourth (alpha) channel does not change the composite
    write("rgba8" + tag, 3, 8, rgba, np.dstack(rgb), compressed)
    bits = runs(2).astype(bool)
    write("bitmap" + tag, 0, 1, [bits], np.dstack([(~bits) * 255] * 3), compressed)

with open(os.path.join(folder, "manifest.txt"), "w") as out:
    out.write("\n".join(manifest) + "\n")
