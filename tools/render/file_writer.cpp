#include "file_writer.h"

#include "failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace render {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw Failure(exitOutput, "cannot write " + path + ": " + why);
}

thread_local CommitGroup* openGroup = nullptr;

// The file a path names once symbolic links are followed, also when the last
// link points to a file not there yet (which is then created, as a shell's
// redirection does). Links within the directories are left to the kernel.
// Empty, with why set, when a link cannot be read or they go round.
std::optional<std::string> resolveLinks(const std::string& path, std::string& why) {
    fs::path p(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
        std::error_code error;
        const fs::path link = fs::read_symlink(p, error);
        if (error) {
            why = error.message();
            return std::nullopt;
        }
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    why = std::strerror(ELOOP);
    return std::nullopt;
}

std::string followLinks(const std::string& path) {
    std::string why;
    const std::optional<std::string> resolved = resolveLinks(path, why);
    if (!resolved) cannotWrite(path, why);
    return *resolved;
}

const char* refusedKind(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISBLK(mode))
        return "it is a block device, and writing onto it would destroy what it holds";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file, character device or FIFO";
}

} // namespace

FileWriter::FileWriter(const std::string& path) : path(path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // A FIFO waits here for its reader, as a shell's redirection does
            // (an interrupting signal ends the wait).
            fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) fail(std::strerror(errno));
            return;
        }
        if (!S_ISREG(st.st_mode)) fail(refusedKind(st.st_mode));
        // Write permission is asked of the mode too: root may write anything,
        // but a file made read-only was made so to be kept.
        if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
            fail("it is read-only (make it writable or remove it first)");
        createTemporary(followLinks(path), st.st_mode & 0777, static_cast<int>(st.st_uid),
                        static_cast<int>(st.st_gid));
        return;
    }
    if (errno != ENOENT) fail(std::strerror(errno));
    const mode_t mask = umask(0);
    umask(mask);
    createTemporary(followLinks(path), 0666 & ~mask, -1, -1);
}

FileWriter::~FileWriter() {
    discard();
}

void FileWriter::createTemporary(const std::string& replaced, unsigned mode, int owner, int group) {
    destination = replaced;
    const fs::path target(destination);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Hidden, beside the target, so that the final rename stays on one file system.
    std::string hidden(".");
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (dir / hidden).string();
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail(std::strerror(errno));
    tempPath = pattern;
    // mkstemp makes the file private; give it the permissions and owner of the
    // file it replaces, or those a new file would get. Changing the owner only
    // works for root, and matters only then.
    fchmod(fd, mode);
    if (owner >= 0 && fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
        // Not root: the new file is the user's, as the old one was.
    }
}

void FileWriter::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(std::strerror(errno));
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void FileWriter::commit() {
    if (tempPath.empty()) {
        // Written directly: a device or FIFO has nothing to flush or rename.
        const int closed = fd >= 0 ? close(fd) : 0;
        fd = -1;
        if (closed != 0) fail(std::strerror(errno));
        return;
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        fd = -1;
        fail(std::strerror(errno));
    }
    fd = -1;
    if (openGroup) {
        openGroup->staged.push_back({tempPath, destination, path});
    } else if (std::rename(tempPath.c_str(), destination.c_str()) != 0) {
        fail(std::strerror(errno));
    }
    tempPath.clear();
}

void FileWriter::discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempPath.empty()) unlink(tempPath.c_str());
    tempPath.clear();
}

void FileWriter::fail(const std::string& why) const {
    cannotWrite(path, why);
}

CommitGroup::CommitGroup() : outer(openGroup) {
    openGroup = this;
}

CommitGroup::~CommitGroup() {
    for (const Staged& s : staged)
        unlink(s.temporary.c_str());
    openGroup = outer;
}

void CommitGroup::commit() {
    // Every file is complete and on disk beside its target: renames on one
    // file system are all that is left to fail, and hardly can.
    while (!staged.empty()) {
        const Staged s = staged.front();
        if (std::rename(s.temporary.c_str(), s.destination.c_str()) != 0)
            cannotWrite(s.path, std::strerror(errno));
        staged.erase(staged.begin());
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, {}};
    std::string why;
    const std::optional<std::string> resolved = resolveLinks(path, why);
    if (!resolved) return std::nullopt;
    const fs::path target(*resolved);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (stat(dir.c_str(), &st) != 0 || !target.has_filename()) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, target.filename().string()};
}

} // namespace render
