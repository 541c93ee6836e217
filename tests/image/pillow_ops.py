"""Runs Pillow over a list of lines "input operation output" and writes each result as "width height\n" + RGB.

Operations: load (as it is), flip_tb, flip_lr, rot90 (counter-clockwise), rot270, rot180, and
affine:a:b:c:d:e:f:fill (nearest-pixel affine transform into the given size, see below),
size:W:H with affine. Coordinates follow Pillow: row 0 is the top row.
"""
import sys

from PIL import Image


def dump(image, path):
    image = image.convert("RGB")
    with open(path, "wb") as out:
        out.write(b"%d %d\n" % image.size)
        out.write(image.tobytes())


def main(listing):
    for line in open(listing):
        parts = line.split()
        if not parts:
            continue
        source, op, target = parts
        image = Image.open(source)
        image.load()
        image = image.convert("RGB")
        name, *args = op.split(":")
        if name == "load":
            result = image
        elif name == "flip_tb":
            result = image.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        elif name == "flip_lr":
            result = image.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        elif name == "rot90":
            result = image.transpose(Image.Transpose.ROTATE_90)
        elif name == "rot270":
            result = image.transpose(Image.Transpose.ROTATE_270)
        elif name == "rot180":
            result = image.transpose(Image.Transpose.ROTATE_180)
        elif name == "affine":
            # affine:W:H:a:b:c:d:e:f:RRGGBB - output (x, y) samples input (a x + b y + c, d x + e y + f) at pixel
            # centres; works on the picture turned upside down so that row 0 is the bottom row.
            w, h = int(args[0]), int(args[1])
            coeffs = tuple(float(v) for v in args[2:8])
            fill = tuple(int(args[8][i:i + 2], 16) for i in (0, 2, 4))
            bottom_up = image.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
            out = bottom_up.transform((w, h), Image.Transform.AFFINE, coeffs, Image.Resampling.NEAREST,
                                      fillcolor=fill)
            result = out.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        else:
            raise SystemExit("unknown operation " + op)
        dump(result, target)


if __name__ == "__main__":
    main(sys.argv[1])
