#pragma once

#include <cstdint>
#include <span>

namespace tidewell {

// A view that shows parameter values it never edits (Detect's reports, the
// Detect button's light). The editor binds it to the ids it names as it binds
// a control to its tag: it hands over each id's value when the view joins the
// frame and again whenever the value changes.
class ValueDisplay {
public:
    virtual ~ValueDisplay() = default;

    // The parameter ids shown.
    virtual std::span<const uint32_t> shownIds() const = 0;
    // Parameter `id` now has normalised value `value`.
    virtual void showValue(uint32_t id, double value) = 0;
};

} // namespace tidewell
