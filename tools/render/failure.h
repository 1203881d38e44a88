#pragma once

#include <stdexcept>
#include <string>

namespace render {

// Exit codes, one per kind of failure, so that scripts can tell them apart.
enum ExitCode : int {
    exitOk = 0,
    exitUsage = 2,   // bad command line or option value
    exitInput = 3,   // input missing, unreadable or of an unsupported shape
    exitPlugin = 4,  // plug-in missing, not loadable or refusing to work
    exitOutput = 5,  // output could not be written
    exitNoClick = 6, // --measure found no click to measure from
    // --detect changed nothing, as tidewell-align reports the same outcomes:
    exitNoOffset = 7,   // silence, a missing side-chain, no offset that wins
    exitOutOfRange = 8, // the offset lies beyond what Offset and Fine reach
    exitInterrupted = 130,
};

// A failure to report to the user: one line of text and the process's exit code.
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;
};

} // namespace render
