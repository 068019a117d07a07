#include "session/view_list.h"

#include "store/bytes.h"
#include "store/string_pool.h"

#include <algorithm>
#include <bit>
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
// name, so that each marker costs one short hash and, mostly, one probe. A
// slot holds what a marker needs of its entry (the entry, its ordinal) and
// the name's first eight bytes, so that a short name is told and counted
// without reading the entry: with many rules the entries do not stay in the
// cache.
class RuleIndex {
  public:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t head = 0; // the name's first eight bytes, zeros after a shorter one
        std::uint32_t size = 0;
        std::uint32_t ordinal = 0; // the entry's
        RuleEntry* entry = nullptr;
    };
    RuleIndex() { slots_.resize(1024); }
    // The slot for name, whose hash is h: with its entry, or with none, to
    // be filled by the caller (entry, its ordinal, and the entry's ruleName
    // equal to name).
    Slot& find(std::string_view name, std::uint64_t h) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t head = headOf(name);
        const auto size = static_cast<std::uint32_t>(name.size());
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (!s.entry) {
                s.hash = h;
                s.head = head;
                s.size = size;
                ++used_;
                return s;
            }
            if (s.hash == h && s.size == size && s.head == head &&
                (size <= 8 || sameBytes(s.entry->ruleName + 8, name.data() + 8, size - 8u)))
                return s;
        }
    }

    // Asks for the slot where the lookup of hash h begins, and, for a long
    // name, the entry it holds when that is likely the one.
    void prefetchSlot(std::uint64_t h) const { prefetch(&slots_[h & (slots_.size() - 1)]); }
    void prefetchEntry(std::uint64_t h) const {
        const Slot& s = slots_[h & (slots_.size() - 1)];
        if (s.hash == h && s.size > 8 && s.entry) prefetch(s.entry->ruleName);
    }

    // The string pool's key: every byte, eight at a time.
    static std::uint64_t hash(std::string_view name) { return internKey(name.data(), name.size()); }

  private:
    std::vector<Slot> slots_;
    std::size_t used_ = 0;

    // Equal for equal names of one size, different for different ones; reads
    // only the name's bytes (it lies inside a long message).
    static std::uint64_t headOf(std::string_view name) {
        using detail::load;
        const char* p = name.data();
        const std::size_t n = name.size();
        if (n >= 8) return load<std::uint64_t>(p);
        if (std::endian::native == std::endian::little && n >= 4)
            // Two words that overlap, the second shifted to its place: the
            // bytes in the order of the name, as for n >= 8.
            return load<std::uint32_t>(p) | std::uint64_t(load<std::uint32_t>(p + n - 4))
                                                << (8 * (n - 4));
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < n; ++i)
            head |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        return head;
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
    std::vector<std::uint32_t> counts; // by ordinal - 1
    // With many rules the index and the entries do not stay in the cache, and
    // the long messages lie apart from the records: each marker goes through
    // four steps, kStep markers apart. Its long message's first bytes are
    // asked for; its rule name is read and the index slot asked for; that
    // slot's entry is asked for; then the marker is counted, with all of it
    // at hand.
    constexpr std::size_t kStep = 4, kRing = 2 * kStep;
    struct Ahead {
        Marker* marker = nullptr;
        std::optional<std::string_view> name;
        std::uint64_t hash = 0;
    };
    Ahead ring[kRing];
    Marker* message = firstMarker; // the next long message to ask for
    for (std::size_t i = 0; i < kStep && message; ++i, message = message->next)
        prefetch(message->longMessage);
    Marker* named = firstMarker; // the next marker whose name is read
    std::size_t read = 0, counted = 0;
    auto readName = [&] {
        if (message) {
            prefetch(message->longMessage);
            message = message->next;
        }
        Ahead& a = ring[read++ % kRing];
        a.marker = named;
        named = named->next;
        a.name = ruleNameOf(a.marker->longMessage);
        if (a.name) {
            a.hash = RuleIndex::hash(*a.name);
            byName.prefetchSlot(a.hash);
        }
    };
    while (named && read < kRing)
        readName();
    while (counted < read) {
        if (counted + kStep < read) {
            const Ahead& b = ring[(counted + kStep) % kRing];
            if (b.name) byName.prefetchEntry(b.hash);
        }
        Ahead& a = ring[counted++ % kRing];
        Marker* m = a.marker;
        if (!a.name) {
            m->ruleEntry = nullptr;
            m->ruleOrdinal = 0;
        } else {
            RuleIndex::Slot& slot = byName.find(*a.name, a.hash);
            if (!slot.entry) {
                RuleEntry* e = arena_.make<RuleEntry>();
                e->ruleName = arena_.copyText(a.name->data(), a.name->size());
                e->selected = 1;
                e->markerCount = 0;
                byOrdinal_.push_back(e);
                counts.push_back(0);
                e->ordinal = static_cast<std::int32_t>(byOrdinal_.size());
                slot.entry = e;
                slot.ordinal = static_cast<std::uint32_t>(e->ordinal);
                const std::string_view own(e->ruleName, a.name->size());
                entries.push_back(SortKey{prefixWord(own), own, e});
            }
            // Counted beside the index, in one array: the entries get their
            // counts at the end.
            ++counts[slot.ordinal - 1];
            m->ruleEntry = slot.entry;
            m->ruleOrdinal = slot.ordinal;
        }
        if (named) readName(); // into the place just counted
    }
    for (std::size_t i = 0; i < byOrdinal_.size(); ++i)
        byOrdinal_[i]->markerCount = static_cast<std::int32_t>(counts[i]);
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
