// The MarkerStore: the single owner of the records of the loaded marker file.
// Records and texts are cut from one arena per load; releasing the store
// returns all of them at once, so a reload keeps nothing of the previous file.
#pragma once

#include "store/arena.h"
#include "store/records.h"
#include "store/string_pool.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace mkr {

class MarkerStore {
  public:
    MarkerStore() = default;
    MarkerStore(const MarkerStore&) = delete;
    MarkerStore& operator=(const MarkerStore&) = delete;
    ~MarkerStore() { release(); }

    Marker* firstMarker = nullptr;
    std::int32_t lastIndex = -1;
    std::int32_t toolIndex = -1;
    std::int32_t classIndex = -1;
    std::int32_t kindSetIndex = -1;
    SourceFile* sourceFiles = nullptr;

    // Marker records (and the source files' arrays of lines), location
    // arrays, texts of their own (messages, canonical names) and pooled texts
    // live in four arenas: a walk over the markers (the filter, the rule
    // list, the writer) reads their records one after the other without
    // stepping over their locations or messages, and the few pooled texts
    // stay close together, where the pool's comparisons find them in the
    // cache.
    Arena& arena() { return arena_; }
    Arena& places() { return places_; } // the markers' location arrays
    Arena& texts() { return texts_; }
    StringPool& pool() { return pool_; }

    // A new marker record: severity, errorNumber and locationCount -1, no texts.
    Marker* takeMarker();
    // Gives a record that was not accepted back for the next takeMarker.
    void giveBackMarker(Marker* marker);

    // The SourceFile named name (byte for byte), created at the front of
    // sourceFiles when new. name is a text from pool().intern(): the file is
    // kept in its user slot.
    SourceFile* sourceFileNamed(const char* name);
    // Where a read keeps the names of source files as the locations name
    // them (a scanner's StringStore::Kept), until finishSourceLines.
    Arena& keptNames() { return pendingArena_; }
    // Adds a line entry for location in the file named by the size bytes at
    // name (kept in keptNames()). finishSourceLines finds the files
    // (location->sourceFile) and puts the entries into their lines arrays,
    // in the order in which they were added, and sets each location's
    // sourceLine: the names of many entries are looked up together, so that
    // their cache misses overlap, and each array is built once, at its final
    // size, which spares moving arrays and re-pointing locations all over
    // memory.
    void addSourceLine(const char* name, std::size_t nameSize, MarkerLocation* location,
                       std::int32_t lineNumber, std::int32_t startPosition,
                       std::int32_t endPosition);
    // Finishes the entries added since the last call. The parser runs it at
    // the end of every parse.
    void finishSourceLines();

    // Releases every record, text and source file; firstMarker becomes none.
    // toolIndex, classIndex and kindSetIndex go back to -1; lastIndex is kept.
    void release() noexcept;

    // Releases like release(), but keeps the memory of the records and texts
    // for the next read, which takes it before asking the system for more;
    // finishReading gives back what that read did not take. A reload thus
    // costs no more memory than the larger of the two files, and no new
    // memory when the file is the same.
    void recycle() noexcept;

    // Readies the arenas for a marker file of about fileBytes bytes: blocks
    // sized from it, and, with a worker, every new block of pages made
    // present by the worker ahead of the parser. Until finishReading.
    void expectFile(std::uint64_t fileBytes, os::Worker* worker);

    // Drops the lookup indexes that only reading needs (string pool, file
    // names) and the memory kept by recycle() that the read did not use.
    void finishReading() noexcept;

    // Number of markers reachable from firstMarker.
    std::int32_t markerCount() const { return lastIndex + 1; }

  private:
    Arena arena_;
    Arena places_;
    Arena texts_;
    Arena pooled_;
    StringPool pool_{pooled_};
    Marker* freeMarkers_ = nullptr;
    std::unordered_map<std::string_view, SourceFile*> filesByName_;
    // Line entries added and not yet in their files' arrays, in chunks cut
    // from an arena of their own (with the kept names) that
    // finishSourceLines gives back whole.
    struct PendingLine {
        std::int32_t lineNumber, startPosition, endPosition;
        std::uint32_t nameSize;
        MarkerLocation* location;
        union {
            const char* name; // in keptNames(), until the file is found
            SourceFile* file;
        };
    };
    struct PendingChunk {
        static constexpr std::size_t kSize = 1024;
        PendingChunk* next = nullptr;
        std::size_t count = 0;
        PendingLine lines[kSize];
    };
    Arena pendingArena_;
    PendingChunk* pendingFirst_ = nullptr;
    PendingChunk* pendingLast_ = nullptr;
    void dropPendingLines() noexcept;
    // Sets every pending entry's file (and its location's sourceFile).
    void findPendingFiles();

    SourceFile* sourceFileByText(const char* name);
};

} // namespace mkr
