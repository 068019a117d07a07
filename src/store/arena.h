// A bump allocator that owns every record and text of one loaded marker file.
// Nothing is freed piece by piece; release() returns all blocks at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace mkr {

namespace os {
class Worker;
}

class Arena {
  public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { release(); }

    // Zero-filled memory of size bytes, aligned to align (a power of two).
    void* allocate(std::size_t size, std::size_t align = alignof(std::max_align_t)) {
        void* p = allocateRaw(size, align);
        std::memset(p, 0, size);
        return p;
    }
    // Like allocate, without clearing the memory.
    void* allocateRaw(std::size_t size, std::size_t align = 1);

    // A value-initialised object of type T (value-initialisation clears it, so
    // the memory is not cleared twice).
    template <class T> T* make() {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocateRaw(sizeof(T), alignof(T))) T();
    }
    // An array of n value-initialised T.
    template <class T> T* makeArray(std::size_t n) {
        static_assert(std::is_trivially_destructible_v<T>);
        T* p = static_cast<T*>(allocateRaw(sizeof(T) * n, alignof(T)));
        for (std::size_t i = 0; i < n; ++i)
            new (p + i) T();
        return p;
    }
    // A zero-terminated copy of the size bytes at text.
    char* copyText(const char* text, std::size_t size);

    void release() noexcept;
    // Forgets everything allocated, like release(), but keeps the blocks as
    // spares that later allocations take before asking the system: reading a
    // file again then reuses the memory of the previous read instead of
    // having the system map and clear it anew.
    void recycle() noexcept;
    // Gives the spare blocks that were not taken again back to the system.
    void dropSpares() noexcept;
    std::size_t bytesReserved() const { return reserved_; }

    // Expect about bytes of allocations: the next blocks start that large
    // (within the usual block sizes) instead of growing to it step by step.
    // Lasts until the next recycle or release.
    void expect(std::size_t bytes);
    // While set, each new block of pages is handed to worker to be made
    // present before it is written (none: faulted in as it is written).
    void setWarmer(os::Worker* worker) { warmer_ = worker; }
    // Gives the pages of the current block that nothing was allocated from
    // back to the system (the worker may have made them present); they are
    // taken again if allocations go on.
    void trimTail() noexcept;

  private:
    struct Block {
        Block* next;
        std::size_t capacity;
        bool pages; // from allocatePages
    };
    Block* head_ = nullptr;
    Block* spares_ = nullptr;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t nextBlockSize_ = kFirstBlock;
    os::Worker* warmer_ = nullptr;
    static constexpr std::size_t kFirstBlock = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 16 * 1024 * 1024;

    static constexpr std::size_t kHeader = (sizeof(Block) + 15) & ~std::size_t(15);
    void* allocateSlow(std::size_t size, std::size_t align);
    void prepareAhead(std::size_t capacity);
    void* useBlock(Block* block, std::size_t header, std::size_t size, std::size_t align);
    static void freeChain(Block* block) noexcept;
};

inline void* Arena::allocateRaw(std::size_t size, std::size_t align) {
    auto addr = reinterpret_cast<std::uintptr_t>(cursor_);
    std::uintptr_t aligned = (addr + (align - 1)) & ~(std::uintptr_t)(align - 1);
    if (cursor_ && aligned + size <= reinterpret_cast<std::uintptr_t>(limit_)) {
        char* p = reinterpret_cast<char*>(aligned);
        cursor_ = p + size;
        return p;
    }
    return allocateSlow(size, align);
}

} // namespace mkr
