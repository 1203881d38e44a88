#include "audio_file.h"

#include "failure.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace render {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What a file's header says, read here because libsndfile reports the frames
// that are really there rather than those promised, and maps impossible
// sample rates (0, infinite, not a number, too large) to possible ones.
struct HeaderFacts {
    std::optional<double> sampleRate;
    std::optional<sf_count_t> frames;
};

std::uint64_t wordAt(const unsigned char* bytes, int width, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(bytes[bigEndian ? i : width - 1 - i])
             << (8 * (width - 1 - i));
    return v;
}

// AIFF's 80-bit extended float: sign, 15-bit exponent, 64-bit mantissa with
// its integer bit explicit.
double extendedToDouble(const unsigned char* b) {
    const bool negative = (b[0] & 0x80) != 0;
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    const std::uint64_t mantissa = wordAt(b + 2, 8, true);
    double v = 0.0;
    if (exponent == 0x7FFF)
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
    else
        v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

// Walks the chunks of a RIFF (WAV) or IFF (AIFF) file up to the ones that give
// the rate and length; any other file, or one it cannot follow, gives nothing.
HeaderFacts readHeaderFacts(const std::string& path) {
    HeaderFacts facts;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return facts;
    const std::string form(reinterpret_cast<char*>(head), 4);
    const std::string kind(reinterpret_cast<char*>(head) + 8, 4);
    if (form == "fLaC") {
        // STREAMINFO comes first: rate in 20 bits, then 8 bits of channels and
        // sample size, then the length in 36 bits (0: not known).
        unsigned char info[22] = {};
        in.seekg(4);
        if (!in.read(reinterpret_cast<char*>(info), sizeof info) || (info[0] & 0x7F) != 0)
            return facts;
        const unsigned char* b = info + 4;
        facts.sampleRate = static_cast<double>((b[10] << 12) | (b[11] << 4) | (b[12] >> 4));
        const auto total = static_cast<sf_count_t>(
            (static_cast<std::uint64_t>(b[13] & 0x0F) << 32) | wordAt(b + 14, 4, true));
        if (total > 0) facts.frames = total;
        return facts;
    }
    const bool wav = (form == "RIFF" || form == "RIFX") && kind == "WAVE";
    const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
    if (!wav && !aiff) return facts;
    const bool bigEndian = aiff || form == "RIFX";
    std::uint64_t blockAlign = 0;
    for (int chunks = 0; chunks < 1000; ++chunks) {
        unsigned char chunk[8] = {};
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) break;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint64_t size = wordAt(chunk + 4, 4, bigEndian);
        const std::streamoff next = in.tellg() + static_cast<std::streamoff>(size + (size & 1));
        unsigned char body[18] = {};
        if (wav && id == "fmt " && size >= 16 && in.read(reinterpret_cast<char*>(body), 16)) {
            facts.sampleRate = static_cast<double>(wordAt(body + 4, 4, bigEndian));
            blockAlign = wordAt(body + 12, 2, bigEndian);
        } else if (wav && id == "data") {
            // 0 and 0xFFFFFFFF are what streaming writers leave when they cannot
            // go back to fill in the length.
            if (blockAlign > 0 && size != 0 && size != 0xFFFFFFFF)
                facts.frames = static_cast<sf_count_t>(size / blockAlign);
            break;
        } else if (aiff && id == "COMM" && size >= 18 &&
                   in.read(reinterpret_cast<char*>(body), 18)) {
            facts.frames = static_cast<sf_count_t>(wordAt(body + 2, 4, true));
            facts.sampleRate = extendedToDouble(body + 8);
            break;
        }
        in.seekg(next);
    }
    return facts;
}

// A rate an audio file can have: a positive number libsndfile's whole-number
// field holds.
bool possibleRate(double rate) {
    return std::isfinite(rate) && rate >= 1.0 && rate <= INT_MAX;
}

[[noreturn]] void badRate(const std::string& path, double rate) {
    char text[32];
    if (std::isnan(rate))
        std::snprintf(text, sizeof text, "NaN");
    else
        std::snprintf(text, sizeof text, "%.10g", rate);
    throw Failure(exitInput,
                  path + " has an impossible sample rate in its header (" + text + " Hz)");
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
    const HeaderFacts header = readHeaderFacts(path);
    if (header.sampleRate && !possibleRate(*header.sampleRate)) badRate(path, *header.sampleRate);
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
    // libsndfile rounds a rate such as 22254.545 Hz down; one it reports
    // further off than that is one it replaced.
    if (header.sampleRate && std::fabs(*header.sampleRate - sfInfo.samplerate) >= 1.0) {
        sf_close(file);
        file = nullptr;
        badRate(path, *header.sampleRate);
    }
    if (sfInfo.samplerate <= 0) {
        sf_close(file);
        file = nullptr;
        throw Failure(exitInput, path + " has no valid sample rate");
    }
    promised = std::max(sfInfo.frames, header.frames.value_or(0));
}

InputFile::~InputFile() {
    if (file) sf_close(file);
}

sf_count_t InputFile::read(double* interleaved, sf_count_t frames) {
    const sf_count_t n = sf_readf_double(file, interleaved, frames);
    if (n < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw Failure(exitInput, "cannot read " + path + " after " +
                                     std::to_string(framesRead + n) + " of " +
                                     std::to_string(promised) + " frames: " + sf_strerror(file));
    framesRead += n;
    return n;
}

std::string cutShortMessage(const std::string& path, sf_count_t promised, sf_count_t present) {
    return path + " is cut short: its header promises " + std::to_string(promised) +
           " frames, but " + (present == 0 ? "none are" : std::to_string(present) + " are") +
           " there";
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
