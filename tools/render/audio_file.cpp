#include "audio_file.h"

#include "failure.h"

#include <algorithm>
#include <filesystem>

namespace render {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

int containerForPath(const std::string& path) {
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    if (ext == ".wav") return SF_FORMAT_WAV;
    if (ext == ".aif" || ext == ".aiff") return SF_FORMAT_AIFF;
    if (ext == ".flac") return SF_FORMAT_FLAC;
    return 0;
}

int outputFormat(int container, int sourceFormat, int channels, int sampleRate) {
    const int candidates[] = {sourceFormat & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT, SF_FORMAT_PCM_24,
                              SF_FORMAT_PCM_16};
    for (int subtype : candidates) {
        SF_INFO info{};
        info.format = container | subtype;
        info.channels = channels;
        info.samplerate = sampleRate;
        if (sf_format_check(&info)) return info.format;
    }
    return 0;
}

InputFile::InputFile(const std::string& path, int maxChannels) : path(path) {
    file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (!file) throw Failure(exitInput, "cannot read " + path + ": " + sf_strerror(nullptr));
    if (sfInfo.channels < 1 || sfInfo.channels > maxChannels) {
        const int channels = sfInfo.channels;
        sf_close(file);
        file = nullptr;
        throw Failure(exitInput,
                      path + " has " + std::to_string(channels) + " channels; " +
                          (maxChannels == 2
                               ? std::string("only mono and stereo files can be rendered")
                               : "at most " + std::to_string(maxChannels) + " can be read"));
    }
    if (sfInfo.samplerate <= 0) {
        sf_close(file);
        file = nullptr;
        throw Failure(exitInput, path + " has no valid sample rate");
    }
}

InputFile::~InputFile() {
    if (file) sf_close(file);
}

sf_count_t InputFile::read(double* interleaved, sf_count_t frames) {
    const sf_count_t n = sf_readf_double(file, interleaved, frames);
    if (n < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw Failure(exitInput, "cannot read " + path + ": " + sf_strerror(file));
    return n;
}

OutputFile::OutputFile(const std::string& path, int format, int channels, int sampleRate)
    : temp(path) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    file = sf_open_fd(temp.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file) throw Failure(exitOutput, "cannot write " + path + ": " + sf_strerror(nullptr));
    // Integer formats clip instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::write(const double* interleaved, sf_count_t frames) {
    if (sf_writef_double(file, interleaved, frames) != frames)
        throw Failure(exitOutput, "cannot write " + temp.target() + ": " + sf_strerror(file));
}

void OutputFile::commit() {
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0)
        throw Failure(exitOutput, "cannot write " + temp.target() + ": " + sf_error_number(closed));
    temp.commit();
}

void OutputFile::discard() {
    if (file) sf_close(file);
    file = nullptr;
    temp.discard();
}

} // namespace render
