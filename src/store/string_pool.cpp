#include "store/string_pool.h"

#include "store/alloc.h"
#include "store/bytes.h"

#include <cstring>
#include <utility>

namespace mkr {

std::uint32_t hashText(const char* text, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t h = 1;
    std::size_t i = 0;
    // Four bytes per step: h*257^4 + c0*257^3 + c1*257^2 + c2*257 + c3, which is
    // the same value as four single steps, with a shorter dependency chain.
    constexpr std::uint32_t k1 = 257u, k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
    for (; i + 4 <= size; i += 4)
        h = h * k4 + p[i] * k3 + p[i + 1] * k2 + p[i + 2] * k1 + p[i + 3];
    for (; i < size; ++i)
        h = h * 257u + p[i];
    return h;
}

std::uint32_t scrambleKey(std::uint32_t key) {
    std::uint32_t x = key ^ 0x9E3D815Fu;
    std::uint32_t b0 = x & 0xFF, b1 = (x >> 8) & 0xFF, b2 = (x >> 16) & 0xFF, b3 = x >> 24;
    std::uint32_t r = b2 | (b1 << 8) | (b3 << 16) | (b0 << 24);
    return ((r & 0x0F0F0F0Fu) << 4) | ((r & 0xF0F0F0F0u) >> 4);
}

const char* StringPool::intern(const char* text) {
    return intern(text, std::strlen(text));
}

const char* StringPool::intern(const char* text, std::size_t size) {
    if (size > kInternLimit) return copyWithSlot(text, size);
    Recent* set = &recent_[2 * recentIndex(text, size)];
    if (set[0].text && set[0].size == size && sameBytes(set[0].text, text, size))
        return set[0].text;
    if (set[1].text && set[1].size == size && sameBytes(set[1].text, text, size)) {
        std::swap(set[0], set[1]);
        return set[0].text;
    }
    const char* pooled = internSlow(text, size);
    set[1] = Recent{pooled, size};
    return pooled;
}

const char* StringPool::internSlow(const char* text, std::size_t size) {
    if ((used_ + 1) * 2 > mask_ + 1 || !slots_) grow();
    std::uint32_t key = scrambleKey(hashText(text, size));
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
    auto* block = static_cast<char*>(arena_.allocateRaw(sizeof(void*) + size + 1, alignof(void*)));
    *reinterpret_cast<void**>(block) = nullptr;
    char* copy = block + sizeof(void*);
    if (size) std::memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

void StringPool::grow() {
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
    for (Recent& r : recent_)
        r = Recent{};
    freeBlock(slots_);
    slots_ = nullptr;
    mask_ = 0;
    used_ = 0;
}

} // namespace mkr
