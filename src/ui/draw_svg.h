#pragma once

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicstransform.h"
#include "vstgui/lib/crect.h"

#include <string>

struct NSVGimage;

namespace tidewell {

// Parses `text` the way every view does: output in pixels at 96 dpi. The
// parser scribbles on its input, so it works on a scratch copy and `text`
// stays intact (a copied control parses the same document again). Null when
// the text is not a document.
NSVGimage* parseSvg(const std::string& text);

// Draws a parsed document into `rect`: scaled uniformly and centred (or, with
// `stretch`, scaled per axis to fill), then `transform` applied about the
// centre of `rect`. Draws solid and gradient fills and solid strokes; the stroke
// width stays in document pixels. A null document or context draws nothing.
void drawSvg(VSTGUI::CDrawContext* context, const NSVGimage* image, const VSTGUI::CRect& rect,
             bool stretch, const VSTGUI::CGraphicsTransform& transform);

} // namespace tidewell
