/*
 * Keeps the review state of one loaded file. attach reads the ledger and maps each marker's
 * address to its fingerprint, and mark, visit, waive and unwaive look entries up through that map.
 * Changes go through entryFor, which refuses while read-only, and set dirty_. write saves only an
 * active, writable, dirty ledger, and turns the review read-only when saving fails.
 */
#include "session/review.h"

#include <new>
#include <vector>

namespace mkr {

void Review::detach() noexcept {
    prints_.clear();
    ledger_.clear();
    path_.clear();
    active_ = readOnly_ = dirty_ = false;
    total_ = waived_ = visited_ = 0;
}

void Review::attach(const MarkerStore& store, const std::string& markerFile,
                    MessageSink& messages) {
    detach();
    if (!setting || markerFile.empty()) return;
    try {
        path_ = setting->empty() ? defaultLedgerPath(markerFile) : *setting;
        active_ = true;
        total_ = store.markerCount();
        LedgerError error;
        LedgerRead read = readLedgerFile(path_, ledger_, error);
        // A refused ledger leaves active_ set and readOnly_ set too, so write never touches the
        // file and entryFor hands out no entry; prints_ stays empty, so every mark is None.
        if (read == LedgerRead::Unreadable || read == LedgerRead::Damaged) {
            ledger_.clear();
            readOnly_ = true;
            std::string text = "The review ledger " + path_ + " cannot be ";
            text += read == LedgerRead::Damaged ? "used: " : "read: ";
            if (error.line > 0) text += "line " + std::to_string(error.line) + ": ";
            text += error.what + ". It is left as it is, and review decisions are not recorded.";
            messages.showMessage(text.c_str());
            return;
        }
        std::vector<Marker*> markers;
        for (Marker* m = store.firstMarker; m; m = m->next)
            markers.push_back(m);
        // prints[i] belongs to markers[i]: both follow the store's marker chain in order.
        std::vector<MarkerFingerprint> prints = fingerprintMarkers(store, markers);
        prints_.reserve(markers.size());
        for (std::size_t i = 0; i < markers.size(); ++i) {
            prints_.emplace(markers[i], prints[i]);
            // Only entries already in the ledger add to the counts, so an empty ledger starts at
            // zero waived and zero visited.
            if (const LedgerEntry* e = ledger_.find(prints[i])) {
                waived_ += e->waived;
                visited_ += e->visited;
            }
        }
    } catch (const std::bad_alloc&) {
        // The path survives the detach so that path() still names the ledger; read-only keeps the
        // partly read ledger from being written.
        std::string path = std::move(path_);
        detach();
        path_ = std::move(path);
        active_ = readOnly_ = true;
        total_ = store.markerCount();
        messages.showMessage(
            "Not enough memory to read the review ledger: review decisions are not recorded.");
    }
}

LedgerEntry* Review::entryFor(const Marker* marker) {
    if (readOnly_) return nullptr;
    auto it = prints_.find(marker);
    return it == prints_.end() ? nullptr : &ledger_.at(it->second);
}

const LedgerEntry* Review::entry(const Marker* marker) const {
    auto it = prints_.find(marker);
    return it == prints_.end() ? nullptr : ledger_.find(it->second);
}

ReviewMark Review::mark(const Marker* marker) const {
    const LedgerEntry* e = entry(marker);
    if (!e) return ReviewMark::None;
    return e->waived ? ReviewMark::Waived : e->visited ? ReviewMark::Visited : ReviewMark::None;
}

// A visit is only marked dirty, not written; it reaches the file with the next waive, unwaive or
// flush.
bool Review::visit(const Marker* marker) {
    const LedgerEntry* seen = entry(marker);
    if (seen && seen->visited) return false;
    LedgerEntry* e = entryFor(marker);
    if (!e) return false;
    e->visited = true;
    e->when = ledgerTimeNow();
    ++visited_;
    dirty_ = true;
    return true;
}

bool Review::waive(const Marker* marker, std::string_view reason, std::string_view comment,
                   MessageSink& messages) {
    LedgerEntry* e = entryFor(marker);
    if (!e) return false;
    // The counts rise only when a flag changes, so waiving a marker twice (say, to edit its
    // reason) leaves waived_ and visited_ as they were.
    waived_ += e->waived ? 0 : 1;
    visited_ += e->visited ? 0 : 1;
    e->waived = e->visited = true;
    e->reason = ledgerText(reason);
    e->comment = ledgerText(comment);
    e->when = ledgerTimeNow();
    dirty_ = true;
    write(messages);
    return true;
}

bool Review::unwaive(const Marker* marker, MessageSink& messages) {
    const LedgerEntry* seen = entry(marker);
    // Unwaiving keeps the visit and the comment; only the waived flag and the reason go.
    if (!seen || !seen->waived) return false;
    LedgerEntry* e = entryFor(marker);
    if (!e) return false;
    e->waived = false;
    e->reason.clear();
    e->when = ledgerTimeNow();
    --waived_;
    dirty_ = true;
    write(messages);
    return true;
}

void Review::write(MessageSink& messages) {
    if (!active_ || readOnly_ || !dirty_) return;
    if (writeLedgerFile(path_, ledger_)) {
        dirty_ = false;
        return;
    }
    // Once read-only, every later write returns early, so the failure message is shown once.
    readOnly_ = true;
    std::string text =
        "Could not write the review ledger " + path_ + ". Review decisions are no longer recorded.";
    messages.showMessage(text.c_str());
}

void Review::flush(MessageSink& messages) noexcept {
    try {
        write(messages);
    } catch (...) {
        // Out of memory while writing: the ledger on disk stays as it was.
    }
}

void hideWaivedMarkers(ViewList& view, const Review& review) {
    // Skipped while a deletion is pending, since view positions past the deleted slot are then one
    // less than their slots. Example: slots A, W, B with W waived and lastViewIndex 2 become A, B,
    // null with lastViewIndex 1.
    if (!view.viewArray || view.lastViewIndex < 0 || view.pendingDeletedSlot != -1) return;
    std::vector<Marker*>& slots = *view.viewArray;
    std::int32_t kept = 0;
    for (std::int32_t p = 0; p <= view.lastViewIndex; ++p) {
        Marker* m = slots[static_cast<std::size_t>(p)];
        if (review.mark(m) != ReviewMark::Waived) slots[static_cast<std::size_t>(kept++)] = m;
    }
    for (std::int32_t p = kept; p <= view.lastViewIndex; ++p)
        slots[static_cast<std::size_t>(p)] = nullptr;
    view.lastViewIndex = kept - 1;
}

} // namespace mkr
