/*
 * Loads a whole file read-only. A non-empty regular file is mapped privately with a sequential
 * hint; any other file that is not a directory is read into buffer_ in 64 KiB chunks. release
 * drops mapped pages behind a scan, and close unmaps or frees everything so that open can run
 * again.
 */
#include "os/file_map.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mkr {

bool FileMap::open(const char* path) {
    // Drops any earlier mapping or buffer first.
    close();
    if (!path) return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // A zero length cannot be mapped, so a file reporting size 0 is read instead.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p =
            mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            ::close(fd);
            madvise(p, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
            data_ = static_cast<const char*>(p);
            size_ = static_cast<std::size_t>(st.st_size);
            mapped_ = true;
            return true;
        }
    }
    // Not mappable: read it whole.
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // A read cut short by a signal is retried.
            if (errno == EINTR) continue;
            ::close(fd);
            buffer_.clear();
            return false;
        }
        if (n == 0) break;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    data_ = buffer_.data();
    size_ = buffer_.size();
    return true;
}

void FileMap::release(std::size_t offset) noexcept {
    if (!mapped_) return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Only whole pages before offset are dropped: with 4096-byte pages, offset 10000 gives 8192.
    // released_ only grows, so a smaller offset does nothing.
    std::size_t end = offset / page * page;
    if (end <= released_) return;
    madvise(const_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

void FileMap::close() noexcept {
    if (mapped_) munmap(const_cast<char*>(data_), size_);
    mapped_ = false;
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
    // Swapping with an empty string frees the memory, which clear would keep.
    std::string().swap(buffer_);
}

} // namespace mkr
