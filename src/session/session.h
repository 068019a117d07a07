// Everything that one library instance knows about the loaded marker file: the
// records, the object-kind sets, the rule list, the view list, the kept filter
// values and the compiled message pattern. The library keeps one Session;
// tests and tools make their own.
#pragma once

#include "filter/filter.h"
#include "filter/regex.h"
#include "session/review.h"
#include "session/view_list.h"
#include "store/marker_store.h"
#include "store/messages.h"
#include "store/object_kinds.h"

#include <optional>
#include <string>

namespace mkr {

// How the last load ended, for hosts and tools that want to tell why no
// markers are shown. The codes are those of markers.h (MKR_LOAD_...).
enum class LoadStatus {
    None = 0,          // no load yet
    Shown = 1,         // markers are shown (some may have been dropped)
    NothingToShow = 2, // the file was read, but no marker is shown
    Missing = 3,       // no such file
    NotReadable = 4,   // no permission, or the system could not read it
    Directory = 5,     // a directory
    NotRegular = 6,    // a device, a pipe, a socket
    Empty = 7,         // a file of no bytes
    SyntaxError = 8,   // not a marker file: the reader stopped at `line`
    NoMemory = 9,      // not enough memory to read or show it
};

struct LoadOutcome {
    LoadStatus status = LoadStatus::None;
    int markersRead = 0;    // accepted by the reader
    int markersDropped = 0; // in the file but dropped (invalid, unknown tool, ...)
    int markersShown = 0;   // passing the filter
    int line = 0;           // SyntaxError, NotReadable: the line
    std::string reason;     // a sentence naming the file and the reason
};

class Session {
  public:
    explicit Session(MessageSink& messages) : messages(&messages) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MessageSink* messages;
    MarkerStore store;
    ObjectKindSets kindSets;
    RuleList rules;
    ViewList view;
    FilterSettings filterSettings;
    CompiledPattern pattern;
    // The path of the loaded file; none when no file is held.
    std::optional<std::string> markerFileName;
    // How the last load (loadMarkerFile) ended.
    LoadOutcome outcome;
    // The review of the loaded file (off unless review.setting names a ledger).
    Review review;
};

} // namespace mkr
