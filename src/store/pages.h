// Large blocks taken straight from the system's pages (the arena's big
// blocks): they go back to the system as soon as they are freed, whatever the
// C library allocator's thresholds, so that a reload does not leave the
// previous file's memory behind. They take part in allocation failure
// injection like allocateBlock.
#pragma once

#include <cstddef>

namespace mkr {

// Blocks of this size and more are worth taking from the system directly.
constexpr std::size_t kPageBlockMinimum = 2u << 20;

// size bytes, rounded up to whole pages (pageBlockSize tells how many);
// throws std::bad_alloc when the system has none or an injected failure is due.
void* allocatePages(std::size_t size);
void freePages(void* block, std::size_t size) noexcept;
// The size that allocatePages really takes for a request of size bytes.
std::size_t pageBlockSize(std::size_t size);

} // namespace mkr
