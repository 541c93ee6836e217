"""Writes PNG, JPEG and TIFF files made by other hands into a folder, with the pixels each must decode to.

Usage: codec_fixtures.py FOLDER. Writes FOLDER/manifest.txt with lines "file reference tolerance [alpha]":
reference is a raw dump "width height\n" + RGB rows (top row first), alpha likewise with one byte per pixel,
tolerance the largest difference allowed per sample (lossy files). Files come from Pillow, netpbm (pnmtopng,
pnmtotiff), libjpeg's cjpeg and libtiff's tiffcp, tiffset and fax2tiff. References come from the source pixels
where the file keeps them exactly, else from Pillow's decode of the file.
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

rng = np.random.default_rng(99)
folder = sys.argv[1]
manifest = []


def path(name):
    return os.path.join(folder, name)


def dump(samples, name):
    # RGB rows, or one byte per pixel for an alpha plane.
    samples = np.asarray(samples, dtype=np.uint8)
    with open(path(name), "wb") as out:
        out.write(b"%d %d\n" % (samples.shape[1], samples.shape[0]))
        out.write(samples.tobytes())
    return path(name)


def add(name, rgb, tolerance=0, alpha=None):
    line = [path(name), dump(rgb, name + ".rgb"), str(tolerance)]
    if alpha is not None:
        line.append(dump(alpha, name + ".alpha"))
    manifest.append(" ".join(line))


def add_pillow_reference(name, tolerance=0):
    # Pillow turns TIFF pages by their orientation while it loads them.
    image = Image.open(path(name))
    image.load()
    add(name, np.asarray(image.convert("RGB")), tolerance)


def run(command):
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_pnm(name, array, maxval):
    array = np.asarray(array)
    kind = b"P6" if array.ndim == 3 else b"P5"
    with open(path(name), "wb") as out:
        out.write(b"%s\n%d %d\n%d\n" % (kind, array.shape[1], array.shape[0], maxval))
        out.write(array.astype(">u2" if maxval > 255 else np.uint8).tobytes())


def smooth_rgb(w, h):
    # Gentle gradients with a little noise: what lossy coders keep close.
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + y) * 127 // max(w + h - 2, 1)], -1)
    return np.clip(rgb + rng.integers(-3, 4, rgb.shape), 0, 255).astype(np.uint8)


w, h = 37, 23
rgb = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
gray = rng.integers(0, 256, (h, w), dtype=np.uint8)
alpha = rng.integers(0, 256, (h, w), dtype=np.uint8)
palette = rng.integers(0, 256, (256, 3), dtype=np.uint8)
indexes = rng.integers(0, 256, (h, w), dtype=np.uint8)
rgb16 = rng.integers(0, 65536, (h, w, 3), dtype=np.uint16)
gray16 = rng.integers(0, 65536, (h, w), dtype=np.uint16)
gray16[0, 0] = 65535  # the full range: the page's top bits are the high bytes

# ---- PNG ----
Image.fromarray(rgb).save(path("rgb.png"))
add("rgb.png", rgb)
Image.fromarray(np.dstack([rgb, alpha])).save(path("rgba.png"))
add("rgba.png", rgb, 0, alpha)
Image.fromarray(np.dstack([gray, alpha])).convert("LA").save(path("gray_alpha.png"))
add("gray_alpha.png", np.dstack([gray] * 3), 0, alpha)
p = Image.fromarray(indexes, "P")
p.putpalette(palette.flatten().tolist())
p.save(path("palette8.png"))
add("palette8.png", palette[indexes])
p4 = Image.fromarray(indexes % 4, "P")
p4.putpalette(palette[:4].flatten().tolist())
p4.save(path("palette2.png"), bits=2)
add("palette2.png", palette[indexes % 4])
write_pnm("gray2.pgm", gray % 4, 3)
run("pnmtopng %s > %s" % (path("gray2.pgm"), path("gray2.png")))
add("gray2.png", np.dstack([(gray % 4) * 85] * 3))
write_pnm("rgb16.ppm", rgb16, 65535)
run("pnmtopng %s > %s" % (path("rgb16.ppm"), path("rgb16.png")))
add("rgb16.png", rgb16 >> 8)
Image.fromarray(gray16.astype(np.uint16), "I;16").save(path("gray16.png"))
add("gray16.png", np.dstack([gray16 >> 8] * 3))
write_pnm("rgb.ppm", rgb, 255)
run("pnmtopng -interlace %s > %s" % (path("rgb.ppm"), path("interlaced.png")))
add("interlaced.png", rgb)
run("pnmtopng -interlace %s > %s" % (path("rgb16.ppm"), path("interlaced16.png")))
add("interlaced16.png", rgb16 >> 8)
Image.fromarray(np.dstack([rgb, alpha])).save(path("rgba_for_interlace.png"))
run("pngtopam -alphapam %s > %s && pamtopng -interlace %s > %s"
    % (path("rgba_for_interlace.png"), path("rgba.pam"), path("rgba.pam"), path("interlaced_rgba.png")))
add("interlaced_rgba.png", rgb, 0, alpha)
bw = (gray > 127)
Image.fromarray(bw).save(path("bilevel.png"))
add("bilevel.png", np.dstack([bw * 255] * 3))

# Transparency chunks: one fully transparent palette entry 0, several palette alphas, a gray and an RGB key.
small = Image.fromarray(indexes[:4, :6] % 8, "P")
small.putpalette(palette[:8].flatten().tolist())
small.save(path("trns_index0.png"), transparency=0)
add("trns_index0.png", palette[indexes[:4, :6] % 8])
small.save(path("trns_alphas.png"), transparency=bytes([255, 128, 0, 255, 7]))
add("trns_alphas.png", palette[indexes[:4, :6] % 8])
Image.fromarray(gray[:4, :6]).save(path("trns_gray.png"), transparency=77)
add("trns_gray.png", np.dstack([gray[:4, :6]] * 3))
Image.fromarray(rgb[:4, :6]).save(path("trns_rgb.png"), transparency=(1, 2, 3))
add("trns_rgb.png", rgb[:4, :6])

# ---- JPEG ----
smooth = smooth_rgb(64, 48)
Image.fromarray(smooth).save(path("baseline.jpg"), quality=92)
add_pillow_reference("baseline.jpg", 2)
Image.fromarray(smooth).save(path("progressive.jpg"), quality=92, progressive=True)
add_pillow_reference("progressive.jpg", 2)
write_pnm("smooth.ppm", smooth, 255)
run("cjpeg -progressive -quality 90 -outfile %s %s" % (path("cjpeg_progressive.jpg"), path("smooth.ppm")))
add_pillow_reference("cjpeg_progressive.jpg", 2)
run("cjpeg -grayscale -outfile %s %s" % (path("cjpeg_gray.jpg"), path("smooth.ppm")))
add_pillow_reference("cjpeg_gray.jpg", 2)
run("cjpeg -sample 1x1 -restart 1 -optimize -outfile %s %s" % (path("cjpeg_444.jpg"), path("smooth.ppm")))
add_pillow_reference("cjpeg_444.jpg", 2)
# CMYK as Adobe writers store it (inverted): our colour is k x (255 - ink) / 255 of the values libjpeg hands
# over, which are the complements of Pillow's ink values.
cmyk = np.dstack([smooth, smooth[:, :, :1] // 2]).astype(np.uint8)
Image.fromarray(cmyk, "CMYK").save(path("cmyk.jpg"), quality=95)
stored = 255 - np.asarray(Image.open(path("cmyk.jpg"))).astype(np.int32)
k = stored[:, :, 3]
add("cmyk.jpg", np.dstack([k * stored[:, :, i] // 255 for i in range(3)]), 1)

# EXIF written by Pillow: its resolution (200 x 100 per inch) beats the JFIF density of 72.
exif = Image.Exif()
exif[0x010F] = "Pillow Maker"
exif[0x011A] = 200.0
exif[0x011B] = 100.0
exif[0x0128] = 2
Image.fromarray(smooth).save(path("exif.jpg"), quality=92, dpi=(72, 72), exif=exif.tobytes())
add_pillow_reference("exif.jpg", 2)

# ---- TIFF ----
Image.fromarray(rgb).save(path("rgb_none.tif"))
add("rgb_none.tif", rgb)
Image.fromarray(rgb).save(path("rgb_lzw.tif"), compression="tiff_lzw")
add("rgb_lzw.tif", rgb)
Image.fromarray(np.dstack([rgb, alpha])).save(path("rgba_lzw.tif"), compression="tiff_lzw")
add("rgba_lzw.tif", rgb, 0, alpha)
Image.fromarray(gray).save(path("gray.tif"), compression="packbits")
add("gray.tif", np.dstack([gray] * 3))
p.save(path("palette8.tif"))
add("palette8.tif", palette[indexes])
Image.fromarray(gray16.astype(np.uint16), "I;16").save(path("gray16.tif"))
add("gray16.tif", np.dstack([gray16 >> 8] * 3))
write_pnm("rgb16.ppm", rgb16, 65535)
run("pnmtotiff -truecolor %s > %s" % (path("rgb16.ppm"), path("rgb16.tif")))
add("rgb16.tif", rgb16 >> 8, 1)  # libtiff's RGBA reader rounds 16-bit samples to 8
write_pnm("p16.ppm", palette[indexes % 16], 255)
run("pnmtotiff %s > %s" % (path("p16.ppm"), path("palette4.tif")))
add("palette4.tif", palette[indexes % 16])
run("tiffcp -t -w 16 -l 16 -c lzw:2 %s %s" % (path("rgb_none.tif"), path("tiled_rgb.tif")))
add("tiled_rgb.tif", rgb)
run("tiffcp -t -w 16 -l 32 %s %s" % (path("gray.tif"), path("tiled_gray.tif")))
add("tiled_gray.tif", np.dstack([gray] * 3))
big_bw = rng.integers(0, 2, (70, 90)).astype(bool)
big_bw[20:40, 10:80] = True
Image.fromarray(big_bw).save(path("bilevel.tif"))
for name, options in [("g3.tif", "-c g3"), ("g3_2d.tif", "-c g3:2d:fill"), ("g4.tif", "-c g4"),
                      ("g4_tiled.tif", "-c g4 -t -w 32 -l 32")]:
    run("tiffcp %s %s %s" % (options, path("bilevel.tif"), path(name)))
    add(name, np.dstack([big_bw * 255] * 3))
Image.fromarray(big_bw).save(path("pillow_g4.tif"), compression="group4")
add("pillow_g4.tif", np.dstack([big_bw * 255] * 3))
Image.fromarray(smooth).save(path("rgb_for_jpeg.tif"))
run("tiffcp -r 16 -c jpeg:90 %s %s" % (path("rgb_for_jpeg.tif"), path("tiffcp_jpeg.tif")))
add_pillow_reference("tiffcp_jpeg.tif", 3)
run("tiffcp -p separate %s %s" % (path("rgb_none.tif"), path("separate.tif")))
add("separate.tif", rgb)
for orientation in range(1, 9):
    name = "orientation%d.tif" % orientation
    Image.fromarray(rgb).save(path(name), compression="tiff_lzw")
    run("tiffset -s 274 %d %s" % (orientation, path(name)))
    add_pillow_reference(name)
Image.fromarray(gray).save(path("gray_for_orientation.tif"))
run("tiffset -s 274 6 %s" % path("gray_for_orientation.tif"))
add_pillow_reference("gray_for_orientation.tif")

with open(path("manifest.txt"), "w") as out:
    out.write("\n".join(manifest) + "\n")
