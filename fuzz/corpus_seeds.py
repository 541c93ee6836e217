#!/usr/bin/env python3
"""Seeds for the fuzz targets, taken from the shared corpus at run time (nothing of it is copied into the
repository): whole PDFs, their raw streams by filter with the parameters each target reads from its first bytes,
embedded fonts, CMaps, the decoder test files, and small images that Pillow writes.

    corpus_seeds.py SHARED_DIR OUT_DIR [TARGET...]
"""
import glob
import hashlib
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

MAX_SEED = 1 << 20


def save(out, target, data, wanted):
    if target not in wanted or not data or len(data) > MAX_SEED:
        return
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


def num(value, default):
    return value if isinstance(value, int) and not isinstance(value, bool) else default


def flag(value, default):
    return value if isinstance(value, bool) else default


def streams_of(pdf, tmp):
    """(dictionary, raw data, objects) for every stream of a PDF, through qpdf's JSON form."""
    prefix = os.path.join(tmp, "s")
    out_json = os.path.join(tmp, "out.json")
    for f in glob.glob(prefix + "*"):
        os.remove(f)
    if subprocess.run(["qpdf", "--json=2", "--json-stream-data=file", "--json-stream-prefix=" + prefix,
                       "--decode-level=none", pdf, out_json], capture_output=True).returncode not in (0, 3):
        return []
    try:
        objects = json.load(open(out_json))["qpdf"][1]
    except (ValueError, KeyError, IndexError):
        return []
    found = []
    for key, value in objects.items():
        stream = value.get("stream") if isinstance(value, dict) else None
        if not stream or "datafile" not in stream:
            continue
        with open(stream["datafile"], "rb") as f:
            found.append((key, stream["dict"], f.read()))
    return found, objects


def first_filter(d):
    f = d.get("/Filter")
    if isinstance(f, list):
        return (f[0] if f else None), (len(f) == 1)
    return f, True


def params(d):
    p = d.get("/DecodeParms")
    if isinstance(p, list):
        p = p[0] if p else None
    return p if isinstance(p, dict) else {}


def ref_key(value):
    m = re.match(r"(\d+) (\d+) R$", value) if isinstance(value, str) else None
    return "obj:%s %s R" % (m.group(1), m.group(2)) if m else None


def plain(d, data):
    """Stream data with a lone Flate filter removed."""
    f, single = first_filter(d)
    if f is None:
        return data
    if f == "/FlateDecode" and single:
        try:
            return zlib.decompress(data)
        except zlib.error:
            return None
    return None


def pdf_seeds(pdf, out, wanted, tmp):
    got = streams_of(pdf, tmp)
    if not got:
        return
    streams, objects = got
    by_key = {k: (d, data) for k, d, data in streams}
    roles = {}
    for value in objects.values():
        dictionary = value.get("value") if isinstance(value, dict) else None
        if not isinstance(dictionary, dict):
            continue
        for key, role in (("/FontFile", "FontType1"), ("/FontFile2", "FontTrueType"), ("/FontFile3", "FontFile3"),
                          ("/ToUnicode", "ToUnicode"), ("/Encoding", "CMap")):
            r = ref_key(dictionary.get(key))
            if r:
                roles[r] = role
    for key, d, data in streams:
        f, single = first_filter(d)
        p = params(d)
        if f == "/FlateDecode":
            save(out, "Flate", struct.pack(">BhBB", num(p.get("/Predictor"), 1) & 255,
                                           max(-32768, min(32767, num(p.get("/Columns"), 1))),
                                           num(p.get("/Colors"), 1) & 255, num(p.get("/BitsPerComponent"), 8) & 255)
                 + data, wanted)
        elif f == "/LZWDecode":
            save(out, "Lzw", struct.pack(">BhBBb", num(p.get("/Predictor"), 1) & 255,
                                         max(-32768, min(32767, num(p.get("/Columns"), 1))),
                                         num(p.get("/Colors"), 1) & 255, num(p.get("/BitsPerComponent"), 8) & 255,
                                         num(p.get("/EarlyChange"), 1)) + data, wanted)
        elif f == "/RunLengthDecode":
            save(out, "RunLength", data, wanted)
        elif f == "/ASCIIHexDecode":
            save(out, "AsciiHex", data, wanted)
        elif f == "/ASCII85Decode":
            save(out, "Ascii85", data, wanted)
        elif f == "/DCTDecode":
            save(out, "Dct", bytes([num(p.get("/ColorTransform"), -1) + 1]) + data, wanted)
        elif f == "/JPXDecode":
            save(out, "Jpx", data, wanted)
        elif f == "/CCITTFaxDecode":
            save(out, "Ccitt", struct.pack(">bBBhhBB", max(-128, min(127, num(p.get("/K"), 0))),
                                           flag(p.get("/EndOfLine"), False), flag(p.get("/EncodedByteAlign"), False),
                                           max(-32768, min(32767, num(p.get("/Columns"), 1728))),
                                           max(-32768, min(32767, num(p.get("/Rows"), 0))),
                                           flag(p.get("/EndOfBlock"), True), flag(p.get("/BlackIs1"), False))
                 + data, wanted)
        elif f == "/JBIG2Decode":
            g = by_key.get(ref_key(p.get("/JBIG2Globals")))
            globals_data = g[1] if g else b""
            save(out, "Jbig2", struct.pack(">H", len(globals_data)) + globals_data + data, wanted)
        role = roles.get(key)
        if role:
            body = plain(d, data)
            if body is None:
                continue
            if role == "FontFile3":
                role = "FontTrueType" if d.get("/Subtype") == "/OpenType" else "FontCff"
            save(out, role, body, wanted)


