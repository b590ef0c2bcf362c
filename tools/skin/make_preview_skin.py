#!/usr/bin/env python3
"""Draws the skin images of the segment preview into resources/Skin and,
twice as large, into resources/Skin/4K: the tool-box popup's Preview button
("btn_preview", a grid of four pictures with a play mark), in the faces of
the other tool-box buttons.

    tools/skin/make_preview_skin.py [ROOT]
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


def make(folder, s):
    os.makedirs(folder, exist_ok=True)
    buttons(folder, s, "btn_preview", 35, draw_preview)


if __name__ == "__main__":
    make_both_scales(make)
