#!/usr/bin/env python3
"""Draws every icon and logo that Quorvin loads from assets/image.

Regenerate with:   python3 assets/source/make_icons.py
Needs: Python 3 (standard library only) and rsvg-convert (Debian: librsvg2-bin).

Every picture is described below as a few shapes on a 24 x 24 grid, drawn with
one small vocabulary (stroke widths, corner radii, palette), so the whole set
stays consistent.  Letters are drawn with a built-in single-stroke alphabet
rather than a font, so the output does not depend on the fonts installed on the
machine that regenerates it.  The script writes the SVG sources into
assets/source/svg/, renders them to PNG in assets/image/ with rsvg-convert,
and writes the five status SVGs (drawn by Qt's SVG renderer) straight into
assets/image/.  The output is committed, so building the program needs none of
this.
"""

import math
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SVG_DIR = HERE / "svg"
IMAGE_DIR = HERE.parent / "image"
# the application icon in the freedesktop icon theme layout, installed with the program
HICOLOR_DIR = HERE.parent / "hicolor"
HICOLOR_PX = (16, 22, 24, 32, 48, 64, 128, 256)

# ---------------------------------------------------------------------------
# Vocabulary
# ---------------------------------------------------------------------------

SW = 2.0        # main outline
SW_THIN = 1.5   # outlines of small parts, inner details
R = 2.0         # corner radius of boxes, pages, panels
R_BADGE = 4.0   # corner radius of kind badges (the canvas badge uses 4 too)

# The light ink is a mid slate rather than near-black: menu icons are not
# themed, so the light files also appear in the dark theme's #2D2D2D menus and
# must stay visible there.  The dark form gets lighter tints throughout.
LIGHT = {
    "ink": "#546E7A", "paper": "#FFFFFF", "muted": "#90A4AE", "panel": "#ECEFF1",
    "blue": "#1E88E5", "green": "#43A047", "red": "#E53935", "amber": "#FFB300",
    "violet": "#8E24AA", "teal": "#00897B", "orange": "#FB8C00",
}
DARK = {
    "ink": "#E3E8EB", "paper": "#4A5A64", "muted": "#90A4AE", "panel": "#3A474F",
    "blue": "#64B5F6", "green": "#66BB6A", "red": "#EF5350", "amber": "#FFCA28",
    "violet": "#CE93D8", "teal": "#4DB6AC", "orange": "#FFA726",
}

# Kind colours of the canvas items: background, text.
KIND = {
    "Module": ("#B35049", "#F5F7FA"), "Entry Point": ("#47201D", "#C8C8C8"),
    "Test Module": ("#823B35", "#F5F7FA"), "Class": ("#6495ED", "#FFFFFF"),
    "Abstract": ("#4682B4", "#FFFFFF"), "Mixin": ("#4169E1", "#FFFFFF"),
    "Dataclass": ("#1E90FF", "#FFFFFF"), "Exception": ("#0064C8", "#FFFFFF"),
    "Enum": ("#191970", "#C8C8FF"), "Nested Class": ("#4876FF", "#FFFFFF"),
    "Descriptor": ("#0050A0", "#C8DCFF"), "Method": ("#388E3C", "#F5F7FA"),
    "Static Method": ("#1B5E20", "#F5F7FA"), "Class Method": ("#8BC34A", "#141414"),
    "Magic Method": ("#009679", "#F5F7FA"), "Property": ("#9C27B0", "#F5F7FA"),
    "Function": ("#D1C4FF", "#000000"), "Async Function": ("#B39DDB", "#FFFFFF"),
    "Generator": ("#9575CD", "#FFFFFF"), "Decorator": ("#7E57C2", "#FFFFFF"),
}


def f(v):
    """Short number text: 3 decimals, no trailing zeros."""
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def _stroke(stroke, sw, fill):
    a = f' fill="{fill}"'
    if stroke:
        a += (f' stroke="{stroke}" stroke-width="{f(sw)}"'
              ' stroke-linecap="round" stroke-linejoin="round"')
    return a


def rect(x, y, w, h, r=R, fill="none", stroke=None, sw=SW):
    return (f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" '
            f'rx="{f(r)}"{_stroke(stroke, sw, fill)}/>')


def circle(cx, cy, r, fill="none", stroke=None, sw=SW):
    return f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}"{_stroke(stroke, sw, fill)}/>'


def path(d, fill="none", stroke=None, sw=SW):
    return f'<path d="{d}"{_stroke(stroke, sw, fill)}/>'


def poly(points, stroke=None, sw=SW, fill="none", closed=False):
    d = "M" + " L".join(f"{f(x)},{f(y)}" for x, y in points) + (" Z" if closed else "")
    return path(d, fill, stroke, sw)


def line(x1, y1, x2, y2, stroke, sw=SW):
    return poly([(x1, y1), (x2, y2)], stroke, sw)


def arc_points(cx, cy, rx, ry, a0, a1, step=6.0):
    """Points along an ellipse, angles in degrees, screen orientation (y down)."""
    n = max(2, int(abs(a1 - a0) / step) + 1)
    pts = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


# ---------------------------------------------------------------------------
# Single-stroke alphabet.  Cap height 10, baseline y = 10, x-height from y = 3.
# Each glyph: (advance width, [strokes]); a stroke is a list of points.
# ---------------------------------------------------------------------------

def _a(*args, **kw):
    return arc_points(*args, **kw)


