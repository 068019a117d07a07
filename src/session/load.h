// Loading a marker file into a Session: read it into the store, collect its
// rule names, and build the view list with the default filter; filtering and
// saving the session's markers.
#pragma once

#include "session/session.h"

namespace mkr {

// Loads path: keeps a copy of it as the session's markerFileName, reads the
// file into the store, builds the rule list and, when the file's tool and
// class selected an object-kind set, runs the default filter. Afterwards
// session.view.lastViewIndex tells whether anything is shown. Callers reset
// currentMarker and pendingDeletedSlot before calling it. When memory runs out
// part-way, it shows "Not enough memory to read the marker file." and leaves
// no file, no records and an empty view. session.outcome tells how it ended.
void loadMarkerFile(Session& session, const char* path);

// Records in session.outcome that the file at path could not be read or
// shown for want of memory.
void noMemoryOutcome(Session& session, const std::string& path) noexcept;

// Reads path into the session's store (releasing the previous records
// first). Shows "Invalid marker file!!" and forgets markerFileName when the
// file cannot be opened. Returns false when the file could not be opened or
// read (a syntax error, unreadable input, or no memory).
bool readMarkerFile(Session& session, const char* path);

// Reads a marker file from memory into the session's store, as readMarkerFile
// does after opening the file.
bool readMarkerText(Session& session, const char* data, std::size_t size);

// Rebuilds the session's view list from the markers of its store (see
// selectMarkers for what passes). Answers 0 when some marker passed, else the
// result of the message shown ("No markers to view in marker file." for a
// store without markers, "All markers were filtered out." otherwise). Does
// nothing unless the store's kindSetIndex selects a kind set.
int ApplyFilter(Session& session, const FilterCriteria* criteria);

// Writes every marker of the session's store that is not deleted, whether or
// not the filter shows it, to path (see writeMarkerFile).
bool saveMarkerFile(Session& session, const char* path);

} // namespace mkr
