#pragma once

#include "ui/caption.h"
#include "ui/readout.h"
#include "vstgui/lib/vstguibase.h"

#include <utility>

namespace tidewell {

// A knob that shows its value in its caption while the mouse is over it (with
// no button held) or an edit gesture is open (a drag, a burst of wheel steps,
// a reset), and for the caption's hold time afterwards. While the value shows it follows every
// change, whoever makes it: this knob, another editor or the host.
template <class Knob> class ReadoutKnob : public Knob {
public:
    using Knob::Knob;

    // `caption` is kept alive by the knob; `text` gives the readout for a value.
    void setReadout(Caption* caption, ValueText text) {
        readoutCaption = VSTGUI::shared(caption);
        valueText = std::move(text);
    }
    Caption* getCaption() const { return readoutCaption; }

    void onMouseEnterEvent(VSTGUI::MouseEnterEvent& event) override {
        Knob::onMouseEnterEvent(event);
        hovered = true;
        // Crossed while another control is being dragged: that one's value shows.
        if (event.buttonState.empty()) follow();
    }
    void onMouseExitEvent(VSTGUI::MouseExitEvent& event) override {
        Knob::onMouseExitEvent(event);
        hovered = false;
        follow();
    }
    void beginEdit() override {
        Knob::beginEdit();
        follow();
    }
    void endEdit() override {
        Knob::endEdit();
        follow();
    }
    // Every change of value ends here, through the knob's own redraw request.
    void invalidRect(const VSTGUI::CRect& rect) override {
        Knob::invalidRect(rect);
        if (readoutCaption && readoutCaption->showsReadout()) readoutCaption->updateReadout(text());
    }
    bool removed(VSTGUI::CView* parent) override {
        hovered = false;
        return Knob::removed(parent);
    }

private:
    void follow() {
        if (!readoutCaption) return;
        if (hovered || this->isEditing())
            readoutCaption->showReadout(text());
        else
            readoutCaption->releaseReadout();
    }
    std::string text() const {
        return valueText ? valueText(this->getTag(), this->getValueNormalized()) : std::string();
    }

    VSTGUI::SharedPointer<Caption> readoutCaption;
    ValueText valueText;
    bool hovered{false};
};

} // namespace tidewell
