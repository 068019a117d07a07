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
// failAfter(n): the next n allocations succeed, the one after fails, and so do
// all later ones until reset. failAfter(-1) switches injection off.
void failAllocationsAfter(std::int64_t n);
// Number of allocations made since the counter was last reset.
std::int64_t allocationCount();
void resetAllocationCount();

} // namespace mkr
