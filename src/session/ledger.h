// The review ledger: what a reviewer decided about the markers of a file,
// kept in a text file beside it (NAME.mkr.review) so that the decisions come
// back when the rule checker runs again. Markers are named by their
// fingerprint (session/fingerprint.h), which survives reordered markers and
// shifted lines; the entries of markers that a run no longer reports are kept,
// so a marker that comes back gets its decision back.
//
// The file is JSON Lines in UTF-8 (docs/review.md): a header line
//   {"markers_review":1}
// then one object per fingerprint, sorted by fingerprint, e.g.
//   {"fingerprint":"3f2a...9c:1","visited":true,"waived":true,
//    "reason":"known false positive","comment":"","when":"2024-05-01T10:00:00Z"}
// Members other than these are kept as they are and written back. Blank lines
// are ignored. Anything else (a line that is no JSON object, a wrong type, a
// fingerprint given twice, a header of a newer version) makes the file
// damaged: it is refused whole and never written over.
#pragma once

#include "session/fingerprint.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace mkr {

struct LedgerEntry {
    bool visited = false;
    bool waived = false;
    std::string reason;  // UTF-8; why the marker was waived
    std::string comment; // UTF-8
    std::string when;    // the last change, ISO 8601 UTC ("2024-05-01T10:00:00Z")
    std::string extra;   // members this version does not know, as JSON text ("\"k\":1,...")

    bool empty() const { return !visited && !waived && comment.empty() && extra.empty(); }
};

// Why a ledger was not taken.
struct LedgerError {
    int line = 0;     // 1-based; 0 for the file as a whole
    std::string what; // e.g. "not JSON", "\"waived\" is not true or false"
};

class Ledger {
  public:
    using Entries = std::map<MarkerFingerprint, LedgerEntry>;

    // Replaces the entries with those of text. False (and the entries as they
    // were) when the text is damaged; error tells where and why. An empty
    // text is an empty ledger. Linear in the text's size (times the log of
    // the entry count).
    bool parse(std::string_view text, LedgerError& error);
    // The file's text: the header and one line per entry that holds anything.
    std::string serialize() const;

    const Entries& entries() const { return entries_; }
    const LedgerEntry* find(const MarkerFingerprint& fingerprint) const;
    LedgerEntry& at(const MarkerFingerprint& fingerprint) { return entries_[fingerprint]; }
    void clear() noexcept { entries_.clear(); }

    static constexpr int kVersion = 1;

  private:
    Entries entries_;
};

// "HEX:N" back to a fingerprint; false when text is not one.
bool parseFingerprint(std::string_view text, MarkerFingerprint& fingerprint);

// How readLedgerFile ended.
enum class LedgerRead {
    Read,       // the entries are the file's
    Missing,    // no such file: an empty ledger, to be created on the first write
    Unreadable, // not a regular file, no permission, an I/O error
    Damaged,    // see Ledger::parse
};

// Reads the ledger at path (regular files only, as marker files are read).
// Throws std::bad_alloc when memory runs out.
LedgerRead readLedgerFile(const std::string& path, Ledger& ledger, LedgerError& error);

// Writes the ledger to path whole or not at all (os::AtomicFile: a temporary
// file beside it, flushed, then renamed; an existing file keeps its
// permissions). False when it could not be written; the file is then as it was.
bool writeLedgerFile(const std::string& path, const Ledger& ledger);

// The default ledger of a marker file: its path with ".review" appended.
std::string defaultLedgerPath(std::string_view markerFile);

// Text for the ledger: bytes that are valid UTF-8 as they are, any other
// bytes read as Latin-1 (as marker-file texts are).
std::string ledgerText(std::string_view bytes);

// The time now, ISO 8601 UTC to the second.
std::string ledgerTimeNow();

} // namespace mkr
