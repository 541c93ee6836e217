#!/usr/bin/python3
"""Writes engine/fonts/PdfStandardFontTables.cpp: the base encodings of PDF fonts, the metrics and advance
widths of the 14 standard fonts and the table of their alias names.

Sources, all Debian packages:
- ruby-prawn: Adobe's AFM files of the 14 standard fonts (/usr/share/ruby-prawn/fonts): ascent, descent,
  bounding box and every glyph's width; Symbol and ZapfDingbats take the top and bottom of their bounding box
  as ascent and descent.
- python3-reportlab: the MacRoman, WinAnsi, MacExpert, Symbol and ZapfDingbats encodings of PDF fonts. The
  Standard encoding is the one the font-file parsers already carry (kFontStandardEncoding); this script checks
  that it agrees with both reportlab's and the codes of the AFM files.

Run from the repository root (after apt-get install ruby-prawn python3-reportlab):

    /usr/bin/python3 tools/fonttables2/generate_standard_fonts.py            # rewrites the committed file
    /usr/bin/python3 tools/fonttables2/generate_standard_fonts.py --stdout   # prints it instead
    /usr/bin/python3 tools/fonttables2/generate_standard_fonts.py --afm DIR  # AFM files from another folder
"""

import os
import re
import sys

from reportlab.pdfbase import _fontdata

OUTPUT = os.path.join("engine", "fonts", "PdfStandardFontTables.cpp")
AFM_DIR = "/usr/share/ruby-prawn/fonts"

# The 14 standard fonts in record order, with the C identifier stem of their tables and their default encoding.
FONTS = [
    ("Courier", "Courier", "Standard"),
    ("Courier-Bold", "CourierBold", "Standard"),
    ("Courier-BoldOblique", "CourierBoldOblique", "Standard"),
    ("Courier-Oblique", "CourierOblique", "Standard"),
    ("Helvetica", "Helvetica", "Standard"),
    ("Helvetica-Bold", "HelveticaBold", "Standard"),
    ("Helvetica-BoldOblique", "HelveticaBoldOblique", "Standard"),
    ("Helvetica-Oblique", "HelveticaOblique", "Standard"),
    ("Symbol", "Symbol", "Symbol"),
    ("Times-Bold", "TimesBold", "Standard"),
    ("Times-BoldItalic", "TimesBoldItalic", "Standard"),
    ("Times-Italic", "TimesItalic", "Standard"),
    ("Times-Roman", "TimesRoman", "Standard"),
    ("ZapfDingbats", "ZapfDingbats", "ZapfDingbats"),
]

