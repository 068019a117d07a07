/*
 * Interns texts into the arena so that equal texts of up to kInternLimit bytes share one pointer.
 * intern first tries the two entries of the recent set that recentHash picks, then a
 * linear-probing index keyed by internKey, and puts what it found or added in the set's second
 * entry. Each copy follows a null pointer-sized user slot. beginIntern, advanceIntern and
 * finishIntern spread one index lookup over prefetch stages and bypass the recent cache. release
 * forgets the index and the cache, while the texts stay with the arena.
 */
#include "store/string_pool.h"

#include "store/alloc.h"
#include "store/bytes.h"

#include <cstring>
#include <utility>

namespace mkr {

std::uint32_t internKey(const char* text, std::size_t size) {
    using detail::load;
    constexpr std::uint64_t kMix = 0xC2B2AE3D27D4EB4Full;
    auto mix = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * kMix;
        return h ^ (h >> 29);
    };
    // The size enters the seed, so texts whose hashed words match but whose sizes differ get
    // different keys.
    std::uint64_t h = (size + 1) * 0x9E3779B97F4A7C15ull;
    if (size >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8)
            h = mix(h, load<std::uint64_t>(text + i));
        // The last bytes as the word that ends the text (the size tells the
        // overlap apart).
        if (i < size) h = mix(h, load<std::uint64_t>(text + size - 8));
    } else if (size >= 4) {
        // Four to seven bytes are hashed as the first and last four, which overlap when the text
        // is shorter than eight; a 5-byte text mixes bytes 0-3 and 1-4.
        h = mix(h, load<std::uint32_t>(text) | std::uint64_t(load<std::uint32_t>(text + size - 4))
                                                   << 32);
    } else if (size > 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        h = mix(h, p[0] | std::uint64_t(p[size / 2]) << 8 | std::uint64_t(p[size - 1]) << 16);
    }
    return static_cast<std::uint32_t>((h * 0x94D049BB133111EBull) >> 32);
}

const char* StringPool::intern(const char* text) {
    return intern(text, std::strlen(text));
}

const char* StringPool::intern(const char* text, std::size_t size) {
    // Long texts bypass both caches, so each call returns a fresh copy with a user slot of its
    // own.
    if (size > kInternLimit) return copyWithSlot(text, size);
    const std::uint64_t hash = recentHash(text, size);
    const std::uint64_t sizeAndTag = recentSizeAndTag(hash, size);
    Recent* set = &recent_[2 * recentSet(hash)];
    // An unused entry also has sizeAndTag 0, which a zero-size text with a zero tag would match;
    // the null check keeps such an entry from being taken.
    if (set[0].sizeAndTag == sizeAndTag && set[0].text && sameBytes(set[0].text, text, size))
        return set[0].text;
    if (set[1].sizeAndTag == sizeAndTag && set[1].text && sameBytes(set[1].text, text, size)) {
        // A second hit promotes the newcomer, and the former first entry drops to second place,
        // where the next newcomer overwrites it.
        std::swap(set[0], set[1]);
        return set[0].text;
    }
    const char* pooled = internSlow(text, size);
    set[1] = Recent{pooled, sizeAndTag};
    return pooled;
}

const char* StringPool::internSlow(const char* text, std::size_t size) {
    return internKeyed(text, size, internKey(text, size));
}

StringPool::Ahead StringPool::beginIntern(const char* text, std::size_t size) const {
    Ahead ahead;
    // With no index yet, mask stays 0 and finishIntern later computes the key itself.
    if (size > kInternLimit || !slots_) return ahead;
    ahead.key = internKey(text, size);
    ahead.mask = mask_;
    ahead.index = indexOf(ahead.key, mask_);
    prefetch(&slots_[ahead.index]);
    return ahead;
}

const char* StringPool::candidate(const Ahead& ahead) const {
    // A grown index has a different mask, so the stored slot number no longer applies.
    if (ahead.mask != mask_ || !slots_) return nullptr;
    const Slot& s = slots_[ahead.index];
    return s.key == ahead.key ? s.text : nullptr;
}

void StringPool::advanceIntern(const Ahead& ahead) const {
    // The user slot before the text, and the text's first bytes.
    if (const char* text = candidate(ahead)) prefetch(text - sizeof(void*));
}

const char* StringPool::finishIntern(const char* text, std::size_t size, const Ahead& ahead) {
    if (size > kInternLimit) return copyWithSlot(text, size);
    // Begun before the index existed (mask 0): the key was not computed.
    return ahead.mask ? internKeyed(text, size, ahead.key) : internSlow(text, size);
}

const char* StringPool::internKeyed(const char* text, std::size_t size, std::uint32_t key) {
    // Keeps the index at most half full, so probing always meets an empty slot: with 1024 slots,
    // inserting a 513th entry grows the index first.
    if ((used_ + 1) * 2 > mask_ + 1 || !slots_) grow();
    for (std::size_t i = indexOf(key, mask_);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (!s.text) {
            const char* copy = copyWithSlot(text, size);
            s = Slot{key, static_cast<std::uint32_t>(size), copy};
            ++used_;
            return copy;
        }
        if (s.key == key && s.size == size && sameBytes(s.text, text, size)) return s.text;
    }
}

const char* StringPool::copyWithSlot(const char* text, std::size_t size) {
    // Pointer alignment lets userSlot read the slot before the text; the extra byte holds the
    // terminator.
    auto* block = static_cast<char*>(arena_.allocateRaw(sizeof(void*) + size + 1, alignof(void*)));
    *reinterpret_cast<void**>(block) = nullptr;
    char* copy = block + sizeof(void*);
    if (size) std::memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

void StringPool::grow() {
    // Capacities stay powers of two, 1024 and then doubling, so capacity - 1 serves as the probe
    // mask.
    std::size_t capacity = slots_ ? (mask_ + 1) * 2 : 1024;
    auto* fresh = static_cast<Slot*>(allocateBlock(capacity * sizeof(Slot)));
    std::memset(fresh, 0, capacity * sizeof(Slot));
    std::size_t mask = capacity - 1;
    for (std::size_t i = 0; slots_ && i <= mask_; ++i) {
        if (!slots_[i].text) continue;
        std::size_t j = indexOf(slots_[i].key, mask);
        while (fresh[j].text)
            j = (j + 1) & mask;
        fresh[j] = slots_[i];
    }
    freeBlock(slots_);
    slots_ = fresh;
    mask_ = mask;
}

void StringPool::release() noexcept {
    // The recent cache is cleared too, so no later intern finds a text through it.
    for (Recent& r : recent_)
        r = Recent{};
    freeBlock(slots_);
    slots_ = nullptr;
    mask_ = 0;
    used_ = 0;
}

} // namespace mkr
