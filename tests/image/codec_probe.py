"""Reads files we wrote with Pillow and reports what it found.

Usage: codec_probe.py FILE... For each file prints one line of key=value fields: format, mode, size, frames,
progressive (JPEG), dpi, loop and durations (GIF), sampling (JPEG: 0 = 4:4:4, 1 = 4:2:2, 2 = 4:2:0, -1 other) and, for TIFF, each page's
compression; and writes every frame as FILE.N.rgb ("width height\n" + RGB rows, top row first) and, when the
frame has alpha, FILE.N.alpha.
"""
import sys
import warnings

from PIL import Image, JpegImagePlugin


def dump(image, target):
    with open(target, "wb") as out:
        out.write(b"%d %d\n" % image.size)
        out.write(image.tobytes())


# Pillow warns about icons whose entry gives no size; the report lines must stay the only output.
warnings.simplefilter("ignore")

for name in sys.argv[1:]:
    image = Image.open(name)
    fields = {
        "format": image.format,
        "mode": image.mode,
        "size": "%dx%d" % image.size,
        "frames": getattr(image, "n_frames", 1),
    }
    if image.format == "JPEG":
        fields["progressive"] = int(bool(image.info.get("progressive") or image.info.get("progression")))
        fields["sampling"] = JpegImagePlugin.get_sampling(image)
    if "dpi" in image.info:
        fields["dpi"] = "%dx%d" % tuple(round(v) for v in image.info["dpi"])
    if image.format == "GIF":
        fields["loop"] = image.info.get("loop", "none")
        durations = []
        for frame in range(fields["frames"]):
            image.seek(frame)
            durations.append(str(image.info.get("duration", 0)))
        fields["durations"] = ",".join(durations)
        image.seek(0)
    compressions = []
    for frame in range(fields["frames"]):
        # A fresh open per page: Pillow keeps stale palettes when pages of different modes follow each other.
        image = Image.open(name)
        image.seek(frame)
        image.load()
        if image.format == "TIFF":
            compressions.append(image.info.get("compression", "raw"))
        if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
            rgba = image.convert("RGBA")
            dump(rgba.convert("RGB"), "%s.%d.rgb" % (name, frame))
            with open("%s.%d.alpha" % (name, frame), "wb") as out:
                out.write(b"%d %d\n" % rgba.size)
                out.write(rgba.getchannel("A").tobytes())
        else:
            dump(image.convert("RGB"), "%s.%d.rgb" % (name, frame))
    if compressions:
        fields["compression"] = ",".join(compressions)
    print(" ".join("%s=%s" % item for item in fields.items()))
