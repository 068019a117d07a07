// Reading a marker file into the store: the scanner and the parser over the
// file's bytes, with every diagnostic through the message sink.
#pragma once

#include "store/marker_store.h"
#include "store/messages.h"
#include "store/object_kinds.h"

#include <cstddef>

namespace mkr {

enum class ReadStatus {
    Read,      // the whole file was read (markers may have been dropped)
    Failed,    // a syntax error or unreadable input: the store is empty
    NotOpened, // the file could not be opened: "Invalid marker file!!" was shown
};

// Reads path into the store, releasing the previous records first. When
// memory runs out part-way it releases what it read and passes
// std::bad_alloc on.
ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* path);
// The same for a marker file already in memory.
ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* data, std::size_t size);

} // namespace mkr
