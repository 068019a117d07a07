#include "filter/filter.h"

#include "filter/regex.h"
#include "store/bytes.h"

namespace mkr {

std::size_t selectMarkers(Marker* first, ObjectKindSet& kinds, const FilterCriteria* criteria,
                          CompiledPattern& pattern, MessageSink& messages, std::span<Marker*> slots,
                          std::span<const std::uint8_t> ruleOn) {
    if (kinds.empty()) return 0;
    // The kind selections, copied once, as a mask of kind codes to test each
    // marker's kindMask against.
    static_assert(ObjectKindSets::kMaxKinds <= 16, "Marker::kindMask holds 16 kind codes");
    std::uint32_t selected = 0;
    const std::size_t kindCount = kinds.size();
    for (std::size_t i = 0; i < kindCount && i < ObjectKindSets::kMaxKinds; ++i)
        if (kinds[i].used != 0) selected |= 1u << i;
    ObjectKind& catchAll = kinds.back();
    const std::size_t catchAllCode = kindCount - 1;
    const std::uint32_t catchAllBit = catchAllCode < 16 ? 1u << catchAllCode : 0;

    FilterCriteria all;
    const FilterCriteria& c = criteria ? *criteria : all;
    const bool useMessage = criteria && c.useMessage;
    std::size_t passed = 0;

    // What a marker's test reads beyond its record lies elsewhere: its short
    // message (and its rule entry, where ruleOn does not hold its selection).
    // It is asked for a few markers ahead, so that a large file's markers do
    // not each wait for it.
    constexpr int kAhead = 8;
    const Marker* ahead = first;
    for (int i = 0; i < kAhead && ahead; ++i)
        ahead = ahead->next;
    for (Marker* m = first; m; m = m->next) {
        if (ahead) {
            if (ahead->ruleOrdinal >= ruleOn.size()) prefetch(ahead->ruleEntry);
            if (useMessage) prefetch(ahead->shortMessage);
            ahead = ahead->next;
        }
        if (m->deleted == 1) continue;
        if (m->ruleOrdinal < ruleOn.size()) {
            if (!ruleOn[m->ruleOrdinal]) continue;
        } else if (m->ruleEntry && !m->ruleEntry->selected) {
            continue;
        }
        if (m->locationCount <= 0) {
            if (!criteria) {
                ++catchAll.useCount;
                catchAll.used = 1;
                selected |= catchAllBit;
            }
            if (!(selected & catchAllBit)) continue;
        } else if (!(m->kindMask & selected)) {
            continue;
        }
        std::int32_t on;
        switch (m->severity) {
        case kSeverityInfo:
            on = c.showInfo;
            break;
        case kSeverityOverSight:
            on = c.showOverSight;
            break;
        case kSeverityWarning:
            on = c.showWarning;
            break;
        case kSeverityError:
            on = c.showError;
            break;
        default:
            messages.showMessage("Skipping marker object. Invalid \"severity\" value.");
            continue;
        }
        if (!on) continue;
        if (useMessage) {
            bool match = pattern.exec(m->shortMessage) != 0;
            if (match == (c.exclude != 0)) continue;
        }
        if (passed < slots.size()) slots[passed++] = m;
    }
    return passed;
}

} // namespace mkr
