#include "session/view_list.h"

#include "store/bytes.h"

#include <algorithm>
#include <cstring>

namespace mkr {

std::optional<std::string_view> ruleNameOf(const char* text) {
    if (!text) return std::nullopt;
    const char* open = std::strchr(text, '(');
    if (!open) return std::nullopt;
    const char* close = std::strchr(open + 1, ')');
    if (!close) return std::nullopt;
    return std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));
}

namespace {

// The rule names seen so far, by name: open addressing over a hash of the
// name, so that each marker costs one short hash and, mostly, one probe.
class RuleIndex {
  public:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t size = 0;
        const char* name = nullptr; // an equal text that lives as long as the index
        RuleEntry* entry = nullptr;
    };
    RuleIndex() { slots_.resize(1024); }
    // The slot for name: with its entry, or with none, to be filled by the
    // caller (entry, and name pointed at a text that lives long enough).
    Slot& find(std::string_view name) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::uint64_t h = hash(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (!s.entry) {
                s.hash = h;
                s.size = name.size();
                s.name = name.data();
                ++used_;
                return s;
            }
            if (s.hash == h && s.size == name.size() && sameBytes(s.name, name.data(), name.size()))
                return s;
        }
    }

  private:
    std::vector<Slot> slots_;
    std::size_t used_ = 0;

    static std::uint64_t hash(std::string_view name) {
        std::uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
        for (unsigned char c : name)
            h = (h ^ c) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.entry) continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].entry)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
};

// A rule entry with what sorting it compares: the first eight bytes of its
// name as one big-endian word (zero-padded, so that a shorter name sorts
// first), then the whole name. Most comparisons end at the word, and none
// measures a name again.
struct SortKey {
    std::uint64_t prefix;
    std::string_view name;
    RuleEntry* entry;
};

std::uint64_t prefixWord(std::string_view name) {
    std::uint64_t word = 0;
    const std::size_t n = std::min<std::size_t>(name.size(), 8);
    for (std::size_t i = 0; i < n; ++i)
        word |= std::uint64_t(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
    return word;
}

} // namespace

void RuleList::collect(Marker* firstMarker) {
    clear();
    // Each marker finds its entry through a hash index; the list is sorted once
    // at the end, so many distinct names load as fast per marker as a few.
    RuleIndex byName;
    std::vector<SortKey> entries;
    // The long messages lie apart from the records: their first bytes are
    // asked for a few markers ahead, so that they are on hand when needed.
    constexpr int kAhead = 8;
    Marker* ahead = firstMarker;
    for (int i = 0; i < kAhead && ahead; ++i)
        ahead = ahead->next;
    for (Marker* m = firstMarker; m; m = m->next) {
        if (ahead) {
            prefetch(ahead->longMessage);
            ahead = ahead->next;
        }
        std::optional<std::string_view> name = ruleNameOf(m->longMessage);
        if (!name) {
            m->ruleEntry = nullptr;
            m->ruleOrdinal = 0;
            continue;
        }
        RuleIndex::Slot& slot = byName.find(*name);
        if (!slot.entry) {
            RuleEntry* e = arena_.make<RuleEntry>();
            e->ruleName = arena_.copyText(name->data(), name->size());
            e->selected = 1;
            e->markerCount = 0;
            byOrdinal_.push_back(e);
            e->ordinal = static_cast<std::int32_t>(byOrdinal_.size());
            // The index compares later names with the entry's own copy, which
            // lies with the other entries, not in a long message far away.
            slot.name = e->ruleName;
            slot.entry = e;
            const std::string_view own(e->ruleName, name->size());
            entries.push_back(SortKey{prefixWord(own), own, e});
        }
        ++slot.entry->markerCount;
        m->ruleEntry = slot.entry;
        m->ruleOrdinal = static_cast<std::uint32_t>(slot.entry->ordinal);
    }
    std::sort(entries.begin(), entries.end(), [](const SortKey& a, const SortKey& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return a.name < b.name;
    });
    RuleEntry* previous = nullptr;
    for (const SortKey& key : entries) {
        RuleEntry* e = key.entry;
        e->previous = previous;
        if (previous)
            previous->next = e;
        else
            head = e;
        previous = e;
    }
    ruleCount = static_cast<std::int32_t>(entries.size());
}

void RuleList::selections(std::vector<std::uint8_t>& on) const {
    on.resize(byOrdinal_.size() + 1);
    on[0] = 1;
    for (std::size_t i = 0; i < byOrdinal_.size(); ++i)
        on[i + 1] = byOrdinal_[i]->selected != 0;
}

void RuleList::clear() noexcept {
    head = nullptr;
    ruleCount = 0;
    byOrdinal_.clear();
    arena_.release();
}

void RuleList::takeOut(RuleEntry* entry) {
    --ruleCount;
    if (head == entry) head = entry->next;
    if (entry->previous) entry->previous->next = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
}

void RuleList::putBack(RuleEntry* entry) {
    if (entry->previous)
        entry->previous->next = entry;
    else
        head = entry;
    if (entry->next) entry->next->previous = entry;
    ++ruleCount;
}

} // namespace mkr