GLYPHS = {
    "A": (8, [[(0, 10), (4, 0), (8, 10)], [(1.5, 6.6), (6.5, 6.6)]]),
    "B": (6.5, [[(0, 5), (3.4, 5)] + _a(3.4, 2.5, 2.6, 2.5, 90, -90) + [(0, 0), (0, 10), (3.6, 10)]
                + _a(3.6, 7.5, 2.9, 2.5, 90, -90) + [(3.4, 5)]]),
    "C": (7, [_a(4, 5, 4, 5, -42, -318)]),
    "D": (7, [[(0, 0), (2.5, 0)] + _a(2.5, 5, 4.5, 5, -90, 90) + [(0, 10), (0, 0)]]),
    "E": (6, [[(6, 0), (0, 0), (0, 10), (6, 10)], [(0, 5), (5, 5)]]),
    "F": (6, [[(6, 0), (0, 0), (0, 10)], [(0, 5), (5, 5)]]),
    "G": (7.5, [_a(4, 5, 4, 5, -42, -360) + [(4.6, 5)]]),
    "I": (3, [[(0, 0), (3, 0)], [(1.5, 0), (1.5, 10)], [(0, 10), (3, 10)]]),
    "M": (8, [[(0, 10), (0, 0), (4, 6.5), (8, 0), (8, 10)]]),
    "N": (7, [[(0, 10), (0, 0), (7, 10), (7, 0)]]),
    "P": (6, [[(0, 10), (0, 0), (3.2, 0)] + _a(3.2, 2.75, 2.8, 2.75, -90, 90) + [(0, 5.5)]]),
    "Q": (10, [_a(5, 5, 5, 5, 0, 360), [(6.2, 7.2), (10, 10.6)]]),
    "S": (6.5, [_a(3.25, 2.5, 3.1, 2.5, -25, -270) + _a(3.25, 7.5, 3.25, 2.5, -90, 155)]),
    "T": (7, [[(0, 0), (7, 0)], [(3.5, 0), (3.5, 10)]]),
    "Y": (7, [[(0, 0), (3.5, 5.2), (7, 0)], [(3.5, 5.2), (3.5, 10)]]),
    "X": (7, [[(0, 0), (7, 10)], [(7, 0), (0, 10)]]),
    "b": (6, [[(0, 0), (0, 10)], _a(3, 6.5, 3, 3.5, 0, 360)]),
    "e": (6.5, [[(0.2, 6.6), (6.5, 6.6)] + _a(3.25, 6.5, 3.25, 3.5, 0, -312)]),
    "i": (0, [[(0, 4.2), (0, 10)], [(0, 1.2), (0, 1.25)]]),
    "m": (8.4, [[(0, 3), (0, 10)], _a(2.1, 5.4, 2.1, 2.4, 180, 360) + [(4.2, 10)],
                _a(6.3, 5.4, 2.1, 2.4, 180, 360) + [(8.4, 10)]]),
    "n": (5.4, [[(0, 3), (0, 10)], _a(2.7, 5.8, 2.7, 2.8, 180, 360) + [(5.4, 10)]]),
    "o": (7, [_a(3.5, 6.5, 3.5, 3.5, 0, 360)]),
    "p": (6, [[(0, 3), (0, 13.5)], _a(3, 6.5, 3, 3.5, 0, 360)]),
    "r": (4.6, [[(0, 3), (0, 10)], _a(3.6, 6.6, 3.6, 3.6, 180, 270) + [(4.6, 3.1)]]),
    "u": (5.4, [[(0, 3)] + _a(2.7, 7.2, 2.7, 2.8, 180, 90) + _a(2.7, 7.2, 2.7, 2.8, 90, 0) + [(5.4, 3)],
                [(5.4, 3), (5.4, 10)]]),
    "v": (6.4, [[(0, 3), (3.2, 10), (6.4, 3)]]),
    "y": (6.4, [[(0, 3), (3.2, 10)], [(6.4, 3), (3.2, 10), (1.8, 13.5)]]),
    "?": (5.6, [_a(2.8, 2.8, 2.8, 2.8, 180, 400) + [(2.8, 6.2), (2.8, 7)], [(2.8, 9.8), (2.8, 9.85)]]),
    "#": (7.4, [[(2.8, 0), (1.8, 10)], [(5.8, 0), (4.8, 10)], [(0.4, 3.3), (7.4, 3.3)],
                [(0, 6.7), (7, 6.7)]]),
    "{": (4, [[(4, 0), (2.6, 0.4), (2.2, 1.4), (2.2, 3.8), (1.6, 4.7), (0, 5), (1.6, 5.3),
               (2.2, 6.2), (2.2, 8.6), (2.6, 9.6), (4, 10)]]),
    "}": (4, [[(0, 0), (1.4, 0.4), (1.8, 1.4), (1.8, 3.8), (2.4, 4.7), (4, 5), (2.4, 5.3),
               (1.8, 6.2), (1.8, 8.6), (1.4, 9.6), (0, 10)]]),
    "+": (6, [[(0, 5), (6, 5)], [(3, 2), (3, 8)]]),
    " ": (2.4, []),
    "-": (5, [[(0, 5), (5, 5)]]),
}


def text_width(s, gap):
    return sum(GLYPHS[c][0] for c in s) + gap * (len(s) - 1)


def text(s, cx, baseline, cap, color, sw, gap=1.8):
    """Single-stroke text centred on cx; cap is the capital height in pixels."""
    k = cap / 10.0
    x = cx - text_width(s, gap) * k / 2
    d = []
    for c in s:
        adv, strokes = GLYPHS[c]
        for st in strokes:
            d.append("M" + " L".join(f"{f(x + px * k)},{f(baseline - (10 - py) * k)}" for px, py in st))
        x += (adv + gap) * k
    return path(" ".join(d), "none", color, sw)


# ---------------------------------------------------------------------------
# Reusable parts (24 x 24 grid)
# ---------------------------------------------------------------------------

