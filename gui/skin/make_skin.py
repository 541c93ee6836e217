#!/usr/bin/env python3
"""Draws the windowed program's skin bitmaps and icons into this folder (PNG, RGBA).

Run with Pillow installed: python3 make_skin.py. The outputs are committed; the build embeds them.
Sizes and places follow the main window's fixed layout of 773 x 530 pixels.
"""
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SS = 4  # supersampling factor for smooth edges

NAVY_TOP = (24, 48, 78)
NAVY_MID = (31, 61, 96)
NAVY_LOW = (19, 38, 62)
ACCENT = (205, 230, 155)  # the title colour
TAB_TEXT = (226, 234, 242)


def save(img, name):
    img.save(os.path.join(HERE, name + ".png"), optimize=True)


def big(w, h, fill=(0, 0, 0, 0)):
    return Image.new("RGBA", (w * SS, h * SS), fill)


def shrink(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def vgradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        d.line([(0, y), (w, y)], fill=c)
    return img


def page_glyph(d, x, y, s, fill, outline, fold=True):
    """A sheet of paper with a folded corner, s pixels high (in supersampled units)."""
    w = int(s * 0.76)
    f = int(s * 0.26)
    d.polygon([(x, y), (x + w - f, y), (x + w, y + f), (x + w, y + s), (x, y + s)], fill=fill, outline=outline)
    if fold:
        d.polygon([(x + w - f, y), (x + w - f, y + f), (x + w, y + f)], fill=outline)


def picture_glyph(d, x, y, w, h, frame, sky, hill, sun):
    d.rounded_rectangle([x, y, x + w, y + h], radius=w // 10, fill=frame)
    m = w // 12
    d.rectangle([x + m, y + m, x + w - m, y + h - m], fill=sky)
    d.polygon([(x + m, y + h - m), (x + w * 0.42, y + h * 0.45), (x + w * 0.66, y + h * 0.72),
               (x + w * 0.78, y + h * 0.6), (x + w - m, y + h - m)], fill=hill)
    r = w // 9
    d.ellipse([x + w * 0.7 - r, y + h * 0.3 - r, x + w * 0.7 + r, y + h * 0.3 + r], fill=sun)


def app_icon(size):
    img = big(size, size)
    d = ImageDraw.Draw(img)
    S = size * SS
    page_glyph(d, int(S * 0.08), int(S * 0.04), int(S * 0.8), (250, 250, 250, 255), (120, 130, 140, 255))
    d.rectangle([int(S * 0.14), int(S * 0.2), int(S * 0.38), int(S * 0.3)], fill=(200, 40, 40, 255))
    picture_glyph(d, int(S * 0.36), int(S * 0.4), int(S * 0.6), int(S * 0.54), (40, 70, 110, 255),
                  (120, 190, 240, 255), (70, 160, 80, 255), (250, 210, 60, 255))
    return shrink(img, size, size)


def banner():
    w, h = 773, 59
    img = vgradient(w, h, (38, 74, 116), NAVY_TOP)
    d = ImageDraw.Draw(img)
    # A soft sheen across the upper half and a light rule at the bottom.
    sheen = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    sd = ImageDraw.Draw(sheen)
    for y in range(h // 2):
        sd.line([(0, y), (w, y)], fill=(255, 255, 255, int(26 * (1 - y / (h / 2)))))
    img = Image.alpha_composite(img, sheen)
    d = ImageDraw.Draw(img)
    d.line([(0, h - 2), (w, h - 2)], fill=(90, 130, 170, 255))
    d.line([(0, h - 1), (w, h - 1)], fill=(14, 28, 46, 255))
    # Decorative pages fanning out at the right end of the banner.
    deco = big(200, h)
    dd = ImageDraw.Draw(deco)
    for i, a in enumerate((40, 60, 85)):
        page_glyph(dd, (40 + i * 46) * SS, (8 + i * 3) * SS, 44 * SS, (255, 255, 255, a), (255, 255, 255, a + 30))
    deco = shrink(deco, 200, h)
    img.alpha_composite(deco, (470, 0))
    icon = app_icon(40)
    img.alpha_composite(icon, (12, 8))
    return img


def left_panel(h, top, bottom, watermark=False):
    img = vgradient(170, h, top, bottom)
    d = ImageDraw.Draw(img)
    d.line([(169, 0), (169, h)], fill=(12, 24, 40, 255))
    d.line([(168, 0), (168, h)], fill=(60, 95, 135, 255))
    if watermark:
        wm = big(170, h)
        wd = ImageDraw.Draw(wm)
        picture_glyph(wd, 28 * SS, 40 * SS, 110 * SS, 92 * SS, (255, 255, 255, 22), (255, 255, 255, 10),
                      (255, 255, 255, 30), (255, 255, 255, 40))
        img.alpha_composite(shrink(wm, 170, h))
        f = ImageFont.truetype(FONT_BOLD, 13)
        d = ImageDraw.Draw(img)
        d.text((85, h - 58), "Vellumor", font=f, fill=(170, 195, 220, 255), anchor="mm")
        f2 = ImageFont.truetype(FONT, 10)
        d.text((85, h - 41), "PDF to image converter", font=f2, fill=(130, 160, 190, 255), anchor="mm")
    return img


def border(w, h, vertical):
    img = Image.new("RGBA", (w, h), NAVY_LOW + (255,))
    d = ImageDraw.Draw(img)
    if vertical:
        d.line([(0, 0), (0, h)], fill=(60, 95, 135, 255))
    else:
        d.line([(0, 0), (w, 0)], fill=(60, 95, 135, 255))
    return img


def caption_button(kind, hover):
    w, h = 30, 22
    img = big(w, h)
    d = ImageDraw.Draw(img)
    if hover:
        fill = (210, 60, 50, 255) if kind == "close" else (70, 110, 155, 255)
        d.rounded_rectangle([1 * SS, 0, (w - 1) * SS, (h - 2) * SS], radius=4 * SS, fill=fill)
    c = (240, 244, 248, 255)
    if kind == "close":
        d.line([(11 * SS, 6 * SS), (19 * SS, 14 * SS)], fill=c, width=2 * SS)
        d.line([(19 * SS, 6 * SS), (11 * SS, 14 * SS)], fill=c, width=2 * SS)
    else:
        d.line([(10 * SS, 14 * SS), (20 * SS, 14 * SS)], fill=c, width=2 * SS)
    return shrink(img, w, h)


def tab_marker():
    w, h = 12, 22
    img = big(w, h)
    d = ImageDraw.Draw(img)
    d.polygon([(w * SS, 0), (0, h * SS // 2), (w * SS, h * SS)], fill=(255, 255, 255, 255))
    return shrink(img, w, h)


def glyph_list(d, x, y, s):
    for i in range(3):
        yy = y + i * s // 3
        d.rounded_rectangle([x, yy + s // 12, x + s // 5, yy + s // 4], radius=s // 30, fill=(235, 90, 70, 255))
        d.rounded_rectangle([x + s // 4, yy + s // 10, x + s, yy + s // 4 - s // 40], radius=s // 30,
                            fill=(230, 238, 246, 255))


def glyph_folder(d, x, y, s):
    d.rounded_rectangle([x, y + s // 6, x + s * 0.45, y + s // 3], radius=s // 20, fill=(240, 190, 70, 255))
    d.rounded_rectangle([x, y + s // 4, x + s, y + s * 0.9], radius=s // 14, fill=(250, 205, 90, 255))
    cx, cy, r = x + s * 0.5, y + s * 0.58, s * 0.2
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=(150, 95, 20, 255), width=max(1, s // 18))
    d.line([(cx, cy), (cx, cy - r * 0.7)], fill=(150, 95, 20, 255), width=max(1, s // 22))
    d.line([(cx, cy), (cx + r * 0.6, cy)], fill=(150, 95, 20, 255), width=max(1, s // 22))


def glyph_gear(d, x, y, s):
    import math
    cx, cy = x + s / 2, y + s / 2
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = s * (0.48 if (i % 4) in (1, 2) else 0.36)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d.polygon(pts, fill=(200, 215, 230, 255))
    r = s * 0.14
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(31, 61, 96, 255))


def glyph_info(d, x, y, s):
    d.ellipse([x, y, x + s, y + s], fill=(90, 160, 230, 255))
    f = ImageFont.truetype(FONT_BOLD, int(s * 0.72))
    d.text((x + s / 2, y + s / 2 + s * 0.04), "i", font=f, fill=(255, 255, 255, 255), anchor="mm")


def tab_button(label, glyph, hover):
    w, h = 150, 54
    img = big(w, h)
    d = ImageDraw.Draw(img)
    if hover:
        d.rounded_rectangle([2 * SS, 2 * SS, (w - 2) * SS, (h - 2) * SS], radius=8 * SS, fill=(255, 255, 255, 34),
                            outline=(255, 255, 255, 70), width=SS)
    glyph(d, 12 * SS, 12 * SS, 30 * SS)
    img = shrink(img, w, h)
    d = ImageDraw.Draw(img)
    f = ImageFont.truetype(FONT_BOLD, 13)
    d.text((52, h // 2), label, font=f, fill=TAB_TEXT if not hover else (255, 255, 255, 255), anchor="lm")
    return img


def icon(draw, size=24):
    img = big(size, size)
    d = ImageDraw.Draw(img)
    draw(d, size * SS)
    return shrink(img, size, size)


def icon_add(d, S):
    d.ellipse([S * 0.05, S * 0.05, S * 0.95, S * 0.95], fill=(60, 170, 80, 255))
    d.rectangle([S * 0.44, S * 0.24, S * 0.56, S * 0.76], fill=(255, 255, 255, 255))
    d.rectangle([S * 0.24, S * 0.44, S * 0.76, S * 0.56], fill=(255, 255, 255, 255))


def icon_remove(d, S):
    d.ellipse([S * 0.05, S * 0.05, S * 0.95, S * 0.95], fill=(215, 70, 60, 255))
    d.rectangle([S * 0.24, S * 0.44, S * 0.76, S * 0.56], fill=(255, 255, 255, 255))


def icon_arrow(up):
    def draw(d, S):
        d.ellipse([S * 0.05, S * 0.05, S * 0.95, S * 0.95], fill=(60, 120, 200, 255))
        if up:
            d.polygon([(S * 0.5, S * 0.22), (S * 0.78, S * 0.56), (S * 0.22, S * 0.56)], fill=(255, 255, 255, 255))
            d.rectangle([S * 0.42, S * 0.5, S * 0.58, S * 0.78], fill=(255, 255, 255, 255))
        else:
            d.polygon([(S * 0.5, S * 0.78), (S * 0.78, S * 0.44), (S * 0.22, S * 0.44)], fill=(255, 255, 255, 255))
            d.rectangle([S * 0.42, S * 0.22, S * 0.58, S * 0.5], fill=(255, 255, 255, 255))
    return draw


def icon_convert(d, S):
    d.ellipse([S * 0.03, S * 0.03, S * 0.97, S * 0.97], fill=(40, 150, 70, 255))
    d.polygon([(S * 0.38, S * 0.26), (S * 0.76, S * 0.5), (S * 0.38, S * 0.74)], fill=(255, 255, 255, 255))


def icon_stop(d, S):
    d.ellipse([S * 0.03, S * 0.03, S * 0.97, S * 0.97], fill=(200, 55, 45, 255))
    d.rounded_rectangle([S * 0.3, S * 0.3, S * 0.7, S * 0.7], radius=S * 0.05, fill=(255, 255, 255, 255))


def icon_edit(d, S):
    page_glyph(d, int(S * 0.1), int(S * 0.04), int(S * 0.88), (250, 250, 250, 255), (110, 120, 130, 255))
    d.line([(S * 0.35, S * 0.85), (S * 0.92, S * 0.28)], fill=(230, 150, 40, 255), width=int(S * 0.14))
    d.polygon([(S * 0.27, S * 0.93), (S * 0.3, S * 0.76), (S * 0.43, S * 0.89)], fill=(60, 60, 60, 255))


def main():
    save(banner(), "139_banner")
    save(left_panel(288, NAVY_MID, (27, 53, 84)), "137_panel_upper")
    save(left_panel(220, (27, 53, 84), NAVY_LOW, watermark=True), "136_panel_lower")
    save(border(9, 467, True), "138_border_right")
    save(border(603, 15, False), "135_border_bottom")
    save(caption_button("min", False), "130_minimize")
    save(caption_button("min", True), "131_minimize_hover")
    save(caption_button("close", False), "132_close")
    save(caption_button("close", True), "133_close_hover")
    save(tab_marker(), "134_tab_marker")
    tabs = [("File List", glyph_list, 170, 171), ("Hot Folder", glyph_folder, 186, 185),
            ("Options", glyph_gear, 164, 163), ("About", glyph_info, 147, 148)]
    for label, glyph, normal, hover in tabs:
        save(tab_button(label, glyph, False), "%d_tab" % normal)
        save(tab_button(label, glyph, True), "%d_tab_hover" % hover)
    save(app_icon(48), "128_app")
    save(icon(icon_convert, 32), "141_convert")
    save(icon(icon_remove), "142_remove")
    save(icon(icon_arrow(False)), "143_down")
    save(icon(icon_arrow(True)), "144_up")
    save(icon(icon_add), "145_add")
    save(icon(icon_stop, 32), "146_stop")
    save(icon(icon_edit), "184_edit")


if __name__ == "__main__":
    main()
