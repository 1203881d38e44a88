/*
 * Keeps new contents under a temporary name until commit() renames them over the target; the
 * destructor discards whatever was not committed. An fd of 0 or more means open, and a non-empty
 * tempPath means a file to remove, so discard() may run twice.
 */
#include "temp_file.h"

#include "failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace render {

TempFile::TempFile(const std::string& path) : path(path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Hidden, beside the target, so that the final rename stays on one file system.
    std::string hidden(".");
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (dir / hidden).string();
    // mkstemp fills in the X's, so the name is kept only afterwards, on success.
    fd = mkstemp(pattern.data());
    if (fd < 0) fail(std::strerror(errno));
    tempPath = pattern;
    // mkstemp makes the file private; give it the permissions a new file would get.
    const mode_t mask = umask(0);
    // umask() can be read only by setting it, so the old mask goes straight back; 022 gives 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

TempFile::~TempFile() {
    discard();
}

void TempFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(std::strerror(errno));
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void TempFile::commit() {
    if (fsync(fd) != 0 || close(fd) != 0) {
        fd = -1;
        fail(std::strerror(errno));
    }
    fd = -1;
    // On failure tempPath stays set, and the destructor removes the file.
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) fail(std::strerror(errno));
    tempPath.clear();
}

void TempFile::discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempPath.empty()) unlink(tempPath.c_str());
    tempPath.clear();
}

void TempFile::fail(const std::string& why) {
    throw Failure(exitOutput, "cannot write " + path + ": " + why);
}

} // namespace render
