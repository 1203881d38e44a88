#pragma once

#include "vstgui/lib/crect.h"
#include "vstgui/lib/cview.h"
#include "vstgui/lib/cviewcontainer.h"

#include <type_traits>
#include <utility>

namespace tidewell {

// Each edge of a view's rectangle as a weighted sum of its parent's width W and
// height H: left = leftW·W + leftH·H, and so on. The result is in the parent's
// coordinates, so only the parent's size matters. Single precision on purpose:
// the layout table stores float coefficients and expects float results.
struct ResizeView {
    float leftW;
    float leftH;
    float topW;
    float topH;
    float rightW;
    float rightH;
    float bottomW;
    float bottomH;

    VSTGUI::CRect rectFor(float W, float H) const;
};

// The same coefficients applied to the largest area of ratio `aspect`
// (height ÷ width) that fits the parent, centred along the axis with slack.
struct ResizeViewA : ResizeView {
    float aspect;

    VSTGUI::CRect rectFor(float W, float H) const;
};

// A view that lays itself out from its parent's size whenever that changes.
// Constructed from the coefficient record followed by the view's own
// constructor arguments without the size: the view starts with an empty
// rectangle, which the first layout replaces.
template <class View, class Mixin> class Resizeable : public View, public Mixin {
public:
    template <class... Args>
    explicit Resizeable(const Mixin& coefficients, Args&&... viewArgs)
        : View(VSTGUI::CRect(), std::forward<Args>(viewArgs)...), Mixin(coefficients) {}
    ~Resizeable() noexcept override = default;

    void parentSizeChanged() override {
        const VSTGUI::CView* parent = this->getParentView();
        if (!parent) return;
        const VSTGUI::CRect& p = parent->getViewSize();
        const auto w = static_cast<float>(p.right - p.left);
        const auto h = static_cast<float>(p.bottom - p.top);
        // Non-virtual on purpose: the base's own setViewSize invalidates (and for
        // knobs marks dirty) without re-entering this override.
        View::setViewSize(Mixin::rectFor(w, h), true);
        // A container's setViewSize only notifies its children when its size
        // changed; they must follow even when it did not.
        if constexpr (std::is_base_of_v<VSTGUI::CViewContainer, View>) View::parentSizeChanged();
    }
};

} // namespace tidewell
