/*
 * Windows side of InputFile: the ANSI path is turned into UTF-16, a directory is refused by its
 * attributes before any open, and the file is opened with full sharing and the sequential-scan
 * hint. The handle is kept only after checks on what was actually opened: it must be a disk file
 * and not a directory. read fills the caller's buffer with ReadFile calls of at most 1 GiB each
 * until it is full or the end is reached. Each failed open records an OpenFailure and the system's
 * own message through fail.
 */
#include "os/input_file.h"

#include "os/path_win32.h"

#include <windows.h>

#include <string>

namespace mkr::os {

namespace {
// The system's message for an error code, without its line break.
std::string systemText(DWORD error) {
    char* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text and store its address
    // through the pointer passed, hence the cast of &text; it is released with LocalFree below,
    // and n counts its characters without the terminator.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    // Trailing line breaks and spaces are cut so the message fits in one line of a report.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A sharing violation counts as Denied; every code not listed here becomes Other.
OpenFailure failureOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return OpenFailure::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return OpenFailure::Denied;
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
    std::wstring wide;
    // A null, empty or unconvertible path is reported as a missing file.
    if (!widePath(path, wide)) {
        fail(OpenFailure::Missing, systemText(ERROR_FILE_NOT_FOUND));
        return false;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // When the attributes cannot be read, the check is skipped and CreateFileW below reports the
    // real error; a directory is caught here because CreateFileW without backup semantics would
    // refuse it as access denied.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fail(OpenFailure::Directory, "is a directory");
        return false;
    }
    // Shared for writing and deleting, so that a checker can replace or
    // rewrite the file while it is read (and it is closed once read).
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        fail(failureOf(error), systemText(error));
        return false;
    }
    // Disk files only: not a pipe, a console or another device (CON, NUL, COM1).
    BY_HANDLE_FILE_INFORMATION info;
    // GetFileInformationByHandle also fills info, whose size is used below.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        fail(OpenFailure::NotRegular, "not a regular file");
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    // The size comes in two 32-bit halves: high 1 and low 16 give 4294967312.
    sizeHint_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

std::ptrdiff_t InputFile::read(char* buffer, std::size_t size) {
    // A closed file reads as its end, 0, not as an error.
    if (handle_ == -1) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    std::size_t done = 0;
    while (done < size) {
        // Each step is at most 1 GiB, which also keeps it within a DWORD: a 3 GiB request takes
        // three reads.
        DWORD step = size - done < (1u << 30) ? static_cast<DWORD>(size - done) : (1u << 30);
        DWORD got = 0;
        if (!ReadFile(h, buffer + done, step, &got, nullptr)) {
            // ERROR_HANDLE_EOF is taken as the end of the file, like a successful read of 0 bytes.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::ptrdiff_t>(done);
}

void InputFile::close() noexcept {
    // The size hint is cleared too, so a closed file reports 0; a second call does nothing.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    sizeHint_ = 0;
}

} // namespace mkr::os
