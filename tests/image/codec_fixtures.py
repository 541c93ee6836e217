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

# ---- GIF ----
p.save(path("palette8.gif"))
add("palette8.gif", palette[indexes])
p.save(path("transparent.gif"), transparency=3)
add("transparent.gif", palette[indexes])
p16 = Image.fromarray(indexes % 16, "P")
p16.putpalette(palette[:16].flatten().tolist())
p16.save(path("palette4.gif"))
add("palette4.gif", palette[indexes % 16])
Image.fromarray(bw).save(path("bilevel.gif"))
add("bilevel.gif", np.dstack([bw * 255] * 3))
write_pnm("p256.ppm", palette[indexes], 255)
run("ppmtogif -interlace %s > %s" % (path("p256.ppm"), path("interlaced.gif")))
add("interlaced.gif", palette[indexes])
run("ppmtogif %s > %s" % (path("p256.ppm"), path("ppmtogif.gif")))
add("ppmtogif.gif", palette[indexes])
# An animation whose later frames Pillow crops to what changed; frames 1 and 2 are checked by the GIF tests.
frames = []
first = None
for k in range(3):
    f = (indexes % 8).copy()
    f[k * 5:k * 5 + 6, 4 + k:20 + k] = 8 + k
    first = f if first is None else first
    frame = Image.fromarray(f.astype(np.uint8), "P")
    frame.putpalette(palette[:16].flatten().tolist())
    frames.append(frame)
frames[0].save(path("animation.gif"), save_all=True, append_images=frames[1:], duration=[50, 70, 90], loop=3,
               disposal=[1, 2, 1])
add("animation.gif", palette[first])

# ---- ICO ----
Image.fromarray(rgb[:16, :16]).save(path("png_entry.ico"), sizes=[(16, 16)])
add("png_entry.ico", rgb[:16, :16])
Image.fromarray(np.dstack([rgb[:16, :16], alpha[:16, :16]])).save(path("bmp_entry.ico"), sizes=[(16, 16)],
                                                                   bitmap_format="bmp")
add("bmp_entry.ico", rgb[:16, :16], 0, alpha[:16, :16])

# ---- TGA ----
Image.fromarray(rgb).save(path("rgb.tga"))
add("rgb.tga", rgb)
Image.fromarray(rgb).save(path("rgb_rle.tga"), compression="tga_rle")
add("rgb_rle.tga", rgb)
Image.fromarray(np.dstack([rgb, alpha])).save(path("rgba_rle.tga"), compression="tga_rle")
add("rgba_rle.tga", rgb, 0, alpha)
Image.fromarray(rgb).save(path("topdown.tga"), orientation=1)
add("topdown.tga", rgb)
Image.fromarray(gray).save(path("gray.tga"))
add("gray.tga", np.dstack([gray] * 3))
p.save(path("palette8.tga"), compression="tga_rle")
add("palette8.tga", palette[indexes])
runs = np.repeat(palette[indexes[:, :8] % 4], 5, axis=1)[:, :37]  # long runs that cross row ends
write_pnm("runs.ppm", runs, 255)
run("pamtotga -rgb %s > %s" % (path("runs.ppm"), path("pamtotga_rle.tga")))
add("pamtotga_rle.tga", runs)
run("pamtotga -cmap %s > %s" % (path("runs.ppm"), path("pamtotga_cmap.tga")))
add("pamtotga_cmap.tga", runs)
# Sixteen-bit pixels, written by hand: blue in bits 0-4, green 5-9, red 10-14.
words = rng.integers(0, 0x8000, (h, w), dtype=np.uint16)
with open(path("rgb16.tga"), "wb") as out:
    out.write(bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, w, 0, h, 0, 16, 0]))
    out.write(words[::-1].astype("<u2").tobytes())
add("rgb16.tga", np.dstack([(words >> 7) & 0xF8, (words >> 2) & 0xF8, (words & 0x1F) << 3]))

# ---- PCX and DCX ----
Image.fromarray(rgb).save(path("rgb.pcx"))
add("rgb.pcx", rgb)
p.save(path("palette8.pcx"))
add("palette8.pcx", palette[indexes])
Image.fromarray(bw).save(path("bilevel.pcx"))
add("bilevel.pcx", np.dstack([bw * 255] * 3))
write_pnm("p16.ppm", palette[indexes % 16], 255)
run("ppmtopcx %s > %s" % (path("p16.ppm"), path("planes4.pcx")))
add("planes4.pcx", palette[indexes % 16])
run("ppmtopcx -packed %s > %s" % (path("p16.ppm"), path("packed4.pcx")))
add("packed4.pcx", palette[indexes % 16])
run("ppmtopcx -24bit %s > %s" % (path("rgb.ppm"), path("ppmtopcx24.pcx")))
add("ppmtopcx24.pcx", rgb)
# Three PCX pages behind a DCX page table.
pages = []
for k in range(3):
    page = np.roll(rgb, k * 7, axis=1)
    Image.fromarray(page).save(path("page%d.pcx" % k))
    pages.append((page, open(path("page%d.pcx" % k), "rb").read()))
offset = 4 + 4 * 4
table = b""
for page, data in pages:
    table += offset.to_bytes(4, "little")
    offset += len(data)
with open(path("pages.dcx"), "wb") as out:
    out.write((0x3ADE68B1).to_bytes(4, "little") + table + (0).to_bytes(4, "little"))
    for page, data in pages:
        out.write(data)