def jbig2_embedded(data):
    """The segments of a sequential JBIG2 file without its file header, or None."""
    if data[:8] != b"\x97JB2\r\n\x1a\n" or len(data) < 9:
        return None
    flags = data[8]
    if not flags & 1:
        return None  # random-access organisation
    return data[9 if flags & 2 else 13:]


def image_seeds(out, wanted, shared):
    try:
        from PIL import Image
    except ImportError:
        return
    kinds = {"BMP": 1, "GIF": 2, "JPEG": 3, "PNG": 4, "ICO": 5, "TIFF": 6, "TGA": 7, "PCX": 8, "PPM": 14}
    pictures = []
    for mode in ("1", "L", "P", "RGB", "RGBA"):
        img = Image.new(mode if mode != "RGBA" else "RGBA", (13, 7))
        for x in range(13):
            for y in range(7):
                img.putpixel((x, y), (x * 19 + y * 7) % 256 if mode in ("L", "P") else
                             ((x + y) % 2 if mode == "1" else ((x * 19) % 256, (y * 37) % 256, 99, 200)[:len(mode)]))
        pictures.append(img)
    for fmt, code in kinds.items():
        for img in pictures:
            buf = io.BytesIO()
            try:
                (img.convert("RGB") if fmt == "JPEG" and img.mode not in ("L", "RGB") else img).save(buf, fmt)
            except (OSError, ValueError, KeyError):
                continue
            save(out, "ImageDecode", bytes([code]) + buf.getvalue(), wanted)
            save(out, "ImageDecode", bytes([0]) + buf.getvalue(), wanted)
    for path in glob.glob(os.path.join(shared, "corpus/decoders/jpeg2000/*.jp*")):
        save(out, "ImageDecode", bytes([11]) + open(path, "rb").read(), wanted)
    for path in glob.glob(os.path.join(shared, "corpus/decoders/ccitt-tiff/*.tiff")):
        save(out, "ImageDecode", bytes([6]) + open(path, "rb").read(), wanted)
    save(out, "ImageDecode", bytes([9, 0, 0, 13, 7]) + bytes(14), wanted)  # WBMP: type 0, 13 x 7


def main():
    shared, out = sys.argv[1], sys.argv[2]
    wanted = set(sys.argv[3:])
    pdfs = sorted(glob.glob(os.path.join(shared, "corpus/**/*.pdf"), recursive=True))
    for pdf in pdfs:
        data = open(pdf, "rb").read()
        for target in ("PdfObject", "Xref", "Content"):
            save(out, target, data, wanted)
    with tempfile.TemporaryDirectory() as tmp:
        for pdf in pdfs:
            pdf_seeds(pdf, out, wanted, tmp)
        for tiff in glob.glob(os.path.join(shared, "corpus/decoders/ccitt-tiff/*.tiff")):
            made = os.path.join(tmp, "ccitt.pdf")
            if subprocess.run(["tiff2pdf", "-o", made, tiff], capture_output=True).returncode == 0:
                pdf_seeds(made, out, wanted, tmp)
    for path in sorted(glob.glob(os.path.join(shared, "corpus/decoders/jbig2/*.jbig2"))):
        page = jbig2_embedded(open(path, "rb").read())
        if page:
            save(out, "Jbig2", struct.pack(">H", 0) + page, wanted)
    for path in sorted(glob.glob(os.path.join(shared, "corpus/decoders/jpeg2000/*.jp*"))):
        save(out, "Jpx", open(path, "rb").read(), wanted)
    for path in sorted(glob.glob(os.path.join(shared, "cmap-resources/*/CMap/*"))):
        if os.path.getsize(path) <= 16384:
            save(out, "CMap", open(path, "rb").read(), wanted)
    for pattern, target in (("/usr/share/fonts/**/*.t1", "FontType1"), ("/usr/share/fonts/**/*.pfb", "FontType1"),
                            ("/usr/share/fonts/**/*.otf", "FontTrueType"), ("/usr/share/fonts/**/*.ttf", "FontTrueType")):
        for path in sorted(glob.glob(pattern, recursive=True))[:40]:
            if os.path.getsize(path) <= 256 * 1024:
                save(out, target, open(path, "rb").read(), wanted)
    image_seeds(out, wanted, shared)
    for target in sorted(wanted):
        folder = os.path.join(out, target)
        print("%s: %d corpus seeds" % (target, len(os.listdir(folder)) if os.path.isdir(folder) else 0))


if __name__ == "__main__":
    main()
