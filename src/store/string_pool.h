// The string pool: interns the strings that the scanner reads from a marker
// file, so that equal strings (tool and class names, kinds, drawing names, file
// names) are stored once per load. The texts live in the arena of the load and
// stay valid until that arena is released; the pool's index can be dropped
// earlier, once the file has been read.
#pragma once

#include "store/arena.h"

#include <cstddef>
#include <cstdint>

namespace mkr {

// h starts at 1; for each byte c (0 to 255): h = h * 257 + c, wrapping at 32 bits.
std::uint32_t hashText(const char* text, std::size_t size);

// The key scrambling of the pool's index: x = key XOR 0x9E3D815F; with b0 the
// lowest and b3 the highest byte of x, the result holds b2, b1, b3, b0 from the
// lowest byte up; then the two 4-bit halves of each byte are swapped.
std::uint32_t scrambleKey(std::uint32_t key);

class StringPool {
  public:
    // Texts longer than this are copied without being entered in the index:
    // such texts (long messages, mostly) rarely repeat, and indexing them
    // would cost a hash over every byte and an index slot each.
    static constexpr std::size_t kInternLimit = 255;

    explicit StringPool(Arena& arena) : arena_(arena) {}
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;
    ~StringPool() { release(); }

    // The pooled, zero-terminated copy of the size bytes at text. Equal texts
    // of up to kInternLimit bytes give the same pointer until release().
    const char* intern(const char* text, std::size_t size);
    const char* intern(const char* text);

    // Forgets the index (the texts themselves belong to the arena).
    void release() noexcept;
    std::size_t size() const { return used_; }

  private:
    struct Slot {
        std::uint32_t key; // scrambled hash
        std::uint32_t size;
        const char* text; // nullptr: empty slot
    };
    Arena& arena_;
    Slot* slots_ = nullptr;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;

    void grow();
    static std::size_t indexOf(std::uint32_t key, std::size_t mask) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
};

} // namespace mkr
