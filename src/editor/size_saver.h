#pragma once

#include "pluginterfaces/base/ftypes.h"

// How an editor reports the size the user gave it, in unscaled pixels.
class SizeSaver {
public:
    virtual void saveSize(Steinberg::int32 width, Steinberg::int32 height) = 0;

protected:
    // Never deleted through this interface.
    ~SizeSaver() = default;
};