def page(t, x=4.5, y=2, w=15, h=20, ear=5, fill=None):
    d = (f"M{f(x)},{f(y + R)} a{f(R)},{f(R)} 0 0 1 {f(R)},-{f(R)} H{f(x + w - ear)} "
         f"L{f(x + w)},{f(y + ear)} V{f(y + h - R)} a{f(R)},{f(R)} 0 0 1 -{f(R)},{f(R)} "
         f"H{f(x + R)} a{f(R)},{f(R)} 0 0 1 -{f(R)},-{f(R)} Z")
    ear_d = f"M{f(x + w - ear)},{f(y)} V{f(y + ear - 1)} a1,1 0 0 0 1,1 H{f(x + w)}"
    return path(d, fill or t["paper"], t["ink"], SW_THIN) + path(ear_d, "none", t["ink"], SW_THIN)


def folder(t, x=2, y=4, w=20, h=16, fill=None):
    """Closed folder: back with tab, front line."""
    tab = w * 0.38
    d = (f"M{f(x)},{f(y + R)} a{f(R)},{f(R)} 0 0 1 {f(R)},-{f(R)} H{f(x + tab)} l2,2.5 "
         f"H{f(x + w - R)} a{f(R)},{f(R)} 0 0 1 {f(R)},{f(R)} V{f(y + h - R)} "
         f"a{f(R)},{f(R)} 0 0 1 -{f(R)},{f(R)} H{f(x + R)} a{f(R)},{f(R)} 0 0 1 -{f(R)},-{f(R)} Z")
    return (path(d, fill or t["amber"], t["ink"], SW_THIN)
            + line(x, y + 5, x + w, y + 5, t["ink"], SW_THIN))


def plus_badge(t, cx=18, cy=18, r=5):
    return (circle(cx, cy, r, t["green"], t["ink"], SW_THIN)
            + line(cx - 2.6, cy, cx + 2.6, cy, "#FFFFFF", 1.8)
            + line(cx, cy - 2.6, cx, cy + 2.6, "#FFFFFF", 1.8))


def chevron(tip, direction, size, color, sw=SW):
    """Open arrow head at tip, pointing in direction (dx, dy)."""
    dx, dy = direction
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    px, py = -dy * size, dx * size
    return poly([(bx + px, by + py), tip, (bx - px, by - py)], color, sw)


def slash(t):
    return line(3.5, 3.5, 20.5, 20.5, t["red"], 2.4)


def pencil(t, tip, length=11, width=4.4):
    ux, uy = 1 / math.sqrt(2), -1 / math.sqrt(2)
    nx, ny = 1 / math.sqrt(2), 1 / math.sqrt(2)
    hw = width / 2
    tx, ty = tip
    b0 = (tx + ux * 3.2, ty + uy * 3.2)
    b1 = (tx + ux * length, ty + uy * length)
    body = [(b0[0] + nx * hw, b0[1] + ny * hw), (b1[0] + nx * hw, b1[1] + ny * hw),
            (b1[0] - nx * hw, b1[1] - ny * hw), (b0[0] - nx * hw, b0[1] - ny * hw)]
    cone = [tip, body[0], body[3]]
    e0 = (tx + ux * (length - 2.6), ty + uy * (length - 2.6))
    return (poly(body, t["ink"], SW_THIN, t["amber"], True)
            + poly(cone, t["ink"], SW_THIN, t["paper"], True)
            + line(e0[0] + nx * hw, e0[1] + ny * hw, e0[0] - nx * hw, e0[1] - ny * hw, t["ink"], SW_THIN))


def magnifier(t, cx, cy, r, lens=None, ring=None, handle=3.0):
    ring = ring or t["ink"]
    d = r / math.sqrt(2)
    hx, hy = cx + d + 0.6, cy + d + 0.6
    return (line(hx, hy, hx + r * 0.95, hy + r * 0.95, ring, handle)
            + circle(cx, cy, r, lens or "none", ring, SW))


def flag(t, colour, pole=None, edge=None, x=5.5):
    """A review flag: straight pole, waving banner."""
    pole = pole or t["ink"]
    banner = (f"M{f(x)},4 C{f(x + 3)},2.5 {f(x + 6)},6 {f(x + 13)},4 V13 "
              f"C{f(x + 6)},15 {f(x + 3)},11.5 {f(x)},13 Z")
    return line(x, 3, x, 21.5, pole, 2.2) + path(banner, colour, edge or t["ink"], SW_THIN)


def pennant(t):
    """The datum marker: a swallow-tailed pennant."""
    return (line(5.5, 3, 5.5, 21.5, t["ink"], 2.2)
            + poly([(5.5, 3.5), (20, 3.5), (16.5, 8.5), (20, 13.5), (5.5, 13.5)], t["ink"], SW_THIN,
                   t["teal"], True))


def funnel(t, fill=None, x=1.5, w=15):
    return poly([(x, 4), (x + w, 4), (x + w * 0.6, 11.5), (x + w * 0.6, 18.5), (x + w * 0.4, 20.5),
                 (x + w * 0.4, 11.5)], t["ink"], SW_THIN, fill or t["blue"], True)


def node_box(t, x, y, s, sign):
    out = rect(x, y, s, s, R, t["paper"], t["ink"], SW_THIN)
    c = s / 2
    out += line(x + c - s * 0.27, y + c, x + c + s * 0.27, y + c, t["blue"], 2.2)
    if sign == "+":
        out += line(x + c, y + c - s * 0.27, x + c, y + c + s * 0.27, t["blue"], 2.2)
    return out