add("pages.dcx", pages[0][0])

# ---- WBMP ----
with open(path("bilevel.pbm"), "wb") as out:  # a set bit is black
    out.write(b"P4\n%d %d\n" % (bw.shape[1], bw.shape[0]))
    out.write(np.packbits(~bw, axis=1).tobytes())
run("pbmtowbmp %s > %s" % (path("bilevel.pbm"), path("bilevel.wbmp")))
add("bilevel.wbmp", np.dstack([bw * 255] * 3))

# ---- JBG ----
run("pbmtojbg %s %s" % (path("bilevel.pbm"), path("bilevel.jbg")))
add("bilevel.jbg", np.dstack([bw * 255] * 3))
big = np.zeros((300, 200), bool)
big[40:260:3, 20:180] = True
Image.fromarray(big).save(path("big.pbm"))
run("pbmtojbg -q %s %s" % (path("big.pbm"), path("sequential.jbg")))
add("sequential.jbg", np.dstack([big * 255] * 3))
# Two bit planes (pbmtojbg splits a gray picture of four levels); our codec refuses them.
write_pnm("gray4.pgm", gray % 4, 3)
run("pbmtojbg %s %s" % (path("gray4.pgm"), path("planes2.jbg.bad")))

# ---- JPEG 2000 family: JP2, JPC, PGX, PNM, RAS ----
write_pnm("gray.pgm", gray, 255)
for name, source, pixels in [("rgb", "rgb.ppm", rgb), ("gray", "gray.pgm", np.dstack([gray] * 3))]:
    run("opj_compress -n 3 -i %s -o %s" % (path(source), path(name + "_opj.jp2")))
    add(name + "_opj.jp2", pixels)
    run("opj_compress -n 3 -i %s -o %s" % (path(source), path(name + "_opj.j2k")))
    os.rename(path(name + "_opj.j2k"), path(name + "_opj.jpc"))
    add(name + "_opj.jpc", pixels)
run("opj_compress -n 3 -i %s -o %s -r 20" % (path("smooth.ppm"), path("lossy_opj.jp2")))
run("opj_decompress -i %s -o %s" % (path("lossy_opj.jp2"), path("lossy_ref.ppm")))
add_pillow_reference("lossy_ref.ppm")
os.rename(path("lossy_ref.ppm.rgb"), path("lossy_opj.jp2.rgb"))
manifest[-1] = manifest[-1].replace("lossy_ref.ppm", "lossy_opj.jp2")
# Gray with alpha: two components, each a gray frame of its own.
Image.fromarray(np.dstack([gray, alpha])).convert("LA").save(path("two.png"))
run("opj_compress -n 3 -i %s -o %s" % (path("two.png"), path("two_components.jp2")))
# Sixteen-bit samples: the high 8 bits.
write_pnm("gray16.pgm", gray16, 65535)
run("opj_compress -n 3 -i %s -o %s" % (path("gray16.pgm"), path("gray16_opj.jp2")))
add("gray16_opj.jp2", np.dstack([gray16 >> 8] * 3))
run("opj_decompress -i %s -o %s" % (path("gray_opj.jp2"), path("opj_gray.pgx")))
os.rename(path("opj_gray_0.pgx"), path("opj_gray.pgx"))  # one file per component
add("opj_gray.pgx", np.dstack([gray] * 3))
# PNM in every form netpbm writes.
add("rgb.ppm", rgb)
add("gray.pgm", np.dstack([gray] * 3))
add("gray16.pgm", np.dstack([gray16 >> 8] * 3))
run("pnmtoplainpnm %s > %s" % (path("rgb.ppm"), path("plain.ppm")))
add("plain.ppm", rgb)
run("pnmtoplainpnm %s > %s" % (path("gray.pgm"), path("plain.pgm")))
add("plain.pgm", np.dstack([gray] * 3))
run("pnmtoplainpnm %s > %s" % (path("bilevel.pbm"), path("plain.pbm")))
add("plain.pbm", np.dstack([bw * 255] * 3))
add("bilevel.pbm", np.dstack([bw * 255] * 3))
run("pnmtorast -standard %s > %s" % (path("rgb.ppm"), path("rgb.ras")))
add("rgb.ras", rgb)
run("pnmtorast -rle %s > %s" % (path("runs.ppm"), path("runs_rle.ras")))
add("runs_rle.ras", runs)
run("pnmtorast -standard %s > %s" % (path("gray.pgm"), path("gray.ras")))
add("gray.ras", np.dstack([gray] * 3))
run("pnmtorast -standard %s > %s" % (path("p16.ppm"), path("mapped.ras")))
add("mapped.ras", palette[indexes % 16])
# pnmtorast drops the last part-filled byte of 1-bit rows: whole bytes only.
with open(path("bilevel32.pbm"), "wb") as out:
    out.write(b"P4\n32 %d\n" % bw.shape[0])
    out.write(np.packbits(~bw[:, :32], axis=1).tobytes())
run("pnmtorast -standard %s > %s" % (path("bilevel32.pbm"), path("bilevel.ras")))
add("bilevel.ras", np.dstack([bw[:, :32] * 255] * 3))

with open(path("manifest.txt"), "w") as out:
    out.write("\n".join(manifest) + "\n")
