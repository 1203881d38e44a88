#!/usr/bin/python3
"""Design preview of the editor artwork (development only; needs rsvg-convert).

Composes the documents of src/ui/artwork at the editor's layout rectangles into
one throwaway SVG per knob setting and renders it with rsvg-convert. Nested
<svg> elements fit each document the way the editor does (uniform and centred,
or stretched for the backdrop); rotating layers turn about their rectangle's
centre.

Usage: preview.py OUTPUT.png [scale]   (scale 2 renders the default 164 x 286
window at 328 x 572 pixels; several settings are placed side by side)
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ART = os.path.join(ROOT, "src", "ui", "artwork")

WINDOW = (164.0, 286.0)
ASPECT = 1.68

# Document, coefficients (leftW, leftH, topW, topH, rightW, rightH, bottomW, bottomH),
# stretch, and which knob angle turns it (None: fixed).
LAYOUT = [
    ("panelSvg", (0, 0, 0, 0, 1, 0, 0, 1), False, None),
    ("captionLargeKnobSvg", (0, 0, 0, 0.06, 1, 0, 0, 0.09), False, None),
    ("largeKnobBodySvg", (0.5, -0.196, 0, 0.104, 0.5, 0.196, 0, 0.496), False, None),
    ("largeKnobCounterSvg", (0.5, -0.196, 0, 0.104, 0.5, 0.196, 0, 0.496), False, ("offset", -0.5)),
    ("largeKnobCoverSvg", (0.5, -0.196, 0, 0.104, 0.5, 0.196, 0, 0.496), False, None),
    ("largeKnobPointerSvg", (0.5, -0.196, 0, 0.104, 0.5, 0.196, 0, 0.496), False, ("offset", 1)),
    ("captionSmallKnob1Svg", (0, 0, 0, 0.82, 1, 0, 0, 0.84), False, None),
    ("smallKnob1BackdropSvg", (0.5, -0.125, 0, 0.55, 0.5, 0.125, 0, 0.8), False, None),
    ("smallKnob1Svg", (0.5, -0.125, 0, 0.55, 0.5, 0.125, 0, 0.8), False, ("fine", 1)),
    ("captionSmallKnob2Svg", (0.7, -0.032, 0, 0.9284, 1, -0.08, 0, 0.9452), False, None),
    ("smallKnob2BackdropSvg", (0.7, -0.032, -0.3, 0.968, 1, -0.08, 0, 0.92), False, None),
    ("smallKnob2Svg", (0.7, -0.032, -0.3, 0.968, 1, -0.08, 0, 0.92), False, ("gain", 1)),
    ("switch", (0.6, -0.225, 0, 0.85, 0.6, 0, 0, 0.95), False, None),
    ("emblemSvg", (0.1, 0, 0, 0.74, 0.3, 0, 0.14992504, 0.74), False, None),
    ("captionDetectSvg", (0.7, 0, 0, 0.684, 0.99, 0, 0, 0.69954), False, None),
    ("detect", (0.755, 0, 0, 0.57, 0.935, 0, 0.18, 0.57), False, None),
]


def load(name, prefix):
    with open(os.path.join(ART, name + ".svg"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"<svg\b([^>]*)>(.*)</svg>", text, re.S)
    vb = re.search(r'viewBox="([^"]*)"', m.group(1)).group(1)
    inner = m.group(2)
    inner = re.sub(r'id="([^"]+)"', lambda g: f'id="{prefix}{g.group(1)}"', inner)
    inner = re.sub(r"url\(#([^)]+)\)", lambda g: f"url(#{prefix}{g.group(1)})", inner)
    return vb, inner


def nested(name, prefix, rect, stretch, angle):
    vb, inner = load(name, prefix)
    l, t, r, b = rect
    par = "none" if stretch else "xMidYMid meet"
    svg = (
        f'<svg x="{l}" y="{t}" width="{r - l}" height="{b - t}" viewBox="{vb}" '
        f'preserveAspectRatio="{par}" overflow="visible">{inner}</svg>'
    )
    if angle:
        svg = f'<g transform="rotate({angle} {(l + r) / 2} {(t + b) / 2})">{svg}</g>'
    return svg


def editor(values, window, ox, k):
    """One editor: values maps knob names to normalised values, 'bypass' and 'detect' (lit) to bools."""
    ww, wh = window
    if wh / ww > ASPECT:
        rw, rh = ww, ww * ASPECT
    else:
        rw, rh = wh / ASPECT, wh
    rx, ry = (ww - rw) / 2, (wh - rh) / 2
    parts = [nested("backdropSvg", f"e{k}bd", (0, 0, ww, wh), True, None)]
    inner = []
    for i, (name, c, stretch, turn) in enumerate(LAYOUT):
        rect = (
            c[0] * rw + c[1] * rh,
            c[2] * rw + c[3] * rh,
            c[4] * rw + c[5] * rh,
            c[6] * rw + c[7] * rh,
        )
        if name == "switch":
            name = "switchOnSvg" if values["bypass"] else "switchOffSvg"
        if name == "detect":
            name = "detectButtonLitSvg" if values["detect"] else "detectButtonSvg"
        angle = None
        if turn:
            theta = -150 + 300 * values[turn[0]]
            angle = theta * turn[1]
        inner.append(nested(name, f"e{k}n{i}", rect, stretch, angle))
    parts.append(f'<g transform="translate({rx} {ry})">' + "".join(inner) + "</g>")
    return f'<g transform="translate({ox} 0)">' + "".join(parts) + "</g>"


SETTINGS = [
    {"offset": 0.5, "fine": 0.5, "gain": 1.0, "bypass": False, "detect": False},
    {"offset": 0.15, "fine": 0.8, "gain": 0.3, "bypass": True, "detect": False},
    {"offset": 0.9, "fine": 0.0, "gain": 0.5, "bypass": False, "detect": True},
]


def main():
    out = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 2.0
    gap = 12
    ww, wh = WINDOW
    total_w = len(SETTINGS) * ww + (len(SETTINGS) + 1) * gap
    total_h = wh + 2 * gap
    body = "".join(
        editor(v, WINDOW, gap + i * (ww + gap), i) for i, v in enumerate(SETTINGS)
    )
    doc = (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{total_w}" height="{total_h}" '
        f'viewBox="0 0 {total_w} {total_h}"><rect width="100%" height="100%" fill="#5a6068"/>'
        f'<g transform="translate(0 {gap})">{body}</g></svg>'
    )
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(doc)
        path = f.name
    try:
        subprocess.run(
            ["rsvg-convert", "-z", str(scale), "-o", out, path], check=True
        )
    finally:
        os.unlink(path)


if __name__ == "__main__":
    main()
