// The review of the loaded file: which markers the user has seen (visited)
// and which they waived with a reason, read from the file's review ledger
// (session/ledger.h) and written back to it. Off unless the host or the user
// turns it on: then nothing is read, written or shown of it.
//
// Markers are matched to ledger entries by their fingerprints over every
// marker of the file as read, in file order (not only those the filter
// shows), so that a filter changes no fingerprint.
//
// Writing: a waive or unwaive writes the ledger at once; visits are written
// with the next decision, when another file is loaded, and when the window
// closes (flush). A ledger that cannot be read (unreadable, damaged, no
// memory) is never written: the review is then read-only, nothing is marked,
// and the user is told once. A write that fails is told once too, and the
// review becomes read-only.
#pragma once

#include "session/ledger.h"
#include "session/view_list.h"
#include "store/marker_store.h"
#include "store/messages.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace mkr {

enum class ReviewMark : std::uint8_t { None, Visited, Waived };

class Review {
  public:
    // The ledger asked for: none is off; "" the default beside the marker
    // file (NAME.mkr.review); anything else the ledger's path.
    std::optional<std::string> setting;
    // The filter dialog's "Hide waived": the view leaves waived markers out.
    bool hideWaived = false;

    // After a load of markerFile into store: reads the ledger that setting
    // names and fingerprints the markers. Tells the user (one message) when
    // the ledger is refused. Never throws; with no memory the review is
    // read-only.
    void attach(const MarkerStore& store, const std::string& markerFile, MessageSink& messages);
    // Forgets the markers and the ledger (without writing it).
    void detach() noexcept;

    // Whether a ledger is in use for the loaded file (also a read-only one).
    bool active() const { return active_; }
    bool readOnly() const { return readOnly_; }
    const std::string& path() const { return path_; }

    ReviewMark mark(const Marker* marker) const;
    const LedgerEntry* entry(const Marker* marker) const;
    // Each answers whether anything changed (nothing does while read-only).
    bool visit(const Marker* marker);
    // reason and comment are the user's text (ledgerText makes them UTF-8).
    bool waive(const Marker* marker, std::string_view reason, std::string_view comment,
               MessageSink& messages);
    bool unwaive(const Marker* marker, MessageSink& messages);
    // Writes the ledger when something changed since it was last written.
    void flush(MessageSink& messages) noexcept;

    // Counts over the markers of the file.
    int total() const { return total_; }
    int waivedCount() const { return waived_; }
    int visitedCount() const { return visited_; }

  private:
    std::unordered_map<const Marker*, MarkerFingerprint> prints_;
    Ledger ledger_;
    std::string path_;
    bool active_ = false;
    bool readOnly_ = false;
    bool dirty_ = false;
    int total_ = 0, waived_ = 0, visited_ = 0;

    LedgerEntry* entryFor(const Marker* marker);
    void write(MessageSink& messages);
};

// The view without the waived markers (after a filter, with no deletion
// pending): the shown markers keep their order.
void hideWaivedMarkers(ViewList& view, const Review& review);

} // namespace mkr
