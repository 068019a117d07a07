#include "store/arena.h"

#include "store/alloc.h"
#include "store/pages.h"

#include "os/os.h"
#include "os/worker.h"

#include <algorithm>
#include <cstdint>

namespace mkr {

void* Arena::allocateSlow(std::size_t size, std::size_t align) {
    // Blocks double from 64 KiB up to 16 MiB; a request larger than that gets a
    // block of its own, so the waste at the end of a block stays small. Blocks
    // of 2 MiB and more come from the system's pages (see allocatePages).
    const std::size_t want = size + align + kHeader;
    for (Block** link = &spares_; *link; link = &(*link)->next) {
        Block* spare = *link;
        if (spare->capacity < want) continue;
        *link = spare->next;
        void* p = useBlock(spare, kHeader, size, align);
        if (spare->pages) prepareAhead(spare->capacity);
        return p;
    }
    std::size_t capacity = nextBlockSize_;
    if (want > capacity)
        capacity = want;
    else if (nextBlockSize_ < kLargestBlock)
        nextBlockSize_ *= 2;
    const bool pages = capacity >= kPageBlockMinimum;
    if (pages) capacity = pageBlockSize(capacity);
    auto* block = static_cast<Block*>(pages ? allocatePages(capacity) : allocateBlock(capacity));
    block->capacity = capacity;
    block->pages = pages;
    if (pages && warmer_)
        warmer_->preparePages(reinterpret_cast<char*>(block) + kHeader, capacity - kHeader);
    void* p = useBlock(block, kHeader, size, align);
    if (pages) prepareAhead(capacity);
    return p;
}

void Arena::prepareAhead(std::size_t capacity) {
    // With a worker, the block after the one just taken is made present
    // ahead, so that it is ready when that one is full: a block that is
    // prepared while it is written has its pages raced for.
    if (!warmer_ || spares_) return;
    const std::size_t nextCapacity = pageBlockSize(std::max(nextBlockSize_, capacity));
    auto* next = static_cast<Block*>(allocatePages(nextCapacity));
    next->capacity = nextCapacity;
    next->pages = true;
    next->next = nullptr;
    spares_ = next;
    warmer_->preparePages(reinterpret_cast<char*>(next) + kHeader, nextCapacity - kHeader);
}

void* Arena::useBlock(Block* block, std::size_t header, std::size_t size, std::size_t align) {
    block->next = head_;
    head_ = block;
    reserved_ += block->capacity;
    cursor_ = reinterpret_cast<char*>(block) + header;
    limit_ = reinterpret_cast<char*>(block) + block->capacity;
    return allocateRaw(size, align);
}

char* Arena::copyText(const char* text, std::size_t size) {
    char* p = static_cast<char*>(allocateRaw(size + 1, 1));
    if (size) std::memcpy(p, text, size);
    p[size] = '\0';
    return p;
}

void Arena::freeChain(Block* block) noexcept {
    while (block) {
        Block* next = block->next;
        if (block->pages)
            freePages(block, block->capacity);
        else
            freeBlock(block);
        block = next;
    }
}

void Arena::release() noexcept {
    recycle();
    dropSpares();
}

void Arena::recycle() noexcept {
    while (head_) {
        Block* next = head_->next;
        head_->next = spares_;
        spares_ = head_;
        head_ = next;
    }
    cursor_ = limit_ = nullptr;
    reserved_ = 0;
    nextBlockSize_ = kFirstBlock;
}

void Arena::trimTail() noexcept {
    if (head_ && head_->pages && cursor_ < limit_)
        os::releasePagesNow(cursor_, static_cast<std::size_t>(limit_ - cursor_));
}

void Arena::expect(std::size_t bytes) {
    std::size_t size = kFirstBlock;
    while (size < kLargestBlock && size * 2 <= bytes / 8)
        size *= 2;
    if (size > nextBlockSize_) nextBlockSize_ = size;
}

void Arena::dropSpares() noexcept {
    freeChain(spares_);
    spares_ = nullptr;
}

} // namespace mkr
