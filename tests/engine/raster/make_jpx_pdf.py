#!/usr/bin/python3
"""Writes a one-page PDF that shows a JPEG 2000 file embedded unchanged as a /JPXDecode image.

  make_jpx_pdf.py IN.jp2 OUT.pdf WIDTH HEIGHT [COLORSPACE|-] [SMASKINDATA]

The page is WIDTH x HEIGHT points with the image filling it (one sample per point at 72 dpi). COLORSPACE is a
device space name (DeviceGray, DeviceRGB, DeviceCMYK); '-' or nothing leaves the entry out, so that the
reader takes the colour space from the data. BitsPerComponent is left out as well.
"""
import sys


def main():
    src, out, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    space = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] != '-' else None
    smask_in_data = sys.argv[6] if len(sys.argv) > 6 else None
    data = open(src, 'rb').read()
    image_dict = '/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /JPXDecode' % (width, height)
    if space:
        image_dict += ' /ColorSpace /' + space
    if smask_in_data is not None:
        image_dict += ' /SMaskInData ' + smask_in_data
    content = b'q %d 0 0 %d 0 0 cm /Im0 Do Q' % (width, height)
    objects = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 4 0 R >> >> '
        b'/Contents 5 0 R >>' % (width, height),
        b'<< ' + image_dict.encode() + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream',
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
    ]
    pdf = bytearray(b'%PDF-1.5\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b'%d 0 obj\n' % i + body + b'\nendobj\n'
    xref = len(pdf)
    pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for off in offsets:
        pdf += b'%010d 00000 n \n' % off
    pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    open(out, 'wb').write(pdf)


if __name__ == '__main__':
    main()
