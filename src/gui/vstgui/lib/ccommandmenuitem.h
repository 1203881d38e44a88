#pragma once

#include "vstguifwd.h"

namespace VSTGUI {

/// Receives the commands of menu items; this layer shows no menus, so only the
/// interface exists.
class ICommandMenuItemTarget {
public:
    virtual ~ICommandMenuItemTarget() noexcept = default;
    virtual bool validateCommandMenuItem(CCommandMenuItem* item) = 0;
    virtual bool onCommandMenuItemSelected(CCommandMenuItem* item) = 0;
};

/// A target that handles no command.
class CommandMenuItemTargetAdapter : public ICommandMenuItemTarget {
public:
    bool validateCommandMenuItem(CCommandMenuItem* item) override {
        (void)item;
        return false;
    }
    bool onCommandMenuItemSelected(CCommandMenuItem* item) override {
        (void)item;
        return false;
    }
};

} // namespace VSTGUI
