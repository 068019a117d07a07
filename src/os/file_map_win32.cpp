// FileMap on Windows: the whole file read into one buffer with ReadFile.
// Nothing is mapped, so a file that another program truncates or rewrites
// meanwhile cannot fault the reader.
#include "os/file_map.h"

#include <windows.h>

namespace mkr {

bool FileMap::open(const char* path) {
    close();
    if (!path || !*path) return false;
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it fails here.
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    try {
        LARGE_INTEGER size{};
        if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
            size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) < buffer_.max_size())
            buffer_.reserve(static_cast<std::size_t>(size.QuadPart));
        constexpr DWORD kChunk = 1u << 20;
        for (;;) {
            std::size_t at = buffer_.size();
            buffer_.resize(at + kChunk);
            DWORD got = 0;
            if (!ReadFile(file, buffer_.data() + at, kChunk, &got, nullptr)) {
                // A pipe whose writer closed ends like a file.
                ok = GetLastError() == ERROR_BROKEN_PIPE;
                buffer_.resize(at);
                break;
            }
            buffer_.resize(at + got);
            if (got == 0) break;
        }
    } catch (...) {
        // Out of memory: the reader tells the user so.
        CloseHandle(file);
        std::string().swap(buffer_);
        throw;
    }
    CloseHandle(file);
    if (!ok) {
        std::string().swap(buffer_);
        return false;
    }
    data_ = buffer_.data();
    size_ = buffer_.size();
    return true;
}

void FileMap::release(std::size_t) noexcept {
    // The bytes are our own buffer: nothing to hand back before close.
}

void FileMap::close() noexcept {
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
    released_ = 0;
    std::string().swap(buffer_);
}

} // namespace mkr
