#!/usr/bin/python3
"""Writes the editor artwork, src/ui/artwork/*.svg.

The .svg files are the committed source of truth that the build embeds; this
script is the development tool that produced them (run it by hand after a
change here, then check the result with tools/artwork/check_artwork.py and look
at it with tools/artwork/preview.py). It is not run by the build.

Every document is sized in millimetres with a view box of the same numbers, so
one user unit is one millimetre. Only what the editor's renderer draws is used:
solid fills, userSpaceOnUse linear and radial gradients (radial ones always
circular), non-zero fills with holes built from opposite winding, and one
solid stroke (the first small knob's backdrop). Captions and the value
readout's characters are letter outlines from DejaVu Sans (Bitstream Vera
licence), so no font is needed at run time.

Usage: make_artwork.py [output folder]   (default: src/ui/artwork)
"""

import math
import os
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

# Declared sizes (width, height) as they must appear in the documents: one table for both tools.
from check_artwork import SIZES

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Palette.
TEAL_HI = "#7af7e4"
TEAL = "#2fd6c0"
TEAL_DEEP = "#0a7d76"
CAPTION = "#9eabb8"
TICK_MAJOR = "#8793a0"
TICK_MINOR = "#4a535e"
WHITE = "#ffffff"
BLACK = "#000000"


def n(x):
    """A number with at most three decimals and no trailing zeros."""
    s = f"{x:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Doc:
    def __init__(self, name, title):
        self.name = name
        self.title = title
        self.w = float(SIZES[name][0])
        self.h = float(SIZES[name][1])
        self.cx = self.w / 2
        self.cy = self.h / 2
        self.defs = []
        self.body = []

    # Paints ---------------------------------------------------------------
    @staticmethod
    def _stops(stops):
        out = []
        for off, colour, *alpha in stops:
            a = f' stop-opacity="{n(alpha[0])}"' if alpha and alpha[0] != 1 else ""
            out.append(f'<stop offset="{n(off)}" stop-color="{colour}"{a}/>')
        return "".join(out)

    def linear(self, gid, x1, y1, x2, y2, stops):
        self.defs.append(
            f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" '
            f'x1="{n(x1)}" y1="{n(y1)}" x2="{n(x2)}" y2="{n(y2)}">'
            f"{self._stops(stops)}</linearGradient>"
        )
        return f"url(#{gid})"

    def radial(self, gid, cx, cy, r, stops):
        self.defs.append(
            f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" '
            f'cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}">'
            f"{self._stops(stops)}</radialGradient>"
        )
        return f"url(#{gid})"

    # Shapes ---------------------------------------------------------------
    @staticmethod
    def _fill(fill, opacity=1.0):
        a = f' fill-opacity="{n(opacity)}"' if opacity != 1 else ""
        return f'fill="{fill}"{a}'

    def circle(self, cx, cy, r, fill, opacity=1.0):
        self.body.append(
            f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}" {self._fill(fill, opacity)}/>'
        )

    def rect(self, x, y, w, h, fill, rx=0.0, opacity=1.0):
        r = f' rx="{n(rx)}"' if rx else ""
        self.body.append(
            f'<rect x="{n(x)}" y="{n(y)}" width="{n(w)}" height="{n(h)}"{r} '
            f"{self._fill(fill, opacity)}/>"
        )

    def path(self, d, fill, opacity=1.0):
        self.body.append(f'<path d="{d}" {self._fill(fill, opacity)}/>')

    def raw(self, text):
        self.body.append(text)

    def text(self):
        w, h = SIZES[self.name]
        out = ['<?xml version="1.0" encoding="UTF-8"?>']
        out.append(f"<!-- Tidewell: {self.title} -->")
        out.append(
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" '
            f'width="{w}mm" height="{h}mm" viewBox="0 0 {w} {h}">'
        )
        if self.defs:
            out.append("<defs>")
            out.extend(self.defs)
            out.append("</defs>")
        out.extend(self.body)
        out.append("</svg>")
        return "\n".join(out) + "\n"


