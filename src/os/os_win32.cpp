// The system layer on Windows. Paths are texts in the process's ANSI code
// page, as the host passes them.
#include "os/os.h"

#include <windows.h>

#include <vector>

namespace mkr::os {

std::string currentDirectory() {
    // With no buffer the call answers the size needed including the terminator; the second call
    // answers the length without it, and a result as large as the buffer means the directory grew
    // longer meanwhile.
    DWORD n = GetCurrentDirectoryA(0, nullptr);
    if (n == 0) return std::string();
    std::vector<char> buffer(n + 1);
    DWORD got = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (got == 0 || got >= buffer.size()) return std::string();
    return std::string(buffer.data(), got);
}

bool setCurrentDirectory(const char* path) {
    return path && SetCurrentDirectoryA(path) != 0;
}

std::size_t pageRound(std::size_t size) noexcept {
    static const std::size_t page = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return (size + page - 1) / page * page;
}

void* mapPages(std::size_t size) noexcept {
    // Reserves and commits in one call; committed pages read as zero, and failure answers null as
    // mapPages promises.
    return VirtualAlloc(nullptr, pageRound(size), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void unmapPages(void* block, std::size_t) noexcept {
    // MEM_RELEASE takes the base address with a size of 0, so the size is not used.
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// Does nothing on Windows, as the interface allows.
void releasePagesNow(void*, std::size_t) noexcept {}

bool preparePagesNow(void*, std::size_t) noexcept {
    return false;
}

} // namespace mkr::os
