/*
 * Counts allocations and makes them fail on demand. allocationAllowed is the one gate, used by
 * allocateBlock, reallocateBlock and outside allocators, and the call and failure counts start
 * again only with resetAllocationCount.
 */
#include "store/alloc.h"

#include <cstdlib>
#include <new>

namespace mkr {

namespace {
std::int64_t g_failAfter = -1;
bool g_failOnce = false;
std::int64_t g_count = 0;
std::int64_t g_failures = 0;
std::int64_t g_live = 0;

void countOrFail() {
    if (!allocationAllowed()) throw std::bad_alloc();
}
} // namespace

bool allocationAllowed() noexcept {
    // After failAllocationsAfter(2), two calls pass and the third fails; a one-shot failure then
    // sets -1, otherwise every later call fails too. Refused calls count in g_failures, not
    // g_count.
    if (g_failAfter >= 0) {
        if (g_failAfter == 0) {
            if (g_failOnce) g_failAfter = -1;
            ++g_failures;
            return false;
        }
        --g_failAfter;
    }
    ++g_count;
    return true;
}

void* allocateBlock(std::size_t size) {
    countOrFail();
    // A zero-byte request takes one byte, so a null result can only mean no memory.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++g_live;
    return p;
}

void* reallocateBlock(void* block, std::size_t size) {
    countOrFail();
    void* p = std::realloc(block, size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (!block) ++g_live;
    return p;
}

void freeBlock(void* block) noexcept {
    if (block) --g_live;
    std::free(block);
}

void failAllocationsAfter(std::int64_t n) {
    g_failAfter = n;
    g_failOnce = false;
}
void failOneAllocationAfter(std::int64_t n) {
    g_failAfter = n;
    g_failOnce = true;
}
std::int64_t allocationCount() {
    return g_count;
}
std::int64_t liveBlockCount() {
    return g_live;
}
std::int64_t injectedFailureCount() {
    return g_failures;
}
void resetAllocationCount() {
    g_count = 0;
    g_failures = 0;
}

} // namespace mkr
