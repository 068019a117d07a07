// Saving the markers of the loaded file to a marker file.
#pragma once

#include "store/marker_store.h"
#include "store/messages.h"

namespace mkr {

// Writes every marker of the store that is not deleted, whether or
// not the filter shows it, to path in the marker file layout. Nothing happens
// for a null path; an empty path shows "Save File name not specified", a file
// that cannot be created "Could not open file for writing", a write that fails
// "Could not write the whole marker file". The file is replaced whole or not
// at all: it is written beside the target, flushed to the disk and then put in
// its place, keeping an existing file's permissions. Returns true when the
// whole file was written.
bool writeMarkerFile(const MarkerStore& store, MessageSink& messages, const char* path);

} // namespace mkr
