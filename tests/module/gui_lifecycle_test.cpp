// The module's GUI start and stop, with the module's own registration: the
// GUI layer is initialised at the first entry only and shut down at the last
// exit only.

#include <gtest/gtest.h>

#include "sdk/module_init.h"
#include "vstgui/lib/vstguiinit.h"

namespace {

TEST(GuiLifecycle, StartedOnceAndStoppedOnceAcrossNestedEntries) {
    int token = 0;
    void* handle = &token;
    ASSERT_FALSE(VSTGUI::isInitialized());

    EXPECT_TRUE(tidewell::moduleEntry(handle));
    EXPECT_EQ(VSTGUI::getInitCount(), 1u);
    EXPECT_EQ(VSTGUI::getPlatformInstanceHandle(), handle);
    EXPECT_TRUE(tidewell::moduleEntry(handle));
    EXPECT_EQ(VSTGUI::getInitCount(), 1u);

    EXPECT_TRUE(tidewell::moduleExit());
    EXPECT_TRUE(VSTGUI::isInitialized());
    EXPECT_TRUE(tidewell::moduleExit());
    EXPECT_FALSE(VSTGUI::isInitialized());
    EXPECT_FALSE(tidewell::moduleExit());
    EXPECT_FALSE(VSTGUI::isInitialized());
}

} // namespace