# Names under which documents commonly ask for the standard fonts (spaces removed), with the font each means.
# The 14 standard names are aliases of themselves, so a lookup of the alias table finds them too.
ALIASES = [(name, name) for name, _, _ in FONTS] + [
    ("Arial", "Helvetica"),
    ("Arial,Bold", "Helvetica-Bold"),
    ("Arial,BoldItalic", "Helvetica-BoldOblique"),
    ("Arial,Italic", "Helvetica-Oblique"),
    ("Arial-Bold", "Helvetica-Bold"),
    ("Arial-BoldItalic", "Helvetica-BoldOblique"),
    ("Arial-Italic", "Helvetica-Oblique"),
    ("ArialMT", "Helvetica"),
    ("Arial-BoldMT", "Helvetica-Bold"),
    ("Arial-BoldItalicMT", "Helvetica-BoldOblique"),
    ("Arial-ItalicMT", "Helvetica-Oblique"),
    ("Courier,Bold", "Courier-Bold"),
    ("Courier,BoldItalic", "Courier-BoldOblique"),
    ("Courier,Italic", "Courier-Oblique"),
    ("CourierNew", "Courier"),
    ("CourierNew,Bold", "Courier-Bold"),
    ("CourierNew,BoldItalic", "Courier-BoldOblique"),
    ("CourierNew,Italic", "Courier-Oblique"),
    ("CourierNew-Bold", "Courier-Bold"),
    ("CourierNew-BoldItalic", "Courier-BoldOblique"),
    ("CourierNew-Italic", "Courier-Oblique"),
    ("CourierNewPSMT", "Courier"),
    ("CourierNewPS-BoldMT", "Courier-Bold"),
    ("CourierNewPS-BoldItalicMT", "Courier-BoldOblique"),
    ("CourierNewPS-ItalicMT", "Courier-Oblique"),
    ("Helvetica,Bold", "Helvetica-Bold"),
    ("Helvetica,BoldItalic", "Helvetica-BoldOblique"),
    ("Helvetica,Italic", "Helvetica-Oblique"),
    ("Helvetica-BoldItalic", "Helvetica-BoldOblique"),
    ("Helvetica-Italic", "Helvetica-Oblique"),
    ("Symbol,Bold", "Symbol"),
    ("Symbol,BoldItalic", "Symbol"),
    ("Symbol,Italic", "Symbol"),
    ("TimesNewRoman", "Times-Roman"),
    ("TimesNewRoman,Bold", "Times-Bold"),
    ("TimesNewRoman,BoldItalic", "Times-BoldItalic"),
    ("TimesNewRoman,Italic", "Times-Italic"),
    ("TimesNewRoman-Bold", "Times-Bold"),
    ("TimesNewRoman-BoldItalic", "Times-BoldItalic"),
    ("TimesNewRoman-Italic", "Times-Italic"),
    ("TimesNewRomanPS", "Times-Roman"),
    ("TimesNewRomanPS-Bold", "Times-Bold"),
    ("TimesNewRomanPS-BoldItalic", "Times-BoldItalic"),
    ("TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"),
    ("TimesNewRomanPS-BoldMT", "Times-Bold"),
    ("TimesNewRomanPS-Italic", "Times-Italic"),
    ("TimesNewRomanPS-ItalicMT", "Times-Italic"),
    ("TimesNewRomanPSMT", "Times-Roman"),
    ("TimesNewRomanPSMT,Bold", "Times-Bold"),
    ("TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"),
    ("TimesNewRomanPSMT,Italic", "Times-Italic"),
]

# reportlab's name of each base encoding, with the C name of the generated table.
ENCODINGS = [
    ("MacRomanEncoding", "kMacRomanEncoding"),
    ("WinAnsiEncoding", "kWinAnsiEncoding"),
    ("MacExpertEncoding", "kMacExpertEncoding"),
    ("SymbolEncoding", "kSymbolEncoding"),
    ("ZapfDingbatsEncoding", "kZapfDingbatsEncoding"),
]


def read_afm(path):
    """Header values and the (code, width, name) rows of an AFM file, in file order."""
    header = {}
    rows = []
    in_metrics = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                in_metrics = True
                continue
            if line.startswith("EndCharMetrics"):
                in_metrics = False
                continue
            if in_metrics:
                fields = dict(part.strip().split(None, 1) for part in line.split(";") if part.strip())
                rows.append((int(fields["C"]), int(fields["WX"]), fields["N"]))
            elif " " in line:
                key, value = line.split(None, 1)
                header.setdefault(key, value)
    return header, rows


def standard_encoding_from_parsers():
    """kFontStandardEncoding of engine/fonts/FontFileTables.cpp, as a list of 256 names or None."""
    text = open(os.path.join("engine", "fonts", "FontFileTables.cpp"), encoding="ascii").read()
    body = re.search(r"kFontStandardEncoding\[256\] = \{(.*?)\};", text, re.S).group(1)
    values = [m.group(0) for m in re.finditer(r'nullptr|"[^"]*"', body)]
    assert len(values) == 256, len(values)
    return [None if v == "nullptr" else v.strip('"') for v in values]


def c_string(text):
    assert all(32 < ord(ch) < 127 and ch not in '"\\' for ch in text), text
    return '"' + text + '"'


