#include "os/file_write.h"

#include "os/path_win32.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace mkr::os {

namespace {

// A name beside target that no file has yet ("target.~mkr12-3.tmp").
std::wstring besideName(const std::wstring& target, const wchar_t* kind) {
    static std::atomic<unsigned> counter{0};
    return target + L".~mkr" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + kind;
}

} // namespace

bool AtomicFile::open(const char* path) {
    abandon();
    failed_ = false;
    targetExisted_ = false;
    if (!widePath(path, target_)) return false;

    // An existing target must be a disk file that may be written, as opening
    // it for writing would require; it is opened to find out, not changed.
    HANDLE existing = CreateFileW(target_.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        bool disk = GetFileType(existing) == FILE_TYPE_DISK;
        CloseHandle(existing);
        if (!disk) return false;
        targetExisted_ = true;
    } else {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return false;
    }

    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ = besideName(target_, L".tmp");
        h = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        temporary_.clear();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool AtomicFile::write(const char* data, std::size_t size) {
    if (handle_ == -1 || failed_) return false;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    while (size > 0) {
        DWORD step = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        DWORD written = 0;
        if (!WriteFile(h, data, step, &written, nullptr) || written == 0) {
            failed_ = true;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool AtomicFile::commit() {
    if (handle_ == -1) return false;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    handle_ = -1;
    bool ok = !failed_ && FlushFileBuffers(h);
    if (!CloseHandle(h)) ok = false;
    if (ok && targetExisted_) {
        // ReplaceFile keeps the target's attributes, security and creation
        // time. With a backup name, a failure part-way leaves both files under
        // their own names, except the one case handled below.
        std::wstring backup = besideName(target_, L".bak");
        if (ReplaceFileW(target_.c_str(), temporary_.c_str(), backup.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            DeleteFileW(backup.c_str());
        } else {
            DWORD error = GetLastError();
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                // The target was moved to the backup name: put it back.
                MoveFileExW(backup.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH);
                ok = false;
            } else if (error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                       error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                ok = false; // nothing was changed
            } else {
                // The target went away meanwhile, or the file system does not
                // replace files: one rename, which replaces the target whole.
                ok = MoveFileExW(temporary_.c_str(), target_.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            }
        }
    } else if (ok) {
        ok = MoveFileExW(temporary_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) DeleteFileW(temporary_.c_str());
    temporary_.clear();
    return ok;
}

void AtomicFile::abandon() noexcept {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    temporary_.clear();
}

} // namespace mkr::os
