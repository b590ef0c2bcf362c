#!/usr/bin/env python3
"""Draws the skin images of the recorder-disk dialogs (download, progress,
format, screenshots) into resources/Skin and, twice as large, into
resources/Skin/4K. Flat shapes only; run it again after changing a shape.

    tools/skin/make_download_skin.py [ROOT]
"""
import os
import struct
import sys
import zlib


def png(path, w, h, pixels):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixels[y * w + x])
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def rgba(hexcolor, a=255):
    return (int(hexcolor[0:2], 16), int(hexcolor[2:4], 16), int(hexcolor[4:6], 16), a)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.p = [fill] * (w * h)

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.p[y * self.w + x] = c

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def rounded(self, x0, y0, x1, y1, top, bottom, border, r):
        """A button face: vertical gradient, a border, cut corners."""
        h = max(1, y1 - y0)
        for y in range(y0, y1):
            f = (y - y0) / h
            c = tuple(int(top[i] + (bottom[i] - top[i]) * f) for i in range(3)) + (255,)
            for x in range(x0, x1):
                dx = min(x - x0, x1 - 1 - x)
                dy = min(y - y0, y1 - 1 - y)
                if dx + dy < r:
                    continue
                edge = dx == 0 or dy == 0 or dx + dy == r
                self.put(x, y, border if edge else c)

    def line(self, x0, y0, x1, y1, c, t=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            self.rect(int(x - t / 2 + 0.5), int(y - t / 2 + 0.5), int(x - t / 2 + 0.5) + t, int(y - t / 2 + 0.5) + t, c)

    def save(self, path):
        png(path, self.w, self.h, self.p)


STATES = {  # top, bottom, border of a button face per state
    "n": ((0x4a, 0x4f, 0x57), (0x33, 0x37, 0x3d), rgba("5c636d")),
    "h": ((0x3d, 0x7e, 0xc9), (0x2a, 0x5f, 0x9e), rgba("5a9be0")),
    "p": ((0x22, 0x4e, 0x82), (0x2c, 0x62, 0xa3), rgba("1b3f6a")),
    "d": ((0x3a, 0x3a, 0x3a), (0x30, 0x30, 0x30), rgba("444444")),
}


def button(root, s, name, w, h, glyph=None):
    for state, (top, bottom, border) in STATES.items():
        c = Canvas(w * s, h * s)
        c.rounded(0, 0, w * s, h * s, top, bottom, border, 2 * s)
        if glyph:
            glyph(c, s, rgba("d1d1d1") if state != "d" else rgba("777777"))
        c.save(os.path.join(root, name.format(state)))


def arrow(left):
    def draw(c, s, col):
        cx, cy = c.w // 2, c.h // 2
        for i in range(5 * s):
            x = cx - 2 * s + i if left else cx + 2 * s - i
            c.rect(x, cy - i, x + 1, cy + i + 1, col)
    return draw


def cross(c, s, col):
    m = 4 * s
    c.line(m, m, c.w - 1 - m, c.h - 1 - m, col, max(1, s + s // 2))
    c.line(c.w - 1 - m, m, m, c.h - 1 - m, col, max(1, s + s // 2))


def make(root, s):
    os.makedirs(root, exist_ok=True)
    # Dialog frame sprite: title band (0..36), sides (37..67), bottom row (84).
    c = Canvas(86 * s, 85 * s, rgba("202328"))
    c.rect(0, 0, 86 * s, 36 * s, rgba("2b3038"))
    c.rect(0, 35 * s, 86 * s, 36 * s, rgba("3d7ec9"))
    c.rect(0, 37 * s, 1 * s, 67 * s, rgba("3a3f47"))
    c.rect(85 * s, 37 * s, 86 * s, 67 * s, rgba("3a3f47"))
    c.rect(0, 73 * s, 86 * s, 85 * s, rgba("3a3f47"))
    c.save(os.path.join(root, "DlgBackgorund.png"))
    c = Canvas(8 * s, 8 * s, rgba("202328"))
    c.save(os.path.join(root, "bg_simpleplayer.png"))
    # List sprite (the list draws its own rows).
    c = Canvas(47 * s, 47 * s, rgba("444444"))
    c.rect(0, 0, 47 * s, 27 * s, rgba("2f333a"))
    c.save(os.path.join(root, "ListCtrlnew.png"))
    # Buttons.
    for state, name in (("n", "btn_commonnor.png"), ("h", "btn_common_over.png"), ("p", "btn_commondown.png")):
        top, bottom, border = STATES[state]
        c = Canvas(100 * s, 25 * s)
        c.rounded(0, 0, 100 * s, 25 * s, top, bottom, border, 2 * s)
        c.save(os.path.join(root, name))
    button(root, s, "btn_common 01_{}.png", 70, 28)
    button(root, s, "btn_common 02_{}.png", 70, 28)
    button(root, s, "btn_little_{}.png", 130, 30)
    button(root, s, "btn_pass_{}.png", 90, 20)
    button(root, s, "download search_button_{}.png", 130, 50)
    button(root, s, "first page_{}.png", 40, 25, arrow(True))
    button(root, s, "last page_{}.png", 40, 25, arrow(False))
    for state in "nhpd":
        col = {"n": rgba("b8bcc2"), "h": rgba("ffffff"), "p": rgba("5a9be0"), "d": rgba("666666")}[state]
        c = Canvas(16 * s, 16 * s)
        cross(c, s, col)
        c.save(os.path.join(root, "btn_close_{}.png".format(state)))
    for state, name in (("n", "normal"), ("h", "hover"), ("p", "pressed"), ("d", "disabled")):
        col = {"n": rgba("b8bcc2"), "h": rgba("ffffff"), "p": rgba("5a9be0"), "d": rgba("666666")}[state]
        c = Canvas(24 * s, 24 * s)
        cross(c, s, col)
        c.save(os.path.join(root, "close-{}.png".format(name)))
    # The lists' check boxes.
    for name, checked in (("btn_selalluncheck_n.png", False), ("btn_selallcheck_down.png", True)):
        c = Canvas(14 * s, 14 * s, rgba("1d1f23"))
        c.frame(0, 0, 14 * s, 14 * s, rgba("8a929c"), s)
        if checked:
            c.rect(0, 0, 14 * s, 14 * s, rgba("3d7ec9"))
            c.line(3 * s, 7 * s, 6 * s, 10 * s, rgba("ffffff"), 2 * s)
            c.line(6 * s, 10 * s, 11 * s, 4 * s, rgba("ffffff"), 2 * s)
        c.save(os.path.join(root, name))
    # Combo sprite: normal, hover, open, disabled rows of 119 x 19.
    c = Canvas(119 * s, 140 * s)
    for i, (state, y) in enumerate((("n", 0), ("h", 20), ("p", 40), ("d", 60), ("n", 96), ("n", 120))):
        top, bottom, border = STATES[state]
        c.rounded(0, y * s, 119 * s, (y + 19) * s, top, bottom, border, s)
        cx = 108 * s
        for k in range(4 * s):
            c.rect(cx - 4 * s + k, (y + 8) * s + k, cx + 4 * s - k, (y + 8) * s + k + 1, rgba("d1d1d1"))
    c.save(os.path.join(root, "ComboBox.png"))
    # The drop-down arrow of the download-format combo.
    c = Canvas(10 * s, 6 * s)
    for k in range(5 * s):
        c.rect(k, k, 10 * s - k, k + 1, rgba("d1d1d1"))
    c.save(os.path.join(root, "down-arrow.png"))
    # Edits.
    for name, w, h in (("bg_edit.png", 375, 30), ("bg_input box.png", 280, 22)):
        c = Canvas(w * s, h * s, rgba("17191c"))
        c.frame(0, 0, w * s, h * s, rgba("4a4f57"), s)
        c.save(os.path.join(root, name))
    # The search face's picture: a recorder disk.
    c = Canvas(160 * s, 160 * s)
    c.rounded(20 * s, 30 * s, 140 * s, 130 * s, (0x4a, 0x4f, 0x57), (0x2b, 0x30, 0x38), rgba("6b737e"), 8 * s)
    c.rect(34 * s, 44 * s, 126 * s, 96 * s, rgba("1d1f23"))
    for k in range(3):
        c.rect((40 + 30 * k) * s, 106 * s, (60 + 30 * k) * s, 114 * s, rgba("3d7ec9"))
    c.line(80 * s, 52 * s, 80 * s, 84 * s, rgba("d1d1d1"), 3 * s)
    c.line(68 * s, 72 * s, 80 * s, 86 * s, rgba("d1d1d1"), 3 * s)
    c.line(92 * s, 72 * s, 80 * s, 86 * s, rgba("d1d1d1"), 3 * s)
    c.save(os.path.join(root, "download_picture.png"))


def make_both_scales(make_scale):
    """Runs make_scale(folder, scale) for Skin (scale 1) and Skin/4K (scale 2)
    below the resources folder given on the command line (default: ours)."""
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    make_scale(os.path.join(root, "Skin"), 1)
    make_scale(os.path.join(root, "Skin", "4K"), 2)


def main():
    make_both_scales(make)


if __name__ == "__main__":
    main()
