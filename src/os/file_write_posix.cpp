#include "os/file_write.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mkr::os {

namespace {

// The folder part of path, with its final slash ("" for a bare name).
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void syncFolder(const std::string& folder) noexcept {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // makes the rename itself last; nothing to do when it cannot
    ::close(fd);
}

} // namespace

bool AtomicFile::open(const char* path) {
    abandon();
    failed_ = false;
    written_ = started_ = 0;
    targetExisted_ = false;
    if (!path || !*path) return false;
    target_ = path;
    struct stat st {};
    if (::stat(path, &st) == 0) {
        // Only a regular file is replaced; a directory, a FIFO or a device is
        // not written to. A read-only file stays, as opening it for writing
        // would have failed.
        if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
            return false;
        targetExisted_ = true;
        if (char* real = ::realpath(path, nullptr)) {
            target_ = real; // through symbolic links: the link itself stays
            std::free(real);
        }
    } else if (errno != ENOENT) {
        return false;
    }

    // A name of its own in the target's folder (a rename does not cross file
    // systems), hidden, and short enough for any file system.
    const std::string folder = folderOf(target_);
    const std::string base = target_.substr(folder.size(), 64);
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary_ = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(++counter) + ".tmp";
        // 0666 less the umask, as any new file gets.
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) {
        temporary_.clear();
        return false;
    }
    handle_ = fd;
    if (targetExisted_) {
        // The target's owner and group where they can be kept, then its mode.
        // When the group cannot be kept, its members get no more than anyone.
        mode_t mode = st.st_mode & 07777;
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
            mode = (mode & ~mode_t(070)) | ((mode & 07) << 3);
        if (::fchmod(fd, mode) != 0) {
            abandon();
            return false;
        }
    }
    return true;
}

bool AtomicFile::write(const char* data, std::size_t size) {
    if (handle_ == -1 || failed_) return false;
    const int fd = static_cast<int>(handle_);
    while (size > 0) {
        std::size_t step = size < (1u << 30) ? size : (1u << 30);
        ssize_t n = ::write(fd, data, step);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
#if defined(__linux__)
    // The disk starts on what was written every few megabytes, while the
    // rest is still being made, so that the flush of commit finds little
    // left to do: a large file's save then costs about its writing alone.
    constexpr std::uint64_t kStartEvery = 8u << 20;
    if (written_ - started_ >= kStartEvery) {
        ::sync_file_range(fd, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                          SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
    return true;
}

bool AtomicFile::commit() {
    if (handle_ == -1) return false;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    bool ok = !failed_ && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    syncFolder(folderOf(target_));
    return true;
}

void AtomicFile::abandon() noexcept {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace mkr::os
