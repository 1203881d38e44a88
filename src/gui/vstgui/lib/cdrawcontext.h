#pragma once

#include "ccolor.h"
#include "cdrawdefs.h"
#include "cgraphicstransform.h"
#include "crect.h"
#include "vstguifwd.h"

#include <cairo.h>

#include <vector>

namespace VSTGUI {

/// Draws into a cairo context. Coordinates pass through the current transform
/// (pushed by containers for their origin and by the frame for its zoom) and are
/// clipped to the clip rectangle. Every drawing operation is virtual so that a
/// subclass can observe or replace it; with a null cairo context the base class
/// keeps its state but draws nothing.
class CDrawContext : public CBaseObject {
public:
    enum PathDrawMode { kPathFilled, kPathFilledEvenOdd, kPathStroked };

    /// `cr` may be null. Its current matrix is the base of every transform and
    /// `surfaceRect` (in those units) the initial clip; an empty one means "no clip".
    explicit CDrawContext(cairo_t* cr, const CRect& surfaceRect = CRect(), double scaleFactor = 1.);
    ~CDrawContext() noexcept override;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    cairo_t* getCairoContext() const { return cr; }
    const CRect& getSurfaceRect() const { return surfaceRect; }
    double getScaleFactor() const { return scaleFactor; }

    // State
    virtual void setDrawMode(CDrawMode mode);
    CDrawMode getDrawMode() const { return state.drawMode; }
    virtual void setLineWidth(CCoord width);
    CCoord getLineWidth() const { return state.lineWidth; }
    virtual void setFillColor(const CColor& color);
    CColor getFillColor() const { return state.fillColor; }
    virtual void setFrameColor(const CColor& color);
    CColor getFrameColor() const { return state.frameColor; }
    /// Sets the clip to `clip` in current coordinates (replacing, not narrowing, it).
    virtual void setClipRect(const CRect& clip);
    /// The clip in current coordinates.
    CRect& getClipRect(CRect& clip) const;
    virtual void resetClipRect();
    virtual void saveGlobalState();
    virtual void restoreGlobalState();

    // Transform stack
    const CGraphicsTransform& getCurrentTransform() const { return currentTransform; }
    /// Applies `t` to coordinates before the current transform.
    virtual void pushTransform(const CGraphicsTransform& t);
    virtual void popTransform();

    /// Adds a transform for its lifetime.
    struct Transform {
        Transform(CDrawContext& context, const CGraphicsTransform& t) : context(context) {
            context.pushTransform(t);
        }
        ~Transform() noexcept { context.popTransform(); }
        Transform(const Transform&) = delete;
        Transform& operator=(const Transform&) = delete;

    private:
        CDrawContext& context;
    };

    // Drawing
    /// A new, empty path with one reference, owned by the caller.
    virtual CGraphicsPath* createGraphicsPath();
    /// Fills (fill colour) or strokes (frame colour, line width) `path`. The path's
    /// points are mapped through `transformation` first; the line width is not.
    virtual void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                                  CGraphicsTransform* transformation = nullptr);
    /// Fills `path` with a linear gradient from `startPoint` (offset 0) to
    /// `endPoint` (offset 1), extending the end colours beyond.
    virtual void fillLinearGradient(CGraphicsPath* path, const CGradient& gradient,
                                    const CPoint& startPoint, const CPoint& endPoint,
                                    bool evenOdd = false,
                                    CGraphicsTransform* transformation = nullptr);
    /// Fills `path` with a radial gradient: offset 0 at center + originOffset,
    /// offset 1 on the circle of `radius` about `center`, extended beyond.
    virtual void fillRadialGradient(CGraphicsPath* path, const CGradient& gradient,
                                    const CPoint& center, CCoord radius,
                                    const CPoint& originOffset = CPoint(0, 0), bool evenOdd = false,
                                    CGraphicsTransform* transformation = nullptr);
    virtual void drawLine(const CPoint& start, const CPoint& end);
    virtual void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    virtual void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);

protected:
    struct State {
        CDrawMode drawMode{kAntiAliasing};
        CCoord lineWidth{1.};
        CColor fillColor{kWhiteCColor};
        CColor frameColor{kBlackCColor};
        /// In device coordinates (under the base matrix); empty = nothing visible.
        CRect clipRect;
        bool clipped{false};
    };

    /// Prepares cairo for one operation: base matrix, clip, current transform.
    /// False when nothing can be drawn (no cairo, empty clip, singular transform).
    bool beginCairo();
    void endCairo();
    /// Builds `path`, mapped through `t`, as cairo's current path. False when the
    /// path holds a point that is not finite.
    bool buildCairoPath(const CGraphicsPath& path, const CGraphicsTransform* t);
    void setCairoSource(const CColor& color);

    cairo_t* cr;
    CRect surfaceRect;
    double scaleFactor;
    cairo_matrix_t baseMatrix{};
    State state;
    std::vector<State> stateStack;
    CGraphicsTransform currentTransform;
    std::vector<CGraphicsTransform> transformStack;
};

} // namespace VSTGUI
