#!/usr/bin/python3
"""Writes sample.pdf: three small pages of text, shapes and colour for trying vellumorcmd.

Run with Debian's Python (it has reportlab): /usr/bin/python3 examples/make_sample.py
"""
import os

from reportlab.lib import colors
from reportlab.lib.pagesizes import A5
from reportlab.pdfgen import canvas

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "sample.pdf")

c = canvas.Canvas(out, pagesize=A5, invariant=1)
c.setTitle("Vellumor sample")
c.setAuthor("Vellumor")
width, height = A5

# Page 1: a heading, body text and a row of coloured boxes.
c.setFont("Helvetica-Bold", 22)
c.drawString(40, height - 70, "Vellumor sample")
c.setFont("Helvetica", 11)
text = c.beginText(40, height - 100)
for line in ["Page one of three.",
             "Each page of this file becomes one image file:",
             "vellumorcmd -i sample.pdf -o out -t png"]:
    text.textLine(line)
c.drawText(text)
for i, colour in enumerate([colors.red, colors.orange, colors.gold, colors.green, colors.blue]):
    c.setFillColor(colour)
    c.rect(40 + i * 64, height - 220, 56, 56, stroke=0, fill=1)
c.showPage()

# Page 2: strokes, a circle and a gradient made of bands.
c.setFont("Times-Roman", 18)
c.drawString(40, height - 70, "Page two: lines and curves")
c.setStrokeColor(colors.black)
for i in range(10):
    c.setLineWidth(0.5 + i * 0.5)
    c.line(40, height - 110 - i * 14, width - 40, height - 100 - i * 14)
c.setFillColor(colors.Color(0.2, 0.5, 0.8))
c.circle(width / 2, 180, 70, stroke=1, fill=1)
for i in range(32):
    c.setFillColor(colors.Color(i / 31.0, 0.2, 1 - i / 31.0))
    c.rect(40 + i * 10.5, 60, 10.5, 30, stroke=0, fill=1)
c.showPage()

# Page 3: a rotated word and a table of numbers in Courier.
c.setFont("Courier", 12)
for row in range(12):
    c.drawString(40, height - 70 - row * 16, "  ".join("%4d" % (row * 7 + col) for col in range(7)))
c.saveState()
c.translate(width / 2, 140)
c.rotate(30)
c.setFont("Helvetica-Bold", 36)
c.setFillColor(colors.darkred)
c.drawCentredString(0, 0, "Page three")
c.restoreState()
c.showPage()
c.save()
