#pragma once

#include "host/counted.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The host's side of edits and context menus, recording what the plug-in asks
// for, for tests. Reference counts only count, except on HeapMenu, which is
// deleted as hosts' menus are.

namespace tidewell::host {

// What every stub menu answers: no items, and only IContextMenu.
class StubMenu : public Steinberg::Vst::IContextMenu {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IContextMenu)
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IContextMenu::iid, Steinberg::Vst::IContextMenu)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::int32 PLUGIN_API getItemCount() override { return 0; }
    Steinberg::tresult PLUGIN_API getItem(Steinberg::int32, Item&,
                                          Steinberg::Vst::IContextMenuTarget**) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API addItem(const Item&,
                                          Steinberg::Vst::IContextMenuTarget*) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API removeItem(const Item&,
                                             Steinberg::Vst::IContextMenuTarget*) override {
        return Steinberg::kResultOk;
    }
};

class HostMenu final : public StubMenu {
public:
    TIDEWELL_HOST_COUNTED

    Steinberg::tresult PLUGIN_API popup(Steinberg::UCoord x, Steinberg::UCoord y) override {
        popups.push_back({x, y});
        return Steinberg::kResultOk;
    }

    struct Where {
        Steinberg::UCoord x, y;
    };
    std::vector<Where> popups;
};

// What became of the heap menus a host handed out.
struct MenuRecord {
    int alive = 0;
    int popups = 0;
    int deletedInPopup = 0;
};

// A context menu on the heap, deleted when its count reaches 0, as hosts'
// menus are. It is handed over with `count` references: 1 as the interface
// asks, 0 as hosts built on JUCE up to 7.0.9 do. popup takes and drops a
// reference of its own, which deletes a menu that nobody else holds.
class HeapMenu final : public StubMenu {
public:
    HeapMenu(MenuRecord& record, Steinberg::uint32 count) : record(record), refs(count) {
        ++record.alive;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override {
        const Steinberg::uint32 left = --refs;
        if (left == 0) {
            if (inPopup) ++record.deletedInPopup;
            --record.alive;
            delete this;
        }
        return left;
    }

    Steinberg::tresult PLUGIN_API popup(Steinberg::UCoord, Steinberg::UCoord) override {
        ++record.popups;
        addRef();
        inPopup = true;
        // Nothing of this object may be touched after the last release.
        if (release() > 0) inPopup = false;
        return Steinberg::kResultOk;
    }

private:
    ~HeapMenu() = default;

    MenuRecord& record;
    Steinberg::uint32 refs;
    bool inPopup = false;
};

// The host's component handler, with IComponentHandler2 and (when it offers
// menus) IComponentHandler3. Records every call as one line of text, in
// order: "begin 1", "perform 1", "end 1", "dirty 1", "menu 2" or "menu none";
// performed values go to `performed`.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler,
                               public Steinberg::Vst::IComponentHandler2,
                               public Steinberg::Vst::IComponentHandler3 {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IComponentHandler)
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler::iid,
                        Steinberg::Vst::IComponentHandler)
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler2::iid,
                        Steinberg::Vst::IComponentHandler2)
        if (offersMenus) {
            QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler3::iid,
                            Steinberg::Vst::IComponentHandler3)
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    TIDEWELL_HOST_COUNTED

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override {
        return log("begin " + std::to_string(id));
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override {
        performed.push_back(value);
        return log("perform " + std::to_string(id));
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override {
        return log("end " + std::to_string(id));
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override {
        return log(std::string("dirty ") + (state ? "1" : "0"));
    }
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultFalse; }
    Steinberg::Vst::IContextMenu* PLUGIN_API
    createContextMenu(Steinberg::IPlugView* view, const Steinberg::Vst::ParamID* id) override {
        menuViews.push_back(view);
        log(id ? "menu " + std::to_string(*id) : std::string("menu none"));
        if (!returnsMenu) return nullptr;
        if (makeMenu) return makeMenu();
        menu.addRef();
        return &menu;
    }

    // The calls without the dirty flags, which sizes also cause.
    std::vector<std::string> edits() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("dirty", 0) != 0) out.push_back(c);
        return out;
    }

    std::vector<std::string> calls;
    std::vector<double> performed;
    std::vector<Steinberg::IPlugView*> menuViews;
    HostMenu menu;
    // When set, hands out its menus instead of `menu`.
    std::function<Steinberg::Vst::IContextMenu*()> makeMenu;
    bool offersMenus = true;
    bool returnsMenu = true;

private:
    Steinberg::tresult log(std::string line) {
        calls.push_back(std::move(line));
        return Steinberg::kResultOk;
    }
};

} // namespace tidewell::host
