#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    // Finishes the file: flushes to disk, closes and renames into place (or,
    // while a CommitGroup is open on this thread, leaves the rename to it).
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

// Several outputs that appear together or not at all. While a group is open
// on a thread, FileWriter::commit() there flushes and closes its temporary
// but leaves it beside its target; the group's commit() then renames them all
// into place, and closing the group removes every temporary it did not
// rename. A device or FIFO is written as the data comes, group or not.
class CommitGroup {
public:
    CommitGroup();
    ~CommitGroup();
    CommitGroup(const CommitGroup&) = delete;
    CommitGroup& operator=(const CommitGroup&) = delete;

    // Renames every finished temporary into place, in the order committed.
    // A rename failing throws Failure with exitOutput: the files renamed
    // before it stay, the rest are removed.
    void commit();

private:
    friend class FileWriter;
    struct Staged {
        std::string temporary;
        std::string destination;
        std::string path; // as the user named it
    };
    std::vector<Staged> staged;
    CommitGroup* outer;
};

// Whether a and b both exist and are the same file (also through symbolic or
// hard links).
bool sameFile(const std::string& a, const std::string& b);

// The file a path reaches, to tell whether two paths name one file: an
// existing file by device and inode, once links are followed; a file not
// there yet by its directory's device and inode and its name (a dangling
// final link leads to its target's name). Empty when neither can be found.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name; // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::string& path);

} // namespace render
