#include "headlessframe.h"
#include "linux/x11frame.h"

namespace VSTGUI {

IPlatformFrame* IPlatformFrame::createPlatformFrame(IPlatformFrameCallback* frame,
                                                    const CRect& size, void* parent,
                                                    PlatformType parentType,
                                                    IPlatformFrameConfig* config) {
    if (!frame) return nullptr;
    if (parentType == PlatformType::kX11EmbedWindowID)
        return X11::Frame::create(frame, size, parent, config);
    return new HeadlessFrame(frame, size, parent, parentType);
}

} // namespace VSTGUI
