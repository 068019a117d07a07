// The view list (the markers that pass the filter, in file order, with the
// current marker and location and the slot of a pending deletion) and the rule
// list (the distinct rule names of the loaded markers, in byte order).
#pragma once

#include "store/arena.h"
#include "store/records.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mkr {

struct ViewList {
    // One slot per marker of the store; the first lastViewIndex + 1 (+ 1 while
    // a deletion is pending) hold the markers shown. Empty optional: no array.
    std::optional<std::vector<Marker*>> viewArray;
    std::int32_t lastViewIndex = -1;
    std::int32_t currentMarker = -1;
    std::int32_t pendingDeletedSlot = -1;
    std::int32_t currentLocation = 0;
    std::int32_t shownLocationCount = 0;

    // The slot of view position p: p below a pending deletion, p + 1 after it.
    std::int32_t viewSlotOf(std::int32_t p) const {
        return pendingDeletedSlot == -1 || p < pendingDeletedSlot ? p : p + 1;
    }
    // The marker at view position p, or nullptr when p is outside the view.
    Marker* markerAt(std::int32_t p) const {
        if (p < 0 || p > lastViewIndex || !viewArray) return nullptr;
        auto slot = static_cast<std::size_t>(viewSlotOf(p));
        return slot < viewArray->size() ? (*viewArray)[slot] : nullptr;
    }
};

class RuleList {
  public:
    RuleEntry* head = nullptr;
    std::int32_t ruleCount = 0;
    // The selected flag of every entry made by the last collect (taken out
    // ones included) by ordinal, index 0 (no rule) on: a compact array for
    // the filter.
    void selections(std::vector<std::uint8_t>& on) const;

    // Builds the list from the rule names of the store's markers (a marker's
    // rule name is the text between the first "(" of its long message and the
    // first ")" after it) and points each marker's ruleEntry at its entry.
    void collect(Marker* firstMarker);

    // Drops every entry; entries taken out by a deletion go too.
    void clear() noexcept;

    // Takes entry out of the list (its markers are all deleted). The entry
    // keeps its own links, so that putBack can return it to its place.
    void takeOut(RuleEntry* entry);
    void putBack(RuleEntry* entry);

  private:
    Arena arena_;
    std::vector<RuleEntry*> byOrdinal_; // [ordinal - 1]
};

// The rule name of a long message: the text strictly between its first "(" and
// the first ")" after it; nothing when there is no such pair.
std::optional<std::string_view> ruleNameOf(const char* longMessage);

} // namespace mkr
