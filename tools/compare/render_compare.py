#!/usr/bin/python3
"""Renders PDF pages with pdfprobe and with MuPDF's mutool and compares the two renderings.

  render_compare.py --pdfprobe PATH [--dpi 100] [--strip-text] [--out DIR] FILE.pdf[:PAGE] ...

Prints one line per page (see compare_images.py for the figures) and exits 0 when every page is close.
With --strip-text both renderers get a copy whose text objects are blanked out (qpdf writes it with
uncompressed streams), so that vector drawing can be judged on its own. A page with a UserUnit is drawn by
mutool at the resolution divided by the unit, since pdfprobe draws in plain points.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_images  # noqa: E402


def strip_text(src, dst):
    """Writes dst: src with uncompressed streams and every BT ... ET text object blanked to spaces."""
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--decode-level=generalized", src, dst],
                   check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(dst, "rb") as f:
        data = f.read()
    # Same-length blanking keeps every offset and stream length valid.
    blank = re.sub(rb"(?<![A-Za-z0-9/])BT(?![A-Za-z0-9]).*?(?<![A-Za-z0-9/])ET(?![A-Za-z0-9])",
                   lambda m: re.sub(rb"[^\r\n]", b" ", m.group(0)), data, flags=re.S)
    with open(dst, "wb") as f:
        f.write(blank)


def user_unit(path):
    with open(path, "rb") as f:
        m = re.search(rb"/UserUnit\s+([0-9.]+)", f.read())
    return float(m.group(1)) if m else 1.0


def compare_page(pdfprobe, pdf, page, dpi, work, name, args):
    ours = os.path.join(work, name + ".bmp")
    ref = os.path.join(work, name + "-mutool.png")
    r = subprocess.run([pdfprobe, "render", pdf, str(page), str(dpi), ours], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if r.returncode != 0:
        return "FAR not rendered (pdfprobe exit %d)" % r.returncode, False
    unit = user_unit(pdf)
    subprocess.run(["mutool", "draw", "-q", "-r", "%g" % (dpi / unit), "-o", ref, pdf, str(page)],
                   check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    diff = os.path.join(work, name + "-diff.png")
    cmd = [ours, ref, "--max-mean", str(args.max_mean), "--max-fraction", str(args.max_fraction),
           "--threshold", str(args.threshold), "--diff", diff]
    r = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                     "compare_images.py")] + cmd,
                       stdout=subprocess.PIPE, text=True)
    return r.stdout.strip(), r.returncode == 0


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--pdfprobe", required=True)
    p.add_argument("--dpi", type=int, default=100)
    p.add_argument("--strip-text", action="store_true")
    p.add_argument("--out", help="folder for the renderings (a temporary one by default)")
    p.add_argument("--max-mean", type=float, default=3.0)
    p.add_argument("--max-fraction", type=float, default=0.02)
    p.add_argument("--threshold", type=int, default=64)
    p.add_argument("files", nargs="+")
    args = p.parse_args(argv)
    with tempfile.TemporaryDirectory() as tmp:
        work = args.out or tmp
        os.makedirs(work, exist_ok=True)
        all_close = True
        for layout in args.files:
            path, _, page = layout.partition(":")
            page = int(page or 1)
            name = os.path.splitext(os.path.basename(path))[0] + ("-p%d" % page if page != 1 else "")
            pdf = path
            if args.strip_text:
                pdf = os.path.join(work, name + "-notext.pdf")
                strip_text(path, pdf)
            line, close = compare_page(args.pdfprobe, pdf, page, args.dpi, work, name, args)
            all_close = all_close and close
            print("%-36s %s" % (name, line))
    return 0 if all_close else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