def emblem(x, y, s, badge_ink="#FFFFFF"):
    """The Quorvin mark: a small item tree (module, class, method) in kind colours."""
    k = s / 24.0

    def P(v):
        return v * k

    bars = [(3, 3.5, 15, "#B35049"), (7.5, 10, 14, "#6495ED"), (7.5, 16.5, 14, "#388E3C")]
    out = path(f"M{f(x + P(5.5))},{f(y + P(8))} V{f(y + P(19))} H{f(x + P(7.5))} "
               f"M{f(x + P(5.5))},{f(y + P(12.5))} H{f(x + P(7.5))}", "none", "#90A4AE", P(1.4))
    for bx, by, bw, col in bars:
        out += rect(x + P(bx), y + P(by), P(bw), P(5), P(1.4), col)
        out += rect(x + P(bx + 1), y + P(by + 1), P(3), P(3), P(0.8), badge_ink)
    return out


# ---------------------------------------------------------------------------
# Icons.  Each entry draws on the 24 x 24 grid for the palette t.
# ---------------------------------------------------------------------------

def i_save(t):
    return (path("M3,5 a2,2 0 0 1 2,-2 H17 L21,7 V19 a2,2 0 0 1 -2,2 H5 a2,2 0 0 1 -2,-2 Z",
                 t["blue"], t["ink"], SW_THIN)
            + rect(7, 3, 9, 6, 1, t["paper"], t["ink"], SW_THIN)
            + rect(12.5, 4.5, 2, 3, 0.5, t["ink"])
            + rect(6.5, 13, 11, 8, 1, t["paper"], t["ink"], SW_THIN)
            + line(8.5, 16, 15.5, 16, t["muted"], 1.2) + line(8.5, 18.5, 15.5, 18.5, t["muted"], 1.2))


def i_save_keep(t):
    # the editor's save that keeps the window open: the disk with a green tick
    return (i_save(t) + circle(18, 18, 5.2, t["green"], t["ink"], SW_THIN)
            + poly([(15.6, 18.1), (17.4, 19.9), (20.5, 16.3)], "#FFFFFF", 1.7))


def i_save_as(t):
    return (path("M2,4 a2,2 0 0 1 2,-2 H14 L17,5 V15 a2,2 0 0 1 -2,2 H4 a2,2 0 0 1 -2,-2 Z",
                 t["blue"], t["ink"], SW_THIN)
            + rect(5.5, 2, 7, 4.5, 1, t["paper"], t["ink"], SW_THIN)
            + rect(5, 10.5, 9, 6.5, 1, t["paper"], t["ink"], SW_THIN)
            + pencil(t, (11.5, 22.5), 13, 4.4))


def i_open(t):
    back = ("M2.5,18 V5.5 a1.5,1.5 0 0 1 1.5,-1.5 H9 l2,2.5 H18 a1.5,1.5 0 0 1 1.5,1.5 V10")
    front = "M2.5,19.5 L6,10.5 H22.5 L19,19.5 Z"
    return (path(back + " V19.5 H2.5 Z", t["amber"], t["ink"], SW_THIN)
            + path(front, t["amber"], t["ink"], SW_THIN)
            + path("M3.2,19.2 L6.4,11.2 H21.6 L18.6,19.2 Z", "#FFFFFF").replace("/>", ' fill-opacity="0.25"/>'))


def i_folder(t):
    return folder(t)


def i_add_folder(t):
    return folder(t, 1.5, 3.5, 19, 15) + plus_badge(t, 18, 17.5, 5)


def i_create_project(t):
    # folder with a small structure drawn on it
    return (folder(t, 1.5, 3, 21, 18)
            + path("M6.5,12 V18.5 H9 M6.5,15 H9", "none", t["ink"], 1.3)
            + rect(4.5, 9.5, 9, 3.2, 0.9, "#B35049") + rect(9, 13.5, 10.5, 3.2, 0.9, "#6495ED")
            + rect(9, 17, 10.5, 3.2, 0.9, "#388E3C"))


def i_new_file(t):
    return (page(t) + line(7.5, 9, 13, 9, t["muted"], SW_THIN) + line(7.5, 12.5, 16.5, 12.5, t["muted"], SW_THIN)
            + plus_badge(t, 17.5, 17.5, 5))


def i_oop_file(t):
    return page(t, 3.5, 2, 17, 20) + emblem(4.5, 7, 13.5)


def i_new_oop(t):
    return page(t, 2.5, 2, 16, 20) + emblem(3.5, 6.5, 13) + plus_badge(t, 18, 18, 5)


def i_undo(t):
    return (path("M19.5,19 C19.5,12.5 16,8.5 10,8.5 H4.5", "none", t["ink"], 2.4)
            + chevron((4.5, 8.5), (-1, 0), 4.2, t["ink"], 2.4))


def i_zoom_to_fit(t):
    c = t["ink"]
    return (path("M3,8 V4.5 a1.5,1.5 0 0 1 1.5,-1.5 H8 M16,3 H19.5 a1.5,1.5 0 0 1 1.5,1.5 V8 "
                 "M21,16 V19.5 a1.5,1.5 0 0 1 -1.5,1.5 H16 M8,21 H4.5 a1.5,1.5 0 0 1 -1.5,-1.5 V16",
                 "none", c, 2.2)
            + rect(7, 8, 10, 8, 1.5, t["blue"], t["ink"], SW_THIN))


def i_connection(t):
    return (path("M10,7 C16,7 8,17 14,17", "none", t["ink"], 2.0)
            + rect(2, 4, 8, 6, 1.5, t["blue"], t["ink"], SW_THIN)
            + rect(14, 14, 8, 6, 1.5, t["green"], t["ink"], SW_THIN)
            + circle(10, 7, 1.8, t["paper"], t["ink"], 1.3) + circle(14, 17, 1.8, t["paper"], t["ink"], 1.3))


