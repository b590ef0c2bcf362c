#!/usr/bin/env python3
"""Draws the tool-box popup's tool buttons into resources/Skin and, twice as
large, into resources/Skin/4K, in the faces of the other tool-box buttons:
Preview ("btn_preview", a grid of four pictures with a play mark), Watermark
Check ("btn_watermark", a picture with a seal and a tick), Transcode
("btn_transcode", a film strip with an arrow to a second one) and the
recorder disk's Screenshots ("btn_screenshots", a picture with an arrow
down into a tray).

    tools/skin/make_toolbox_tools_skin.py [ROOT]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_download_skin import make_both_scales  # noqa: E402
from make_toolbar_skin import buttons  # noqa: E402


def draw_preview(c, s, col):
    # Four pictures side by side: one recording in segments.
    for x0, y0 in ((5, 7), (18, 7), (5, 18), (18, 18)):
        c.frame(x0 * s, y0 * s, (x0 + 12) * s, (y0 + 10) * s, col, s)
    # A play mark in the first picture.
    for i in range(4 * s):
        c.rect(9 * s + i, 10 * s + i // 2, 9 * s + i + 1, 14 * s - i // 2, col)


def draw_watermark(c, s, col):
    # A picture with a round seal in its corner and a tick in the seal.
    c.frame(5 * s, 7 * s, 26 * s, 24 * s, col, s)
    c.frame(19 * s, 19 * s, 30 * s, 30 * s, col, s)
    c.line(21 * s, 25 * s, 24 * s, 28 * s, col, s)
    c.line(24 * s, 28 * s, 28 * s, 21 * s, col, s)


def draw_transcode(c, s, col):
    # Two film strips, an arrow from the first to the second.
    for x0 in (4, 21):
        c.frame(x0 * s, 9 * s, (x0 + 10) * s, 26 * s, col, s)
        for y0 in (11, 16, 21):
            c.rect((x0 + 2) * s, y0 * s, (x0 + 8) * s, (y0 + 3) * s, col)
    c.line(15 * s, 17 * s, 20 * s, 17 * s, col, s)
    c.line(18 * s, 15 * s, 20 * s, 17 * s, col, s)
    c.line(18 * s, 19 * s, 20 * s, 17 * s, col, s)


def draw_screenshots(c, s, col):
    # A picture with a mountain, an arrow down from it into a tray.
    c.frame(6 * s, 4 * s, 29 * s, 18 * s, col, s)
    c.line(9 * s, 15 * s, 14 * s, 10 * s, col, s)
    c.line(14 * s, 10 * s, 18 * s, 14 * s, col, s)
    c.line(18 * s, 14 * s, 21 * s, 12 * s, col, s)
    c.line(21 * s, 12 * s, 26 * s, 15 * s, col, s)
    c.line(17 * s, 20 * s, 17 * s, 27 * s, col, s)
    c.line(14 * s, 24 * s, 17 * s, 27 * s, col, s)
    c.line(20 * s, 24 * s, 17 * s, 27 * s, col, s)
    c.rect(8 * s, 30 * s, 27 * s, 31 * s, col)
    c.rect(8 * s, 27 * s, 9 * s, 31 * s, col)
    c.rect(26 * s, 27 * s, 27 * s, 31 * s, col)


def make(folder, s):
    os.makedirs(folder, exist_ok=True)
    buttons(folder, s, "btn_preview", 35, draw_preview)
    buttons(folder, s, "btn_watermark", 35, draw_watermark)
    buttons(folder, s, "btn_transcode", 35, draw_transcode)
    buttons(folder, s, "btn_screenshots", 35, draw_screenshots)


if __name__ == "__main__":
    make_both_scales(make)
