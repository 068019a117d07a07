// Saving the markers of the loaded file to a marker file.
#pragma once

#include "io/session.h"

namespace mkr {

// Writes every marker of the session's store that is not deleted, whether or
// not the filter shows it, to path in the marker file layout. Nothing happens
// for a null path; an empty path shows "Save File name not specified", a file
// that cannot be created "Could not open file for writing". Returns true when
// the whole file was written.
bool saveMarkerFile(Session& session, const char* path);

} // namespace mkr