def i_marker(t):
    return pennant(t)


def i_unmarker(t):
    return pennant(t) + slash(t)


def i_move(t):
    c = t["ink"]
    out = line(12, 2.5, 12, 21.5, c, 2.0) + line(2.5, 12, 21.5, 12, c, 2.0)
    for tip, d in (((12, 2.5), (0, -1)), ((12, 21.5), (0, 1)), ((2.5, 12), (-1, 0)), ((21.5, 12), (1, 0))):
        out += chevron(tip, d, 3.3, c, 2.0)
    return out + circle(12, 12, 3, t["blue"], t["ink"], SW_THIN)


def i_move_up(t):
    return (line(6, 20.5, 6, 4, t["ink"], 2.2) + chevron((6, 3.5), (0, -1), 3.8, t["ink"], 2.2)
            + rect(11.5, 4, 10, 6.5, 1.5, t["blue"], t["ink"], SW_THIN)
            + rect(11.5, 13.5, 10, 6.5, 1.5, t["paper"], t["ink"], SW_THIN))


def i_move_down(t):
    return (line(6, 3.5, 6, 20, t["ink"], 2.2) + chevron((6, 20.5), (0, 1), 3.8, t["ink"], 2.2)
            + rect(11.5, 4, 10, 6.5, 1.5, t["paper"], t["ink"], SW_THIN)
            + rect(11.5, 13.5, 10, 6.5, 1.5, t["blue"], t["ink"], SW_THIN))


def _merge_arrows(t, dx=0.0):
    g = t["green"]
    a, b, c = f(4.5 + dx), f(19.5 + dx), f(12 + dx)
    return (path(f"M{a},3 C{a},9 {c},8.5 {c},13.5 M{b},3 C{b},9 {c},8.5 {c},13.5 V20", "none", g, 2.6)
            + chevron((12 + dx, 21), (0, 1), 4.2, g, 2.6))


def i_merge(t):
    return _merge_arrows(t)


def i_pure_merge(t):
    # the merge arrows with a "without" sign: merging without docstrings
    return (_merge_arrows(t, -2.5) + circle(17.5, 17.5, 4.6, t["paper"], t["red"], 1.8)
            + line(14.4, 20.6, 20.6, 14.4, t["red"], 1.8))


def _sparkle(cx, cy, r, fill, stroke, sw):
    w = r * 0.28
    pts = [(cx, cy - r), (cx + w, cy - w), (cx + r, cy), (cx + w, cy + w),
           (cx, cy + r), (cx - w, cy + w), (cx - r, cy), (cx - w, cy - w)]
    return poly(pts, stroke, sw, fill, True)


def i_ai(t):
    return (_sparkle(10, 13, 9, t["violet"], t["ink"], SW_THIN)
            + _sparkle(19, 5, 4, t["blue"], t["ink"], 1.2))


def _terminal(t):
    return (rect(2, 3.5, 20, 16, R, t["panel"], t["ink"], SW_THIN) + line(2, 7.5, 22, 7.5, t["ink"], SW_THIN)
            + poly([(5.5, 10.5), (8.5, 13), (5.5, 15.5)], t["green"], 2.0) + line(10.5, 15.5, 14, 15.5, t["green"], 2.0))


def i_run_order(t):
    return _terminal(t) + pencil(t, (13, 22.5), 11, 4.2)


def i_run(t):
    return poly([(7, 4), (20, 12), (7, 20)], t["ink"], SW_THIN, t["green"], True)


def _target(t, ring, dot):
    return (circle(12, 12, 9, "none", t["ink"], SW) + circle(12, 12, 5.5, "none", ring, 2.2)
            + circle(12, 12, 2.2, dot)
            + line(12, 1.5, 12, 4.5, t["ink"], SW) + line(12, 19.5, 12, 22.5, t["ink"], SW)
            + line(1.5, 12, 4.5, 12, t["ink"], SW) + line(19.5, 12, 22.5, 12, t["ink"], SW))


def i_isolation(t):
    return _target(t, t["red"], t["red"])


def i_unisolation(t):
    return _target(t, t["muted"], t["muted"]) + slash(t)


def i_variable_inspector(t):
    return (rect(2, 3, 17, 15, R, t["paper"], t["ink"], SW_THIN)
            + path("M2,8 V5 a2,2 0 0 1 2,-2 H17 a2,2 0 0 1 2,2 V8 Z", t["blue"], t["ink"], SW_THIN)
            + line(2, 13, 19, 13, t["ink"], 1.0) + line(8, 8, 8, 18, t["ink"], 1.0)
            + magnifier(t, 16.5, 16, 3.8, t["paper"], t["ink"], 2.6))


def i_line_number(t):
    return (text("#", 5.5, 17, 12, t["blue"], 2.0, 0)
            + line(12.5, 7, 21, 7, t["ink"], 2.0) + line(12.5, 12, 21, 12, t["ink"], 2.0)
            + line(12.5, 17, 19, 17, t["ink"], 2.0))


def i_fold(t):
    return node_box(t, 3, 3, 18, "-")


def i_unfold(t):
    return node_box(t, 3, 3, 18, "+")


def i_fold_all(t):
    return rect(8, 2, 14, 14, R, t["panel"], t["ink"], SW_THIN) + node_box(t, 2, 8, 14, "-")


def i_unfold_all(t):
    return rect(8, 2, 14, 14, R, t["panel"], t["ink"], SW_THIN) + node_box(t, 2, 8, 14, "+")


