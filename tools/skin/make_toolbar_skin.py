#!/usr/bin/env python3
"""Draws the skin images of the play area's tool bars and popups (top tool
bar's continuous shooting, tool-box bar, tool-box popup, split and colour
popups) into resources/Skin and, twice as large, into resources/Skin/4K.
Flat shapes only; run it again after changing a shape.

    tools/skin/make_toolbar_skin.py [ROOT]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_download_skin import Canvas, rgba  # noqa: E402

# Icon colour, face fill and border per state of a tool button.
FACES = {
    "n": (rgba("d0d4da"), (0, 0, 0, 0), None),
    "h": (rgba("ffffff"), rgba("3a3f47"), rgba("5c636d")),
    "p": (rgba("ffffff"), rgba("2a5f9e"), rgba("5a9be0")),
    "d": (rgba("5a5e64"), (0, 0, 0, 0), None),
}


def face(size, state):
    icon, fill, border = FACES[state]
    c = Canvas(size, size)
    if fill[3]:
        c.rect(0, 0, size, size, fill)
    if border:
        c.frame(0, 0, size, size, border, max(1, size // 16))
    return c, icon


def draw_continuous(c, s, col):
    # Three stacked frames: a burst of pictures.
    for i in range(3):
        o = (2 + 2 * i) * s
        c.frame(o, 9 * s - o + 4 * s, o + 8 * s, 9 * s - o + 10 * s, col, s)


def draw_shear(c, s, col):
    # Scissors: two rings and crossing blades.
    c.frame(3 * s, 12 * s, 8 * s, 17 * s, col, s)
    c.frame(11 * s, 12 * s, 16 * s, 17 * s, col, s)
    c.line(7 * s, 12 * s, 15 * s, 2 * s, col, 2 * s)
    c.line(12 * s, 12 * s, 4 * s, 2 * s, col, 2 * s)


def draw_toolbox(c, s, col):
    c.rect(2 * s, 7 * s, 17 * s, 16 * s, col)
    c.frame(6 * s, 3 * s, 13 * s, 8 * s, col, s)
    c.rect(2 * s, 10 * s, 17 * s, 11 * s, (0, 0, 0, 0))


def draw_brush(c, s, col):
    # A hard disk with a sweep line: formatting.
    c.frame(5 * s, 8 * s, 30 * s, 27 * s, col, 2 * s)
    c.rect(9 * s, 20 * s, 14 * s, 23 * s, col)
    c.line(8 * s, 13 * s, 27 * s, 13 * s, col, 2 * s)


def draw_map(c, s, col):
    # A folded map with a pin.
    c.line(5 * s, 10 * s, 14 * s, 6 * s, col, 2 * s)
    c.line(14 * s, 6 * s, 22 * s, 10 * s, col, 2 * s)
    c.line(22 * s, 10 * s, 30 * s, 6 * s, col, 2 * s)
    c.line(5 * s, 10 * s, 5 * s, 28 * s, col, 2 * s)
    c.line(30 * s, 6 * s, 30 * s, 24 * s, col, 2 * s)
    c.line(5 * s, 28 * s, 14 * s, 24 * s, col, 2 * s)
    c.line(14 * s, 24 * s, 22 * s, 28 * s, col, 2 * s)
    c.line(22 * s, 28 * s, 30 * s, 24 * s, col, 2 * s)
    c.rect(15 * s, 12 * s, 21 * s, 18 * s, rgba("e05a4a"))


def draw_split(n):
    def draw(c, s, col):
        c.frame(3 * s, 3 * s, 23 * s, 23 * s, col, s)
        if n >= 3:
            c.rect(3 * s, 12 * s, 23 * s, 13 * s + s - 1, col)
            c.rect(12 * s, 3 * s, 13 * s + s - 1, 12 * s, col)
        if n >= 5:
            c.rect(12 * s, 12 * s, 13 * s + s - 1, 23 * s, col)
            c.rect(7 * s, 3 * s, 8 * s, 12 * s, col)
    return draw


def buttons(folder, s, stem, size, draw):
    for state in "nhpd":
        c, col = face(size * s, state)
        draw(c, s, col)
        c.save(os.path.join(folder, "%s_%s.png" % (stem, state)))


def toolbox_frame(folder, s):
    # The popup's frame: a 27 (54) pixel title band over a dark body; the
    # skin record cuts its corners and edges from this picture.
    w, h = 200, 98 if s == 1 else 196
    band = 27 * s
    c = Canvas(w, h, rgba("1f2226"))
    c.rect(0, 0, w, band, rgba("2b2f35"))
    c.rect(0, band, w, band + 1, rgba("3d434b"))
    c.frame(0, 0, w, h, rgba("4a5058"))
    c.save(os.path.join(folder, "ToolBoxDlg_bg.png"))
    Canvas(8, 8, rgba("1f2226")).save(os.path.join(folder, "bg_ToolBox.png"))


def sliders(folder, s):
    colours = ["f0c040", "5ab0e0", "e0607a", "70c070"]
    for i, colour in enumerate(colours):
        w, h = (132, 14) if s == 1 else (264, 28)
        c = Canvas(w, h)
        gx, gw = (2, 90) if s == 1 else (3, 180)
        mid = h // 2
        c.rect(gx, mid - s, gx + gw, mid + s, rgba("50555c"))
        c.rect(gx, mid - s, gx + gw // 2, mid + s, rgba(colour))
        handles = [(96, 6), (105, 8), (115, 8), (126, 6)] if s == 1 else [(190, 14), (208, 18), (230, 18), (250, 14)]
        fills = [rgba("e8e8e8"), rgba("ffffff"), rgba(colour), rgba("6b6b6b")]
        for (x, hw), fill in zip(handles, fills):
            c.rect(x, 1, x + hw, h - 1, fill)
        c.save(os.path.join(folder, "slider_speed%02d.png" % (i + 1)))


def make(folder, s):
    os.makedirs(folder, exist_ok=True)
    buttons(folder, s, "btn_continuous", 16, draw_continuous)
    buttons(folder, s, "btn_shear", 19, draw_shear)
    buttons(folder, s, "btn_toolbox", 19, draw_toolbox)
    buttons(folder, s, "btn_brush", 35, draw_brush)
    buttons(folder, s, "btn_map", 35, draw_map)
    for n in (0, 3, 5):
        buttons(folder, s, "split%d" % n, 26, draw_split(n))
    toolbox_frame(folder, s)
    sliders(folder, s)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    make(os.path.join(root, "Skin"), 1)
    make(os.path.join(root, "Skin", "4K"), 2)


if __name__ == "__main__":
    main()
