#!/usr/bin/python3
"""Expected values for the font-file parser tests, computed with fontTools (python3-fonttools).

Commands (one line of output per fact, fields separated by tabs):
  identify FILE...        path, expected identification name
  cff FILE FACE N         name, cid flag, glyph count, charset samples, encoding, CID-map samples
  cmap FILE FACE N        cmap subtable samples (formats 0, 2, 4, 6 and 12) and post-table names
  type1 FILE              font name and encoding
N bounds the number of sampled glyphs or codes per table, so that the tests stay quick.
"""
import sys

from fontTools import t1Lib
from fontTools.ttLib import TTFont


def sample(items, n):
    items = list(items)
    if len(items) <= n:
        return items
    step = len(items) / n
    return [items[int(i * step)] for i in range(n)] + [items[-1]]


def cff_kind(top):
    return "cid" if "ROS" in top.rawDict else "8bit"


def identify(path):
    try:
        data = open(path, "rb").read(64)
    except OSError:
        return "kError"
    if data.startswith(b"%!PS-AdobeFont-1") or data.startswith(b"%!FontType1"):
        return "kType1Pfa"
    if data[:2] == b"\x80\x01" and (data[6:22] == b"%!PS-AdobeFont-1" or data[6:17] == b"%!FontType1"):
        return "kType1Pfb"
    if data[:4] in (b"\x00\x01\x00\x00", b"true"):
        return "kTrueType"
    if data[:4] in (b"ttcf", b"OTTO"):
        font = TTFont(path, fontNumber=0, lazy=True)
        if font.sfntVersion != "OTTO":
            return "kTrueTypeCollection"
        if "CFF " not in font:
            return "kUnknown"
        return "kOpenTypeCff8Bit" if cff_kind(font["CFF "].cff.topDictIndex[0]) == "8bit" else "kOpenTypeCffCid"
    if data[:2] == b"\x01\x00" or data[1:3] == b"\x01\x00":
        from fontTools.cffLib import CFFFontSet
        import io
        cff = CFFFontSet()
        try:
            raw = open(path, "rb").read()
            cff.decompile(io.BytesIO(raw if raw[0] == 1 else raw[1:]), None)
            return "kCff8Bit" if cff_kind(cff.topDictIndex[0]) == "8bit" else "kCffCid"
        except Exception:
            return "kUnknown"
    return "kUnknown"


def cff(path, face, n):
    font = TTFont(path, fontNumber=face, lazy=True)
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    print("name", cff.fontNames[0], sep="\t")
    print("kind", cff_kind(top), sep="\t")
    charset = top.charset
    print("glyphs", len(charset), sep="\t")
    if cff_kind(top) == "cid":
        cids = [0 if g == ".notdef" else int(g[3:]) for g in charset]
        for gid in sample(range(len(cids)), n):
            print("cid", gid, cids[gid], sep="\t")
        best = {}
        for gid, cid in enumerate(cids):
            best[cid] = gid
        size = max(cids) + 1
        print("mapsize", size, sep="\t")
        for cid in sample(range(size), n):
            print("map", cid, best.get(cid, 0), sep="\t")
    else:
        for gid in sample(range(len(charset)), n):
            print("glyphname", gid, charset[gid], sep="\t")
        enc = top.Encoding
        if isinstance(enc, str):
            print("encoding", enc, sep="\t")
        else:
            for code, glyph in enumerate(enc):
                if glyph != ".notdef":
                    print("code", code, glyph, sep="\t")


def cmap(path, face, n):
    font = TTFont(path, fontNumber=face, lazy=True)
    order = font.getGlyphOrder()
    gid = {name: i for i, name in enumerate(order)}
    print("glyphs", font["maxp"].numGlyphs, sep="\t")
    for index, table in enumerate(font["cmap"].tables):
        if table.format not in (0, 2, 4, 6, 12):
            continue
        mapping = table.cmap
        codes = sample(sorted(mapping), n)
        # Codes with no mapping must give glyph 0.
        missing = [c for c in (0x1, 0x7F, 0x9F, 0xFFFE, 0xFFFF) if c not in mapping]
        print("subtable", index, table.platformID, table.platEncID, table.format, sep="\t")
        for code in codes:
            print("map", index, code, gid[mapping[code]], sep="\t")
        for code in missing:
            if table.format != 0 or code < 256:
                print("map", index, code, 0, sep="\t")
    post = font["post"]
    if post.formatType == 2:
        names = set(order)
        for i in sample(range(len(order)), n):
            name = order[i]
            # fontTools renames duplicates (name#1); those are left out.
            if "#" in name or name + "#1" in names:
                continue
            print("post", name, i, sep="\t")


def type1(path):
    font = t1Lib.T1Font(path)
    font.parse()
    print("name", font.font["FontName"], sep="\t")
    enc = font.font["Encoding"]
    if enc == "StandardEncoding" or isinstance(enc, str):
        print("encoding", enc, sep="\t")
        return
    for code, glyph in enumerate(enc):
        if glyph != ".notdef":
            print("code", code, glyph, sep="\t")


def main():
    cmd = sys.argv[1]
    if cmd == "identify":
        for path in sys.argv[2:]:
            print(path, identify(path), sep="\t")
    elif cmd == "cff":
        cff(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "cmap":
        cmap(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "type1":
        type1(sys.argv[2])


if __name__ == "__main__":
    main()
