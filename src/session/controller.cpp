/*
 * Implements the marker window's view-model operations on the session's ViewList, review, kind
 * sets and rule list. Row and location queries read through markerAt and the kind set chosen by
 * the store's kindSetIndex. Moves, selections and deletions keep currentMarker and locationRow
 * inside the view. Deletion has two phases: deleteMarker flags the marker and shrinks
 * lastViewIndex while its slot stays in the array, and undo reverses that.
 * finalisePendingDeletion, which the next deletion calls first, closes the slot. Both phases
 * change counts through adjustCounts, which reads pendingRuleName, so that field must be set
 * before it runs.
 */
#include "session/controller.h"

#include <algorithm>

namespace mkr {

std::string_view Controller::rowText(int position) const {
    const Marker* m = session_.view.markerAt(position);
    if (!m || !m->shortMessage) return {};
    // A negative listLength is clamped to 0, giving an empty row rather than a huge size_t length.
    return std::string_view(m->shortMessage, static_cast<std::size_t>(std::max(0, m->listLength)));
}

int Controller::longestRow() const {
    const ViewList& view = session_.view;
    int longest = 0;
    // An empty view (lastViewIndex -1) runs no iterations and answers 0, and a null markerAt adds
    // nothing.
    for (std::int32_t p = 0; p <= view.lastViewIndex; ++p)
        if (const Marker* m = view.markerAt(p)) longest = std::max(longest, m->listLength);
    return longest;
}

Marker* Controller::currentMarker() const {
    return session_.view.markerAt(session_.view.currentMarker);
}

bool Controller::moveMarker(MarkerMove move) {
    ViewList& view = session_.view;
    if (view.lastViewIndex < 0) return false;
    switch (move) {
    case MarkerMove::First:
        view.currentMarker = 0;
        break;
    case MarkerMove::Last:
        view.currentMarker = view.lastViewIndex;
        break;
    case MarkerMove::Next:
        // With lastViewIndex 4, Next from 4 wraps to 0, and from none (-1) it gives 0.
        view.currentMarker =
            view.currentMarker + 1 > view.lastViewIndex ? 0 : view.currentMarker + 1;
        if (view.currentMarker < 0) view.currentMarker = 0;
        break;
    case MarkerMove::Previous:
        // With lastViewIndex 4, Previous from the first row (0) or from none (-1) wraps to 4.
        view.currentMarker = view.currentMarker <= 0 ? view.lastViewIndex : view.currentMarker - 1;
        break;
    }
    return true;
}

ReviewMark Controller::rowMark(int position) const {
    const Review& review = session_.review;
    if (!review.active()) return ReviewMark::None;
    return review.mark(session_.view.markerAt(position));
}

bool Controller::moveToUnreviewed(int direction) {
    ViewList& view = session_.view;
    int count = view.lastViewIndex + 1;
    if (count <= 0 || !session_.review.active()) return false;
    // With no current marker, the start sits just outside the list, so the first step lands on 0
    // going forward or on count-1 going back.
    int from = view.currentMarker < 0 ? (direction > 0 ? -1 : count) : view.currentMarker;
    for (int step = 1; step <= count; ++step) {
        // Adding count before the second modulo turns a negative remainder into a position. For
        // example, count 5, from 1, direction -1 and step 2 give (-1 % 5 + 5) % 5 = 4. The current
        // marker itself is tested last, at step count.
        int p = ((from + direction * step) % count + count) % count;
        if (rowMark(p) == ReviewMark::None) {
            view.currentMarker = p;
            return true;
        }
    }
    return false;
}

std::string Controller::reviewCaption() const {
    const Review& review = session_.review;
    std::string text = "Markers - " + std::to_string(rowCount()) + " shown / " +
                       std::to_string(review.total()) + " total, " +
                       std::to_string(review.waivedCount()) + " waived, " +
                       std::to_string(review.visitedCount()) + " visited";
    if (review.readOnly()) text += " (review ledger read-only)";
    return text;
}

void Controller::selectRow(int row) {
    ViewList& view = session_.view;
    // A row past the last view position clears the selection to -1.
    view.currentMarker = row <= view.lastViewIndex ? row : -1;
}

bool Controller::kindShown(int kindCode) const {
    // A missing kind set, a code outside it, or a used value other than 1 all count as hidden.
    const ObjectKindSet* kinds = session_.kindSets.find(session_.store.kindSetIndex);
    return kinds && kindCode >= 0 && static_cast<std::size_t>(kindCode) < kinds->size() &&
           (*kinds)[static_cast<std::size_t>(kindCode)].used == 1;
}

int Controller::locationToEntry(int row) const {
    const Marker* m = currentMarker();
    if (!m || row < 0) return -1;
    int count = -1;
    for (std::int32_t i = 0; i < m->locationCount; ++i) {
        // The && skips the increment for hidden locations. With kinds shown, hidden, shown, row 1
        // maps to index 2.
        if (kindShown(m->locations[i].kindCode) && ++count == row) return i;
    }
    return -1;
}

std::string Controller::locationText(const MarkerLocation& loc) {
    if (loc.isDesignObject == 1) return loc.canonicalName ? loc.canonicalName : "";
    if (loc.isDesignObject == 0 && loc.sourceFile && loc.sourceLine)
        return std::string(loc.sourceFile->name) + " " + std::to_string(loc.sourceLine->lineNumber);
    return {};
}

std::string Controller::locationEntry(const MarkerLocation& loc) {
    if (loc.isDesignObject == 1)
        return std::string(loc.kindText ? loc.kindText : "") + " " +
               (loc.drawingName ? loc.drawingName : "");
    if (loc.isDesignObject == 0) return locationText(loc);
    return {};
}

Controller::ShownLocations Controller::showLocations() {
    ViewList& view = session_.view;
    ShownLocations shown;
    // Both are reset before the marker is read. With no current marker or no shown location, the
    // list is empty and locationRow is -1, while currentLocation keeps its old value.
    view.shownLocationCount = 0;
    locationRow = -1;
    const Marker* m = currentMarker();
    if (!m) return shown;
    for (std::int32_t i = 0; i < m->locationCount; ++i) {
        const MarkerLocation& loc = m->locations[i];
        if (!kindShown(loc.kindCode)) continue;
        shown.rows.push_back(locationEntry(loc));
        // The post-increment compares the old count, so only the first shown location fills
        // report.
        if (view.shownLocationCount++ == 0) shown.report = locationText(loc);
    }
    if (view.shownLocationCount > 0) {
        view.currentLocation = 0;
        locationRow = 0;
    }
    return shown;
}

int Controller::stepLocation(int direction) const {
    const ViewList& view = session_.view;
    if (view.lastViewIndex < 0 || view.shownLocationCount <= 0) return -1;
    int s = locationRow;
    // Forward from the last row or from none wraps to 0. Backward from the first row, from none,
    // or from a row past the list wraps to the last. With 3 rows, +1 from 2 gives 0 and -1 from 0
    // gives 2.
    if (direction > 0) return s + 1 >= view.shownLocationCount || s < 0 ? 0 : s + 1;
    return s <= 0 || s >= view.shownLocationCount ? view.shownLocationCount - 1 : s - 1;
}

void Controller::adjustCounts(Marker& m, int delta) {
    if (RuleEntry* rule = pendingRuleName) {
        rule->markerCount += delta;
        // The rule leaves the rule list when its last marker is deleted, and comes back when undo
        // restores its first.
        if (delta < 0 && rule->markerCount == 0) session_.rules.takeOut(rule);
        if (delta > 0 && rule->markerCount == 1) session_.rules.putBack(rule);
    }
    ObjectKindSet* kinds = session_.kindSets.find(session_.store.kindSetIndex);
    if (!kinds || kinds->empty()) return;
    // A marker without locations charges its count to the set's last kind.
    if (m.locationCount <= 0) {
        kinds->back().useCount += delta;
        return;
    }
    for (std::int32_t i = 0; i < m.locationCount; ++i) {
        auto code = static_cast<std::size_t>(m.locations[i].kindCode);
        if (code < kinds->size()) (*kinds)[code].useCount += delta;
    }
}

void Controller::finalisePendingDeletion(bool closeSlot) {
    ViewList& view = session_.view;
    if (view.pendingDeletedSlot != -1) {
        auto slot = static_cast<std::size_t>(view.pendingDeletedSlot);
        // Erasing shifts every later marker down one place. The null pushed at the end keeps the
        // array's size unchanged.
        if (closeSlot && view.viewArray && slot < view.viewArray->size()) {
            std::vector<Marker*>& slots = *view.viewArray;
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(slot));
            slots.push_back(nullptr);
        }
        view.pendingDeletedSlot = -1;
    }
    pendingDeletedMarker = nullptr;
}