def i_fold_class(t):
    return (node_box(t, 2, 8, 14, "-")
            + rect(12.5, 1.5, 10, 10, 2.2, KIND["Class"][0], t["ink"], SW_THIN)
            + text("C", 17.5, 10.6, 6.4, "#FFFFFF", 1.6))


def i_todolist_filter(t):
    return funnel(t) + poly([(13.5, 16), (16.5, 19.5), (22, 12)], t["green"], 2.6)


def i_flag_filter(t):
    return funnel(t) + line(15, 10, 15, 22, t["ink"], 1.8) + poly(
        [(15, 10.5), (22, 10.5), (20.5, 13.5), (22, 16.5), (15, 16.5)], t["ink"], 1.2, t["red"], True)


def i_copy(t):
    return (rect(8, 2, 13, 15, R, t["panel"], t["ink"], SW_THIN)
            + rect(3, 7, 13, 15, R, t["paper"], t["ink"], SW_THIN)
            + line(6, 12, 13, 12, t["muted"], SW_THIN) + line(6, 15.5, 13, 15.5, t["muted"], SW_THIN)
            + line(6, 19, 11, 19, t["muted"], SW_THIN))


def i_paste(t):
    return (rect(3, 4, 15, 18, R, "#A1887F", t["ink"], SW_THIN)
            + rect(7, 2, 7, 4, 1.2, t["muted"], t["ink"], SW_THIN)
            + rect(10, 9, 11, 13, 1.5, t["paper"], t["ink"], SW_THIN)
            + line(12.5, 13, 18.5, 13, t["muted"], SW_THIN) + line(12.5, 16.5, 18.5, 16.5, t["muted"], SW_THIN))


def i_setting(t):
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = 10 if (i % 4) in (1, 2) else 7.4
        pts.append((12 + r * math.cos(a), 12 + r * math.sin(a)))
    return poly(pts, t["ink"], SW_THIN, t["muted"], True) + circle(12, 12, 3.2, t["paper"], t["ink"], SW_THIN)


def i_graph(t):
    # the inspector panel: a window with a property pane on the right
    return (rect(2, 3, 20, 18, R, t["paper"], t["ink"], SW_THIN)
            + path("M13.5,3 H20 a2,2 0 0 1 2,2 V19 a2,2 0 0 1 -2,2 H13.5 Z", t["blue"], t["ink"], SW_THIN)
            + line(15.5, 8, 20, 8, "#FFFFFF", 1.6) + line(15.5, 12, 20, 12, "#FFFFFF", 1.6)
            + line(15.5, 16, 19, 16, "#FFFFFF", 1.6)
            + rect(4.5, 7, 6.5, 4, 1, "#6495ED") + rect(4.5, 13, 6.5, 4, 1, "#388E3C"))


def i_file_tree(t):
    out = path("M5.5,8 V19 H10 M5.5,12.5 H10", "none", t["ink"], SW_THIN)
    for x, y in ((2, 2.5), (10, 9), (10, 15.5)):
        out += path(f"M{x},{y + 1} a1,1 0 0 1 1,-1 H{x + 3} l1,1.2 H{x + 10} a1,1 0 0 1 1,1 V{y + 5.5} "
                    f"a1,1 0 0 1 -1,1 H{x + 1} a1,1 0 0 1 -1,-1 Z", t["amber"], t["ink"], 1.2)
    return out


def i_find(t):
    return magnifier(t, 10, 10, 6.5, "#E3F2FD", t["ink"], 3.2)


def i_live_search(t):
    # sits on a toolbar that may be light or dark: a blue glass reads on both
    return magnifier(t, 10, 10, 6.3, "none", "#42A5F5", 3.2)


def i_font_decrease(t):
    return text("A", 9.5, 20, 13, t["ink"], 2.2) + line(16, 6, 22, 6, t["blue"], 2.4)


def i_font_increase(t):
    return (text("A", 9.5, 21, 16, t["ink"], 2.2) + line(16, 6, 22, 6, t["blue"], 2.4)
            + line(19, 3, 19, 9, t["blue"], 2.4))


def i_todo_list(t):
    out = (rect(3.5, 3.5, 17, 19, R, t["paper"], t["ink"], SW_THIN)
           + rect(8, 1.5, 8, 4, 1.2, t["muted"], t["ink"], SW_THIN))
    for y in (9.5, 13.5, 17.5):
        out += poly([(6.5, y), (7.8, y + 1.3), (10, y - 1.2)], t["green"], 1.6)
        out += line(12, y, 17.5, y, t["ink"], SW_THIN)
    return out


def i_apply(t):
    return (circle(12, 12, 9.5, t["green"], t["ink"], SW_THIN)
            + poly([(7.2, 12.3), (10.6, 15.6), (16.8, 8.6)], "#FFFFFF", 2.6))


def i_g_flag(t):
    # white edge: the checked button is filled green itself
    return flag(t, "#43A047", "#37474F", "#FFFFFF")


def i_r_flag(t):
    return flag(t, "#E53935", "#37474F", "#FFFFFF")


def _tagged_page(t, label, colour):
    return (page(t, 6, 2, 14.5, 20) + rect(1.5, 10, 17, 11, 1.8, colour)
            + text(label, 10, 19, 7.6, "#FFFFFF", 1.9, 1.5))


def i_python(t):
    return _tagged_page(t, "PY", "#3572A5")


def i_ipynb(t):
    return _tagged_page(t, "NB", "#F37726")


def i_txt(t):
    out = page(t)
    for y, w in ((9, 9), (12.5, 9), (16, 6)):
        out += line(7.5, y, 7.5 + w, y, t["ink"], SW_THIN)
    return out


def i_json(t):
    return page(t) + text("{ }", 12, 17.5, 9, t["orange"], 1.8, 0.6)