def encoding_table(cname, names):
    out = ["const char* const %s[256] = {" % cname]
    for row in range(0, 256, 8):
        cells = ["nullptr" if n is None else c_string(n) for n in names[row:row + 8]]
        out.append("    " + ", ".join(cells) + ",  // %d" % row)
    out.append("};")
    return out


def render(afm_dir):
    out = []
    out.append("// Generated by tools/fonttables2/generate_standard_fonts.py from Adobe's AFM files of the 14 standard")
    out.append("// fonts (Debian's ruby-prawn) and the PDF base encodings of python3-reportlab; do not edit.")
    out.append("//")
    out.append("// The AFM files carry this notice:")
    header, _ = read_afm(os.path.join(afm_dir, "Helvetica.afm"))
    out.append("// " + header["Notice"])
    out.append("")
    out.append('#include "engine/fonts/FontFileTables.h"')
    out.append('#include "engine/fonts/PdfStandardFonts.h"')
    out.append("")

    standard = standard_encoding_from_parsers()
    reportlab_standard = [n or None for n in _fontdata.encodings["StandardEncoding"]]
    assert standard == reportlab_standard, "Standard encodings disagree"
    encodings = {"Standard": "kFontStandardEncoding"}
    for rl_name, cname in ENCODINGS:
        names = [n or None for n in _fontdata.encodings[rl_name]]
        assert len(names) == 256
        out.extend(encoding_table(cname, names))
        out.append("")
        encodings[rl_name.replace("Encoding", "")] = cname

    records = []
    tables = {}  # width rows -> the C name of the table that holds them (the oblique faces share theirs)
    for name, stem, encoding in FONTS:
        header, rows = read_afm(os.path.join(afm_dir, name + ".afm"))
        assert header["FontName"] == name, name
        bbox = [int(v) for v in header["FontBBox"].split()]
        if "Ascender" in header:
            ascent, descent = int(header["Ascender"]), int(header["Descender"])
        else:
            ascent, descent = bbox[3], bbox[1]
        # The AFM codes are the font's built-in encoding: they must agree with the table the record points to.
        table = standard if encoding == "Standard" else [n or None for n in
                                                         _fontdata.encodings[encoding + "Encoding"]]
        for code, _, glyph in rows:
            if code >= 0 and not (encoding == "Symbol" and code == 0xA0):
                assert table[code] == glyph, (name, code, glyph, table[code])
        key = tuple((glyph, width) for _, width, glyph in rows)
        if key not in tables:
            tables[key] = "k%sWidths" % stem
            out.append("const PdfStandardFontWidthEntry %s[%d] = {" % (tables[key], len(rows)))
            for _, width, glyph in rows:
                out.append("    {%s, %d}," % (c_string(glyph), width))
            out.append("};")
            out.append("")
        records.append("    {%s, %s, %d, %d, {%d, %d, %d, %d}, %s, %d, nullptr}," %
                       (c_string(name), encodings[encoding], ascent, descent, bbox[0], bbox[1], bbox[2],
                        bbox[3], tables[key], len(rows)))

    out.append("PdfStandardFont kStandardFonts[kStandardFontCount] = {")
    out.extend(records)
    out.append("};")
    out.append("")

    aliases = sorted(ALIASES, key=lambda row: row[0].encode("ascii"))
    assert len(aliases) == 65 and len({a for a, _ in aliases}) == 65
    out.append("const PdfStandardFontAlias kStandardFontAliases[kStandardFontAliasCount] = {")
    for alias, target in aliases:
        assert " " not in alias and target in [n for n, _, _ in FONTS]
        out.append("    {%s, %s}," % (c_string(alias), c_string(target)))
    out.append("};")
    out.append("")
    return "\n".join(out)


def main():
    afm_dir = AFM_DIR
    args = sys.argv[1:]
    if "--afm" in args:
        afm_dir = args[args.index("--afm") + 1]
    text = render(afm_dir)
    if "--stdout" in args:
        sys.stdout.write(text)
    else:
        with open(OUTPUT, "w", encoding="ascii") as f:
            f.write(text)


if __name__ == "__main__":
    main()
