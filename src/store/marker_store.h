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

    Arena& arena() { return arena_; }
    StringPool& pool() { return pool_; }

    // A new marker record: severity, errorNumber and locationCount -1, no texts.
    Marker* takeMarker();
    // Gives a record that was not accepted back for the next takeMarker.
    void giveBackMarker(Marker* marker);

    // The SourceFile named name (byte for byte), created at the front of
    // sourceFiles when new; name must stay valid as long as the store.
    SourceFile* sourceFileNamed(const char* name);
    // Appends a line entry for location to file's lines and points the
    // location at it (re-pointing earlier entries when the array moves).
    void addSourceLine(SourceFile* file, MarkerLocation* location, std::int32_t lineNumber,
                       std::int32_t startPosition, std::int32_t endPosition);

    // Releases every record, text and source file; firstMarker becomes none.
    // toolIndex, classIndex and kindSetIndex go back to -1; lastIndex is kept.
    void release() noexcept;

    // Drops the lookup indexes that only reading needs (string pool, file names).
    void finishReading() noexcept;

    // Number of markers reachable from firstMarker.
    std::int32_t markerCount() const { return lastIndex + 1; }

  private:
    Arena arena_;
    StringPool pool_{arena_};
    Marker* freeMarkers_ = nullptr;
    std::unordered_map<std::string_view, SourceFile*> filesByName_;
};

} // namespace mkr
