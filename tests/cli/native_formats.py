"""Checks pages vellumorcmd wrote in its own formats against readers nobody here wrote.

Usage: native_formats.py LISTING. Each line of LISTING is "FILE OURS": FILE a page as the program wrote it, OURS
the same page as our own decoder read it, saved as PNG. GIF, ICO, TGA, PNM and RAS are read with Pillow, WBMP, PCX and
JBG with wbmptopbm, pcxtoppm and jbgtopbm (Pillow mislays four 1-bit planes whose lines end in a pad byte), JP2 and
JPC with opj_decompress, and PGX by handing it to opj_compress and decoding the lossless result; SKA has no outside reader, so its layout is checked (9-byte header, 768-byte palette, one
byte per pixel) and its pixels taken from that layout. Prints one line per file that differs and exits 1 if any.
"""
import io
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def raw_samples(path):
    """The samples of a binary PGM or PPM as they are stored, whatever its maximum (opj_decompress gives a
    precision it found in the data, and a reader that scales to 255 would change the samples)."""
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:  # magic, width, height, maximum; comments run to the end of their line
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    channels = 3 if fields[0] == b"P6" else 1
    dtype = ">u2" if maximum > 255 else np.uint8
    raster = data[at + 1:]
    samples = np.frombuffer(raster, dtype)[: width * height * channels].reshape(height, width, channels)
    if maximum > 255:
        samples = samples >> 8
    samples = samples.astype(np.uint8)
    return samples if channels == 3 else np.dstack([samples[:, :, 0]] * 3)


def outside(path):
    for extension, reader in ((".wbmp", "wbmptopbm"), (".pcx", "pcxtoppm"), (".jbg", "jbgtopbm")):
        if path.endswith(extension):
            pnm = subprocess.run([reader, path], check=True, capture_output=True).stdout
            return np.asarray(Image.open(io.BytesIO(pnm)).convert("RGB"))
    if path.endswith((".jp2", ".jpc", ".pgx")):
        source = path
        if path.endswith(".pgx"):
            # OpenJPEG's encoder reads PGX: a lossless code stream of it (one resolution, so that pages of a few
            # pixels fit) decodes to its samples.
            source = path + ".j2k"
            subprocess.run(["opj_compress", "-n", "1", "-i", path, "-o", source], check=True, capture_output=True)
        elif path.endswith(".jpc"):
            source = path + ".j2k"
            subprocess.run(["cp", path, source], check=True)
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "page.ppm")
            subprocess.run(["opj_decompress", "-i", source, "-o", target], check=True, capture_output=True)
            return raw_samples(target)
    if path.endswith(".ska"):
        data = open(path, "rb").read()
        width = int.from_bytes(data[0:2], "little")
        height = int.from_bytes(data[2:4], "little")
        if data[4] != 3 or data[5:9] != b"\x00\x00\x00\x01" or len(data) != 777 + width * height:
            raise ValueError("SKA layout")
        palette = np.frombuffer(data[9:777], np.uint8).reshape(256, 3)
        return palette[np.frombuffer(data[777:], np.uint8).reshape(height, width)]
    with Image.open(path) as image:
        image.load()
        return np.asarray(image.convert("RGB"))


def main(listing):
    bad = 0
    count = 0
    for line in open(listing):
        if not line.strip():
            continue
        path, ours = line.split()
        count += 1
        try:
            a = outside(path)
            with Image.open(ours) as image:
                b = np.asarray(image.convert("RGB"))
            if a.shape != b.shape or not np.array_equal(a, b):
                bad += 1
                print("differs: %s %s %s" % (path, a.shape, b.shape))
        except Exception as error:  # a reader that refuses the file is a failure too
            bad += 1
            print("unreadable: %s: %s" % (path, error))
    print("checked %d files, %d differ" % (count, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
