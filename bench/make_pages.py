#!/usr/bin/env python3
"""Writes the generated pages of bench/vs-mupdf.sh into a folder: dense text, many clipped paths, a large
image, and saved states under a clip of thousands of curved subpaths; with --kinds instead the once-slow kinds
(tiling-pattern cells that are transparency groups, drawn large or shown in many small fills, many CID fonts
with to-Unicode maps, a self-drawing Type 3 glyph, fills of thousands of random crossing lines, 200,000 fills of
one pattern, a pattern cell too costly to draw for every fill); with --paths the pages of bench/paths.sh (one
subpath of a million segments, a million small subpaths, 200,000 rectangle fills, filled curves, a long stroke,
a spiral stroke of a million segments, a clip of many triangles). Standard library only; the same bytes on
every run.

    make_pages.py [FOLDER [--kinds | --paths]]"""
import math
import random
import sys
import zlib


def pdf(content, resources="<< >>", extra=(), media="[0 0 612 792]"):
    """A one-page PDF (Letter unless media says otherwise) with the content stream, resources and extra objects
    (numbered from 5)."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox " + media.encode() + b" /Resources " + resources.encode() +
        b" /Contents 4 0 R >>",
        stream(b"", zlib.compress(content.encode()), b"/Filter /FlateDecode"),
    ] + list(extra)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(_, data, entries=b""):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def dense_text(rng):
    words = ["the", "of", "render", "page", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "glyph",
             "raster", "span", "clip", "vector", "pixel", "cache", "font", "stroke", "fill", "image"]
    c = ["BT"]
    y = 770
    size = 7
    while y > 20:
        line = " ".join(rng.choice(words) for _ in range(24))
        font = "/F%d" % (1 + (y // 7) % 3)
        c.append("%s %d Tf 1 0 0 1 24 %d Tm (%s) Tj" % (font, size, y, line))
        y -= size + 1
    c.append("ET")
    fonts = ("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
             "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
             "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>")
    return pdf("\n".join(c), fonts)


def clipped_paths(rng):
    c = []
    for _ in range(400):
        x, y = rng.uniform(20, 560), rng.uniform(20, 740)
        r = rng.uniform(10, 40)
        c.append("q %.2f %.2f m %.2f %.2f l %.2f %.2f l %.2f %.2f l h W n" %
                 (x, y - r, x + r * 1.2, y, x + r * 0.3, y + r, x - r, y + r * 0.4))
        c.append("%.2f %.2f %.2f rg" % (rng.random(), rng.random(), rng.random()))
        k = 0.5523 * r
        c.append("%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                 "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c f Q" %
                 (x + r, y, x + r, y + k, x + k, y + r, x, y + r, x - k, y + r, x - r, y + k, x - r, y,
                  x - r, y - k, x - k, y - r, x, y - r, x + k, y - r, x + r, y - k, x + r, y))
    return pdf("\n".join(c))


def large_image(rng):
    w, h = 1600, 2000
    rows = bytearray()
    for yy in range(h):
        rows.append(0)
        for xx in range(w):
            rows += bytes(((xx * 255 // w) ^ (yy & 0x1F), (yy * 255 // h), ((xx + yy) * 3) & 0xFF))
    image = stream(b"", zlib.compress(bytes(rows)),
                   b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                   b"/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 "
                   b"/Columns %d >>" % (w, h, w))
    return pdf("q 560 0 0 740 26 26 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", [image])


def clip_stack(_):
    # The shape of the pathological page the tests render: 3,013 blobs of five curves as one clip, then 5,200
    # saved states under it.
    c = []
    k = 4.0 / 3.0 * math.tan(math.pi / 10)
    r = 5.0
    for i in range(3013):
        cx, cy = 6.5 + 13.0 * (i % 47), 6.0 + 12.0 * (i // 47)
        c.append("%.2f %.2f m" % (cx + r, cy))
        for s in range(5):
            a0, a1 = 2 * math.pi * s / 5, 2 * math.pi * (s + 1) / 5
            x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
            x3, y3 = cx + r * math.cos(a1), cy + r * math.sin(a1)
            c.append("%.2f %.2f %.2f %.2f %.2f %.2f c" %
                     (x0 - k * r * math.sin(a0), y0 + k * r * math.cos(a0),
                      x3 + k * r * math.sin(a1), y3 - k * r * math.cos(a1), x3, y3))
        c.append("h")
    c.append("W n")
    for i in range(5200):
        j = i % 3013
        cx, cy = 6.5 + 13.0 * (j % 47), 6.0 + 12.0 * (j // 47)
        c.append("q %.2f g %.2f %.2f 12 12 re f Q" % ((i % 7) / 10.0, cx - 6, cy - 6))
    return pdf("\n".join(c))


def random_lines(rng):
    # 20 fills, each one polygon of 5,000 random vertices across the page: thousands of long edges cross
    # every row, and their order changes a little from each row to the next.
    c = []
    for i in range(20):
        c.append("%.2f %.2f %.2f rg" % (rng.random(), rng.random(), rng.random()))
        points = ["%.2f %.2f" % (rng.uniform(0, 612), rng.uniform(0, 792)) for _ in range(5000)]
        c.append(points[0] + " m " + " l ".join(points[1:]) + " l h " + ("f*" if i % 2 else "f"))
    return pdf("\n".join(c))


def disc_grid(n, first, step, r):
    # n x n filled discs of radius r, four Bezier quarters each, centred first + step * i on both axes.
    k = 0.5523
    discs = []
    for i in range(n):
        for j in range(n):
            cx, cy = first + step * i, first + step * j
            discs.append("%.2f %.2f m %s c %s c %s c %s c f" % (
                cx + r, cy,
                "%.2f %.2f %.2f %.2f %.2f %.2f" % (cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r),
                "%.2f %.2f %.2f %.2f %.2f %.2f" % (cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy),
                "%.2f %.2f %.2f %.2f %.2f %.2f" % (cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r),
                "%.2f %.2f %.2f %.2f %.2f %.2f" % (cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy)))
    return discs


def pattern_group_cells(_):
    # A tiling pattern whose 300-point cell draws a transparency group of half-transparent discs: at 300 dpi
    # the cells are too large for a tile and are drawn one by one, each into a group of its own.
    discs = disc_grid(7, 20, 40, 12)
    group = stream(b"", ("/GS gs 0.2 0.4 0.8 rg " + " ".join(discs)).encode(),
                   b"/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Group << /S /Transparency /I true >> "
                   b"/Resources << /ExtGState << /GS << /ca 0.6 >> >> >>")
    pattern = stream(b"", b"/G Do",
                     b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 300 300] /XStep 300 /YStep 300 "
                     b"/Resources << /XObject << /G 5 0 R >> >>")
    fills = "\n".join("/Pattern cs /P scn %d %d 572 752 re f" % (20 - i, 20 - i) for i in range(3))
    return pdf(fills, "<< /Pattern << /P 6 0 R >> >>", [group, pattern])


def pattern_group_fills(rng):
    # One tiling pattern, its 560-point cell a transparency group of half-transparent discs, painting 400
    # small shapes spread over the page: below about 120 dpi the cell goes through a tile for each shape.
    discs = disc_grid(8, 35, 70, 30)
    group = stream(b"", ("/GS gs 0.2 0.4 0.8 rg " + " ".join(discs) + " 0.9 0.3 0.1 rg 40 40 480 480 re f").encode(),
                   b"/Type /XObject /Subtype /Form /BBox [0 0 560 560] /Group << /S /Transparency /I true >> "
                   b"/Resources << /ExtGState << /GS << /ca 0.6 >> >> >>")
    pattern = stream(b"", b"/G Do",
                     b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 560 560] /XStep 560 /YStep 560 "
                     b"/Resources << /XObject << /G 5 0 R >> >>")
    fills = ["/Pattern cs /P scn"]
    for _ in range(400):
        x, y, w, h = rng.uniform(20, 570), rng.uniform(20, 750), rng.uniform(4, 24), rng.uniform(4, 24)
        fills.append("%.2f %.2f %.2f %.2f re f" % (x, y, w, h))
    return pdf("\n".join(fills), "<< /Pattern << /P 6 0 R >> >>", [group, pattern])


def pattern_square_fills(columns, rows):
    # columns x rows squares of 1.5 points on a 2-point grid, each its own fill of one tiling pattern whose
    # 4-point cell is solid black: hatched areas of a map or plan, one fill each.
    fills = ["/Pattern cs /P scn"]
    for j in range(rows):
        for i in range(columns):
            fills.append("%d %d 1.5 1.5 re f" % (2 * i, 2 * j))
    pattern = stream(b"", b"0 0 4 4 re f",
                     b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>")
    return pdf("\n".join(fills), "<< /Pattern << /P 5 0 R >> >>", [pattern],
               media="[0 0 %d %d]" % (2 * columns, 2 * rows))


def pattern_many_fills(_):
    # 200,000 fills of one pattern on a 1000 x 800 point page.
    return pattern_square_fills(500, 400)


def pattern_costly_cell(_):
    # An uncoloured pattern whose cell runs 2,000 fills, painting 20,000 squares each in a colour of its own, so
    # that no drawing of the cell can serve another square: the page's pattern work bound ends it.
    cell = "\n".join("%.2f %.2f 0.5 0.5 re f" % (0.2 * (k % 16), 0.2 * (k // 16 % 16)) for k in range(2000))
    pattern = stream(b"", cell.encode(),
                     b"/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>")
    fills = ["/CS cs"]
    for k in range(20000):
        fills.append("%.5f /P scn %d %d 1.5 1.5 re f" % (k / 20000.0, 2 * (k % 200), 2 * (k // 200)))
    return pdf("\n".join(fills), "<< /Pattern << /P 5 0 R >> /ColorSpace << /CS [/Pattern /DeviceGray] >> >>",
               [pattern], media="[0 0 400 200]")


def cid_fonts(rng):
    # Many Type 0 fonts over one embedded TrueType file, each with a ToUnicode map of its own: subset codes and
    # one code of three bytes, which no two-byte font can show.
    with open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb") as f:
        ttf = f.read()
    count = 400
    extra = [stream(b"", zlib.compress(ttf), b"/Filter /FlateDecode /Length1 %d" % len(ttf))]  # object 5
    fonts = []
    c = ["BT"]
    for i in range(count):
        base = 6 + 4 * len(fonts)
        codes = sorted(rng.sample(range(1, 3000), 120))
        cmap = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U%d def" % i,
                "1 begincodespacerange <0000> <FFFF> endcodespacerange", "%d beginbfchar" % (len(codes) + 1),
                "<%06X> <FFFD>" % (0xD00000 + i)]
        cmap += ["<%04X> <%04X>" % (code, 0x20 + code % 90) for code in codes]
        cmap += ["endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"]
        extra.append(b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVu%d /Encoding /Identity-H "
                     b"/DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (i, base + 1, base + 3))
        extra.append(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVu%d /CIDSystemInfo << /Registry "
                     b"(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 600 "
                     b"/CIDToGIDMap /Identity >>" % (i, base + 2))
        extra.append(b"<< /Type /FontDescriptor /FontName /DejaVu%d /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                     b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>" % i)
        extra.append(stream(b"", zlib.compress("\n".join(cmap).encode()), b"/Filter /FlateDecode"))
        fonts.append("/C%d %d 0 R" % (i, base))
        glyphs = "".join("%04X" % rng.choice(codes) for _ in range(12))
        c.append("/C%d 9 Tf 1 0 0 1 %d %d Tm <%s> Tj" % (i, 20 + (i % 5) * 115, 770 - (i // 5) * 9, glyphs))
    c.append("ET")
    return pdf("\n".join(c), "<< /Font << %s >> >>" % " ".join(fonts), extra)


def type3_self(_):
    # A Type 3 glyph that fills its box and shows eight copies of itself in its own font, each as large as
    # itself, shown once.
    glyph = stream(b"", b"1000 0 d0 0 0 1000 1000 re f 0.5 g BT /T 1000 Tf -3500 0 Td (aaaaaaaa) Tj ET")
    font = ("<< /Font << /T << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
            "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 97 /Widths [1000] "
            "/Encoding << /Differences [97 /a] >> /CharProcs << /a 5 0 R >> >> >> >>")
    return pdf("BT /T 300 Tf 150 250 Td (a) Tj ET", font, [glyph])


def triangles(count, rng):
    # One fill of COUNT tiny triangles (a scatter plot drawn as one path), 0.3 point across, spread over the
    # page.
    parts = []
    for _ in range(count):
        x = rng.randrange(3600, 58000) / 100
        y = rng.randrange(3600, 75000) / 100
        parts.append("%g %g m %g %g l %g %g l h\n" % (x, y, round(x + 0.3, 2), y, round(x + 0.15, 2), round(y + 0.3, 2)))
    return "".join(parts)


def walk(count, rng, step):
    # A random walk of COUNT steps of up to `step` points in each direction, turned back at the page's margins:
    # the trace of a plotted series or a scribble.
    x, y = 306.0, 396.0
    points = []
    for _ in range(count):
        x = min(max(x + rng.uniform(-step, step), 36), 576)
        y = min(max(y + rng.uniform(-step, step), 36), 756)
        points.append("%.2f %.2f" % (x, y))
    return points


def long_subpath(rng):
    # One subpath of a million segments up to 42 points long, filled: a closed random walk over the page,
    # hundreds of its edges crossing each row.
    points = walk(1000000, rng, 30)
    return pdf(points[0] + " m\n" + " l\n".join(points[1:]) + " l\nh f\n")


def many_subpaths(rng):
    # A million tiny triangles in one fill.
    return pdf(triangles(1000000, rng) + "f\n")


def rectangles(rng):
    # 200,000 fills of one rectangle each, from hairline bars to large blocks, half of them under stroke
    # adjustment's pixel snapping (the page's default) and half rotated.
    c = []
    for i in range(200000):
        x, y = rng.uniform(20, 560), rng.uniform(20, 740)
        w, h = rng.choice((0.4, 2, 8, 40)) * rng.random(), rng.choice((0.4, 2, 8, 40)) * rng.random()
        c.append("%.2f %.2f %.2f rg" % (rng.random(), rng.random(), rng.random()))
        if i % 2:
            c.append("q 0.866 0.5 -0.5 0.866 %.2f %.2f cm 0 0 %.2f %.2f re f Q" % (x, y, w, h))
        else:
            c.append("%.2f %.2f %.2f %.2f re f" % (x, y, w, h))
    return pdf("\n".join(c))


def curves(rng):
    # 30,000 filled rings and ellipses of four Bezier quarters each, some a few points across and some as
    # large as the page, half under the even-odd rule; then one fill of 100,000 curves winding over the page.
    c = []
    k = 0.5523
    for i in range(30000):
        cx, cy = rng.uniform(20, 590), rng.uniform(20, 770)
        r = rng.choice((1.5, 6, 30, 300)) * (0.2 + rng.random())
        c.append("%.2f %.2f %.2f rg" % (rng.random(), rng.random(), rng.random()))
        for rr in (r, r * 0.6):
            rx, ry = rr, rr * (0.4 + rng.random())
            c.append("%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                     "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c h" %
                     (cx + rx, cy, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry,
                      cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy,
                      cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry,
                      cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy))
        c.append("f*" if i % 2 else "f")
    points = walk(300001, rng, 20)
    c.append("0 0 0.5 rg " + points[0] + " m")
    for i in range(1, len(points) - 2, 3):
        c.append("%s %s %s c" % (points[i], points[i + 1], points[i + 2]))
    c.append("h f")
    return pdf("\n".join(c))


def long_stroke(rng):
    # One stroked polyline of 200,000 segments, 1.2 points wide with round joins, then the same line dashed.
    points = walk(200000, rng, 3)
    line = points[0] + " m\n" + " l\n".join(points[1:]) + " l\n"
    return pdf("1.2 w 1 J 1 j 0 0 0.6 RG " + line + "S\n0.8 w 0 J 0 j [4 2] 0 d 0.7 0 0 RG " + line + "S\n")


def spiral(_):
    # One stroke of a million segments, 1 point wide with round joins: a spiral of 100 turns from the page's
    # middle out to 280 points, each segment at most a fifth of a point long.
    segments, turns, r0, r1 = 1000000, 100, 2.0, 280.0
    points = []
    for i in range(segments + 1):
        t = i / segments
        a, r = 2 * math.pi * turns * t, r0 + (r1 - r0) * t
        points.append("%.2f %.2f" % (306 + r * math.cos(a), 396 + r * math.sin(a)))
    return pdf("1 w 1 j 0.1 0.3 0.1 RG " + points[0] + " m\n" + " l\n".join(points[1:]) + " l\nS\n")


def triangle_clip(rng):
    # A clip of 200,000 tiny triangles, under which the page is filled, then 40 large discs and rectangles.
    c = [triangles(200000, rng) + "W n", "0.2 0.5 0.2 rg 0 0 612 792 re f"]
    k = 0.5523
    for _ in range(40):
        cx, cy, r = rng.uniform(50, 560), rng.uniform(50, 740), rng.uniform(30, 250)
        c.append("%.2f %.2f %.2f rg" % (rng.random(), rng.random(), rng.random()))
        c.append("%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                 "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c f" %
                 (cx + r, cy, cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r, cx - k * r, cy + r, cx - r,
                  cy + k * r, cx - r, cy, cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r, cx + k * r, cy - r,
                  cx + r, cy - k * r, cx + r, cy))
        c.append("%.2f %.2f %.2f %.2f re f" % (rng.uniform(0, 500), rng.uniform(0, 700), r, r / 2))
    return pdf("\n".join(c))


PAGES = [("dense-text", dense_text), ("clipped-paths", clipped_paths), ("large-image", large_image),
         ("clip-stack", clip_stack)]
# Pages of kinds that were once slow, each timed on its own.
KINDS = [("pattern-group-cells", pattern_group_cells), ("pattern-group-fills", pattern_group_fills),
         ("cid-fonts", cid_fonts), ("type3-self", type3_self), ("random-lines", random_lines),
         ("pattern-many-fills", pattern_many_fills), ("pattern-costly-cell", pattern_costly_cell)]
# Pages of paths that stress scan conversion, each timed on its own (bench/paths.sh).
PATHS = [("long-subpath", long_subpath), ("many-subpaths", many_subpaths), ("rectangles", rectangles),
         ("curves", curves), ("long-stroke", long_stroke), ("spiral", spiral), ("triangle-clip", triangle_clip)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    choice = sys.argv[2] if len(sys.argv) > 2 else ""
    pages = {"--kinds": KINDS, "--paths": PATHS}.get(choice, PAGES)
    for name, make in pages:
        with open("%s/%s.pdf" % (folder, name), "wb") as f:
            f.write(make(random.Random(7)))


if __name__ == "__main__":
    main()
