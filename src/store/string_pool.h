// The string pool: interns the strings that the scanner reads from a marker
// file, so that equal strings (tool and class names, kinds, drawing names, file
// names) are stored once per load. The texts live in the arena of the load and
// stay valid until that arena is released; the pool's index can be dropped
// earlier, once the file has been read.
#pragma once

#include "store/arena.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mkr {

// The key of a text in the pool's index: a hash of every byte of it, taken
// eight at a time.
std::uint32_t internKey(const char* text, std::size_t size);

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

    // Interning many texts known ahead (the file names of a read), so that
    // the cache misses of several lookups overlap: beginIntern computes a
    // text's key and asks for the index slot it will read, a few texts
    // later advanceIntern asks for the text that slot points to, and
    // finishIntern answers what intern(text, size) answers. The recent-texts
    // cache is passed by: these texts seldom recur close together.
    struct Ahead {
        std::uint32_t key = 0;
        std::size_t index = 0;
        std::size_t mask = 0; // of the index when begun: a grown index starts over
    };
    Ahead beginIntern(const char* text, std::size_t size) const;
    void advanceIntern(const Ahead& ahead) const;
    // The pooled text in the slot where the lookup begins when its key is the
    // text's (likely the text itself), or nullptr.
    const char* candidate(const Ahead& ahead) const;
    const char* finishIntern(const char* text, std::size_t size, const Ahead& ahead);

    // Every text that intern returns carries one pointer-sized slot for its
    // user, null at first, shared by every intern of the same text (the store
    // keeps the SourceFile of a file name there). It lives as long as the text.
    static void*& userSlot(const char* pooled) {
        return *reinterpret_cast<void**>(const_cast<char*>(pooled) - sizeof(void*));
    }

    // The arena that holds the pooled texts.
    Arena& arena() { return arena_; }

    // Forgets the index (the texts themselves belong to the arena).
    void release() noexcept;
    std::size_t size() const { return used_; }

  private:
    struct Slot {
        std::uint32_t key; // internKey of the text
        std::uint32_t size;
        const char* text; // nullptr: empty slot
    };
    Arena& arena_;
    // The texts interned lately, found by size and their first and last eight
    // bytes: the kinds, drawing names and parent names of a file recur so
    // often that most interns end here, without hashing the whole text. Two
    // texts per set: one that recurred, and the last newcomer, which takes
    // the first place when it recurs; so texts that come once (parent names
    // met a single time) do not push out those that recur.
    // Each entry keeps its text's size and 32 more bits of the hash that
    // chose its set, compared as one word before the text is read: a text
    // that is not there is told without a cache miss on another text.
    struct Recent {
        const char* text = nullptr;
        std::uint64_t sizeAndTag = 0;
    };
    static constexpr std::size_t kRecentBits = 12;
    static constexpr std::size_t kRecentSets = std::size_t(1) << kRecentBits;
    Recent recent_[2 * kRecentSets];
    Slot* slots_ = nullptr;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;

    void grow();
    const char* internSlow(const char* text, std::size_t size);
    // internSlow for a text whose internKey is key.
    const char* internKeyed(const char* text, std::size_t size, std::uint32_t key);
    // A copy of the text in the arena, after its null user slot.
    const char* copyWithSlot(const char* text, std::size_t size);
    // From the first, middle and last eight bytes: names that differ only
    // in their middle ("/top/u_blk47/u_sub31") find sets of their own. The
    // set's number is in the highest kRecentBits bits, the tag in the 32
    // bits below them.
    static std::uint64_t recentHash(const char* text, std::size_t size) {
        std::uint64_t head = 0, middle = 0, tail = 0;
        if (size >= 8) {
            std::memcpy(&head, text, 8);
            std::memcpy(&middle, text + (size - 8) / 2, 8);
            std::memcpy(&tail, text + size - 8, 8);
        } else {
            std::memcpy(&head, text, size);
        }
        std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^
                          ((middle + size) * 0xD6E8FEB86659FD93ull);
        return h * 0x94D049BB133111EBull;
    }
    static std::size_t recentSet(std::uint64_t hash) {
        return static_cast<std::size_t>(hash >> (64 - kRecentBits));
    }
    static std::uint64_t recentSizeAndTag(std::uint64_t hash, std::size_t size) {
        return (hash >> (32 - kRecentBits) << 32) | size; // size <= kInternLimit
    }
    static std::size_t indexOf(std::uint32_t key, std::size_t mask) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
};

} // namespace mkr
