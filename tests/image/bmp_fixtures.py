"""Writes BMP files made by other hands into a folder, with the pixels each must decode to.

Usage: bmp_fixtures.py FOLDER. Writes FOLDER/manifest.txt with lines "file reference [alpha]": reference is a raw
dump "width height\n" + RGB rows (top row first), alpha likewise with one byte per pixel. Files come from Pillow's
writer, from netpbm's ppmtobmp, and from the hand-made layouts below (RLE, top-down, core and V4/V5 headers, bit
fields); for the hand-made ones the reference is Pillow's decode of the file.
"""
import os
import random
import struct
import subprocess
import sys

from PIL import Image

rng = random.Random(1234)
folder = sys.argv[1]
manifest = []


def dump(image, path):
    image = image.convert("RGB")
    with open(path, "wb") as out:
        out.write(b"%d %d\n" % image.size)
        out.write(image.tobytes())


def dump_alpha(image, path):
    with open(path, "wb") as out:
        out.write(b"%d %d\n" % image.size)
        out.write(image.getchannel("A").tobytes())


def add(name, reference_image, alpha_image=None):
    ref = os.path.join(folder, name + ".rgb")
    dump(reference_image, ref)
    line = [os.path.join(folder, name), ref]
    if alpha_image is not None:
        alpha = os.path.join(folder, name + ".alpha")
        dump_alpha(alpha_image, alpha)
        line.append(alpha)
    manifest.append(" ".join(line))


def random_palette_image(w, h, colors):
    palette = [rng.randrange(256) for _ in range(3 * colors)]
    image = Image.new("P", (w, h))
    image.putpalette(palette + [0] * (768 - len(palette)))
    image.putdata([rng.randrange(colors) for _ in range(w * h)])
    return image


def random_rgb(w, h, mode="RGB"):
    channels = len(mode)
    return Image.frombytes(mode, (w, h), bytes(rng.randrange(256) for _ in range(w * h * channels)))


# ---- Pillow's writer ----
for name, image in [
    ("pillow_1.bmp", Image.frombytes("1", (37, 11), bytes(rng.randrange(256) for _ in range(5 * 11)))),
    ("pillow_L.bmp", Image.frombytes("L", (29, 17), bytes(rng.randrange(256) for _ in range(29 * 17)))),
    ("pillow_P.bmp", random_palette_image(33, 14, 200)),
    ("pillow_RGB.bmp", random_rgb(31, 19)),
]:
    image.save(os.path.join(folder, name))
    add(name, image)
rgba = random_rgb(23, 13, "RGBA")
rgba.save(os.path.join(folder, "pillow_RGBA.bmp"))
add("pillow_RGBA.bmp", rgba, rgba)

# ---- netpbm's writer: Windows info headers and OS/2 core headers, every depth ----
for bpp, colors in [(1, 2), (4, 16), (8, 256), (24, None)]:
    if colors:
        source = random_palette_image(35, 21, colors).convert("RGB")
    else:
        source = random_rgb(35, 21)
    ppm = os.path.join(folder, "netpbm_%d.ppm" % bpp)
    source.save(ppm)
    for style in ("-windows", "-os2"):
        name = "netpbm_%d%s.bmp" % (bpp, style)
        with open(os.path.join(folder, name), "wb") as out:
            subprocess.run(["ppmtobmp", style, "-bpp", str(bpp), ppm], stdout=out, stderr=subprocess.DEVNULL,
                           check=True)
        add(name, source)


# ---- Hand-made layouts ----
def file_header(total, offset):
    return struct.pack("<2sIHHI", b"BM", total, 0, 0, offset)


def info_header(size, w, h, bits, compression, image_size, colors, extra=b""):
    body = struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, compression, image_size, 2835, 2835, colors, 0)
    return (body + extra).ljust(size, b"\0")


def to_shifted(image, green_bits):
    """Pillow widens 5- and 6-bit channels to the full 0-255 range; the image class shifts them left instead
    (31 gives 248). Re-quantise Pillow's decode to that convention."""
    def channel(bits):
        top = (1 << bits) - 1
        return lambda p: (round(p * top / 255)) << (8 - bits)
    r, g, b = image.convert("RGB").split()
    return Image.merge("RGB", (r.point(channel(5)), g.point(channel(green_bits)), b.point(channel(5))))


