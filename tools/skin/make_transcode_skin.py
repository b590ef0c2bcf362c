#!/usr/bin/env python3
"""Draws the skin images of the transcode window into resources/Skin and,
twice as large, into resources/Skin/4K: the file-type icons of its tree
(a page with a coloured band and the type's letters), the Start and Stop
button faces ("btn_common 03", "btn_common 04") and the output-format button
("bg_preview"). Uses the canvas of make_download_skin.py.

    tools/skin/make_transcode_skin.py [ROOT]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_download_skin import Canvas, rgba  # noqa: E402

# 3x5 letters of the type names.
FONT = {
    "A": ["010", "101", "111", "101", "101"],
    "D": ["110", "101", "101", "101", "110"],
    "F": ["111", "100", "110", "100", "100"],
    "I": ["111", "010", "010", "010", "111"],
    "L": ["100", "100", "100", "100", "111"],
    "M": ["101", "111", "111", "101", "101"],
    "O": ["111", "101", "101", "101", "111"],
    "P": ["110", "101", "110", "100", "100"],
    "R": ["110", "101", "110", "101", "101"],
    "S": ["011", "100", "010", "001", "110"],
    "T": ["111", "010", "010", "010", "010"],
    "V": ["101", "101", "101", "101", "010"],
    "W": ["101", "101", "111", "111", "101"],
    "4": ["101", "101", "111", "001", "001"],
}

TYPES = {  # icon name: letters, band colour
    "dav": ("DAV", "ff7930"),
    "avi": ("AVI", "3d7ec9"),
    "mp4": ("MP4", "4caf50"),
    "ps": ("PS", "9c6ade"),
    "ts": ("TS", "26a69a"),
    "asf": ("ASF", "e0b43a"),
    "flv": ("FLV", "d9534f"),
    "mov": ("MOV", "5c9ded"),
    "wmv": ("WMV", "8d6e63"),
    "rm": ("RM", "7e8c99"),
}


def text(c, x, y, letters, px, col):
    for n, ch in enumerate(letters):
        rows = FONT[ch]
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == "1":
                    c.rect(x + (n * 4 + rx) * px, y + ry * px, x + (n * 4 + rx + 1) * px, y + (ry + 1) * px, col)


def icon(root, s, name, letters, band):
    size = 50 * s
    c = Canvas(size, size)
    x0, x1, y0, y1 = 9 * s, 41 * s, 4 * s, 46 * s
    fold = 9 * s
    page = rgba("e8e8e8")
    for y in range(y0, y1):
        for x in range(x0, x1):
            if x - (x1 - fold) > y - y0:
                continue  # the folded corner
            c.put(x, y, page)
    for i in range(fold):  # the fold
        c.rect(x1 - fold, y0 + i, x1 - fold + i + 1, y0 + i + 1, rgba("b8b8b8"))
    c.rect(x0 - 3 * s, 24 * s, x1 + 3 * s, 38 * s, rgba(band))
    px = 2 * s
    width = (len(letters) * 4 - 1) * px
    text(c, (size - width) // 2, 26 * s, letters, px, rgba("ffffff"))
    c.save(os.path.join(root, name + ".png"))


FACES = {  # stem: state -> top, bottom, border
    "btn_common 03": {
        "n": ((0xf0, 0x86, 0x3c), (0xd9, 0x66, 0x1f), rgba("ff9a52")),
        "h": ((0xff, 0x98, 0x50), (0xe8, 0x75, 0x2c), rgba("ffb27a")),
        "p": ((0xc2, 0x58, 0x18), (0xd9, 0x66, 0x1f), rgba("a04a14")),
        "d": ((0x4a, 0x4a, 0x4a), (0x3c, 0x3c, 0x3c), rgba("555555")),
    },
    "btn_common 04": {
        "n": ((0x5a, 0x5f, 0x67), (0x43, 0x47, 0x4d), rgba("6c737d")),
        "h": ((0x6a, 0x70, 0x79), (0x50, 0x55, 0x5c), rgba("7f8791")),
        "p": ((0x3a, 0x3e, 0x44), (0x48, 0x4c, 0x52), rgba("2c2f33")),
        "d": ((0x3a, 0x3a, 0x3a), (0x30, 0x30, 0x30), rgba("444444")),
    },
    "bg_preview": {
        "n": ((0x3c, 0x3c, 0x3c), (0x33, 0x33, 0x33), rgba("555555")),
        "h": ((0x46, 0x46, 0x46), (0x3c, 0x3c, 0x3c), rgba("ff7930")),
        "p": ((0x2e, 0x2e, 0x2e), (0x36, 0x36, 0x36), rgba("ff7930")),
        "d": ((0x30, 0x30, 0x30), (0x2a, 0x2a, 0x2a), rgba("3c3c3c")),
    },
}


def faces(root, s):
    for stem, states in FACES.items():
        for state, (top, bottom, border) in states.items():
            c = Canvas(190 * s, 36 * s)
            c.rounded(0, 0, 190 * s, 36 * s, top, bottom, border, 3 * s)
            c.save(os.path.join(root, "%s_%s.png" % (stem, state)))


def make(root, s):
    os.makedirs(root, exist_ok=True)
    for name, (letters, band) in TYPES.items():
        icon(root, s, name, letters, band)
    faces(root, s)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    make(os.path.join(root, "Skin"), 1)
    make(os.path.join(root, "Skin", "4K"), 2)


if __name__ == "__main__":
    main()
