#include "store/alloc.h"

#include <cstdlib>
#include <new>

namespace mkr {

namespace {
std::int64_t g_failAfter = -1;
std::int64_t g_count = 0;

void countOrFail() {
    if (g_failAfter >= 0) {
        if (g_failAfter == 0) throw std::bad_alloc();
        --g_failAfter;
    }
    ++g_count;
}
} // namespace

void* allocateBlock(std::size_t size) {
    countOrFail();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* reallocateBlock(void* block, std::size_t size) {
    countOrFail();
    void* p = std::realloc(block, size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void freeBlock(void* block) noexcept {
    std::free(block);
}

void failAllocationsAfter(std::int64_t n) {
    g_failAfter = n;
}
std::int64_t allocationCount() {
    return g_count;
}
void resetAllocationCount() {
    g_count = 0;
}

} // namespace mkr
