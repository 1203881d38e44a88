#pragma once

#include <cstdint>
#include <vector>

#include "fx/param_meta.h"
#include "vstgui/lib/cframe.h"

namespace VSTGUI {
class CControl;
}
namespace tidewell {
class ValueDisplay;
}

// One link of the chain through which the controller's parameter values reach
// the controls of every open editor. The controller owns the head, whose
// control list stays empty; each editor is itself an updater linked right
// after the head while it exists, and knows its own controls by parameter id.
//
// The observer base is virtual so that an editor naming it twice (through
// this class and through its frame-owning base) has one face the frame reports to.
class EditorUpdater : public virtual VSTGUI::IViewAddedRemovedObserver {
public:
    // The head: no neighbours, no controls.
    EditorUpdater(const std::vector<double>* values, const fxparams::param_data* data);
    // A new link directly after `head`, sharing its value and default lists.
    explicit EditorUpdater(EditorUpdater* head);
    EditorUpdater(const EditorUpdater&) = delete;
    EditorUpdater& operator=(const EditorUpdater&) = delete;
    // Joins the neighbours; the controls belong to the frame and are left alone.
    ~EditorUpdater() noexcept override;

    // Binds a control joining the open frame to its parameter: its value and
    // default follow the controller. A value display is bound to each id it
    // shows, and is handed their values from then on. Views that are neither,
    // and tags or ids that name no parameter, are left unbound; so is every
    // view once the controller is gone.
    void onViewAdded(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;
    void onViewRemoved(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;

    // Sets this editor's control of parameter `id`, if bound, to the stored
    // value and marks it for redrawing, and hands the value to the displays
    // bound to `id`.
    void refresh(uint32_t id) const;

    // The controller that owns the head is going away: the links after the
    // head stay alive without it (a host may release views late, or attach
    // them again) and no longer reach its values.
    void detachFromHead();
    // Told to every link after the head when the head is detached.
    virtual void onHeadDetached() {}

    EditorUpdater* getNext() const { return next; }
    EditorUpdater* getPrev() const { return prev; }
    std::size_t getControlCount() const { return controls.size(); }
    // The bound control of parameter `id`, or null.
    VSTGUI::CControl* getControl(uint32_t id) const {
        return id < controls.size() ? controls[id] : nullptr;
    }

private:
    const std::vector<double>* paramValuesRef;
    const fxparams::param_data* paramDataRef;
    // Index = tag = parameter id; no reference is held, the frame owns them.
    std::vector<VSTGUI::CControl*> controls;
    // Index = parameter id: the displays showing it, also owned by the frame.
    std::vector<std::vector<tidewell::ValueDisplay*>> displays;
    EditorUpdater* prev{nullptr};
    EditorUpdater* next{nullptr};
};
