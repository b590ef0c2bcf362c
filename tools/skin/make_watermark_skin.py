#!/usr/bin/env python3
"""Draws the skin images that only the watermark windows use into
resources/Skin and, twice as large, into resources/Skin/4K: the two check
buttons, the hover face of the page box, the window fill, the recording icon
and the tree's pieces. The shared shapes come from make_download_skin.py.

    tools/skin/make_watermark_skin.py [ROOT]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_download_skin import Canvas, button, make_both_scales, rgba  # noqa: E402


def play(c, s, col):
    """A small triangle: start."""
    cx, cy = 22 * s, c.h // 2
    for i in range(6 * s):
        c.rect(cx + i, cy - 6 * s + i, cx + i + 1, cy + 6 * s - i, col)


def square(c, s, col):
    """A small square: stop."""
    cx, cy = 27 * s, c.h // 2
    c.rect(cx - 5 * s, cy - 5 * s, cx + 5 * s, cy + 5 * s, col)


def make(root, s):
    os.makedirs(root, exist_ok=True)
    button(root, s, "btn_common 03_{}.png", 190, 36, play)
    button(root, s, "btn_common 04_{}.png", 190, 36, square)
    c = Canvas(8 * s, 8 * s, rgba("202328"))
    c.save(os.path.join(root, "bg_monitor.png"))
    c = Canvas(14 * s, 14 * s, rgba("262a30"))
    c.frame(0, 0, 14 * s, 14 * s, rgba("b8bcc2"), s)
    c.save(os.path.join(root, "btn_selalluncheck_h.png"))
    # A recording: a film frame with a play mark.
    c = Canvas(20 * s, 20 * s)
    c.rect(2 * s, 3 * s, 18 * s, 17 * s, rgba("3d7ec9"))
    c.rect(4 * s, 5 * s, 16 * s, 15 * s, rgba("1d1f23"))
    for i in range(5 * s):
        c.rect(8 * s + i, 7 * s + i // 2, 8 * s + i + 1, 13 * s - i // 2, rgba("ffffff"))
    c.save(os.path.join(root, "dav.png"))
    c = Canvas(10 * s, 40 * s, rgba("2b3038"))
    c.rect(2 * s, 2 * s, 8 * s, 38 * s, rgba("5c636d"))
    c.save(os.path.join(root, "scrollbar.png"))
    c = Canvas(28 * s, 14 * s, rgba("1d1f23"))
    c.frame(0, 0, 14 * s, 14 * s, rgba("8a929c"), s)
    c.rect(14 * s, 0, 28 * s, 14 * s, rgba("3d7ec9"))
    c.save(os.path.join(root, "treeCheckbox.png"))
    c = Canvas(28 * s, 14 * s)
    c.rect(3 * s, 3 * s, 11 * s, 11 * s, rgba("8a929c"))
    c.rect(17 * s, 3 * s, 25 * s, 11 * s, rgba("ff7930"))
    c.save(os.path.join(root, "treeStateRadio.png"))


def main():
    make_both_scales(make)


if __name__ == "__main__":
    main()
