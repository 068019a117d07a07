// A bump allocator that owns every record and text of one loaded marker file.
// Nothing is freed piece by piece; release() returns all blocks at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace mkr {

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

    // A value-initialised object of type T.
    template <class T> T* make() {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T();
    }
    // An array of n value-initialised T.
    template <class T> T* makeArray(std::size_t n) {
        static_assert(std::is_trivially_destructible_v<T>);
        T* p = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
        for (std::size_t i = 0; i < n; ++i)
            new (p + i) T();
        return p;
    }
    // A zero-terminated copy of the size bytes at text.
    char* copyText(const char* text, std::size_t size);

    void release() noexcept;
    std::size_t bytesReserved() const { return reserved_; }

  private:
    struct Block {
        Block* next;
        std::size_t capacity;
    };
    Block* head_ = nullptr;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t nextBlockSize_ = 64 * 1024;

    void* allocateSlow(std::size_t size, std::size_t align);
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
