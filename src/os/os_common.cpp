// The parts of the system layer that need no system call.
#include "os/os.h"

#include <string.h>

namespace mkr::os {

int compareNoCase(const char* a, const char* b) noexcept {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        int ca = lower(static_cast<unsigned char>(*a));
        int cb = lower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

const void* findLastByte(const void* p, int c, std::size_t n) noexcept {
#if defined(__GLIBC__)
    // The C library's vectorised search, where it has one.
    return memrchr(p, c, n);
#else
    const unsigned char* s = static_cast<const unsigned char*>(p);
    const unsigned char want = static_cast<unsigned char>(c);
    while (n > 0) {
        if (s[--n] == want) return s + n;
    }
    return nullptr;
#endif
}

} // namespace mkr::os
