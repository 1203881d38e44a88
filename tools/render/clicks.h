#pragma once

#include <string>

namespace render {

// Writes a stereo click track: 4 s at 48 kHz, one single-sample click every
// half second from 0.25 s on. The format follows the file name's extension.
void makeClicks(const std::string& path);

struct Shift {
    long long samples;
    double milliseconds;
    int sampleRate;
};

// How far the first click in `rendered` lies after the first click in
// `reference`. A click is the first sample reaching half the file's peak, after
// at least 1 ms below a tenth of it; a file without one throws render::Failure
// with exitNoClick.
Shift measureShift(const std::string& reference, const std::string& rendered);

} // namespace render