def i_csv(t):
    return (page(t) + rect(7, 8.5, 10, 10, 1, "#C8E6C9", t["green"], 1.3)
            + line(7, 12, 17, 12, t["green"], 1.3) + line(7, 15.3, 17, 15.3, t["green"], 1.3)
            + line(11.5, 8.5, 11.5, 18.5, t["green"], 1.3))


def i_db(t):
    body = "M4,5.5 V18.5 C4,22 20,22 20,18.5 V5.5"
    return (path(body + " Z", t["blue"], t["ink"], SW_THIN)
            + path("M4,12 C4,15.5 20,15.5 20,12", "none", t["ink"], SW_THIN)
            + '<ellipse cx="12" cy="5.5" rx="8" ry="3.2"' + _stroke(t["ink"], SW_THIN, "#90CAF9") + "/>")


def i_image(t):
    return (rect(2, 4, 20, 16, R, "#E3F2FD", t["ink"], SW_THIN)
            + poly([(3, 19), (9, 11), (13, 16), (15.5, 13), (21, 19)], t["ink"], 1.2, t["green"], True)
            + circle(16, 8.5, 2, t["amber"]))


def i_file_unknown(t):
    return page(t) + text("?", 12, 18.5, 10, t["muted"], 2.0)


# Item kind badges: the canvas badge, in the kind's colours.
BADGES = {
    "module": ("Module", "M"), "test_module": ("Test Module", "TM"),
    "entry_point": ("Entry Point", "EP"), "class": ("Class", "C"), "abstract": ("Abstract", "AC"),
    "mixin_class": ("Mixin", "MC"), "data_class": ("Dataclass", "DC"),
    "exception_class": ("Exception", "XC"), "enum_class": ("Enum", "EC"),
    "nested_class": ("Nested Class", "NC"), "descriptor": ("Descriptor", "D"),
    "instance_method": ("Method", "m"), "magic_method": ("Magic Method", "Mm"),
    "static_method": ("Static Method", "Sm"), "class_method": ("Class Method", "Cm"),
    "property": ("Property", "Pr"), "function": ("Function", "F"),
    "async_function": ("Async Function", "SF"), "generator": ("Generator", "G"),
    "decorator": ("Decorator", "De"),
}


def badge(kind, letters):
    bg, fg = KIND[kind]
    gap = 1.4

    def draw(t):
        k = min(1.25, 17.0 / text_width(letters, gap))
        cap = 10 * k
        lower = all(c.islower() for c in letters)
        baseline = 12 + cap / 2 + (cap * 0.15 if lower else 0)
        return (rect(1.5, 1.5, 21, 21, R_BADGE, bg, t["ink"], SW_THIN)
                + text(letters, 12, baseline, cap, fg, 1.9 if len(letters) > 1 else 2.4, gap))
    return draw


# Toolbar icons: a light form and a "d_" form each.  Names as the program loads them.
TOOLBAR = {
    "create_project": i_create_project, "new_oop": i_new_oop, "open": i_open, "save": i_save,
    "save_as": i_save_as, "undo": i_undo, "zoom_to_fit": i_zoom_to_fit, "connection": i_connection,
    "marke": i_marker, "unmarke": i_unmarker, "move": i_move, "move_up": i_move_up,
    "move_down": i_move_down, "merge": i_merge, "pure_merge": i_pure_merge, "ai": i_ai,
    "run_order": i_run_order, "run": i_run, "isolation": i_isolation, "unisolation": i_unisolation,
    "variable_inspector": i_variable_inspector, "line_number": i_line_number, "fold": i_fold,
    "unfold": i_unfold, "fold_class": i_fold_class, "fold_all": i_fold_all, "unfold_all": i_unfold_all,
    "todolist_filter": i_todolist_filter, "flag_filter": i_flag_filter,
}
TOOLBAR.update({name: badge(kind, letters) for name, (kind, letters) in BADGES.items()})

# Single-form icons: name -> (drawing, pixel size of the PNG).  Sizes are twice the
# size they are drawn at (menus and file tree 16, editor toolbar 20, docks 24).
SINGLE = {
    # menus (their icons are not themed, so they must read on light and dark menus)
    "create_project1": (i_create_project, 32), "oop2": (i_new_oop, 32), "setting": (i_setting, 32),
    "move1": (i_move, 32), "copy": (i_copy, 32), "paste": (i_paste, 32), "marker1": (i_marker, 32),
    "marker3": (i_unmarker, 32), "connection2": (i_connection, 32), "graph": (i_graph, 32),
    "File_Tree": (i_file_tree, 32), "ai5": (i_ai, 32),
    # live search box on the main toolbar (not themed)
    "live_search": (i_live_search, 40),
    # code editor toolbar (save.png is the toolbar one)
    "save_keep": (i_save_keep, 40), "find": (i_find, 40), "font_decrease": (i_font_decrease, 40), "font_increase": (i_font_increase, 40),
    # inspector dock
    "todo_list2": (i_todo_list, 48), "apply2": (i_apply, 48), "g_flag": (i_g_flag, 48),
    "r_flag": (i_r_flag, 48),
    # file explorer: toolbar (24 px) and tree (16 px); csv.png also on a 20 px toolbar
    "add_folder": (i_add_folder, 48), "new_file": (i_new_file, 48), "folder": (i_folder, 32),
    "python_icon": (i_python, 32), "ipynb_icon": (i_ipynb, 32), "txt": (i_txt, 32),
    "json": (i_json, 32), "csv": (i_csv, 40), "db": (i_db, 32), "image": (i_image, 32),
    "oop1": (i_oop_file, 32), "file_unknown": (i_file_unknown, 32),
}
TOOLBAR_PX = 48   # drawn at 24


