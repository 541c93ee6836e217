"""Outside checks of the files the conversion service writes, for tests/convert.

  info FILE OUT       prints "FORMAT WIDTH HEIGHT MODE XDPI YDPI COLOURS" as Pillow reads the file (COLOURS: the
                      number of distinct colours up to 65536 (65537 for more), or -1 when the picture was not
                      decoded) and, when it was decoded, writes "WIDTH HEIGHT\n" and its pixels as RGB, top row
                      first, to OUT
  svgimage SVG OUT    finds the first <image> of an SVG (inline PNG data or a file beside it) and writes its
                      pixels as info does; prints its width and height and the <image> element's width and height
  pdf OUT W H PAGES   writes a PDF (reportlab) of PAGES pages of W x H points: page n is filled with red, green
                      or blue (n = 1, 2, 3, then again) and has a black square of a quarter of the height in
                      its top left corner
"""
import base64
import io
import os
import re
import sys

from PIL import Image


def dump(image, out):
    image = image.convert("RGB")
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % image.size)
        f.write(image.tobytes())


def info(path, out):
    image = Image.open(path)
    fmt = image.format
    colours = -1
    try:
        image.load()
        found = image.convert("RGB").getcolors(65536)
        colours = len(found) if found is not None else 65537
        dump(image, out)
    except OSError:
        pass
    dpi = image.info.get("dpi", (0, 0))
    print(fmt, image.size[0], image.size[1], image.mode, round(float(dpi[0])), round(float(dpi[1])), colours)


def svgimage(svg, out):
    text = open(svg, encoding="utf-8", errors="replace").read()
    element = re.search(r"<image[^>]*>", text, re.S)
    if not element:
        sys.exit("no image element")
    tag = element.group(0)
    href = re.search(r'href="([^"]+)"', tag).group(1)
    if href.startswith("data:"):
        image = Image.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1])))
    else:
        image = Image.open(os.path.join(os.path.dirname(svg), href))
    dump(image, out)
    width = float(re.search(r'width="([0-9.]+)"', tag).group(1))
    height = float(re.search(r'height="([0-9.]+)"', tag).group(1))
    print(image.size[0], image.size[1], round(width), round(height))


def pdf(out, width, height, pages):
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(out, pagesize=(width, height))
    colours = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    for n in range(pages):
        c.setFillColorRGB(*colours[n % 3])
        c.rect(0, 0, width, height, stroke=0, fill=1)
        c.setFillColorRGB(0, 0, 0)
        side = height / 4
        c.rect(0, height - side, side, side, stroke=0, fill=1)
        c.showPage()
    c.save()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "info":
        info(sys.argv[2], sys.argv[3])
    elif command == "pdf":
        pdf(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]))
    elif command == "svgimage":
        svgimage(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command")
