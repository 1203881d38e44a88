#pragma once

// A small LV2 UI host for the built TidewellUI.so, as an X11 host embeds an
// LV2 UI: the module opened with dlopen, a top-level window as ui:parent,
// ui:resize, ui:touch, urid:map and opts:options (ui:scaleFactor), a write
// function that records what the UI sends, and the idle interface called as
// a host's GUI loop calls it. Test-only; not a product.

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "x11_windows.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tidewell::lv2host {

/// The UI module and its descriptor.
class UiModule {
public:
    explicit UiModule(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = dlerror();
            return;
        }
        using Entry = const LV2UI_Descriptor* (*)(uint32_t);
        auto entry = reinterpret_cast<Entry>(dlsym(handle, "lv2ui_descriptor"));
        if (entry) descriptor = entry(0);
        if (entry) second = entry(1);
    }
    ~UiModule() {
        if (handle) dlclose(handle);
    }
    UiModule(const UiModule&) = delete;
    UiModule& operator=(const UiModule&) = delete;

    void* handle{nullptr};
    const LV2UI_Descriptor* descriptor{nullptr};
    const LV2UI_Descriptor* second{nullptr};
    std::string error;
};

/// What the UI sent the host.
struct Write {
    uint32_t port;
    float value;
};
struct Touch {
    uint32_t port;
    bool grabbed;
    bool operator==(const Touch&) const = default;
};

/// The host's side of one UI instance: features, records, the parent window.
class UiHost {
public:
    UiHost(Display* display, int width, int height) : display(display) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                     unsigned(height), 0, 0, 0x303030);
        XSelectInput(display, window, StructureNotifyMask);
        XMapRaised(display, window);
        for (XEvent e; XWindowEvent(display, window, StructureNotifyMask, &e), e.type != MapNotify;)
            ;
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
            auto& uris = static_cast<UiHost*>(h)->uris;
            for (size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri) return LV2_URID(i + 1);
            uris.emplace_back(uri);
            return LV2_URID(uris.size());
        };
        resize.handle = this;
        resize.ui_resize = [](LV2UI_Feature_Handle h, int w, int ht) {
            auto* self = static_cast<UiHost*>(h);
            self->resizes.push_back({w, ht});
            if (self->window) XResizeWindow(self->display, self->window, unsigned(w), unsigned(ht));
            return 0;
        };
        touch.handle = this;
        touch.touch = [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
            static_cast<UiHost*>(h)->touches.push_back({port, grabbed});
        };
    }
    ~UiHost() {
        cleanup();
        destroyWindow();
    }
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer) {
        auto* self = static_cast<UiHost*>(controller);
        if (format != 0 || size != sizeof(float)) {
            ++self->badWrites;
            return;
        }
        self->writes.push_back({port, *static_cast<const float*>(buffer)});
    }

    /// Instantiates the UI; `scale` > 0 offers it as ui:scaleFactor.
    bool instantiate(const LV2UI_Descriptor* d, const char* pluginUri, float scale = 0.f,
                     bool withParent = true) {
        descriptor = d;
        scaleFactor = scale;
        options.clear();
        if (scale > 0.f)
            options.push_back({LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_UI__scaleFactor),
                               sizeof(float), map.map(this, LV2_ATOM__Float), &scaleFactor});
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        features = {{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(window))},
                    {LV2_UI__resize, &resize},
                    {LV2_UI__touch, &touch},
                    {LV2_URID__map, &map},
                    {LV2_OPTIONS__options, options.data()},
                    {LV2_UI__idleInterface, nullptr}};
        featurePointers.clear();
        for (size_t i = withParent ? 0 : 1; i < features.size(); ++i)
            featurePointers.push_back(&features[i]);
        featurePointers.push_back(nullptr);
        instance =
            d->instantiate(d, pluginUri, "", &UiHost::write, this, &widget, featurePointers.data());
        if (instance && d->extension_data)
            idleInterface =
                static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
        return instance != nullptr;
    }

    void cleanup() {
        if (instance) descriptor->cleanup(instance);
        instance = nullptr;
    }
    void destroyWindow() {
        if (window) XDestroyWindow(display, window);
        window = 0;
        XSync(display, False);
    }
    int idle() { return instance && idleInterface ? idleInterface->idle(instance) : 1; }
    void portEvent(uint32_t port, float value) {
        descriptor->port_event(instance, port, sizeof value, 0, &value);
    }
    /// Idles as a host does, about 30 times a second, for `ms` milliseconds.
    void idleFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            XSync(display, False);
            idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void clearRecords() {
        writes.clear();
        touches.clear();
    }

    Display* display;
    Window window{0};
    const LV2UI_Descriptor* descriptor{nullptr};
    LV2UI_Handle instance{nullptr};
    LV2UI_Widget widget{nullptr};
    const LV2UI_Idle_Interface* idleInterface{nullptr};
    std::vector<Write> writes;
    std::vector<Touch> touches;
    std::vector<std::pair<int, int>> resizes;
    int badWrites{0};

private:
    LV2_URID_Map map{};
    LV2UI_Resize resize{};
    LV2UI_Touch touch{};
    float scaleFactor{0.f};
    std::vector<std::string> uris;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featurePointers;
};

} // namespace tidewell::lv2host
