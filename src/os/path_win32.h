// Paths on Windows: the host passes texts in the process's ANSI code page.
// They are turned into UTF-16 once and used with the wide functions, so that
// the bytes of a double-byte character set (Shift-JIS, whose second bytes
// include '\') are never taken apart. Included by the *_win32.cpp files only.
#pragma once

#include <windows.h>

#include <string>

namespace mkr::os {

// path in UTF-16; false for a text that is not valid in the ANSI code page.
inline bool widePath(const char* path, std::wstring& wide) {
    wide.clear();
    if (!path || !*path) return false;
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 1) return false;
    wide.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n) != n)
        return false;
    wide.resize(static_cast<std::size_t>(n - 1)); // without the terminating zero
    return true;
}

} // namespace mkr::os
