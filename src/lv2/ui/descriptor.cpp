// The UI's entry point: lv2ui_descriptor and the C functions behind it.
// Nothing thrown gets past them to the host.

#include <cstring>
#include <memory>

#include "lv2/ui/tidewell_ui.h"
#include "lv2/uris.h"
#include "vstgui/lib/vstguiinit.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

namespace {

using tidewell::lv2::TidewellUi;
using tidewell::lv2::UiHost;

// The host's ui:scaleFactor among its options, when it gives one as a float.
float findScaleFactor(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    if (!options || !map) return 0.f;
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value; ++o) {
        if (o->key != key || o->type != floatType || o->size != sizeof(float) || !o->value)
            continue;
        float value = 0.f;
        std::memcpy(&value, o->value, sizeof value);
        return value;
    }
    return 0.f;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri,
                         const char* /*bundlePath*/, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, TIDEWELL_LV2_URI) != 0 || !widget) return nullptr;
    UiHost host;
    host.write = write;
    host.controller = controller;
    const LV2_Options_Option* options = nullptr;
    const LV2_URID_Map* map = nullptr;
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        const char* uri = (*f)->URI;
        void* data = (*f)->data;
        if (!uri) continue;
        if (std::strcmp(uri, LV2_UI__parent) == 0)
            host.parent = data;
        else if (std::strcmp(uri, LV2_UI__resize) == 0)
            host.resize = static_cast<const LV2UI_Resize*>(data);
        else if (std::strcmp(uri, LV2_UI__touch) == 0)
            host.touch = static_cast<const LV2UI_Touch*>(data);
        else if (std::strcmp(uri, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(data);
        else if (std::strcmp(uri, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(data);
    }
    // Only embedded: without a window to live in there is nothing to show.
    if (!host.parent) return nullptr;
    if (host.resize && !host.resize->ui_resize) host.resize = nullptr;
    if (host.touch && !host.touch->touch) host.touch = nullptr;
    host.scaleFactor = findScaleFactor(options, map);
    VSTGUI::init(nullptr);
    try {
        auto ui = std::make_unique<TidewellUi>(host);
        if (ui->open()) {
            *widget = ui->widget();
            return ui.release();
        }
    } catch (...) {
    }
    VSTGUI::exit();
    return nullptr;
}

void cleanup(LV2UI_Handle handle) {
    if (!handle) return;
    try {
        delete static_cast<TidewellUi*>(handle);
    } catch (...) {
    }
    VSTGUI::exit();
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    if (!handle) return;
    try {
        static_cast<TidewellUi*>(handle)->portEvent(port, size, format, buffer);
    } catch (...) {
    }
}

int idle(LV2UI_Handle handle) {
    if (!handle) return 1;
    try {
        return static_cast<TidewellUi*>(handle)->idle();
    } catch (...) {
        return 0;
    }
}

int resize(LV2UI_Feature_Handle handle, int width, int height) {
    if (!handle) return 1;
    try {
        return static_cast<TidewellUi*>(handle)->hostResize(width, height);
    } catch (...) {
        return 1;
    }
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, resize};
    if (!uri) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor{TIDEWELL_LV2_UI_URI, instantiate, cleanup, portEvent,
                                  extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
