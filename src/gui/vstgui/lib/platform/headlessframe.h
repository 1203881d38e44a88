#pragma once

#include "iplatformframe.h"

namespace VSTGUI {

/// The platform frame without a window system: it only keeps the size and the
/// parent handle. CFrame collects the invalid area itself and draws on request
/// (renderToSurface, writePNG).
class HeadlessFrame final : public IPlatformFrame {
public:
    HeadlessFrame(IPlatformFrameCallback* frame, const CRect& size, void* parent,
                  PlatformType parentType)
        : IPlatformFrame(frame), size(size), parent(parent), parentType(parentType) {}

    bool invalidRect(const CRect& rect) override {
        (void)rect;
        return true;
    }
    bool setSize(const CRect& newSize) override {
        size = newSize;
        return true;
    }
    bool getSize(CRect& s) const override {
        s = size;
        return true;
    }
    void* getPlatformRepresentation() const override { return parent; }
    PlatformType getPlatformType() const override { return parentType; }
    void onFrameClosed() override { frame = nullptr; }

private:
    CRect size;
    void* parent;
    PlatformType parentType;
};

} // namespace VSTGUI
