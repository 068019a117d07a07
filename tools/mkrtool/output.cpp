/*
 * Output buffers text for standard output or for a mkstemp temporary file beside the target, which
 * commit() renames over the target; otherwise the destructor, or a signal handler, unlinks it. The
 * temporary's name is kept in a fixed global buffer so the handler can reach it without
 * allocating. Progress redraws one standard-error line with a percentage.
 */
#include "tools/mkrtool/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mkrtool {

namespace {

// The temporary file being written, removed when a signal ends the process,
// so that an interrupted run leaves nothing behind either.
char g_temporary[4096];
// Set once mkstemp has created the file; cleared once the file is renamed or removed.
volatile std::sig_atomic_t g_haveTemporary = 0;

// After unlinking, the default action is restored and the signal raised again, so the process
// still ends by that signal.
extern "C" void removeTemporaryAndDie(int sig) {
    if (g_haveTemporary) unlink(g_temporary);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void watchSignals() {
    // Handlers are installed once per process; later Outputs share them.
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, removeTemporaryAndDie);
}

// For example, "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string directoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reason() {
    return std::strerror(errno);
}

} // namespace

Output::Output(const std::string& path) {
    // For standard output, path_ stays empty and fd_ stays 1, so commit and the destructor skip
    // every file step.
    if (path.empty() || path == "-") return;
    path_ = path;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw ToolError{path + ": cannot write: Is a directory"};
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // For example, "out/log.json" gives "out/.log.json.tmp-XXXXXX" in the same directory as the
    // target, which the rename at commit needs.
    temporary_ = directoryOf(path) + "/." + base + ".tmp-XXXXXX";
    // memcpy copies size + 1 bytes, so the terminator must fit too.
    if (temporary_.size() >= sizeof g_temporary)
        throw ToolError{path + ": cannot write: File name too long"};
    watchSignals();
    std::memcpy(g_temporary, temporary_.c_str(), temporary_.size() + 1);
    fd_ = mkstemp(g_temporary);
    if (fd_ < 0) throw ToolError{path + ": cannot write: " + reason()};
    temporary_ = g_temporary;
    g_haveTemporary = 1;
    // mkstemp makes the file readable by its owner only; give it the mode a
    // new file gets.
    mode_t mask = umask(0);
    // umask can only be read by setting it, so the old mask is put back at once.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

Output::~Output() {
    if (path_.empty() || committed_) return;
    close(fd_);
    unlink(temporary_.c_str());
    g_haveTemporary = 0;
}

void Output::flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        // A write of zero bytes is treated as an error, so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw ToolError{(path_.empty() ? std::string("standard output") : path_) +
                            ": cannot write: " + reason()};
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void Output::commit() {
    flush();
    if (path_.empty()) return;
    // EINVAL is allowed: the descriptor may not support syncing.
    if (fsync(fd_) != 0 && errno != EINVAL) throw ToolError{path_ + ": cannot write: " + reason()};
    int fd = fd_;
    // fd_ is cleared before close, so if close or rename throws, the destructor does not close the
    // descriptor again; it still unlinks the temporary.
    fd_ = -1;
    if (close(fd) != 0) throw ToolError{path_ + ": cannot write: " + reason()};
    if (rename(temporary_.c_str(), path_.c_str()) != 0)
        throw ToolError{path_ + ": cannot write: " + reason()};
    committed_ = true;
    g_haveTemporary = 0;
}

Progress::Progress(const std::string& what, std::uint64_t fileBytes)
    : active_(fileBytes >= kMinBytes && isatty(2)), what_(what) {
    if (active_) {
        std::fprintf(stderr, "\rmkrtool: %s...\033[K", what_.c_str());
        std::fflush(stderr);
        last_ = std::chrono::steady_clock::now();
    }
}

void Progress::show(std::uint64_t done, std::uint64_t total) {
    auto now = std::chrono::steady_clock::now();
    // At most five redraws a second.
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    // For example, done 3072 of total 10000 shows 30%; a total of 0 shows 0%.
    unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 0;
    std::fprintf(stderr, "\rmkrtool: %s... %u%%\033[K", what_.c_str(), percent);
    std::fflush(stderr);
}

void Progress::done() {
    if (!active_) return;
    active_ = false;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

} // namespace mkrtool