# ---------------------------------------------------------------------------
# Status icons on the items (SVG, drawn 18 x 18 over any kind colour): a white
# chip keeps each glyph readable on dark and light item colours alike.
# ---------------------------------------------------------------------------

CHIP_INK = "#37474F"


def _chip():
    return circle(9, 9, 8.2, "#FFFFFF", CHIP_INK, 1.2)


def s_lock():
    return (_chip() + path("M6.3,8 V6.3 a2.7,2.7 0 0 1 5.4,0 V8", "none", CHIP_INK, 1.6)
            + rect(4.8, 8, 8.4, 5.8, 1.2, "#FFB300", CHIP_INK, 1.2) + circle(9, 10.9, 0.9, CHIP_INK))


def s_suppress():
    return _chip() + circle(9, 9, 5, "none", "#E53935", 1.9) + line(5.6, 12.4, 12.4, 5.6, "#E53935", 1.9)


def s_private():
    # the UML sign for private
    return _chip() + line(5, 9, 13, 9, "#E53935", 2.6)


def s_protect():
    # the UML sign for protected
    return _chip() + text("#", 9, 13.6, 9.2, "#F57C00", 1.9, 0)


def s_parent():
    # the UML generalisation arrow: a base class
    return (_chip() + line(9, 14.2, 9, 9.5, "#1E88E5", 1.8)
            + poly([(5.2, 9.6), (9, 4), (12.8, 9.6)], "#1E88E5", 1.5, "#FFFFFF", True))


STATUS = {"lock": s_lock, "suppress": s_suppress, "private": s_private, "protect": s_protect,
          "parent": s_parent}


# ---------------------------------------------------------------------------
# Spin-box arrows of the dark style sheet (SVG, 10 x 6): a styled spin box draws
# no arrows of its own.
# ---------------------------------------------------------------------------

def spin_arrow(up, colour):
    tip, base = (1, 5) if up else (5, 1)
    return poly([(1.5, base), (5, tip), (8.5, base)], None, 0, colour, True)


SPIN = {"d_spin_up": lambda: spin_arrow(True, "#D4D4D4"), "d_spin_down": lambda: spin_arrow(False, "#D4D4D4")}


# ---------------------------------------------------------------------------
# Application icon and logo
# ---------------------------------------------------------------------------

def app_icon_body():
    # the light rim keeps the tile's edge visible on dark title bars
    return rect(1, 1, 22, 22, 5, "#263238", "#546E7A", 0.6) + emblem(2.5, 2.5, 19)


def logo_body(w, h):
    s = 300
    x = (w - s) / 2
    mark = (rect(x, 20, s, s, s * 5 / 24, "#263238")
            + emblem(x + s * 1.5 / 24, 20 + s * 1.5 / 24, s * 21 / 24))
    return mark + text("Quorvin", w / 2, 480, 92, "#4CAF50", 15, 1.9)


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def svg_doc(body, w=24, h=24, px_w=None, px_h=None):
    px_w = px_w or w
    px_h = px_h or h
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{f(px_w)}" height="{f(px_h)}" '
            f'viewBox="0 0 {f(w)} {f(h)}">{body}</svg>\n')


def write(p, content):
    p.parent.mkdir(parents=True, exist_ok=True)
    p.write_text(content, encoding="utf-8")


def render(svg_path, png_path, w, h):
    subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", str(png_path), str(svg_path)],
                   check=True)


def jobs():
    """(name, svg text, png size or None for svg output) for every file."""
    for name, draw in TOOLBAR.items():
        yield name, svg_doc(draw(LIGHT)), (TOOLBAR_PX, TOOLBAR_PX)
        yield "d_" + name, svg_doc(draw(DARK)), (TOOLBAR_PX, TOOLBAR_PX)
    for name, (draw, px) in SINGLE.items():
        yield name, svg_doc(draw(LIGHT)), (px, px)
    yield "icon", svg_doc(app_icon_body()), (256, 256)
    yield "logo_l", svg_doc(logo_body(600, 520), 600, 520), (600, 520)
    for name, draw in STATUS.items():
        yield name, svg_doc(draw(), 18, 18), None
    for name, draw in SPIN.items():
        yield name, svg_doc(draw(), 10, 6), None


def write_hicolor():
    if HICOLOR_DIR.exists():
        shutil.rmtree(HICOLOR_DIR)
    scalable = HICOLOR_DIR / "scalable" / "apps" / "quorvin.svg"
    write(scalable, svg_doc(app_icon_body()))
    for px in HICOLOR_PX:
        png = HICOLOR_DIR / f"{px}x{px}" / "apps" / "quorvin.png"
        png.parent.mkdir(parents=True, exist_ok=True)
        render(scalable, png, px, px)
    return 1 + len(HICOLOR_PX)


def main():
    if not shutil.which("rsvg-convert"):
        sys.exit("rsvg-convert not found (Debian package librsvg2-bin)")
    if SVG_DIR.exists():
        shutil.rmtree(SVG_DIR)
    IMAGE_DIR.mkdir(parents=True, exist_ok=True)
    for old in IMAGE_DIR.glob("*"):
        if old.suffix in (".png", ".svg"):
            old.unlink()
    count = 0
    for name, svg, size in jobs():
        if size is None:
            write(IMAGE_DIR / f"{name}.svg", svg)
        else:
            src = SVG_DIR / f"{name}.svg"
            write(src, svg)
            render(src, IMAGE_DIR / f"{name}.png", *size)
        count += 1
    count += write_hicolor()
    print(f"wrote {count} files into {os.path.relpath(IMAGE_DIR)}")


if __name__ == "__main__":
    main()
