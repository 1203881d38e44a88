// Parsed SVG documents as plain records: every shape reduced to cubic Bézier sub-paths with
// its paints, in output units (pixels at the given dpi for "px"), all transforms applied.
#pragma once

enum NSVGpaintType {
    NSVG_PAINT_UNDEF = -1,
    NSVG_PAINT_NONE = 0,
    NSVG_PAINT_COLOR = 1,
    NSVG_PAINT_LINEAR_GRADIENT = 2,
    NSVG_PAINT_RADIAL_GRADIENT = 3
};

enum NSVGspreadType { NSVG_SPREAD_PAD = 0, NSVG_SPREAD_REFLECT = 1, NSVG_SPREAD_REPEAT = 2 };

enum NSVGlineJoin { NSVG_JOIN_MITER = 0, NSVG_JOIN_ROUND = 1, NSVG_JOIN_BEVEL = 2 };

enum NSVGlineCap { NSVG_CAP_BUTT = 0, NSVG_CAP_ROUND = 1, NSVG_CAP_SQUARE = 2 };

enum NSVGfillRule { NSVG_FILLRULE_NONZERO = 0, NSVG_FILLRULE_EVENODD = 1 };

enum NSVGflags { NSVG_FLAGS_VISIBLE = 0x01 };

struct NSVGgradientStop {
    unsigned int color; // 0xAABBGGRR, opacity folded into alpha
    float offset;       // 0..1, never decreasing along the array
};

struct NSVGgradient {
    // Maps output coordinates to gradient space: x' = xform[0]*x + xform[2]*y + xform[4],
    // y' = xform[1]*x + xform[3]*y + xform[5]. A linear gradient runs from (0,0) to (0,1)
    // there; a radial gradient is the unit circle about the origin.
    float xform[6];
    char spread;  // NSVGspreadType
    float fx, fy; // radial focal point in gradient space ((0,0) = centre)
    int nstops;
    NSVGgradientStop stops[1]; // allocated with room for nstops entries
};

struct NSVGpaint {
    signed char type; // NSVGpaintType
    union {
        unsigned int color; // 0xAABBGGRR
        NSVGgradient* gradient;
    };
};

struct NSVGpath {
    float* pts;      // x,y pairs: a start point, then (control 1, control 2, end) per cubic segment
    int npts;        // 1 + 3k
    char closed;     // the sub-path ends with a close; its last point equals its first
    float bounds[4]; // minx, miny, maxx, maxy of the curve itself
    NSVGpath* next;
};

struct NSVGshape {
    char id[64];
    NSVGpaint fill;
    NSVGpaint stroke;
    float opacity;     // product of the opacities of the element and its ancestors
    float strokeWidth; // in output units (scaled by the transform's average scale)
    float strokeDashOffset;
    float strokeDashArray[8];
    char strokeDashCount;
    char strokeLineJoin; // NSVGlineJoin
    char strokeLineCap;  // NSVGlineCap
    float miterLimit;
    char fillRule;           // NSVGfillRule
    unsigned char flags;     // NSVGflags
    float bounds[4];         // minx, miny, maxx, maxy over all paths
    char fillGradient[64];   // id of the referenced fill gradient, or empty
    char strokeGradient[64]; // id of the referenced stroke gradient, or empty
    float xform[6];          // user space of the element to output coordinates
    NSVGpath* paths;
    NSVGshape* next;
};

struct NSVGimage {
    float width;  // in output units
    float height; // in output units
    NSVGshape* shapes;
};

// Parses a zero-terminated SVG document. `input` is used as scratch space and is modified.
// `units` is the output unit ("px", "pt", "pc", "mm", "cm", "in"; null or unknown mean "px")
// and `dpi` the resolution that relates physical units to pixels. Returns null when the
// text is not an SVG document; never throws.
NSVGimage* nsvgParse(char* input, const char* units, float dpi) noexcept;

// Releases a parsed document; accepts null.
void nsvgDelete(NSVGimage* image) noexcept;
