#!/usr/bin/env python3
"""Draws the skin images of the play area's timelines and the cut dialog
(play-time slider, cut markers, "Change Timeline", the detail timeline's
scroll and zoom buttons and day picker, the failed icon) into resources/Skin and, twice as
large, into resources/Skin/4K. Flat shapes only; run it again after changing
a shape.

    tools/skin/make_timeline_skin.py [ROOT]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_download_skin import png, rgba  # noqa: E402


CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [CLEAR] * (w * h)

    def rect(self, x, y, w, h, color):
        for yy in range(max(0, y), min(self.h, y + h)):
            for xx in range(max(0, x), min(self.w, x + w)):
                self.p[yy * self.w + xx] = color

    def shape(self, test, color):
        for yy in range(self.h):
            for xx in range(self.w):
                if test(xx + 0.5, yy + 0.5):
                    self.p[yy * self.w + xx] = color

    def save(self, path):
        png(path, self.w, self.h, self.p)


BLUE = rgba("2E8BEF")
GREY = rgba("5A5A5A")
LIGHT = rgba("E6E6E6")
WHITE = rgba("FFFFFF")
DIM = rgba("8C8C8C")
RED = rgba("E04040")


def slider(s):
    # Filled groove, empty groove, then the handle in four states, at the
    # rectangles the timelines name.
    c = Canvas(180 * s, 14 * s)
    bar = 4 * s
    top = (14 * s - bar) // 2
    c.rect(5 * s, top, 55 * s, bar, BLUE)
    c.rect(72 * s, top, 55 * s, bar, GREY)
    for x, w, color in ((136, 6, LIGHT), (144, 9, WHITE), (155, 9, BLUE), (166, 6, DIM)):
        c.rect(x * s, 1 * s, w * s, 12 * s, color)
    return c


def marker(s, right, color):
    c = Canvas(16 * s, 20 * s)
    c.rect(7 * s, 0, 2 * s, 20 * s, color)
    if right:
        c.shape(lambda x, y: x <= 8 * s and y <= 8 * s and (8 * s - x) <= y, color)
    else:
        c.shape(lambda x, y: x >= 8 * s and y <= 8 * s and (x - 8 * s) <= y, color)
    return c


def multi_axis(s, color):
    c = Canvas(20 * s, 20 * s)
    for i in range(3):
        c.rect(3 * s, (4 + 5 * i) * s, 14 * s, 2 * s, color)
        c.rect((5 + 4 * i) * s, (3 + 5 * i) * s, 2 * s, 4 * s, color)
    return c


def arrow(s, up, color):
    c = Canvas(8 * s, 30 * s)
    mid = 15 * s
    if up:
        c.shape(lambda x, y: mid - 3 * s <= y <= mid + 2 * s and abs(x - 4 * s) <= (y - (mid - 3 * s)), color)
    else:
        c.shape(lambda x, y: mid - 2 * s <= y <= mid + 3 * s and abs(x - 4 * s) <= ((mid + 3 * s) - y), color)
    return c


def zoom(s, plus, color):
    c = Canvas(10 * s, 10 * s)
    c.rect(1 * s, 4 * s, 8 * s, 2 * s, color)
    if plus:
        c.rect(4 * s, 1 * s, 2 * s, 8 * s, color)
    return c


def failed(s):
    c = Canvas(40 * s, 40 * s)
    r = 19 * s
    c.shape(lambda x, y: (x - 20 * s) ** 2 + (y - 20 * s) ** 2 <= r * r, RED)
    w = 2.2 * s
    c.shape(lambda x, y: abs(x - y) <= w and 11 * s <= x <= 29 * s, WHITE)
    c.shape(lambda x, y: abs(x + y - 40 * s) <= w and 11 * s <= x <= 29 * s, WHITE)
    return c


def time_box(s):
    # Ground of the date and date-time edits (stretched as a border image).
    c = Canvas(120 * s, 20 * s)
    c.rect(0, 0, 120 * s, 20 * s, rgba("4A4A4A"))
    c.rect(1 * s, 1 * s, 118 * s, 18 * s, rgba("2B2B2B"))
    return c


def calendar(s):
    c = Canvas(16 * s, 16 * s)
    c.rect(2 * s, 3 * s, 12 * s, 11 * s, LIGHT)
    c.rect(3 * s, 6 * s, 10 * s, 7 * s, rgba("2B2B2B"))
    c.rect(4 * s, 1 * s, 2 * s, 4 * s, LIGHT)
    c.rect(10 * s, 1 * s, 2 * s, 4 * s, LIGHT)
    for i in range(3):
        for j in range(2):
            c.rect((4 + 3 * i) * s, (7 + 3 * j) * s, 2 * s, 2 * s, LIGHT)
    return c


def images(s):
    out = {"slider_play-time.png": slider(s)}
    for right, name in ((False, "vediocutleft"), (True, "vediocutright")):
        out[name + "_n.png"] = marker(s, right, LIGHT)
        out[name + "_h.png"] = marker(s, right, BLUE)
    for suffix, color in (("n", LIGHT), ("h", WHITE), ("p", BLUE), ("d", DIM)):
        out["btn_multi-axis_%s.png" % suffix] = multi_axis(s, color)
    for suffix, color in (("n", LIGHT), ("h", WHITE), ("d", DIM)):
        out["channel_up_%s.png" % suffix] = arrow(s, True, color)
        out["channel_down_%s.png" % suffix] = arrow(s, False, color)
    for suffix, color in (("n", LIGHT), ("h", WHITE), ("p", BLUE)):
        out["btn_zoomminus_%s.png" % suffix] = zoom(s, False, color)
        out["btn_zoomplus_%s.png" % suffix] = zoom(s, True, color)
    out["icon_failed.png"] = failed(s)
    out["bg_time_noal.png"] = time_box(s)
    out["Calendar-n.png"] = calendar(s)
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    for scale, sub in ((1, ""), (2, "4K")):
        folder = os.path.join(root, "resources", "Skin", sub)
        os.makedirs(folder, exist_ok=True)
        for name, canvas in images(scale).items():
            canvas.save(os.path.join(folder, name))


if __name__ == "__main__":
    main()
