// The system layer on POSIX systems.
#include "os/os.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace mkr::os {

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        // getcwd fails with ERANGE when the buffer is too short; the buffer doubles from 4096
        // until it passes 1 MiB, and any other error gives an empty text.
        if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool setCurrentDirectory(const char* path) {
    return path && chdir(path) == 0;
}

std::size_t pageRound(std::size_t size) noexcept {
    // The page size is asked for once, on the first call.
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 gives 8192 and 0 gives 0.
    return (size + page - 1) / page * page;
}

void* mapPages(std::size_t size) noexcept {
    void* p =
        mmap(nullptr, pageRound(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmapPages(void* block, std::size_t size) noexcept {
    if (block) munmap(block, pageRound(size));
}

void releasePagesNow(void* block, std::size_t size) noexcept {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // begin is rounded up and end down, so only pages wholly inside the range are discarded: block
    // 0x1010 with size 0x3000 gives 0x2000 to 0x4000.
    auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

bool preparePagesNow(void* block, std::size_t size) noexcept {
#if defined(__linux__)
    // Linux 5.14 and later; older systems answer EINVAL.
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so begin is rounded down; the kernel rounds the length
    // up itself.
    auto begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    auto end = reinterpret_cast<std::uintptr_t>(block) + size;
    return madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite) == 0;
#else
    (void)block;
    (void)size;
    // Elsewhere the answer is false, and the pages are faulted in as they are written.
    return false;
#endif
}

} // namespace mkr::os
