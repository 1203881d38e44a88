#include "vstguiinit.h"

namespace VSTGUI {

namespace {

uint32_t initCount = 0;
PlatformInstanceHandle instanceHandle = nullptr;

} // namespace

void init(PlatformInstanceHandle instance) {
    if (initCount++ == 0) instanceHandle = instance;
}

void exit() {
    if (initCount == 0) return;
    if (--initCount == 0) instanceHandle = nullptr;
}

bool isInitialized() {
    return initCount > 0;
}

uint32_t getInitCount() {
    return initCount;
}

PlatformInstanceHandle getPlatformInstanceHandle() {
    return instanceHandle;
}

} // namespace VSTGUI
