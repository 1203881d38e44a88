#pragma once

#include <string>

namespace render {

// A file written under a hidden temporary name beside its destination and
// renamed into place by commit(), so that a failed or interrupted run never
// leaves a partial file behind; dropped uncommitted, it is removed. Failures
// throw render::Failure with exitOutput.
class TempFile {
public:
    explicit TempFile(const std::string& path);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int descriptor() const { return fd; }
    const std::string& target() const { return path; }
    // Writes all of data at the current position.
    void write(const void* data, std::size_t size);
    // Flushes to disk, closes and renames into place.
    void commit();
    // Closes and removes the temporary file; nothing happens after commit().
    void discard();

private:
    [[noreturn]] void fail(const std::string& why);

    std::string path;
    std::string tempPath;
    int fd = -1;
};

} // namespace render
