#include "editor/editor_updater.h"

#include <algorithm>

#include "ui/value_display.h"
#include "vstgui/lib/controls/ccontrol.h"

using namespace VSTGUI;

EditorUpdater::EditorUpdater(const std::vector<double>* values, const fxparams::param_data* data)
    : paramValuesRef(values), paramDataRef(data) {}

EditorUpdater::EditorUpdater(EditorUpdater* head)
    : paramValuesRef(head->paramValuesRef), paramDataRef(head->paramDataRef), prev(head),
      next(head->next) {
    head->next = this;
    if (next) next->prev = this;
}

EditorUpdater::~EditorUpdater() noexcept {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
}

void EditorUpdater::detachFromHead() {
    for (EditorUpdater* link = next; link; link = link->next) {
        // The lists live in the controller: views added from now on stay unbound.
        link->paramValuesRef = nullptr;
        link->paramDataRef = nullptr;
        link->onHeadDetached();
    }
}

void EditorUpdater::onViewAdded(CFrame* /*frame*/, CView* view) {
    if (!paramValuesRef || !paramDataRef) return;
    controls.resize(paramValuesRef->size(), nullptr);
    displays.resize(paramValuesRef->size());
    if (auto* display = dynamic_cast<tidewell::ValueDisplay*>(view)) {
        for (const uint32_t id : display->shownIds()) {
            if (id >= displays.size()) continue;
            displays[id].push_back(display);
            display->showValue(id, (*paramValuesRef)[id]);
        }
    }
    auto* control = dynamic_cast<CControl*>(view);
    if (!control) return;
    const int32_t tag = control->getTag();
    if (tag < 0 || static_cast<std::size_t>(tag) >= controls.size()) return;
    const auto id = static_cast<std::size_t>(tag);
    controls[id] = control;
    control->setValue(static_cast<float>((*paramValuesRef)[id]));
    if (id < paramDataRef->entries.size())
        control->setDefaultValue(static_cast<float>(paramDataRef->entries[id].default_normalized));
}

void EditorUpdater::onViewRemoved(CFrame* /*frame*/, CView* view) {
    if (auto* display = dynamic_cast<tidewell::ValueDisplay*>(view)) {
        for (auto& shown : displays)
            shown.erase(std::remove(shown.begin(), shown.end(), display), shown.end());
    }
    auto* control = dynamic_cast<CControl*>(view);
    if (!control) return;
    const int32_t tag = control->getTag();
    if (tag < 0 || static_cast<std::size_t>(tag) >= controls.size()) return;
    // Only this control's own entry: another control may hold the tag now.
    if (controls[static_cast<std::size_t>(tag)] == control)
        controls[static_cast<std::size_t>(tag)] = nullptr;
}

void EditorUpdater::refresh(uint32_t id) const {
    if (!paramValuesRef || id >= paramValuesRef->size()) return;
    const double value = (*paramValuesRef)[id];
    if (CControl* control = getControl(id)) {
        control->setValue(static_cast<float>(value));
        control->invalid();
    }
    if (id < displays.size())
        for (tidewell::ValueDisplay* display : displays[id])
            display->showValue(id, value);
}
