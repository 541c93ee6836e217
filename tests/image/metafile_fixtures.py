"""Writes enhanced (EMF) and placeable Windows (WMF) metafiles record by record, with the pixels they must draw.

Usage: metafile_fixtures.py FOLDER. Every file draws shapes of known geometry on a white picture at 96 dpi, so
that one logical unit is one pixel unless a file sets another mapping. FOLDER/manifest.txt lists per file
"F name width height", then its checks:
  p x y RRGGBB              the pixel is exactly that colour
  d x0 y0 x1 y1 RRGGBB      some pixel of [x0, x1) by [y0, y1) is that colour
  n x0 y0 x1 y1 RRGGBB      no pixel there is that colour
  h x0 y0 x1 y1 RRGGBB RRGGBB  both colours and only those appear there
Checks stay two pixels clear of every edge, so positions hold within a pixel.
"""
import os
import struct
import sys

folder = sys.argv[1]
manifest = []

RED, GREEN, BLUE, BLACK, WHITE = 0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF
YELLOW, MAGENTA, CYAN, GRAY, ORANGE = 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x808080, 0xFF8000


def colorref(rgb):
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16)


def dib24(rows):
    """A packed DIB (40-byte header, bottom-up rows) of 0xRRGGBB rows given top row first."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    bits = b""
    for row in reversed(rows):
        line = b"".join(struct.pack("<BBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16) for c in row)
        bits += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(bits), 0, 0, 0, 0)
    return header, bits


class Emf:
    """Records of an enhanced metafile whose frame is width x height pixels of a 96-dpi reference screen."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.records = []

    def rec(self, kind, payload=b""):
        self.records.append(struct.pack("<II", kind, 8 + len(payload)) + payload)

    def ints(self, kind, *values):
        self.rec(kind, struct.pack("<%di" % len(values), *values))

    def bytes(self):
        body = b"".join(self.records) + struct.pack("<IIIII", 14, 20, 0, 0, 20)
        frame = (0, 0, self.width * 2540 // 96, self.height * 2540 // 96)
        header = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, 0, 0, self.width - 1, self.height - 1, *frame,
                             0x464D4520, 0x10000, 108 + len(body), len(self.records) + 2, 64, 0, 0, 0, 0,
                             1920, 1440, 508, 381, 0, 0, 0, 508000, 381000)
        return header + body

    # Drawing helpers.
    def pen(self, slot, rgb, width=1, style=0):
        self.rec(38, struct.pack("<IIiiI", slot, style, width, 0, colorref(rgb)))

    def brush(self, slot, rgb, style=0, hatch=0):
        self.rec(39, struct.pack("<IIII", slot, style, colorref(rgb), hatch))

    def select(self, slot):
        self.rec(37, struct.pack("<I", slot))

    def delete(self, slot):
        self.ints(40, slot)

    def box(self, kind, l, t, r, b, *extra):
        self.ints(kind, l, t, r, b, *extra)

    def points(self, kind, pts, wide=True):
        fmt = "<ii" if wide else "<hh"
        self.rec(kind, struct.pack("<4iI", 0, 0, 0, 0, len(pts)) + b"".join(struct.pack(fmt, *p) for p in pts))

    def polys(self, kind, groups, wide=True):
        fmt = "<ii" if wide else "<hh"
        allpts = [p for g in groups for p in g]
        self.rec(kind, struct.pack("<4iII", 0, 0, 0, 0, len(groups), len(allpts)) +
                 b"".join(struct.pack("<I", len(g)) for g in groups) + b"".join(struct.pack(fmt, *p) for p in allpts))

    def xform(self, kind, m, mode=None):
        payload = struct.pack("<6f", *m)
        if mode is not None:
            payload += struct.pack("<I", mode)
        self.rec(kind, payload)

    def font(self, slot, height, face, weight=400, escapement=0):
        name = face.encode("utf-16-le").ljust(64, b"\0")
        self.rec(82, struct.pack("<Iiiiii8B", slot, height, 0, escapement, escapement, weight, 0, 0, 0, 0, 0, 0, 0, 0)
                 + name + b"\0" * 256)

    def text(self, x, y, s, options=0, rect=(0, 0, 0, 0), dx=None):
        chars = s.encode("utf-16-le")
        chars += b"\0" * ((4 - len(chars) % 4) % 4)
        off_string = 8 + 68 + 8
        off_dx = off_string + len(chars) if dx else 0
        emrtext = struct.pack("<iiIII4iI", x, y, len(s), off_string, options, *rect, off_dx)
        payload = struct.pack("<4iIff", 0, 0, 0, 0, 1, 1.0, 1.0) + emrtext
        payload = payload.ljust(off_string - 8, b"\0") + chars
        if dx:
            payload += struct.pack("<%di" % len(dx), *dx)
        self.rec(84, payload)

    def stretch_dib(self, x, y, w, h, rows, rop=0xCC0020, src=None):
        # src: x, y (from the bottom row, as for bottom-up DIBs), width and height; the whole picture by default.
        header, bits = dib24(rows)
        off = 8 + 72
        sx, sy, sw, sh = src or (0, 0, len(rows[0]), len(rows))
        self.rec(81, struct.pack("<4iiiiiiiIIIIIIii", 0, 0, 0, 0, x, y, sx, sy, sw, sh, off,
                                 len(header), off + len(header), len(bits), 0, rop, w, h) + header + bits)


