#pragma once

#include <string>

namespace render {

// Writes the file a user named without destroying anything else there.
//  - A new or existing regular file is written under a hidden temporary name
//    beside it and renamed into place by commit(), so that a failed or
//    interrupted run never leaves a partial file behind; dropped uncommitted,
//    the temporary is removed. An existing file keeps its permissions, and one
//    the user may not write (read-only) is refused rather than replaced.
//  - A character device or FIFO (/dev/null, a terminal, a pipe to another
//    program) is written to directly: renaming over it would put a plain file
//    in its place. What was written before a failure stays written.
//  - A symbolic link is followed: its target is written, the link stays.
//  - Anything else (a directory, a block device, a socket) is refused.
// Failures throw render::Failure with exitOutput.
class FileWriter {
public:
    explicit FileWriter(const std::string& path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    int descriptor() const { return fd; }
    const std::string& target() const { return path; }
    // Writes all of data at the current position.
    void write(const void* data, std::size_t size);
    // Finishes the file: flushes to disk, closes and renames into place.
    void commit();
    // Closes and removes the temporary file; nothing happens after commit().
    void discard();

private:
    [[noreturn]] void fail(const std::string& why) const;
    void createTemporary(const std::string& destination, unsigned mode, int owner, int group);

    std::string path;
    std::string destination; // the file a temporary replaces; empty when writing directly
    std::string tempPath;
    int fd = -1;
};

// Whether a and b both exist and are the same file (also through symbolic or
// hard links).
bool sameFile(const std::string& a, const std::string& b);

} // namespace render
