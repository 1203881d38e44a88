#pragma once

#include "temp_file.h"

#include <sndfile.h>

#include <string>

namespace render {

// The container for a file name's extension (.wav, .aif/.aiff, .flac), or 0.
int containerForPath(const std::string& path);

// The sample format to write into a container: the source's when the container
// can hold it, else the closest it can (float, then 24-bit, then 16-bit PCM).
int outputFormat(int container, int sourceFormat, int channels, int sampleRate);

// An audio file open for reading. Failures throw render::Failure with exitInput.
// Rendering takes mono and stereo; a tool that only reads may allow more channels.
class InputFile {
public:
    explicit InputFile(const std::string& path, int maxChannels = 2);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const SF_INFO& info() const { return sfInfo; }
    // Reads up to frames interleaved frames; returns how many were read.
    sf_count_t read(double* interleaved, sf_count_t frames);

private:
    std::string path;
    SF_INFO sfInfo{};
    SNDFILE* file = nullptr;
};

// An audio file written through a TempFile: it appears under its name only
// once commit() has run. Failures throw render::Failure with exitOutput.
class OutputFile {
public:
    OutputFile(const std::string& path, int format, int channels, int sampleRate);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const double* interleaved, sf_count_t frames);
    void commit();

private:
    void discard();

    TempFile temp;
    SNDFILE* file = nullptr;
};

} // namespace render
