#pragma once

#include "ui/layer_cache.h"
#include "vstgui/lib/cview.h"

#include <string>

struct NSVGimage;

namespace tidewell {

// A passive view showing one SVG document, parsed once at construction.
class Image : public VSTGUI::CView {
public:
    // `text` is the zero-terminated document; it is copied, so it may be
    // read-only. With `stretch` each axis is scaled to fill the view; without
    // it the document keeps its proportions and is centred.
    Image(const VSTGUI::CRect& size, const char* text, bool stretch);
    ~Image() noexcept override;
    // A copy would share the parsed document.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void draw(VSTGUI::CDrawContext* context) override;

    // Null when the text did not parse.
    const NSVGimage* getDocument() const { return svg; }
    bool getStretch() const { return stretch; }

private:
    // The view's own copy of the document text.
    std::string svgText;
    NSVGimage* svg{nullptr};
    bool stretch;
    LayerCache cache;
};

} // namespace tidewell
