/*
 * Turns the normalised Detect reports into the two upper-case lines of the status text.
 * detectStatus decodes the state first, and that alone decides which other reports are read; each
 * of them passes through plain before it is rounded and formatted. Nothing is kept between calls.
 */
#include "ui/detect_status.h"

#include "fx/value_text.h"

#include <cmath>

namespace tidewell {

namespace {

using fxparams::detect_report;
using fxparams::detect_state;

double plain(const DetectReports& reports, detect_report r) {
    return fxparams::report_plain(r, reports[fxparams::report_index(r)]);
}

// Changes ASCII letters only; digits, signs and any other bytes pass through.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string units(detect_report r) {
    return upper(fxparams::detect_reports[fxparams::report_index(r)].units);
}

// A signed value as the knob readouts show one: a plus on positive values,
// none on a value that rounds to zero.
std::string signedText(double value, int decimals) {
    // Rounding comes before the sign is chosen: at three decimals 5.0104 becomes 5.01 and gets a
    // plus, while 0.0004 becomes 0 and gets none.
    const double scale = std::pow(10., decimals);
    double rounded = std::round(value * scale) / scale;
    // Not a no-op: -0.0004 rounds to negative zero, which compares equal to 0, and the assignment
    // drops its sign.
    if (rounded == 0.) rounded = 0.;
    std::string text(rounded > 0. ? "+" : "");
    text += fxparams::format_fixed(rounded, decimals);
    return text;
}

// "+5.010 MS", "-240 SMP".
std::string withUnits(double value, int decimals, detect_report r) {
    std::string text = signedText(value, decimals);
    text += ' ';
    text += units(r);
    return text;
}

} // namespace

DetectReports idleReports() {
    // Each report gets the normalised form of a plain 0, since a normalised 0 is a different value
    // wherever the range extends below zero.
    DetectReports reports{};
    for (std::size_t i = 0; i < reports.size(); ++i)
        reports[i] = fxparams::report_normalized(static_cast<detect_report>(i), 0.);
    return reports;
}

DetectStatus detectStatus(const DetectReports& reports) {
    const detect_state state =
        fxparams::state_from_normalized(reports[fxparams::report_index(detect_report::state)]);
    // The state's number is the index, so the name table must keep the enumerators' order.
    const std::string name = upper(fxparams::detect_state_names[static_cast<std::size_t>(state)]);
    switch (state) {
    case detect_state::idle:
        return {};
    case detect_state::listening: {
        // Whole per cent, rounded down: 100 only once the window is full.
        std::string first = name;
        first += ' ';
        first += fxparams::format_fixed(std::floor(plain(reports, detect_report::progress)), 0);
        first += '%';
        return {first, ""};
    }
    case detect_state::found: {
        std::string first =
            withUnits(plain(reports, detect_report::offset), 3, detect_report::offset);
        first += "  ";
        first += withUnits(plain(reports, detect_report::samples), 0, detect_report::samples);
        // The midpoint test tolerates a flag that comes back from its normalised form slightly off
        // 0 or 1.
        std::string second(plain(reports, detect_report::polarity) >= 0.5 ? "INVERTED" : "NORMAL");
        second += "  MATCH ";
        second += fxparams::format_fixed(plain(reports, detect_report::match), 2);
        return {first, second};
    }
    case detect_state::beyond_range:
        return {name, withUnits(plain(reports, detect_report::offset), 3, detect_report::offset)};
    // Analysing ends up here too: its name stands alone, with no figures.
    default:
        return {name, ""};
    }
}

} // namespace tidewell
