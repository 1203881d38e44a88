#pragma once

#include "file_writer.h"

#include <sndfile.h>

#include <string>

namespace render {

// The container for a file name's extension (.wav, .aif/.aiff, .flac), or 0.
int containerForPath(const std::string& path);

// The sample format to write into a container: the source's when the container
// can hold it, else the closest it can (float, then 24-bit, then 16-bit PCM).
int outputFormat(int container, int sourceFormat, int channels, int sampleRate);

// An audio file open for reading. A file whose header gives an impossible
// sample rate is refused. Failures throw render::Failure with exitInput.
// Rendering takes mono and stereo; a tool that only reads may allow more channels.
class InputFile {
public:
    explicit InputFile(const std::string& path, int maxChannels = 2);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // info().frames counts the frames the file holds, as far as its container
    // tells without decoding it.
    const SF_INFO& info() const { return sfInfo; }
    // The frames the file's header promises: more than info().frames when the
    // file is cut short.
    sf_count_t promisedFrames() const { return promised; }
    // Reads up to frames interleaved frames; returns how many were read.
    sf_count_t read(double* interleaved, sf_count_t frames);

private:
    std::string path;
    SF_INFO sfInfo{};
    sf_count_t promised = 0;
    sf_count_t framesRead = 0;
    SNDFILE* file = nullptr;
};

// What to tell the user about a file whose header promises more frames than
// it holds.
std::string cutShortMessage(const std::string& path, sf_count_t promised, sf_count_t present);

// An audio file written through a FileWriter: a regular file appears under its
// name only once commit() has run. Failures throw render::Failure with exitOutput.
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

    FileWriter temp;
    SNDFILE* file = nullptr;
};

} // namespace render
