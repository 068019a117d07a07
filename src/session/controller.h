// The view model's operations: what the marker window and the exports both
// do to the loaded markers, written once and with no window in it. The window
// shows what it answers; the exports answer from it, never from a control.
//
// Positions are view positions (0-based, see ViewList). The location list is
// modelled by locationRow, the row that the window's location list has
// selected (-1: none, as after the list was emptied).
#pragma once

#include "session/session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mkr {

enum class MarkerMove { First, Last, Next, Previous };

class Controller {
  public:
    explicit Controller(Session& session) : session_(session) {}
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    Session& session() { return session_; }
    ViewList& view() { return session_.view; }

    // --- The marker list's rows: one per view position, the short message
    // cut at its first carriage return (a view into the loaded text).
    int rowCount() const { return session_.view.lastViewIndex + 1; }
    std::string_view rowText(int position) const;
    // The longest row, in bytes (0 for an empty view).
    int longestRow() const;

    // --- Markers
    Marker* currentMarker() const;
    // Moves currentMarker for a marker command, wrapping around; false (and
    // nothing moved) when the view is empty.
    bool moveMarker(MarkerMove move);
    // The user selected a row of the marker list (-1: none).
    void selectRow(int row);

    // --- The review (session().review; nothing while it is off)
    // The row's mark: None, Visited or Waived.
    ReviewMark rowMark(int position) const;
    // Moves currentMarker to the next (+1) or previous (-1) shown marker that
    // is neither visited nor waived, wrapping around; false (and nothing
    // moved) when there is none.
    bool moveToUnreviewed(int direction);
    // "Markers - 12 shown / 40 total, 3 waived, 10 visited" (and a note
    // when the ledger is read-only); the caption while the review is on.
    std::string reviewCaption() const;

    // --- Locations of the current marker
    // Whether a location of this kind code is shown (its kind's used flag).
    bool kindShown(int kindCode) const;
    // Index into the current marker's locations of location-list row `row`;
    // -1 when there is no such row.
    int locationToEntry(int row) const;
    // What the host is told of a location: a design object's canonical name,
    // or a source line's file name and line number.
    static std::string locationText(const MarkerLocation& location);
    // What the location list shows of a location: a design object's kind and
    // drawing name, or the source line as the host is told it.
    static std::string locationEntry(const MarkerLocation& location);

    // The current marker's shown locations: the location list's rows and the
    // text of the first one for the host. Sets shownLocationCount, and with
    // at least one row, currentLocation and locationRow to 0.
    struct ShownLocations {
        std::vector<std::string> rows;
        std::optional<std::string> report;
    };
    ShownLocations showLocations();
    // The row that Next (+1) or Previous (-1) Location moves to, wrapping
    // around; -1 when there is nothing to move to.
    int stepLocation(int direction) const;
    int locationRow = -1;

    // --- Delete and undo. One deletion at a time stays pending: its marker
    // is out of the view but still holds a slot, so that Undo can put it back
    // where it was.
    Marker* pendingDeletedMarker = nullptr;
    RuleEntry* pendingRuleName = nullptr;
    bool canUndo() const {
        return session_.view.pendingDeletedSlot != -1 && pendingDeletedMarker != nullptr;
    }
    // Deletes the marker at listRow (the marker list's selection; the current
    // marker when that is no view position): the previous deletion becomes
    // final, the marker's rule and kind counts drop, the view shrinks and
    // currentMarker stays within it. Answers the slot deleted, -1 when there
    // was nothing to delete.
    int deleteMarker(int listRow);
    // Takes the pending deletion back: the marker returns to its slot, which
    // becomes the current marker, with its counts. Answers the slot, -1 when
    // nothing is pending.
    int undo();
    // Makes the pending deletion final; closeSlot: the view still holds the
    // deleted marker's slot (no filter ran since), which is closed.
    void finalisePendingDeletion(bool closeSlot);
    // Forgets the pending deletion without touching the view (a load or a
    // new window).
    void forgetPendingDeletion();

    // --- Memory
    // What is left when the view cannot be shown for want of memory: no view,
    // nothing current. The records stay.
    void dropView() noexcept;

  private:
    Session& session_;
    void adjustCounts(Marker& marker, int delta);
};

} // namespace mkr
