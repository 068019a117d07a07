// The few services of the operating system that the portable code needs,
// behind one small interface with a POSIX and a Windows implementation. No
// other file of the core or the window logic calls the system directly.
#pragma once

#include <cstddef>
#include <string>

namespace mkr::os {

// The process's current directory; empty when it cannot be read.
std::string currentDirectory();
// Makes path the process's current directory; false when it cannot.
bool setCurrentDirectory(const char* path);

// Compares two zero-terminated texts ignoring the case of ASCII letters, as
// strcasecmp does in the "C" locale: < 0, 0 or > 0.
int compareNoCase(const char* a, const char* b) noexcept;
inline bool equalsNoCase(const char* a, const char* b) noexcept {
    return compareNoCase(a, b) == 0;
}

// The last byte c in [p, p + n), or null.
const void* findLastByte(const void* p, int c, std::size_t n) noexcept;

// Whole pages of memory straight from the system, returned to it at once when
// freed. pageRound tells the size really taken for a request. mapPages answers
// null when the system has none.
std::size_t pageRound(std::size_t size) noexcept;
void* mapPages(std::size_t size) noexcept;
void unmapPages(void* block, std::size_t size) noexcept;
// Has the system make the pages of [block, block + size), taken with
// mapPages, present and writable now instead of at their first write, without
// changing their contents (so another thread may be writing to them). False
// when the system cannot; the pages are then made present as they are written.
bool preparePagesNow(void* block, std::size_t size) noexcept;
// Gives the whole pages within [block, block + size) of a mapPages block back
// to the system; they read as zero bytes afterwards (and may be written
// again). Does nothing where the system cannot.
void releasePagesNow(void* block, std::size_t size) noexcept;

} // namespace mkr::os
