// Memory for the reading side. Every block that the reader and the loader take
// comes through allocateBlock, so that tests can make the Nth allocation fail and
// check that a load fails cleanly with a message and without a leak.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mkr {

// Takes size bytes from the system allocator; throws std::bad_alloc when the
// system has no memory or when an injected failure is due.
void* allocateBlock(std::size_t size);
// Resizes a block taken with allocateBlock (same failure rules).
void* reallocateBlock(void* block, std::size_t size);
void freeBlock(void* block) noexcept;

// Allocation failure injection (tests and fuzzing only).
// failAllocationsAfter(n): the next n allocations succeed, the one after fails, and so do
// all later ones until reset. failAllocationsAfter(-1) switches injection off.
void failAllocationsAfter(std::int64_t n);
// failOneAllocationAfter(n): the next n allocations succeed, the one after fails, and
// the ones after that succeed again (a passing shortage of memory).
void failOneAllocationAfter(std::int64_t n);
// Counts one allocation that does not come through allocateBlock against the
// injection; false when it is to fail. Other allocators call it: the store's page
// blocks, and a test program's replacement of the global operator new, so that the
// standard containers of the load path take part.
bool allocationAllowed() noexcept;
// Number of allocations made since the counter was last reset.
std::int64_t allocationCount();
// Number of blocks taken with allocateBlock (or reallocateBlock from none) and not yet
// given back with freeBlock: lets tests see that a failed load leaks nothing.
std::int64_t liveBlockCount();
// Number of allocations that injection has made fail since the counter was last reset.
std::int64_t injectedFailureCount();
void resetAllocationCount();

} // namespace mkr