class Wmf:
    """Records of a placeable Windows metafile: bounding box 0..width x 0..height at 96 units an inch."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.records = []
        self.objects = 0

    def rec(self, function, payload=b""):
        if len(payload) % 2:
            payload += b"\0"
        self.records.append(struct.pack("<IH", 3 + len(payload) // 2, function) + payload)

    def shorts(self, function, *values):
        self.rec(function, struct.pack("<%dh" % len(values), *values))

    def bytes(self):
        body = b"".join(self.records) + struct.pack("<IH", 3, 0)
        words = (18 + len(body)) // 2
        largest = max(len(r) for r in self.records) // 2 if self.records else 3
        meta = struct.pack("<HHHIHIH", 1, 9, 0x300, words, max(self.objects, 1), largest, 0)
        key = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, self.width, self.height, 96, 0)
        checksum = 0
        for i in range(10):
            checksum ^= struct.unpack_from("<H", key, 2 * i)[0]
        return key + struct.pack("<H", checksum) + meta + body

    def pen(self, rgb, width=1, style=0):
        self.rec(0x02FA, struct.pack("<HhhI", style, width, 0, colorref(rgb)))
        self.objects += 1

    def brush(self, rgb, style=0, hatch=0):
        self.rec(0x02FC, struct.pack("<HIH", style, colorref(rgb), hatch))
        self.objects += 1

    def select(self, slot):
        self.shorts(0x012D, slot)

    def delete(self, slot):
        self.shorts(0x01F0, slot)

    def box(self, function, l, t, r, b, *extra):
        # Parameters in reverse order.
        self.shorts(function, *reversed((l, t, r, b) + extra))

    def points(self, function, pts):
        self.rec(function, struct.pack("<h", len(pts)) + b"".join(struct.pack("<hh", *p) for p in pts))


def write(name, data, checks):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
    manifest.append(checks[0] % name)
    manifest.extend(checks[1:])


def c(rgb):
    return "%06X" % rgb


def p(x, y, rgb):
    return "p %d %d %s" % (x, y, c(rgb))


def region(kind, x0, y0, x1, y1, *colors):
    return "%s %d %d %d %d %s" % (kind, x0, y0, x1, y1, " ".join(c(k) for k in colors))


# --- EMF: pens, brushes, lines, polylines and polygons in both point sizes, rectangles, ellipses.
e = Emf(192, 96)
e.ints(19, 1)                      # ALTERNATE filling
e.brush(1, RED)
e.select(1)
e.select(0x80000008)               # the stock null pen
e.box(43, 10, 10, 50, 40)          # pixels 10..48 x 10..38 without a pen
e.pen(2, BLUE)
e.select(2)
e.ints(27, 60, 10)
e.ints(54, 100, 10)                # a one-pixel line on row 10, x 60..99
e.select(0x80000008)
e.brush(3, GREEN)
e.select(3)
e.points(3, [(110, 10), (150, 10), (130, 40)])
e.pen(4, BLACK, 5)
e.select(4)
e.points(87, [(10, 60), (80, 60)], wide=False)   # five pixels wide around row 60
e.select(0x80000008)
e.brush(5, YELLOW)
e.select(5)
e.box(42, 100, 50, 140, 90)
e.brush(6, MAGENTA)
e.select(6)
e.polys(91, [[(150, 50), (190, 50), (190, 90), (150, 90)], [(160, 60), (180, 60), (180, 80), (160, 80)]], False)
e.pen(7, RED)
e.select(7)
e.select(0x80000005)               # the stock null brush: only the outline
e.box(43, 20, 70, 60, 90)
e.delete(7)
write("emf_shapes.emf", e.bytes(), ["F %s 192 96",
      p(30, 25, RED), p(11, 11, RED), p(47, 37, RED), p(8, 25, WHITE), p(51, 25, WHITE), p(30, 41, WHITE),
      p(80, 10, BLUE), p(61, 10, BLUE), p(80, 12, WHITE), p(80, 8, WHITE), p(102, 10, WHITE),
      p(130, 20, GREEN), p(113, 35, WHITE), p(147, 35, WHITE),
      p(40, 60, BLACK), p(40, 58, BLACK), p(40, 62, BLACK), p(40, 65, WHITE), p(40, 55, WHITE),
      p(120, 70, YELLOW), p(102, 52, WHITE), p(138, 88, WHITE),
      p(155, 70, MAGENTA), p(170, 70, WHITE), p(185, 85, MAGENTA),
      p(20, 80, RED), p(59, 80, RED), p(40, 70, RED), p(40, 89, RED), p(40, 80, WHITE), p(40, 91, WHITE)])

# --- EMF: mapping modes, window and viewport, world transforms, saved states.
e = Emf(192, 96)
e.brush(1, BLUE)
e.select(1)
e.select(0x80000008)
e.ints(33)                         # save
e.ints(17, 8)                      # MM_ANISOTROPIC: 1000 x 1000 units over 96 x 48 pixels
e.ints(9, 1000, 1000)
e.ints(11, 96, 48)
e.box(43, 0, 0, 500, 500)          # pixels 0..47 x 0..23
e.ints(34, -1)                     # restore: MM_TEXT again
e.ints(33)
e.xform(35, (2, 0, 0, 2, 100, 50))  # doubled and moved
e.brush(2, GREEN)
e.select(2)
e.box(43, 0, 0, 20, 10)            # pixels 100..139 x 50..69
e.xform(36, (1, 0, 0, 1, 0, 0), 1)  # identity again
e.ints(17, 2)                      # MM_LOMETRIC, y upward from the viewport origin at the bottom
e.ints(12, 0, 96)
e.brush(3, RED)
e.select(3)
e.box(43, 100, 100, 300, 200)      # 10 to 30 mm right, 10 to 20 mm up: x 37.8..113.4, y 20.4..58.2
e.ints(34, -1)
e.box(43, 150, 2, 190, 12)         # blue again in MM_TEXT after the restore
write("emf_mapping.emf", e.bytes(), ["F %s 192 96",
      p(20, 10, BLUE), p(30, 21, BLUE), p(50, 10, WHITE), p(20, 26, WHITE),
      p(120, 60, GREEN), p(120, 52, GREEN), p(137, 67, GREEN), p(97, 60, WHITE), p(142, 60, WHITE), p(120, 72, WHITE),
      p(75, 40, RED), p(40, 40, RED), p(111, 23, RED), p(35, 40, WHITE), p(75, 61, WHITE), p(75, 18, WHITE),
      p(170, 7, BLUE), p(170, 14, WHITE)])

# --- EMF: paths with lines and Beziers, fill, stroke, clip paths and clip rectangles.
e = Emf(192, 96)
e.select(0x80000008)
e.brush(1, RED)
e.select(1)
e.ints(59)                         # begin path
e.ints(27, 10, 10)
e.points(6, [(60, 10), (60, 50), (10, 50)])
e.ints(61)                         # close figure
e.ints(60)
e.ints(62)                         # fill: pixels 10..59 x 10..49
e.brush(2, BLUE)
e.select(2)
e.ints(59)
e.ints(27, 80, 50)
e.points(88, [(80, 10), (120, 10), (120, 50)], wide=False)
e.ints(61)
e.ints(60)
e.ints(62)
e.pen(3, BLACK, 3)
e.select(3)
e.ints(59)
e.ints(27, 10, 70)
e.ints(54, 60, 70)
e.ints(60)
e.ints(64)                         # stroke: rows 69..71 from x 10 to 60
e.select(0x80000008)
e.ints(33)
e.ints(59)
e.box(42, 140, 10, 180, 50)
e.ints(60)
e.ints(67, 5)                      # clip to the ellipse
e.brush(4, GREEN)
e.select(4)
e.box(43, 130, 0, 192, 60)
e.ints(34, -1)
e.ints(33)
e.ints(30, 130, 62, 160, 90)       # intersect, then cut a hole
e.ints(29, 140, 70, 150, 80)
e.brush(5, GRAY)
e.select(5)
e.box(43, 120, 55, 192, 96)
e.ints(34, -1)
e.box(43, 182, 2, 190, 8)          # unclipped after the restore
write("emf_paths.emf", e.bytes(), ["F %s 192 96",
      p(35, 30, RED), p(12, 12, RED), p(57, 47, RED), p(62, 30, WHITE), p(35, 52, WHITE),
      p(100, 40, BLUE), p(100, 22, BLUE), p(82, 12, WHITE), p(118, 12, WHITE), p(100, 52, WHITE),
      p(35, 70, BLACK), p(35, 67, WHITE), p(35, 73, WHITE), p(63, 70, WHITE),
      p(160, 30, GREEN), p(142, 12, WHITE), p(185, 30, WHITE), p(135, 5, WHITE), p(160, 55, WHITE),
      p(135, 65, GRAY), p(155, 85, GRAY), p(145, 75, WHITE), p(165, 75, WHITE), p(125, 75, WHITE), p(145, 93, WHITE),
      p(186, 5, BLUE)])

# --- EMF: arcs, chords, pies, round rectangles, angle arcs, PolyDraw, hatches and ROP2 mixes.
e = Emf(192, 120)
e.select(0x80000008)
e.brush(1, RED)
e.select(1)
e.box(47, 10, 10, 70, 70, 70, 40, 40, 10)     # pie: the top right quarter
e.brush(2, BLUE)
e.select(2)
e.box(46, 80, 10, 140, 70, 140, 40, 80, 40)   # chord: the top half
e.brush(3, GREEN)
e.select(3)
e.box(44, 150, 10, 190, 50, 20, 20)           # round rectangle
e.pen(4, BLACK, 4)
e.select(4)
e.box(45, 150, 60, 190, 100, 190, 80, 150, 80)  # arc: the upper half of a circle centred at (170, 80)
e.ints(27, 10, 110)
e.rec(41, struct.pack("<iiIff", 40, 110, 20, 0.0, 90.0))  # line to (60, 110), then a quarter up to (40, 90)
e.select(0x80000008)
e.brush(5, BLUE, 2, 4)              # HS_CROSS, opaque background
e.rec(25, struct.pack("<I", colorref(YELLOW)))
e.select(5)
e.box(43, 10, 75, 40, 100)
e.ints(18, 1)                       # TRANSPARENT
e.box(43, 80, 75, 110, 100)
e.brush(6, WHITE)
e.select(6)
e.ints(20, 7)                       # R2_XORPEN: white over the chord's blue gives yellow
e.box(43, 100, 20, 120, 30)
e.ints(20, 13)
e.pen(7, MAGENTA, 1)
e.select(7)
e.rec(56, struct.pack("<4iI", 0, 0, 0, 0, 5) + struct.pack("<10i", 120, 80, 140, 80, 140, 110, 120, 110, 120, 80)
      + bytes([6, 2, 2, 2, 2 | 1]) + b"\0\0\0")   # a square outline drawn point by point
write("emf_curves.emf", e.bytes(), ["F %s 192 120",
      p(50, 30, RED), p(60, 38, RED), p(20, 55, WHITE), p(20, 30, WHITE), p(50, 55, WHITE),
      p(110, 15, BLUE), p(90, 35, BLUE), p(110, 60, WHITE), p(85, 15, WHITE),
      p(170, 30, GREEN), p(151, 11, WHITE), p(188, 48, WHITE), p(152, 30, GREEN),
      p(170, 61, BLACK), p(151, 78, BLACK), p(170, 80, WHITE), p(170, 98, WHITE),
      p(50, 110, BLACK), p(40, 91, BLACK),
      region("h", 12, 77, 38, 98, BLUE, YELLOW), region("h", 82, 77, 108, 98, BLUE, WHITE),
      p(110, 25, YELLOW),
      p(130, 80, MAGENTA), p(140, 95, MAGENTA), p(130, 110, MAGENTA), p(120, 95, MAGENTA), p(130, 95, WHITE)])

# --- EMF: bitmaps, blits with and without a source, pattern brushes, pixels. The WMF below draws the same.
BITMAP_CHECKS = [
      p(15, 15, RED), p(25, 15, GREEN), p(35, 15, BLUE), p(45, 15, BLACK),
      p(15, 25, YELLOW), p(25, 25, MAGENTA), p(35, 25, CYAN), p(45, 25, GRAY), p(52, 20, WHITE),
      p(60, 10, RED), p(63, 11, GRAY), p(65, 10, WHITE),
      p(71, 11, RED), p(76, 11, GREEN), p(71, 16, YELLOW), p(76, 16, MAGENTA), p(79, 10, WHITE),
      p(90, 10, RED), p(93, 11, GRAY),
      region("h", 12, 42, 58, 78, ORANGE, CYAN),
      p(115, 50, GREEN), p(98, 50, WHITE), p(132, 50, WHITE)]
# (the 4 x 2 picture stretched to 40 x 20 at (10, 10), copied at (60, 10), its top left quarter at (70, 10),
# set at (90, 10); an 8 x 8 pattern over 10..60 x 40..80; a brush blit over 100..130 x 40..60)
e = Emf(192, 96)
rows = [[RED, GREEN, BLUE, BLACK], [YELLOW, MAGENTA, CYAN, GRAY]]
e.stretch_dib(10, 10, 40, 20, rows)            # each source pixel 10 x 10
header, bits = dib24(rows)


def blt(kind, x, y, w, h, sx, sy, rop, dib=None, src=None):
    """BitBlt (76) or StretchBlt (77, with the source size src) from a packed DIB, or with no source."""
    fixed = 92 + (8 if src else 0)
    info, pixels = dib if dib else (b"", b"")
    off = 8 + fixed if dib else 0
    payload = struct.pack("<4iiiiiIii6fIIIIII", 0, 0, 0, 0, x, y, w, h, rop, sx, sy, 1, 0, 0, 1, 0, 0, 0, 0,
                          off, len(info), off + len(info) if dib else 0, len(pixels))
    if src:
        payload += struct.pack("<ii", *src)
    e.rec(kind, payload + info + pixels)


blt(76, 60, 10, 4, 2, 0, 0, 0xCC0020, (header, bits))            # BitBlt one to one at (60, 10)
blt(77, 70, 10, 8, 8, 0, 0, 0xCC0020, (header, bits), (2, 2))    # StretchBlt: the top left 2 x 2 into 8 x 8
dib_off = 8 + 68
e.rec(80, struct.pack("<4iiiiiiiIIIIIII", 0, 0, 0, 0, 90, 10, 0, 0, 4, 2, dib_off, len(header),
                      dib_off + len(header), len(bits), 0, 0, 2) + header + bits)   # SetDIBitsToDevice
ph, pb = dib24([[ORANGE] * 4 + [CYAN] * 4] * 8)
e.rec(94, struct.pack("<IIIIII", 1, 0, 32, len(ph), 32 + len(ph), len(pb)) + ph + pb)
e.select(1)
e.select(0x80000008)
e.box(43, 10, 40, 60, 80)                      # pattern: four columns orange, four cyan
e.brush(2, GREEN)
e.select(2)
blt(76, 100, 40, 30, 20, 0, 0, 0xF00021)                         # no source: the green brush
e.rec(15, struct.pack("<iiI", 150, 50, colorref(RED)))
e.stretch_dib(150, 10, 20, 10, rows, src=(0, 0, 2, 1))   # the bottom row's first two pixels
write("emf_bitmaps.emf", e.bytes(), ["F %s 192 96"] + BITMAP_CHECKS + [
      p(155, 15, YELLOW), p(165, 15, MAGENTA), p(172, 15, WHITE),
      p(150, 50, RED), p(151, 50, WHITE)])

# --- EMF: text through a logical font, with alignment, the dx array and an opaque rectangle.
e = Emf(192, 96)
e.font(1, -40, "Arial")
e.select(1)
e.rec(24, struct.pack("<I", colorref(BLUE)))         # text colour
e.ints(18, 1)                      # transparent background
e.text(10, 10, "HH")
e.rec(25, struct.pack("<I", colorref(YELLOW)))
e.text(10, 55, "I I", 2, (100, 50, 180, 90), [60, 10, 10])
e.ints(22, 2 | 24)                 # TA_RIGHT | TA_BASELINE: the text ends at x 185 and stands on y 40
e.rec(24, struct.pack("<I", colorref(GREEN)))
e.text(185, 40, "H")
write("emf_text.emf", e.bytes(), ["F %s 192 96",
      region("d", 150, 12, 185, 40, GREEN), region("n", 0, 0, 150, 96, GREEN), region("n", 150, 42, 192, 96, GREEN),
      region("n", 186, 0, 192, 96, GREEN),
      region("d", 10, 15, 40, 45, BLUE), region("d", 40, 15, 75, 45, BLUE),
      region("n", 0, 0, 192, 8, BLUE), region("n", 0, 0, 8, 96, BLUE), region("n", 80, 0, 192, 48, BLUE),
      region("d", 10, 60, 20, 90, BLUE), region("d", 80, 60, 90, 90, BLUE), region("n", 22, 60, 78, 90, BLUE),
      p(140, 70, YELLOW), p(98, 70, WHITE)])

# --- WMF: the same families through 16-bit records, with the window stretched over the picture.
w = Wmf(192, 96)
w.shorts(0x020B, 0, 0)             # window origin
w.shorts(0x020C, 96, 192)          # window extent (y, x): one unit a pixel
w.brush(RED)                       # slot 0
w.pen(BLACK, 0, 5)                 # slot 1: the null pen
w.select(0)
w.select(1)
w.box(0x041B, 10, 10, 50, 40)      # pixels 10..48 x 10..38
w.pen(BLUE)                        # slot 2
w.select(2)
w.shorts(0x0214, 10, 60)           # MoveTo (y, x)
w.shorts(0x0213, 10, 100)          # LineTo
w.brush(GREEN)                     # slot 3
w.select(3)
w.select(1)
w.points(0x0324, [(110, 10), (150, 10), (130, 40)])
w.brush(YELLOW)                    # slot 4
w.select(4)
w.box(0x0418, 100, 50, 140, 90)
w.delete(0)
w.brush(MAGENTA)                   # takes the freed slot 0
w.select(0)
w.rec(0x0538, struct.pack("<hhh", 2, 4, 4) + b"".join(struct.pack("<hh", *q) for q in
      [(150, 50), (190, 50), (190, 90), (150, 90), (160, 60), (180, 60), (180, 80), (160, 80)]))
w.shorts(0x001E)                   # save
w.box(0x0416, 10, 50, 50, 70)      # intersect clip
w.brush(CYAN)                      # slot 5
w.select(5)
w.box(0x041B, 0, 45, 95, 95)
w.shorts(0x0127, -1)               # restore
w.pen(BLACK, 3)                    # slot 6
w.select(6)
w.points(0x0325, [(10, 85), (90, 85)])
w.select(1)
w.select(0)
w.box(0x081A, 60, 45, 100, 85, 100, 65, 80, 45)   # pie: top right quarter of the circle at (80, 65)
w.select(4)
w.box(0x0830, 0, 0, 0, 0, 0, 0, 0, 0)             # empty chord: nothing
w.box(0x061C, 150, 2, 190, 40, 20, 20)            # round rectangle
w.shorts(0x0104, 6)                # R2_NOT over the round rectangle's middle
w.box(0x041B, 165, 15, 175, 25)
w.shorts(0x0104, 13)
w.rec(0x041F, struct.pack("<Ihh", colorref(RED), 45, 5))   # SetPixel (colour, y, x)
write("wmf_shapes.wmf", w.bytes(), ["F %s 192 96",
      p(30, 25, RED), p(11, 11, RED), p(47, 37, RED), p(8, 25, WHITE), p(51, 25, WHITE), p(30, 41, WHITE),
      p(80, 10, BLUE), p(61, 10, BLUE), p(80, 12, WHITE), p(80, 8, WHITE), p(102, 10, WHITE),
      p(130, 20, GREEN), p(113, 35, WHITE), p(147, 35, WHITE),
      p(120, 70, YELLOW), p(102, 52, WHITE),
      p(155, 70, MAGENTA), p(170, 70, WHITE), p(185, 85, MAGENTA),
      p(30, 60, CYAN), p(12, 52, CYAN), p(30, 75, WHITE), p(5, 60, WHITE), p(60, 60, WHITE),
      p(40, 85, BLACK), p(40, 82, WHITE), p(40, 88, WHITE),
      p(90, 55, MAGENTA), p(70, 75, WHITE),
      p(155, 30, YELLOW), p(151, 3, WHITE), p(170, 20, 0x0000FF), p(5, 45, RED)])

# --- WMF: a window twice the picture's size, moved and resized by later records.
w = Wmf(192, 96)
w.shorts(0x020C, 192, 384)         # window extent 384 x 192: half size on the picture
w.brush(RED)
w.pen(BLACK, 0, 5)
w.select(0)
w.select(1)
w.box(0x041B, 20, 20, 100, 80)     # pixels 10..48 x 10..38
w.shorts(0x020B, -100, -200)       # window origin (y, x): the picture's left edge is at x = -200
w.box(0x041B, -100, -100, -60, -80)  # pixels 50..68 x 0..8
w.shorts(0x0410, 2, 1, 2, 1)       # window extent halved: 192 x 96 from (-200, -100)
w.box(0x041B, -50, -50, -30, -30)  # pixels 150..168 x 50..68
write("wmf_window.wmf", w.bytes(), ["F %s 192 96",
      p(30, 25, RED), p(47, 37, RED), p(8, 25, WHITE), p(51, 25, WHITE), p(30, 41, WHITE),
      p(60, 5, RED), p(52, 2, RED), p(70, 5, WHITE), p(60, 10, WHITE),
      p(160, 60, RED), p(152, 52, RED), p(148, 60, WHITE), p(170, 60, WHITE)])

# --- WMF: bitmaps, blits, pattern brushes and text.
w = Wmf(192, 96)
header, bits = dib24(rows)
w.rec(0x0F43, struct.pack("<IHhhhhhhhh", 0xCC0020, 0, 2, 4, 0, 0, 20, 40, 10, 10) + header + bits)
w.rec(0x0940, struct.pack("<Ihhhhhh", 0xCC0020, 0, 0, 2, 4, 10, 60) + header + bits)        # DibBitBlt
w.rec(0x0B41, struct.pack("<Ihhhhhhhh", 0xCC0020, 2, 2, 0, 0, 8, 8, 10, 70) + header + bits)  # DibStretchBlt
w.rec(0x0D33, struct.pack("<Hhhhhhhhh", 0, 2, 0, 0, 0, 2, 4, 10, 90) + header + bits)      # SetDIBitsToDevice
w.rec(0x0F43, struct.pack("<IHhhhhhhhh", 0xCC0020, 0, 1, 2, 0, 0, 10, 20, 10, 100) + header + bits)  # bottom row
w.rec(0x0142, struct.pack("<HH", 5, 0) + ph + pb)  # pattern brush, slot 0
w.select(0)
w.pen(BLACK, 0, 5)                 # slot 1
w.select(1)
w.box(0x041B, 10, 40, 61, 81)
w.brush(GREEN)                     # slot 2
w.select(2)
w.rec(0x061D, struct.pack("<Ihhhh", 0xF00021, 20, 30, 40, 100))   # PatBlt (rop, h, w, y, x)
name = b"Arial".ljust(32, b"\0")
w.rec(0x02FB, struct.pack("<hhhhhBBBBBBBB", -30, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + name)  # slot 3
w.select(3)
w.rec(0x0209, struct.pack("<I", colorref(BLUE)))
w.shorts(0x0102, 1)                # transparent
w.rec(0x0521, struct.pack("<h", 2) + b"HH" + struct.pack("<hh", 10, 140))     # TextOut (count, text, y, x)
w.rec(0x0201, struct.pack("<I", colorref(YELLOW)))
w.rec(0x0A32, struct.pack("<hhhH4h", 60, 140, 3, 2, 140, 62, 190, 94) + b"I I\0" + struct.pack("<3h", 30, 10, 10))
write("wmf_bitmaps_text.wmf", w.bytes(), ["F %s 192 96"] + BITMAP_CHECKS + [
      p(105, 15, YELLOW), p(115, 15, MAGENTA), p(122, 15, WHITE),
      region("d", 140, 12, 160, 35, BLUE), region("d", 160, 12, 185, 35, BLUE), region("n", 100, 0, 138, 40, BLUE),
      region("d", 140, 64, 150, 90, BLUE), region("d", 180, 64, 190, 90, BLUE), region("n", 152, 64, 178, 90, BLUE),
      p(160, 64, YELLOW), p(160, 60, WHITE)])

with open(os.path.join(folder, "manifest.txt"), "w") as out:
    out.write("\n".join(manifest) + "\n")
