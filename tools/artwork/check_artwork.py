#!/usr/bin/python3
"""Checks src/ui/artwork/*.svg against what the editor can show (development only).

Each document must be well-formed, keep its declared size in millimetres with a
view box of the same numbers, and stay within what the renderer draws: solid
fills, linear and radial gradient fills, and solid strokes (only the first small
knob's backdrop has one). Anything the renderer would silently ignore or draw
differently is reported, so that a hand edit cannot drift out of the subset.

Usage: check_artwork.py   (exit status 1 and a list of problems on failure)
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ART = os.path.join(ROOT, "src", "ui", "artwork")
SVG = "{http://www.w3.org/2000/svg}"

SIZES = {
    "backdropSvg": ("38.67495", "38.379723"),
    "panelSvg": ("43.381", "75.694"),
    "captionLargeKnobSvg": ("4.6737", "2.1232"),
    "largeKnobBodySvg": ("29.002", "29.003"),
    "largeKnobCounterSvg": ("29.002", "29.003"),
    "largeKnobCoverSvg": ("29.002", "29.003"),
    "largeKnobPointerSvg": ("29.002", "29.003"),
    "captionSmallKnob1Svg": ("3.0631", "1.3982"),
    "smallKnob1BackdropSvg": ("18.229", "18.229"),
    "smallKnob1Svg": ("17.889", "17.889"),
    "captionSmallKnob2Svg": ("4.2851", "1.4808"),
    "smallKnob2BackdropSvg": ("10.468", "10.468"),
    "smallKnob2Svg": ("10.187589", "10.187574"),
    "switchOffSvg": ("14.351", "6.4174"),
    "switchOnSvg": ("14.385", "6.4173"),
    "emblemSvg": ("9.4177", "7.1221"),
    # The value readout's characters: advance by the line of the whole set.
    **{f"readoutDigit{i}Svg": ("1.6699", "1.8152") for i in range(10)},
    "readoutPlusSvg": ("2.0109", "1.8152"),
    "readoutMinusSvg": ("2.0109", "1.8152"),
    "readoutPointSvg": ("0.9117", "1.8152"),
    "readoutLetterMSvg": ("2.5008", "1.8152"),
    "readoutLetterSSvg": ("1.4285", "1.8152"),
    # The Detect status line's capitals, per cent sign and word hyphen, on the same line.
    **{f"readoutCapital{c}Svg": (w, "1.8152") for c, w in (
        ("A", "1.8574"), ("B", "1.8293"), ("C", "1.7613"), ("D", "1.9922"), ("E", "1.6395"),
        ("F", "1.6395"), ("G", "1.9699"), ("H", "2.0086"), ("I", "0.8930"), ("K", "1.8598"),
        ("L", "1.5293"), ("M", "2.3883"), ("N", "2.0086"), ("O", "2.0402"), ("P", "1.7590"),
        ("R", "1.8480"), ("S", "1.7285"), ("T", "1.6371"), ("U", "1.9488"), ("V", "1.8574"),
        ("Y", "1.7379"))},
    "readoutPercentSvg": ("2.4047", "1.8152"),
    "readoutHyphenSvg": ("0.9961", "1.8152"),
    "captionDetectSvg": ("6.3652", "1.3701"),
    "detectButtonSvg": ("8.4", "8.4"),
    "detectButtonLitSvg": ("8.4", "8.4"),
}
STROKED = {"smallKnob1BackdropSvg"}
SHAPES = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"}
ALLOWED = SHAPES | {"svg", "g", "defs", "linearGradient", "radialGradient", "stop"}
# Attributes the renderer ignores or cannot honour.
IGNORED = {"opacity", "fill-rule", "stroke-dasharray", "stroke-dashoffset", "spreadMethod",
           "fx", "fy", "style", "class", "filter", "clip-path", "mask"}
COLOUR = re.compile(r"^(none|#[0-9a-f]{6}|url\(#[A-Za-z][\w-]*\))$")


def check(name):
    problems = []
    path = os.path.join(ART, name + ".svg")
    with open(path, "rb") as f:
        raw = f.read()
    if not (raw.startswith(b"<?xml") or raw.startswith(b"<svg")):
        problems.append("must begin with <?xml or <svg")
    try:
        raw.decode("utf-8")
        root = ET.fromstring(raw)
    except (UnicodeDecodeError, ET.ParseError) as e:
        return [f"not well-formed: {e}"]
    if root.tag != SVG + "svg":
        problems.append("root element is not svg")
    w, h = SIZES[name]
    if root.get("width") != w + "mm" or root.get("height") != h + "mm":
        problems.append(f"size {root.get('width')} x {root.get('height')}, declared {w}mm x {h}mm")
    if root.get("viewBox") != f"0 0 {w} {h}":
        problems.append(f"viewBox {root.get('viewBox')!r}, expected '0 0 {w} {h}'")

    ids = {e.get("id"): e.tag[len(SVG):] for e in root.iter() if e.get("id")}
    for e in root.iter():
        tag = e.tag[len(SVG):] if e.tag.startswith(SVG) else e.tag
        if tag not in ALLOWED:
            problems.append(f"<{tag}> is not drawn")
            continue
        for attr in IGNORED & set(e.keys()):
            problems.append(f"<{tag}> {attr}= is ignored")
        if tag in ("linearGradient", "radialGradient"):
            if e.get("gradientUnits") != "userSpaceOnUse":
                problems.append(f"gradient {e.get('id')}: use userSpaceOnUse")
            if tag == "radialGradient" and e.get("gradientTransform"):
                problems.append(f"gradient {e.get('id')}: radial gradients must stay circular")
            if not e.findall(SVG + "stop"):
                problems.append(f"gradient {e.get('id')} has no stops")
        for attr in ("fill", "stroke", "stop-color"):
            v = e.get(attr)
            if v is None:
                continue
            if not COLOUR.match(v):
                problems.append(f"<{tag}> {attr}={v!r}: use #rrggbb, none or url(#id)")
            m = re.match(r"url\(#(.*)\)", v)
            if m and m.group(1) not in ids:
                problems.append(f"<{tag}> {attr} refers to missing {m.group(1)}")
            if attr == "stroke" and v != "none":
                if name not in STROKED:
                    problems.append("only the first small knob's backdrop may have a stroke")
                if m:
                    problems.append("gradient strokes are not drawn")
    return problems


def main():
    failed = False
    total = 0
    for name in SIZES:
        total += os.path.getsize(os.path.join(ART, name + ".svg"))
        for p in check(name):
            print(f"{name}.svg: {p}")
            failed = True
    extra = {f[:-4] for f in os.listdir(ART) if f.endswith(".svg")} - set(SIZES)
    for name in sorted(extra):
        print(f"{name}.svg: not a known document")
        failed = True
    print(f"{len(SIZES)} documents, {total} bytes" + (": problems found" if failed else ": ok"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