void Controller::forgetPendingDeletion() {
    session_.view.pendingDeletedSlot = -1;
    pendingDeletedMarker = nullptr;
    pendingRuleName = nullptr;
}

int Controller::deleteMarker(int listRow) {
    ViewList& view = session_.view;
    if (view.lastViewIndex < 0 || !view.viewArray) return -1;
    // Only one deletion stays pending, so the previous one becomes final first and its slot is
    // closed.
    finalisePendingDeletion(true);
    int row = listRow;
    // The fallback currentMarker may be -1, which the next check rejects.
    if (row < 0 || row > view.lastViewIndex) row = view.currentMarker;
    if (row < 0 || static_cast<std::size_t>(row) >= view.viewArray->size()) return -1;
    Marker* m = (*view.viewArray)[static_cast<std::size_t>(row)];
    if (!m) return -1;
    view.pendingDeletedSlot = row;
    m->deleted = 1;
    pendingDeletedMarker = m;
    // This must precede adjustCounts, which reads it to lower the rule's count.
    pendingRuleName = m->ruleEntry;
    adjustCounts(*m, -1);
    --view.lastViewIndex;
    // With lastViewIndex 4 and currentMarker 4, deleting leaves both at 3.
    if (view.currentMarker > view.lastViewIndex) view.currentMarker = view.lastViewIndex;
    return row;
}

int Controller::undo() {
    ViewList& view = session_.view;
    if (!canUndo()) return -1;
    int slot = view.pendingDeletedSlot;
    Marker* m = pendingDeletedMarker;
    // pendingRuleName is still set from deleteMarker, so adjustCounts raises the same rule's
    // count.
    m->deleted = 0;
    ++view.lastViewIndex;
    view.currentMarker = slot;
    view.pendingDeletedSlot = -1;
    pendingDeletedMarker = nullptr;
    adjustCounts(*m, +1);
    return slot;
}

void Controller::dropView() noexcept {
    ViewList& view = session_.view;
    view.viewArray.reset();
    // With lastViewIndex -1, rowCount answers 0, and moveMarker and deleteMarker return at once.
    view.lastViewIndex = view.currentMarker = -1;
}

} // namespace mkr
