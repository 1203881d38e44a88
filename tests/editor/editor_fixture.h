#pragma once

// A controller made as a host makes it, with the editors it opens: each
// created by createView, given a plug frame and attached off-screen; the
// host removes and releases them before it terminates the controller.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controller/plugin_controller.h"
#include "editor/editor_host.h"
#include "editor/editor_snapshot.h"
#include "editor/plugin_editor.h"
#include "support/host_objects.h"

namespace tidewell::testing {

struct ViewReleaser {
    void operator()(Steinberg::IPlugView* v) const { v->release(); }
};
using ViewPtr = std::unique_ptr<Steinberg::IPlugView, ViewReleaser>;

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Steinberg::FUnknown* unknown = PluginController::createInstance(nullptr);
        ASSERT_NE(unknown, nullptr);
        edit = static_cast<Steinberg::Vst::IEditController*>(unknown);
        controller = static_cast<PluginController*>(edit);
        ASSERT_EQ(edit->initialize(&hostApp), Steinberg::kResultOk);
        edit->setComponentHandler(&handler);
    }

    void TearDown() override {
        for (auto& v : views)
            if (v) v->removed();
        views.clear();
        edit->setComponentHandler(nullptr);
        edit->terminate();
        edit->release();
    }

    // createView + setFrame (+ attached), as a host opens an editor window.
    PluginEditor* open(HostPlugFrame& plugFrame, bool attach = true) {
        Steinberg::IPlugView* view = edit->createView(Steinberg::Vst::ViewType::kEditor);
        if (!view) return nullptr;
        views.emplace_back(view);
        view->setFrame(&plugFrame);
        if (attach && view->attached(nullptr, kPlatformTypeOffscreen) != Steinberg::kResultOk)
            return nullptr;
        return static_cast<PluginEditor*>(view);
    }

    // removed + release, as a host closes the window.
    void close(PluginEditor* editor) {
        for (auto& v : views) {
            if (v.get() == static_cast<Steinberg::IPlugView*>(editor)) {
                v->removed();
                v.reset();
            }
        }
    }

    HostApplication hostApp;
    HostHandler handler;
    Steinberg::Vst::IEditController* edit = nullptr;
    PluginController* controller = nullptr;
    std::vector<ViewPtr> views;
};

} // namespace tidewell::testing
