// The editor of the built bundle, opened as a host opens it: the controller
// from the factory, createView, setFrame, attached (off-screen), its pixels
// through the editor's snapshot interface, then removed and released and the
// module unloaded in the order hosts use. Nothing of the plug-in is linked.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bundle_fixture.h"
#include "class_ids.h"
#include "editor/editor_snapshot.h"
#include "host/module.h"
#include "host/plug_frame.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::host::queryInterface;
using tidewell::testing::controllerCid;

namespace {

std::vector<uint32_t> pixelsOf(IPlugView* view) {
    ViewRect size;
    view->getSize(&size);
    auto snapshot = queryInterface<IEditorSnapshot>(view);
    if (!snapshot) return {};
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size.getWidth() * size.getHeight()));
    if (snapshot->drawSnapshot(pixels.data(), size.getWidth(), size.getHeight(),
                               size.getWidth() * 4) != kResultTrue)
        return {};
    return pixels;
}

// The bundle loaded and its controller created and initialised, as a host
// does before it opens an editor; the test unloads the module at its end.
class EditorBundle : public tidewell::testing::Bundle {
protected:
    void SetUp() override {
        Bundle::SetUp();
        ASSERT_TRUE(module);
        controller = module->create<IEditController>(controllerCid);
        ASSERT_TRUE(controller);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
    }
    // Hosts release the controller, then ModuleExit and dlclose: nothing of
    // the editor may be left running.
    void unload() {
        EXPECT_EQ(controller->terminate(), kResultOk);
        controller = nullptr;
        module.reset();
    }

    tidewell::testing::HostApplication host;
    // Applies every size the editor asks for, as a host window does.
    tidewell::host::PlugFrame window;
    IPtr<IEditController> controller;
};

TEST_F(EditorBundle, OpensDrawsFollowsTheControllerAndUnloadsCleanly) {
    {
        IPtr<IPlugView> view = owned(controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->setFrame(&window), kResultTrue);
        ASSERT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        ViewRect size;
        view->getSize(&size);
        EXPECT_EQ(size.getWidth(), 164);
        EXPECT_EQ(size.getHeight(), 286);

        auto snapshot = queryInterface<IEditorSnapshot>(view);
        ASSERT_TRUE(snapshot);
        std::vector<uint32_t> small(4);
        EXPECT_EQ(snapshot->drawSnapshot(small.data(), 2, 2, 8), kInvalidArgument);
        EXPECT_EQ(snapshot->drawSnapshot(nullptr, 164, 286, 656), kInvalidArgument);
        EXPECT_EQ(snapshot->drawSnapshot(small.data(), 164, 286, 100), kInvalidArgument);

        const auto before = pixelsOf(view);
        ASSERT_FALSE(before.empty());
        // Opaque everywhere: the backdrop covers the whole window.
        std::size_t transparent = 0;
        for (uint32_t p : before)
            transparent += (p >> 24) != 0xFF;
        EXPECT_EQ(transparent, 0u);

        controller->setParamNormalized(1, 1.0);
        EXPECT_NE(pixelsOf(view), before);

        // A host resize redraws at the new size.
        ViewRect larger(0, 0, 328, 572);
        EXPECT_EQ(view->checkSizeConstraint(&larger), kResultTrue);
        EXPECT_EQ(view->onSize(&larger), kResultTrue);
        EXPECT_EQ(pixelsOf(view).size(), 328u * 572u);

        // Hosts close the window, release the view, then the controller.
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(snapshot->drawSnapshot(small.data(), 328, 572, 1312), kResultFalse);
        snapshot = nullptr;
        view->setFrame(nullptr);
        view = nullptr;
    }
    unload();
}

TEST_F(EditorBundle, ViewReleasedWhileAttachedTakesItsFrameDown) {
    {
        IPlugView* view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&window);
        ASSERT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        // A sloppy host: no removed before the last release.
        view->release();
        EXPECT_EQ(window.refs, 1u);
    }
    unload();
}

} // namespace
