#include "controller/address_opener.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {

namespace {

std::atomic<const char*> opener{nullptr};

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The executable that execvp would start, found here in the parent so that
// the forked children only make async-signal-safe calls.
std::string resolveProgram(const char* program) {
    if (!program || !*program) return {};
    if (std::strchr(program, '/')) return isExecutableFile(program) ? program : std::string{};
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
        candidate += '/';
        candidate += program;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void execDetached(const char* path, char* const argv[]) {
    // Its own session: the host's terminal signals do not reach it.
    ::setsid();
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull < 0) ::_exit(127);
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    // Keep the host's files, sockets and devices out of the new program.
    ::close_range(3, ~0U, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    ::execve(path, argv, environ);
    ::_exit(127);
}

} // namespace

bool launchDetached(const char* program, const char* argument) noexcept {
    try {
        std::string path = resolveProgram(program);
        if (path.empty() || !argument) return false;
        std::string name = program;
        std::string arg = argument;
        char* const argv[] = {name.data(), arg.data(), nullptr};

        // Double fork: the intermediate child exits at once and is reaped
        // here, so the program itself becomes a child of init and never a
        // zombie of the host.
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            const pid_t grandchild = ::fork();
            if (grandchild == 0) execDetached(path.c_str(), argv);
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        int status = 0;
        pid_t waited = 0;
        do {
            waited = ::waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        // A host that reaps every child itself leaves us ECHILD: the launch happened.
        if (waited < 0) return errno == ECHILD;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } catch (...) {
        return false;
    }
}

void openAddress(const char* address) noexcept {
    const char* program = opener.load();
    launchDetached(program ? program : "xdg-open", address);
}

void setAddressOpener(const char* program) noexcept {
    opener.store(program);
}

} // namespace tidewell
