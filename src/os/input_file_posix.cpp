#include "os/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mkr::os {

namespace {
OpenFailure failureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OpenFailure::Missing;
    case EACCES:
    case EPERM:
        return OpenFailure::Denied;
    case EISDIR:
        return OpenFailure::Directory;
    default:
        return OpenFailure::Other;
    }
}
} // namespace

void InputFile::fail(OpenFailure failure, std::string text) {
    failure_ = failure;
    failureText_ = std::move(text);
}

bool InputFile::open(const char* path) {
    close();
    fail(OpenFailure::None, {});
    if (!path || !*path) {
        fail(OpenFailure::Missing, std::strerror(ENOENT));
        return false;
    }
    // Anything but a regular file is refused without opening it: opening a
    // device can have effects of its own.
    struct stat st {};
    if (::stat(path, &st) != 0) {
        int error = errno;
        fail(failureOf(error), std::strerror(error));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(OpenFailure::Directory, std::strerror(EISDIR));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(OpenFailure::NotRegular, "not a regular file");
        return false;
    }
    // The path may name something else by now: open without waiting (a FIFO
    // put in its place would block a plain open until a writer comes) and
    // check what was opened.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        fail(failureOf(error), std::strerror(error));
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        fail(OpenFailure::NotRegular, "not a regular file");
        return false;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    handle_ = fd;
    sizeHint_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

std::ptrdiff_t InputFile::read(char* buffer, std::size_t size) {
    if (handle_ == -1) return 0;
    const int fd = static_cast<int>(handle_);
    std::size_t done = 0;
    while (done < size) {
        // Some systems refuse single reads of 2 GiB and more.
        std::size_t step = size - done < (1u << 30) ? size - done : (1u << 30);
        ssize_t n = ::read(fd, buffer + done, step);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

void InputFile::close() noexcept {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    sizeHint_ = 0;
}

} // namespace mkr::os
