// Drawing from the layer cache must look like drawing the documents directly:
// the whole panel rendered both ways, upright and with every knob turned, at
// several scales and after a resize.
#include "ui/layer_cache.h"
#include "ui/panel.h"

#include "vstgui/lib/cframe.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using VSTGUI::CRect;

// Differences between single colour or alpha bytes, 0 to 255; compare() uses 256 as a mark for
// pictures that cannot be compared.
struct Difference {
    int max{0};
    double mean{0.};
};

struct Pixels {
    int width{0}, height{0};
    std::vector<unsigned char> data; // ARGB32 rows, tightly packed
};

// The panel at `size`, with every control at `value`, drawn `draws` times
// (the cache keeps a bitmap from the second draw at one size on).
Pixels render(VSTGUI::CFrame& frame, double scale, int draws) {
    Pixels out;
    for (int i = 0; i < draws; ++i) {
        cairo_surface_t* surface = frame.renderToSurface(scale);
        // A failure on the first draw returns an empty picture, which compare() reports as a
        // mismatch.
        if (!surface) return out;
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(surface);
        out.width = cairo_image_surface_get_width(surface);
        out.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Just the last draw is returned; the earlier ones serve to bring the cache into use.
        out.data.clear();
        // Leaves out the padding at the end of each row, so that two pictures can be compared byte
        // by byte whatever their stride.
        for (int y = 0; y < out.height; ++y)
            out.data.insert(out.data.end(), data + y * stride, data + y * stride + out.width * 4);
        cairo_surface_destroy(surface);
    }
    return out;
}

Difference compare(const Pixels& a, const Pixels& b) {
    Difference d;
    if (a.data.size() != b.data.size() || a.data.empty()) {
        // Larger than any byte difference, so the limits of 8 and 160 both fail. The mean stays 0
        // and says nothing in this case.
        d.max = 256;
        return d;
    }
    long total = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        const int diff = std::abs(static_cast<int>(a.data[i]) - static_cast<int>(b.data[i]));
        d.max = std::max(d.max, diff);
        total += diff;
    }
    d.mean = static_cast<double>(total) / static_cast<double>(a.data.size());
    return d;
}

struct CacheCase {
    const char* name;
    double width, height, scale;
    float value;
    // Upright layers match but for rounding in the extra 8-bit surface;
    // turned ones are resampled.
    int maxDifference;
    double meanDifference;
};

class LayerCacheDrawing : public ::testing::TestWithParam<CacheCase> {
protected:
    // The switch is static and would carry over into later tests. TearDown() also runs when a test
    // stops early.
    void TearDown() override { tidewell::LayerCache::enabled = false; }
};

TEST_P(LayerCacheDrawing, LooksLikeDrawingDirectly) {
    const auto& c = GetParam();
    auto* frame = new VSTGUI::CFrame(CRect(0, 0, c.width, c.height), nullptr);
    const tidewell::Panel panel = tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    for (VSTGUI::CControl* control :
         std::initializer_list<VSTGUI::CControl*>{panel.offset, panel.fineOffset, panel.gain})
        control->setValue(c.value);
    // The switch shows its on picture at exactly its maximum, so any value other than 1 is sent as
    // 0.
    panel.bypass->setValue(c.value == 1.f ? 1.f : 0.f);

    // The reference is drawn with the cache off, where one draw will do. The cached side takes
    // three: the second keeps the bitmaps and the third draws from kept ones.
    tidewell::LayerCache::enabled = false;
    const Pixels direct = render(*frame, c.scale, 1);
    tidewell::LayerCache::enabled = true;
    const Pixels cached = render(*frame, c.scale, 3);
    const Difference d = compare(direct, cached);
    EXPECT_LE(d.max, c.maxDifference);
    EXPECT_LE(d.mean, c.meanDifference);
    frame->forget();
}

// Turned layers may differ strongly at single edge pixels but must match on the whole. At 164 by
// 286 there are 187616 bytes, and a mean of 0.6 leaves room for about 700 of them to be off by the
// full 160.
INSTANTIATE_TEST_SUITE_P(
    Panel, LayerCacheDrawing,
    ::testing::Values(CacheCase{"UprightDefault", 164, 286, 1., 0.5f, 8, 0.05},
                      CacheCase{"UprightWideAt2x", 600, 504, 2., 0.5f, 8, 0.05},
                      CacheCase{"UprightOddSize", 171.3, 299.7, 1., 0.5f, 8, 0.05},
                      CacheCase{"TurnedDefault", 164, 286, 1., 0.2f, 160, 0.6},
                      CacheCase{"TurnedLarge", 656, 1144, 1., 0.9f, 160, 0.6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerCache, FollowsTheViewToANewSize) {
    tidewell::LayerCache::enabled = true;
    auto* frame = new VSTGUI::CFrame(CRect(0, 0, 164, 286), nullptr);
    const tidewell::Panel panel = tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    for (VSTGUI::CControl* control :
         std::initializer_list<VSTGUI::CControl*>{panel.offset, panel.fineOffset, panel.gain})
        control->setValue(0.5f);
    // The picture is dropped; the call is there to fill the cache at the old size, so that
    // outdated bitmaps exist when the frame grows.
    render(*frame, 1., 3);
    frame->setSize(300, 504);
    // Drawn before the direct picture, so the cache meets the new size straight after the old one.
    const Pixels cached = render(*frame, 1., 3);
    // Besides selecting direct drawing, this puts the static switch back, as a plain TEST has no
    // TearDown() to do it.
    tidewell::LayerCache::enabled = false;
    const Pixels direct = render(*frame, 1., 1);
    const Difference d = compare(direct, cached);
    EXPECT_LE(d.max, 8);
    frame->forget();
}

} // namespace
