#!/usr/bin/python3
"""Makes the PDFs of the font text tests in the folder given as the only argument, with files that tell the
expected text and widths:

- reportlab-standard.pdf: the standard 14 fonts (not embedded) in WinAnsi and their own encodings.
- reportlab-truetype.pdf: an embedded TrueType subset of DejaVu Sans.
- cairo.pdf: cairo's embedded fonts (a TrueType face and an OpenType-CFF face, as CID-keyed fonts).
- ps2pdf.pdf: Ghostscript's embedded Type 1C subsets of the URW fonts, one of them re-encoded.
- widths.txt: per line, the width at size 1000 that reportlab computes, a tab, and the string drawn.
"""
import os
import subprocess
import sys

import cairo
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

out = sys.argv[1]
widths = []


def draw(c, font, y, text, size=12):
    c.setFont(font, size)
    c.drawString(72, y, text)
    widths.append("%.3f\t%s" % (pdfmetrics.stringWidth(text, font, 1000), text))


c = canvas.Canvas(os.path.join(out, "reportlab-standard.pdf"))
y = 760
for font, text in [
    ("Helvetica", "Hello World, caf\u00e9 \u20ac 100"),
    ("Helvetica-Bold", "Bold na\u00efve fa\u00e7ade"),
    ("Times-Roman", "\u201cQuoted\u201d \u2013 dash and \u00bd"),
    ("Times-BoldItalic", "Times bold italic \u00df"),
    ("Courier", "mono 0123456789"),
    ("Courier-Oblique", "oblique {braces} [brackets]"),
    ("Symbol", "\u03b1\u03b2\u03b3 \u03b4 \u2211"),
]:
    draw(c, font, y, text)
    y -= 24
c.save()

pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
c = canvas.Canvas(os.path.join(out, "reportlab-truetype.pdf"))
draw(c, "DejaVu", 760, "\u00c4rger \u00fcber \u03a9mega \u0416\u0443\u043a")
draw(c, "DejaVu", 730, "Plain ASCII line 42")
c.save()

surface = cairo.PDFSurface(os.path.join(out, "cairo.pdf"), 595, 842)
ctx = cairo.Context(surface)
ctx.set_font_size(14)
ctx.select_font_face("DejaVu Sans")
ctx.move_to(72, 100)
ctx.show_text("Cairo text \u00c4\u00d6\u00dc \u03b1\u03b2")
ctx.select_font_face("Nimbus Roman")
ctx.move_to(72, 140)
ctx.show_text("Serif line from an OpenType face")
surface.finish()

ps = os.path.join(out, "ps2pdf.ps")
with open(ps, "w", encoding="latin-1") as f:
    f.write("%!PS\n"
            "/Times-Roman findfont 14 scalefont setfont 72 700 moveto (Hello from PostScript) show\n"
            "/Helvetica findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
            "/Encoding ISOLatin1Encoding def currentdict end /Latin exch definefont pop\n"
            "/Latin findfont 14 scalefont setfont 72 670 moveto (Gr\xfc\xdfe aus \xc4gypten) show\n"
            "showpage\n")
subprocess.run(["ps2pdf", ps, os.path.join(out, "ps2pdf.pdf")], check=True)

with open(os.path.join(out, "widths.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(widths) + "\n")
