#pragma once

#include <atomic>

namespace VSTGUI {
class CVSTGUITimer;
}

// Runs the SDK's deferred updates (UpdateHandler::triggerDeferedUpdates) about
// 30 times a second while at least one editor is open. Shared by every editor
// of the process; start and stop are paired per opened frame.
class IdleUpdateHandler {
public:
    static void start();
    static void stop();
    // Editors currently using the pump.
    static int getUserCount() { return users.load(); }

private:
    static std::atomic<int> users;
    static VSTGUI::CVSTGUITimer* timer;
};