def write(name, header_size, w, h, bits, compression, palette, pixels, extra=b"", colors=None, green_bits=None):
    if colors is None:
        colors = len(palette) // 4
    info = info_header(header_size, w, h, bits, compression, len(pixels), colors, extra)
    offset = 14 + len(info) + len(palette)
    data = file_header(offset + len(pixels), offset) + info + palette + pixels
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(data)
    reference = Image.open(path)
    reference.load()
    if green_bits:
        reference = to_shifted(reference, green_bits)
    add(name, reference)
    return data


def palette_bytes(n):
    return b"".join(struct.pack("<BBBB", rng.randrange(256), rng.randrange(256), rng.randrange(256), 0)
                    for _ in range(n))


def rows(w, h, bits):
    stride = ((w * bits + 31) // 32) * 4
    used = (w * bits + 7) // 8
    return b"".join(bytes(rng.randrange(256) for _ in range(used)).ljust(stride, b"\0") for _ in range(h))


def rle8_rows(w, h, colors=256):
    out = bytearray()
    for _ in range(h):
        x = 0
        while x < w:
            n = min(w - x, rng.randrange(1, 12))
            if rng.random() < 0.5 or n < 3:
                out += bytes([n, rng.randrange(colors)])
            else:
                out += bytes([0, n]) + bytes(rng.randrange(colors) for _ in range(n)) + (b"\0" if n % 2 else b"")
            x += n
        out += b"\0\0"
    return bytes(out + b"\0\1")


def rle4_rows(w, h):
    out = bytearray()
    for _ in range(h):
        x = 0
        while x < w:
            n = min(w - x, rng.randrange(1, 12))
            if rng.random() < 0.5 or n < 4 or n % 2:
                out += bytes([n, rng.randrange(256)])
            else:
                data = bytes(rng.randrange(256) for _ in range(n // 2))
                out += bytes([0, n]) + data + (b"\0" if len(data) % 2 else b"")
            x += n
        out += b"\0\0"
    return bytes(out + b"\0\1")


write("rle8.bmp", 40, 41, 15, 8, 1, palette_bytes(256), rle8_rows(41, 15))
write("rle4.bmp", 40, 38, 13, 4, 2, palette_bytes(16), rle4_rows(38, 13))
write("rle8_short_palette.bmp", 40, 20, 6, 8, 1, palette_bytes(12), rle8_rows(20, 6, 12))
write("topdown_24.bmp", 40, 17, -9, 24, 0, b"", rows(17, 9, 24))
write("topdown_8.bmp", 40, 19, -7, 8, 0, palette_bytes(256), rows(19, 7, 8))
write("topdown_1.bmp", 40, 45, -5, 1, 0, palette_bytes(2), rows(45, 5, 1))
write("v4_24.bmp", 108, 21, 8, 24, 0, b"", rows(21, 8, 24))
write("v5_8.bmp", 124, 22, 9, 8, 0, palette_bytes(256), rows(22, 9, 8), colors=0)
write("v5_4_16colors.bmp", 124, 15, 6, 4, 0, palette_bytes(16), rows(15, 6, 4))
write("v5_topdown_24.bmp", 124, 13, -6, 24, 0, b"", rows(13, 6, 24))
masks565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
write("v5_565.bmp", 124, 14, 5, 16, 3, b"", rows(14, 5, 16), extra=masks565, green_bits=6)
write("v4_32_bitfields.bmp", 108, 11, 4, 32, 3, b"", rows(11, 4, 32),
      extra=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0))
write("info_555.bmp", 40, 13, 5, 16, 0, b"", rows(13, 5, 16), green_bits=5)
write("info_565_masks.bmp", 40, 12, 4, 16, 3, masks565, rows(12, 4, 16), green_bits=6)
write("info_32_bitfields.bmp", 40, 9, 3, 32, 3, struct.pack("<III", 0xFF0000, 0xFF00, 0xFF), rows(9, 3, 32))

# A core header with a palette of 3-byte entries.
w, h = 27, 8
core_palette = b"".join(struct.pack("<BBB", rng.randrange(256), rng.randrange(256), rng.randrange(256))
                        for _ in range(256))
pixels = rows(w, h, 8)
core = struct.pack("<IHHHH", 12, w, h, 1, 8)
offset = 14 + 12 + len(core_palette)
with open(os.path.join(folder, "core_8.bmp"), "wb") as out:
    out.write(file_header(offset + len(pixels), offset) + core + core_palette + pixels)
reference = Image.open(os.path.join(folder, "core_8.bmp"))
reference.load()
add("core_8.bmp", reference)

with open(os.path.join(folder, "manifest.txt"), "w") as out:
    out.write("\n".join(manifest) + "\n")