# Path helpers (y grows downwards; "clockwise" as seen on screen) -----------
def polar(cx, cy, r, deg):
    """Point at radius r, angle in degrees clockwise from straight up."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def pt(p):
    return f"{n(p[0])} {n(p[1])}"


def arc(cx, cy, r, a0, a1):
    """Cubic segments (at most 90 degrees each) along a circle from angle a0 to a1.

    Arcs are written as Bezier curves, which is what the renderer draws anyway.
    """
    count = max(1, math.ceil(abs(a1 - a0) / 90 - 1e-9))
    step = (a1 - a0) / count
    k = 4 / 3 * math.tan(math.radians(step) / 4)
    out = []
    for i in range(count):
        s, e = a0 + step * i, a0 + step * (i + 1)
        p0, p3 = polar(cx, cy, r, s), polar(cx, cy, r, e)
        sr, er = math.radians(s), math.radians(e)
        p1 = (p0[0] + k * r * math.cos(sr), p0[1] + k * r * math.sin(sr))
        p2 = (p3[0] - k * r * math.cos(er), p3[1] - k * r * math.sin(er))
        out.append(f"C{pt(p1)} {pt(p2)} {pt(p3)}")
    return "".join(out)


def circle_d(cx, cy, r, clockwise=True):
    end = 360 if clockwise else -360
    return f"M{pt(polar(cx, cy, r, 0))}" + arc(cx, cy, r, 0, end) + "Z"


def ring_d(cx, cy, r_out, r_in):
    """An annulus: outer circle clockwise, hole counter-clockwise."""
    return circle_d(cx, cy, r_out, True) + circle_d(cx, cy, r_in, False)


def round_rect_d(x, y, w, h, r, clockwise=True):
    r = min(r, w / 2, h / 2)
    # Corner centres and the angle at which each corner's arc starts (clockwise order).
    corners = [(x + w - r, y + r, 0), (x + w - r, y + h - r, 90), (x + r, y + h - r, 180), (x + r, y + r, 270)]
    if clockwise:
        d = f"M{pt((x + r, y))}"
        for ccx, ccy, a in corners:
            d += f"L{pt(polar(ccx, ccy, r, a))}" + arc(ccx, ccy, r, a, a + 90)
    else:
        d = f"M{pt((x + r, y))}"
        for ccx, ccy, a in reversed(corners):
            d += f"L{pt(polar(ccx, ccy, r, a + 90))}" + arc(ccx, ccy, r, a + 90, a)
    return d + "Z"


def round_frame_d(x, y, w, h, r, inset):
    """A rounded-rectangle frame of the given width: outer clockwise, hole reversed."""
    return round_rect_d(x, y, w, h, r, True) + round_rect_d(
        x + inset, y + inset, w - 2 * inset, h - 2 * inset, max(r - inset, 0.01), False
    )


def poly_d(points):
    head, *rest = points
    return f"M{pt(head)}" + "".join(f"L{pt(p)}" for p in rest) + "Z"


def tick_d(cx, cy, r1, r2, deg, width):
    """A radial bar from r1 to r2, as a clockwise quad."""
    a = math.radians(deg)
    ux, uy = math.sin(a), -math.cos(a)
    nx, ny = math.cos(a), math.sin(a)
    hw = width / 2
    pts = [
        (cx + ux * r1 - nx * hw, cy + uy * r1 - ny * hw),
        (cx + ux * r2 - nx * hw, cy + uy * r2 - ny * hw),
        (cx + ux * r2 + nx * hw, cy + uy * r2 + ny * hw),
        (cx + ux * r1 + nx * hw, cy + uy * r1 + ny * hw),
    ]
    return poly_d(pts)


def needle_d(cx, cy, base_r, base_w, tip_r, tip_w):
    """An upright tapered needle from a rounded base below the centre to a rounded tip."""
    bw, tw = base_w / 2, tip_w / 2
    ty = cy - tip_r
    by = cy + base_r
    return (
        f"M{pt((cx - tw, ty))}" + arc(cx, ty, tw, 270, 450)
        + f"L{pt((cx + bw, by))}" + arc(cx, by, bw, 90, 270) + "Z"
    )


def arc_band_d(cx, cy, r_out, r_in, a0, a1):
    """A clockwise band between two radii from angle a0 to a1 (degrees from up)."""
    return (
        f"M{pt(polar(cx, cy, r_out, a0))}" + arc(cx, cy, r_out, a0, a1)
        + f"L{pt(polar(cx, cy, r_in, a1))}" + arc(cx, cy, r_in, a1, a0) + "Z"
    )


def sector_d(cx, cy, r, a0, a1):
    """A clockwise pie slice from angle a0 to a1 (degrees from up)."""
    return f"M{pt((cx, cy))}L{pt(polar(cx, cy, r, a0))}" + arc(cx, cy, r, a0, a1) + "Z"


# Captions ---------------------------------------------------------------
_font = None


def caption_path(word, w, h, margin):
    """Outline path of word, fitted into w x h millimetres and centred."""
    global _font
    if _font is None:
        _font = TTFont(FONT)
    glyphs = _font.getGlyphSet()
    cmap = _font.getBestCmap()
    names = [cmap[ord(c)] for c in word]

    bounds = BoundsPen(glyphs)
    x = 0
    for g in names:
        glyphs[g].draw(TransformPen(bounds, (1, 0, 0, 1, x, 0)))
        x += glyphs[g].width
    x0, y0, x1, y1 = bounds.bounds
    s = min((w - 2 * margin) / (x1 - x0), (h - 2 * margin) / (y1 - y0))
    # Font units (y up) to millimetres (y down), bounding box centred.
    dx = w / 2 - s * (x0 + x1) / 2
    dy = h / 2 + s * (y0 + y1) / 2

    pen = SVGPathPen(glyphs, ntos=n)
    x = 0
    for g in names:
        glyphs[g].draw(TransformPen(pen, (s, 0, 0, -s, dx + s * x, dy)))
        x += glyphs[g].width
    return pen.getCommands()


def caption(name, word, title, margin=0.04):
    d = Doc(name, title)
    d.path(caption_path(word, d.w, d.h, margin), CAPTION)
    return d


# The value readout's characters, in the captions' face and colour: one
# document per character, as wide as its advance and as tall as the line that
# holds the whole set (highest ink to lowest), its origin at the left edge. The
# editor sets a value by drawing them side by side, so the same outlines show at
# every size. The hyphen of a value's text is drawn as a true minus, as wide as
# the plus. The Detect status line adds the capitals its words use, the per
# cent sign and a word hyphen; all of them lie within the figures' line, so the
# line, and every size above, stays what it was.
STATUS_CAPITALS = "ABCDEFGHIKLMNOPRSTUVY"
READOUT_GLYPHS = (
    [(f"readoutDigit{i}Svg", str(i)) for i in range(10)]
    + [
        ("readoutPlusSvg", "+"),
        ("readoutMinusSvg", "\u2212"),
        ("readoutPointSvg", "."),
        ("readoutLetterMSvg", "m"),
        ("readoutLetterSSvg", "s"),
    ]
    + [(f"readoutCapital{c}Svg", c) for c in STATUS_CAPITALS]
    + [("readoutPercentSvg", "%"), ("readoutHyphenSvg", "-")]
)
READOUT_EM = 2.4  # millimetres; the editor scales the line to the caption's letters


def _readout_font():
    global _font
    if _font is None:
        _font = TTFont(FONT)
    return _font.getGlyphSet(), _font.getBestCmap(), _font["head"].unitsPerEm


def readout_sizes():
    """Declared (width, height) of each readout glyph document, as text."""
    glyphs, cmap, em = _readout_font()
    s = READOUT_EM / em
    top, bottom = -1e9, 1e9
    for _, ch in READOUT_GLYPHS:
        b = BoundsPen(glyphs)
        glyphs[cmap[ord(ch)]].draw(b)
        top, bottom = max(top, b.bounds[3]), min(bottom, b.bounds[1])
    sizes = {}
    for name, ch in READOUT_GLYPHS:
        sizes[name] = (f"{glyphs[cmap[ord(ch)]].width * s:.4f}", f"{(top - bottom) * s:.4f}")
    return sizes, s, top


def readout_glyph(name, ch):
    glyphs, cmap, _ = _readout_font()
    _, s, top = readout_sizes()
    d = Doc(name, f"value readout, the character {ch}")
    pen = SVGPathPen(glyphs, ntos=lambda x: f"{x:.4f}".rstrip("0").rstrip(".") or "0")
    glyphs[cmap[ord(ch)]].draw(TransformPen(pen, (s, 0, 0, -s, 0, top * s)))
    d.path(pen.getCommands(), CAPTION)
    return d


# Layout of the panel ----------------------------------------------------
# Where the editor places each document, in panel millimetres: the root keeps
# height = 1.68 x width and the panel is fitted by its height, centred.
PW, PH = 43.381, 75.694
RW = PH / 1.68
OX = (RW - PW) / 2  # root x of the panel's left edge


def px(root_x):
    return root_x - OX


LARGE = (px(RW / 2), (0.104 + 0.496) / 2 * PH, 0.392 * PH)  # centre x, y, side
SMALL1 = (px(RW / 2), (0.55 + 0.8) / 2 * PH, 0.25 * PH)
_s2l = 0.7 * RW - 0.032 * PH
_s2r = RW - 0.08 * PH
SMALL2 = (px((_s2l + _s2r) / 2), 0.92 * PH - (_s2r - _s2l) / 2, _s2r - _s2l)
# The Detect status line's window across the top, between the screws: left,
# top, right, bottom (src/ui/panel.cpp's coefficients).
STATUS = (px(0.11 * RW), 0.009 * PH, px(0.89 * RW), 0.055 * PH)


# Documents --------------------------------------------------------------
def backdrop():
    d = Doc("backdropSvg", "window backdrop")
    g = d.linear("bg", 0, 0, 0, d.h, [(0, "#101318"), (1, "#07080b")])
    d.rect(0, 0, d.w, d.h, g)
    return d


def screw(d, x, y, k):
    d.circle(x, y + 0.12, 0.95, BLACK, 0.45)
    g = d.radial(f"screw{k}", x - 0.3, y - 0.35, 1.3, [(0, "#8b95a1"), (0.55, "#4a525c"), (1, "#22272d")])
    d.circle(x, y, 0.85, g)
    a = [25, 70, 115, 160][k]
    d.path(tick_d(x, y, -0.62, 0.62, a, 0.2), "#15181c")


def panel():
    d = Doc("panelSvg", "main panel")
    W, H = d.w, d.h
    lx, ly, lside = LARGE
    s1x, s1y, s1side = SMALL1
    s2x, s2y, s2side = SMALL2

    # Plate, lit from above, with a soft vignette.
    plate = d.linear("plate", 0, 0, 0, H, [(0, "#313843"), (0.12, "#262c35"), (0.45, "#1c2128"), (1, "#121519")])
    d.rect(0, 0, W, H, plate, rx=2.4)
    # Vignette: darkened edges from narrow linear bands (cheaper to draw than one
    # radial gradient over the whole plate); they overlap in the corners.
    band = 7.0
    for gid, x, y, w, h, x1, y1, x2, y2 in (
        ("vigL", 0, 0, band, H, 0, 0, band, 0),
        ("vigR", W - band, 0, band, H, W, 0, W - band, 0),
        ("vigB", 0, H - 2 * band, W, 2 * band, 0, H, 0, H - 2 * band),
        ("vigT", 0, 0, W, band, 0, 0, 0, band),
    ):
        strength = 0.3 if gid != "vigT" else 0.15
        g = d.linear(gid, x1, y1, x2, y2, [(0, BLACK, strength), (1, BLACK, 0)])
        d.rect(x, y, w, h, g, rx=2.4 if gid != "vigB" else 0)
    # Bevelled rim: light on top, shadow below.
    rim = d.linear("rim", 0, 0, 0, H, [(0, WHITE, 0.22), (0.08, WHITE, 0.06), (0.6, BLACK, 0.1), (1, BLACK, 0.45)])
    d.path(round_frame_d(0, 0, W, H, 2.4, 0.45), rim)
    edge = d.linear("edge", 0, 0, 0, H, [(0, BLACK, 0.35), (1, BLACK, 0.6)])
    d.path(round_frame_d(0.45, 0.45, W - 0.9, H - 0.9, 1.95, 0.12), edge)

    # Wells around the knobs: shadowed upper lip, lit lower lip.
    def well(k, cx, cy, r, lip, hidden):
        # The floor's centre (radius `hidden`) is covered by the knob: leave it out.
        floor = d.radial(f"well{k}", cx, cy, r, [(0, "#0c0e12"), (0.8, "#11141a"), (1, "#171b21")])
        d.path(ring_d(cx, cy, r, hidden), floor)
        g = d.linear(f"lip{k}", 0, cy - r - lip, 0, cy + r + lip,
                     [(0, BLACK, 0.6), (0.5, BLACK, 0.15), (0.75, WHITE, 0.03), (1, WHITE, 0.16)])
        d.path(ring_d(cx, cy, r + lip, r), g)

    # The status line's window: a dark recess, shadowed above and lit below.
    sl, st, sr, sb = STATUS
    window = d.linear("statusFloor", 0, st, 0, sb, [(0, "#06070a"), (1, "#0e1115")])
    d.path(round_rect_d(sl, st, sr - sl, sb - st, 0.8), window)
    lip = d.linear("statusLip", 0, st, 0, sb,
                   [(0, BLACK, 0.6), (0.45, BLACK, 0.2), (0.7, WHITE, 0.02), (1, WHITE, 0.14)])
    d.path(round_frame_d(sl - 0.18, st - 0.18, sr - sl + 0.36, sb - st + 0.36, 0.98, 0.18), lip)

    well(0, lx, ly, lside / 2 + 0.35, 0.4, 10.5 * lside / 29.003)
    well(1, s1x, s1y, s1side / 2 * 0.985, 0.35, 5.6 * s1side / 17.889)
    well(2, s2x, s2y, s2side / 2 * 0.98, 0.3, 3.3 * s2side / 10.187589)

    # Groove between the upper and the lower section.
    gy = (ly + lside / 2 + 0.75 + s1y - s1side / 2) / 2 + 0.2
    d.rect(3.2, gy - 0.1, W - 6.4, 0.16, BLACK, opacity=0.55)
    d.rect(3.2, gy + 0.06, W - 6.4, 0.12, WHITE, opacity=0.07)

    # Range marks, minus at the start and plus at the end of each knob's travel.
    def signs(cx, cy, r, size, bar):
        mx, my = polar(cx, cy, r, -150)
        d.rect(mx - size / 2, my - bar / 2, size, bar, CAPTION)
        px_, py_ = polar(cx, cy, r, 150)
        d.path(
            poly_d([
                (px_ - size / 2, py_ - bar / 2), (px_ - bar / 2, py_ - bar / 2),
                (px_ - bar / 2, py_ - size / 2), (px_ + bar / 2, py_ - size / 2),
                (px_ + bar / 2, py_ - bar / 2), (px_ + size / 2, py_ - bar / 2),
                (px_ + size / 2, py_ + bar / 2), (px_ + bar / 2, py_ + bar / 2),
                (px_ + bar / 2, py_ + size / 2), (px_ - bar / 2, py_ + size / 2),
                (px_ - bar / 2, py_ + bar / 2), (px_ - size / 2, py_ + bar / 2),
            ]),
            CAPTION,
        )

    signs(lx, ly, lside / 2 + 1.0, 1.1, 0.24)
    signs(s1x, s1y, s1side / 2 + 0.8, 0.9, 0.2)

    for k, (x, y) in enumerate([(2.3, 2.3), (W - 2.3, 2.3), (2.3, H - 2.3), (W - 2.3, H - 2.3)]):
        screw(d, x, y, k)
    return d


KNOB_C = (14.501, 14.5015)


def scale(d, cx, cy, step, major_every, major_r, minor_r, r_out, major_width, accent=None):
    """A knob's scale from -150 to 150 degrees: a tick every `step` degrees, each
    `major_every`-th one major, running out to r_out from major_r or minor_r.
    With accent = (r1, r2, width) the centre tick is drawn in teal instead."""
    minor, major = [], []
    for i in range(int(300 / step) + 1):
        a = -150 + step * i
        if i % major_every == 0:
            if a != 0 or accent is None:
                major.append(tick_d(cx, cy, major_r, r_out, a, major_width))
        else:
            minor.append(tick_d(cx, cy, minor_r, r_out, a, 0.2))
    d.path("".join(minor), TICK_MINOR)
    d.path("".join(major), TICK_MAJOR)
    if accent is not None:
        r1, r2, width = accent
        d.path(tick_d(cx, cy, r1, r2, 0, width), TEAL)


def large_body():
    d = Doc("largeKnobBodySvg", "large knob, body (fixed layer)")
    cx, cy = KNOB_C
    # Scale: minor ticks every 7.5 degrees, major every 30, the centre in accent.
    scale(d, cx, cy, 7.5, 4, 12.75, 13.35, 14.2, 0.36, accent=(12.6, 14.35, 0.5))
    # Drop shadow, skirt lit from above, and the face.
    shadow = d.radial("shadow", cx, cy + 0.6, 12.3, [(0, BLACK, 0.7), (0.86, BLACK, 0.5), (1, BLACK, 0)])
    # Shadow and skirt are drawn as rings: the skirt and the face cover their centres.
    d.path(ring_d(cx, cy + 0.6, 12.3, 10.5), shadow)
    skirt = d.radial("skirt", cx, cy - 9, 21, [(0, "#5b646f"), (0.55, "#2c3239"), (1, "#15181c")])
    d.path(ring_d(cx, cy, 11.2, 9.3), skirt)
    face = d.radial("face", cx, cy, 9.5, [(0, "#2f353d"), (0.85, "#262b32"), (1, "#1e2228")])
    d.circle(cx, cy, 9.5, face)
    # Fine machining rings on the face.
    rings = [ring_d(cx, cy, rr + 0.06, rr - 0.06) for rr in [2.2 + 1.1 * i for i in range(7)]]
    d.path("".join(rings), WHITE, 0.035)
    return d


def large_counter():
    d = Doc("largeKnobCounterSvg", "large knob, counter-turning light (turns against the pointer)")
    cx, cy = KNOB_C
    r = 9.5
    # Machined-metal sheen: two opposite bright wedges, each a stack of nested
    # slices of low opacity, the upper left one stronger so that the turn is
    # visible. Solid slices keep the redraw cheap; one radial shade fades them
    # toward the hub.
    for centre, strength in ((-40, 0.028), (140, 0.017)):
        for k in range(15):
            d.path(sector_d(cx, cy, r, centre - 37 + 2.4 * k, centre + 37 - 2.4 * k), WHITE, strength)
    for centre in (50, 230):
        for k in range(8):
            d.path(sector_d(cx, cy, r, centre - 32 + 3.6 * k, centre + 32 - 3.6 * k), BLACK, 0.022)
    hub = d.radial("hub", cx, cy, r, [(0, "#262b32", 0.55), (0.45, "#262b32", 0.12), (1, "#262b32", 0)])
    d.circle(cx, cy, r, hub)
    # A soft specular spot, off centre.
    g = d.radial("spot", cx - 3.6, cy - 4.2, 6.2, [(0, WHITE, 0.3), (0.4, WHITE, 0.1), (1, WHITE, 0)])
    d.circle(cx, cy, r, g)
    return d


def large_cover():
    d = Doc("largeKnobCoverSvg", "large knob, glass cap ring (fixed layer)")
    cx, cy = KNOB_C
    g = d.linear("glass", 0, cy - 11.2, 0, cy + 11.2,
                 [(0, WHITE, 0.55), (0.3, WHITE, 0.16), (0.62, BLACK, 0.05), (1, BLACK, 0.5)])
    d.path(ring_d(cx, cy, 10.25, 9.45) + ring_d(cx, cy, 11.2, 11.0), g)
    return d


def large_pointer():
    d = Doc("largeKnobPointerSvg", "large knob, pointer (turns with the value; upright at rest)")
    cx, cy = KNOB_C
    g = d.linear("needle", 0, cy + 1.2, 0, cy - 10.6, [(0, TEAL_DEEP), (0.5, TEAL), (1, TEAL_HI)])
    d.path(needle_d(cx, cy, 0.0, 1.0, 10.6, 0.5) + circle_d(cx, cy, 1.15), g)
    return d


def small1_backdrop():
    d = Doc("smallKnob1BackdropSvg", "first small knob, scale (fixed)")
    c = d.cx
    base = d.radial("base", c, c, 8.9, [(0, "#0c0e12", 0), (0.72, "#0c0e12", 0.0), (0.76, "#0c0e12", 0.6), (1, "#0c0e12", 0)])
    d.circle(c, c, 8.9, base)
    scale(d, c, c, 15, 5, 7.35, 7.75, 8.75, 0.34, accent=(7.2, 8.85, 0.44))
    d.raw(f'<circle cx="{n(c)}" cy="{n(c)}" r="6.95" fill="none" stroke="#3c4550" stroke-width="0.22"/>')
    return d


def cap(d, c, r, k, needle_tip, needle_w):
    """A knob cap with rotation-symmetric shading and an upright needle."""
    sh = d.radial(f"capShadow{k}", c, c, r * 1.12, [(0, BLACK, 0.75), (0.85, BLACK, 0.55), (1, BLACK, 0)])
    d.path(ring_d(c, c, r * 1.12, r * 0.97), sh)
    edge = d.radial(f"capEdge{k}", c, c, r, [(0, "#50575f"), (0.86, "#3a4149"), (0.94, "#5d6671"), (1, "#1b1f24")])
    d.path(ring_d(c, c, r, r * 0.82), edge)
    top = d.radial(f"capTop{k}", c, c, r * 0.84, [(0, "#2f353c"), (0.8, "#272c33"), (1, "#1f2328")])
    d.circle(c, c, r * 0.84, top)
    # Machining rings, rotation-symmetric like all shading of a turning cap.
    rings = [ring_d(c, c, rr + 0.035, rr - 0.035) for rr in [r * (0.32 + 0.16 * i) for i in range(4)]]
    d.path("".join(rings), WHITE, 0.035)
    g = d.linear(f"capNeedle{k}", 0, c + 0.6, 0, c - needle_tip, [(0, TEAL_DEEP), (0.45, TEAL), (1, TEAL_HI)])
    d.path(needle_d(c, c, 0, needle_w * 1.6, needle_tip, needle_w) + circle_d(c, c, needle_w * 1.5), g)


def small1():
    d = Doc("smallKnob1Svg", "first small knob (turns with the value; upright at rest)")
    cap(d, d.cx, 6.1, 1, 5.6, 0.42)
    return d


def small2_backdrop():
    d = Doc("smallKnob2BackdropSvg", "second small knob, scale (fixed)")
    c = d.cx
    scale(d, c, c, 30, 5, 4.25, 4.5, 5.15, 0.3)
    return d


def small2():
    d = Doc("smallKnob2Svg", "second small knob (turns with the value; upright at rest)")
    cap(d, 5.0938, 3.6, 2, 3.3, 0.34)
    return d


def switch(on):
    name = "switchOnSvg" if on else "switchOffSvg"
    d = Doc(name, "bypass switch, " + ("on (bypassed)" if on else "off"))
    cx, cy = d.cx, d.cy
    W, H = 13.9, 5.95
    x, y = cx - W / 2, cy - H / 2
    # Recessed bezel.
    lip = d.linear("lip", 0, y, 0, y + H, [(0, BLACK, 0.65), (0.55, BLACK, 0.25), (1, WHITE, 0.16)])
    d.path(round_rect_d(x, y, W, H, H / 2), lip)
    tw, th = W - 0.7, H - 0.7
    tx, ty = cx - tw / 2, cy - th / 2
    if on:
        track = d.linear("track", 0, ty, 0, ty + th, [(0, "#ffd27a"), (0.45, "#ffab2e"), (1, "#d9700c")])
    else:
        track = d.linear("track", 0, ty, 0, ty + th, [(0, "#07090b"), (1, "#1a1e24")])
    d.path(round_rect_d(tx, ty, tw, th, th / 2), track)
    if on:
        glow = d.radial("glow", cx - 2.0, cy - 0.4, 5.0, [(0, "#fff3d1", 0.45), (1, "#fff3d1", 0)])
        d.path(round_rect_d(tx, ty, tw, th, th / 2), glow)
    inner = d.linear("inner", 0, ty, 0, ty + th, [(0, BLACK, 0.55), (0.22, BLACK, 0), (1, BLACK, 0)])
    d.path(round_rect_d(tx, ty, tw, th, th / 2), inner)
    # Thumb: on the right when bypassed, on the left otherwise.
    r = th / 2 - 0.35
    kx = tx + tw - th / 2 if on else tx + th / 2
    shadow = d.radial("thumbShadow", kx, cy + 0.3, r + 0.45, [(0, BLACK, 0.6), (0.8, BLACK, 0.4), (1, BLACK, 0)])
    d.circle(kx, cy + 0.3, r + 0.45, shadow)
    thumb = d.radial("thumb", kx - 0.6, cy - 1.0, r * 1.7,
                     [(0, "#f4f6f8" if on else "#aab3bd"), (0.5, "#c5ccd3" if on else "#59616b"), (1, "#7d8690" if on else "#2a2f35")])
    d.circle(kx, cy, r, thumb)
    # Power glyph on the thumb.
    gcol = "#b35f05" if on else "#1b1f24"
    d.path(arc_band_d(kx, cy, 1.15, 0.8, 35, 325), gcol)
    d.rect(kx - 0.175, cy - 1.45, 0.35, 1.3, gcol, rx=0.175)
    # Indicator in the free end of the track: dark when active, lit when bypassed.
    lx = tx + th / 2 + 0.1 if on else tx + tw - th / 2 - 0.1
    if on:
        d.circle(lx, cy, 0.62, "#8a4a06", 0.55)
        d.circle(lx, cy, 0.45, "#fff6dc")
    else:
        d.circle(lx, cy, 0.55, "#2a3038")
        d.circle(lx, cy + 0.08, 0.42, "#0e1115")
    return d


def detect_button(lit):
    name = "detectButtonLitSvg" if lit else "detectButtonSvg"
    d = Doc(name, "Detect button, " + ("lit: listening or analysing" if lit else "unlit"))
    c = d.cx
    # Recess with a lit lower lip, and its floor.
    lip = d.linear("lip", 0, c - 4.2, 0, c + 4.2, [(0, BLACK, 0.65), (0.55, BLACK, 0.25), (1, WHITE, 0.16)])
    d.circle(c, c, 4.2, lip)
    d.circle(c, c, 3.9, d.linear("floor", 0, c - 3.9, 0, c + 3.9, [(0, "#07090b"), (1, "#161a1f")]))
    # The lamp: a ring around the cap, dark glass unless lit.
    if lit:
        halo = d.radial("halo", c, c, 3.9, [(0, TEAL_HI, 0), (0.62, TEAL_HI, 0), (0.82, TEAL_HI, 0.55), (1, TEAL, 0)])
        d.path(ring_d(c, c, 3.9, 2.6), halo)
        ring = d.linear("ring", 0, c - 3.55, 0, c + 3.55, [(0, "#c9fff6"), (0.35, TEAL_HI), (1, TEAL)])
    else:
        ring = d.linear("ring", 0, c - 3.55, 0, c + 3.55, [(0, "#0c1416"), (0.6, "#18292b"), (1, "#22393b")])
    d.path(ring_d(c, c, 3.55, 3.05), ring)
    # The cap, lit from above like the switch's thumb, with its own shadow.
    shadow = d.radial("capShadow", c, c + 0.25, 3.15, [(0, BLACK, 0.6), (0.85, BLACK, 0.45), (1, BLACK, 0)])
    d.path(ring_d(c, c + 0.25, 3.15, 2.5), shadow)
    cap = d.radial("cap", c - 0.7, c - 1.0, 4.4, [(0, "#b9c1ca"), (0.45, "#6b747e"), (1, "#2a2f35")])
    d.circle(c, c, 2.75, cap)
    # A sight on the cap: the alignment Detect finds.
    mark = TEAL_DEEP if lit else "#1b1f24"
    ticks = "".join(tick_d(c, c, 1.15, 1.85, a, 0.34) for a in (0, 90, 180, 270))
    d.path(ring_d(c, c, 1.0, 0.72) + ticks + circle_d(c, c, 0.24), mark)
    return d


def emblem():
    d = Doc("emblemSvg", "emblem: a tide running through a well")
    cx, cy = d.cx, d.cy
    r_out, r_in, r_water = 3.4, 2.86, 2.42
    k, phase = 2.0, -0.5
    base = cy + 0.3

    def wave(x, amp=0.36):
        return base + amp * math.sin(k * (x - cx) + phase)

    # The ring, broken where the tide passes through it.
    def crossing(r):
        # Angles (from up, clockwise) where the wave meets a circle, right and left.
        out = []
        for sign in (1, -1):
            a, b = 0.0, r + 0.2
            f = lambda t: t * t + (wave(cx + sign * t) - cy) ** 2 - r * r
            for _ in range(60):
                m = (a + b) / 2
                if f(m) < 0:
                    a = m
                else:
                    b = m
            x = cx + sign * a
            out.append(math.degrees(math.atan2(x - cx, cy - wave(x))) % 360)
        return out

    right, left = crossing((r_out + r_in) / 2)
    gap = 17
    ring = d.linear("ring", 0, cy - r_out, 0, cy + r_out, [(0, TEAL_HI), (0.5, TEAL), (1, TEAL_DEEP)])
    d.path(
        arc_band_d(cx, cy, r_out, r_in, left + gap - 360, right - gap)
        + arc_band_d(cx, cy, r_out, r_in, right + gap, left - gap),
        ring,
    )

    # Water inside the well, below the wave, closed along the inner circle.
    def water(offset, amp, gid, stops):
        f = lambda x: (x - cx) ** 2 + (wave(x, amp) + offset - cy) ** 2 - r_water**2

        def root(a, b):
            for _ in range(60):
                m = (a + b) / 2
                if (f(a) < 0) == (f(m) < 0):
                    a = m
                else:
                    b = m
            return (a + b) / 2

        xl = root(cx - r_water - 0.01, cx)
        xr = root(cx, cx + r_water + 0.01)
        pts = [(xl + (xr - xl) * i / 24, 0) for i in range(25)]
        pts = [(x, wave(x, amp) + offset) for x, _ in pts]
        angle = lambda p: math.degrees(math.atan2(p[0] - cx, cy - p[1])) % 360
        dpath = f"M{pt(pts[0])}" + "".join(f"L{pt(p)}" for p in pts[1:])
        dpath += arc(cx, cy, r_water, angle(pts[-1]), angle(pts[0])) + "Z"
        d.path(dpath, d.linear(gid, 0, base - 0.5, 0, cy + r_water, stops))


    water(0.5, 0.36, "water", [(0, TEAL), (1, TEAL_DEEP)])

    # The tide itself: one wavy band across the whole mark, tapered at both ends.
    top, bot = [], []
    x0, x1 = 0.12, d.w - 0.12
    steps = 48
    for i in range(steps + 1):
        t = i / steps
        x = x0 + (x1 - x0) * t
        half = 0.3 * min(1.0, 4.5 * t, 4.5 * (1 - t)) ** 0.7
        top.append((x, wave(x) - half))
        bot.append((x, wave(x) + half))
    tide = d.linear("tide", x0, 0, x1, 0,
                    [(0, TEAL_HI, 0.2), (0.25, TEAL_HI), (0.75, TEAL_HI), (1, TEAL_HI, 0.2)])
    d.path(poly_d(top + bot[::-1]), tide)
    return d


def build():
    return [
        backdrop(),
        panel(),
        caption("captionLargeKnobSvg", "ms", "caption of the large knob", 0.22),
        large_body(),
        large_counter(),
        large_cover(),
        large_pointer(),
        caption("captionSmallKnob1Svg", "ms", "caption of the first small knob"),
        small1_backdrop(),
        small1(),
        caption("captionSmallKnob2Svg", "Gain", "caption of the second small knob"),
        small2_backdrop(),
        small2(),
        switch(False),
        switch(True),
        emblem(),
        caption("captionDetectSvg", "Detect", "caption of the Detect button"),
        detect_button(False),
        detect_button(True),
    ] + [readout_glyph(name, ch) for name, ch in READOUT_GLYPHS]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "src", "ui", "artwork")
    os.makedirs(out, exist_ok=True)
    for doc in build():
        with open(os.path.join(out, doc.name + ".svg"), "w", encoding="utf-8", newline="\n") as f:
            f.write(doc.text())


if __name__ == "__main__":
    main()
