// Reading a marker file into the store: the scanner and the parser over the
// file's bytes, with every diagnostic through the message sink.
#pragma once

#include "os/input_file.h"
#include "store/marker_store.h"
#include "store/messages.h"
#include "store/object_kinds.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mkr {

enum class ReadStatus {
    Read,      // the whole file was read (markers may have been dropped)
    Failed,    // a syntax error or unreadable input: the store is empty
    NotOpened, // the file could not be opened: "Invalid marker file!!" was shown
};

// What a read met, for hosts and tools that want to tell why a load failed.
struct ReadReport {
    ReadStatus status = ReadStatus::NotOpened;
    os::OpenFailure openFailure = os::OpenFailure::None; // NotOpened: why
    std::string systemText;                              // NotOpened: the system's words for it
    std::uint64_t bytes = 0;                             // bytes read
    int markersSeen = 0;                                 // markers the file holds, accepted or not
    bool readFailed = false; // Failed: the system could not read the file to its end
    int errorLine = 0;       // Failed: the line of the error
    std::string errorWhat;   // Failed: "syntax error", "Unterminated string", ...
};

// How files are read. A file of a few megabytes and more is read with a
// second thread (os/worker.h), which reads the file ahead of the parser and
// has the system prepare the store's new memory; the records are the same
// either way. Tests choose one way or the other, and a smaller read step.
struct ReadMode {
    enum class Threads { Auto, One, Two };
    Threads threads = Threads::Auto;
    std::size_t step = 0; // bytes per read; 0: the scanner's usual step
};
void setReadMode(const ReadMode& mode);

// Reads path into the store, releasing the previous records first. When
// memory runs out part-way it releases what it read and passes
// std::bad_alloc on. A report, when given, tells what the read met.
ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* path, ReadReport* report = nullptr);
// The same for a marker file already in memory.
ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* data, std::size_t size, ReadReport* report = nullptr);

} // namespace mkr
