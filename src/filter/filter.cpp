#include "filter/filter.h"

#include "io/session.h"

namespace mkr {

int ApplyFilter(Session& session, const FilterCriteria* criteria) {
    ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex);
    if (!kinds || kinds->empty()) return 0;
    ViewList& view = session.view;

    // The kind selections, copied once, indexed by kind code.
    bool selected[ObjectKindSets::kMaxKinds] = {};
    const std::size_t kindCount = kinds->size();
    for (std::size_t i = 0; i < kindCount && i < ObjectKindSets::kMaxKinds; ++i)
        selected[i] = (*kinds)[i].used != 0;
    ObjectKind& catchAll = kinds->back();
    const std::size_t catchAllCode = kindCount - 1;

    FilterCriteria all;
    const FilterCriteria& c = criteria ? *criteria : all;
    const bool useMessage = criteria && c.useMessage;

    view.viewArray.reset();
    if (session.store.lastIndex < 0) {
        view.lastViewIndex = -1;
        session.messages->showMessage("No markers to view in marker file.");
        return 0;
    }
    std::vector<Marker*>& slots =
        view.viewArray.emplace(static_cast<std::size_t>(session.store.lastIndex) + 1, nullptr);
    std::size_t passed = 0;

    for (Marker* m = session.store.firstMarker; m; m = m->next) {
        if (m->deleted == 1) continue;
        if (m->ruleEntry && !m->ruleEntry->selected) continue;
        if (m->locationCount <= 0) {
            if (!criteria) {
                ++catchAll.useCount;
                catchAll.used = 1;
                selected[catchAllCode] = true;
            }
            if (!selected[catchAllCode]) continue;
        } else {
            bool any = false;
            for (std::int32_t i = 0; i < m->locationCount && !any; ++i) {
                auto code = static_cast<std::uint32_t>(m->locations[i].kindCode);
                any = code < ObjectKindSets::kMaxKinds && selected[code];
            }
            if (!any) continue;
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
            session.messages->showMessage("Skipping marker object. Invalid \"severity\" value.");
            continue;
        }
        if (!on) continue;
        if (useMessage) {
            bool match = session.pattern.exec(m->shortMessage) != 0;
            if (match == (c.exclude != 0)) continue;
        }
        if (passed < slots.size()) slots[passed++] = m;
    }

    if (passed > 0) {
        view.lastViewIndex = static_cast<std::int32_t>(passed) - 1;
        return 0;
    }
    view.lastViewIndex = -1;
    return session.messages->showMessage("All markers were filtered out.");
}

} // namespace mkr
