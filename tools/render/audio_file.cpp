#include "audio_file.h"

#include "failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

InputFile::InputFile(const std::string& path) : path(path) {
    file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (!file) throw Failure(exitInput, "cannot read " + path + ": " + sf_strerror(nullptr));
    if (sfInfo.channels < 1 || sfInfo.channels > 2) {
        const int channels = sfInfo.channels;
        sf_close(file);
        file = nullptr;
        throw Failure(exitInput, path + " has " + std::to_string(channels) +
                                     " channels; only mono and stereo files can be rendered");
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
    : path(path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Hidden, beside the target, so that the final rename stays on one file system.
    std::string hidden(".");
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (dir / hidden).string();
    fd = mkstemp(pattern.data());
    if (fd < 0) throw Failure(exitOutput, "cannot write " + path + ": " + std::strerror(errno));
    tempPath = pattern;
    // mkstemp makes the file private; give it the permissions a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        const std::string why = sf_strerror(nullptr);
        discard();
        throw Failure(exitOutput, "cannot write " + path + ": " + why);
    }
    // Integer formats clip instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::write(const double* interleaved, sf_count_t frames) {
    if (sf_writef_double(file, interleaved, frames) != frames)
        throw Failure(exitOutput, "cannot write " + path + ": " + sf_strerror(file));
}

void OutputFile::commit() {
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0)
        throw Failure(exitOutput, "cannot write " + path + ": " + sf_error_number(closed));
    if (fsync(fd) != 0 || close(fd) != 0) {
        fd = -1;
        throw Failure(exitOutput, "cannot write " + path + ": " + std::strerror(errno));
    }
    fd = -1;
    if (std::rename(tempPath.c_str(), path.c_str()) != 0)
        throw Failure(exitOutput, "cannot write " + path + ": " + std::strerror(errno));
    tempPath.clear();
}

void OutputFile::discard() {
    if (file) sf_close(file);
    file = nullptr;
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempPath.empty()) unlink(tempPath.c_str());
    tempPath.clear();
}

} // namespace render
