#include "store/arena.h"

#include "store/alloc.h"

#include <cstdint>

namespace mkr {

void* Arena::allocateSlow(std::size_t size, std::size_t align) {
    // Blocks double from 64 KiB up to 16 MiB; a request larger than that gets a
    // block of its own, so the waste at the end of a block stays small.
    const std::size_t header = (sizeof(Block) + 15) & ~std::size_t(15);
    std::size_t want = size + align + header;
    std::size_t capacity = nextBlockSize_;
    if (want > capacity)
        capacity = want;
    else if (nextBlockSize_ < 16 * 1024 * 1024)
        nextBlockSize_ *= 2;
    auto* block = static_cast<Block*>(allocateBlock(capacity));
    block->next = head_;
    block->capacity = capacity;
    head_ = block;
    reserved_ += capacity;
    cursor_ = reinterpret_cast<char*>(block) + header;
    limit_ = reinterpret_cast<char*>(block) + capacity;
    return allocateRaw(size, align);
}

char* Arena::copyText(const char* text, std::size_t size) {
    char* p = static_cast<char*>(allocateRaw(size + 1, 1));
    if (size) std::memcpy(p, text, size);
    p[size] = '\0';
    return p;
}

void Arena::release() noexcept {
    while (head_) {
        Block* next = head_->next;
        freeBlock(head_);
        head_ = next;
    }
    cursor_ = limit_ = nullptr;
    reserved_ = 0;
    nextBlockSize_ = 64 * 1024;
}

} // namespace mkr
