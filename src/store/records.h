// The records of one loaded marker file. Every record and every text they hold
// belongs to the MarkerStore's arena and stays valid until the next load.
#pragma once

#include <cstdint>

namespace mkr {

struct Marker;
struct SourceFile;
struct SourceLine;
struct RuleEntry;

// One cache line (64 bytes): a million-marker file holds a few million
// locations. The kind code (below 16) and the form flag take 16 bits each.
struct MarkerLocation {
    std::int16_t kindCode = -1;      // entry of the file's ObjectKindSet
    std::int16_t isDesignObject = 0; // 1: the three names; 0: source file and line
    std::int32_t position = 0;       // 1-based position within its marker
    const char* kindText = nullptr;  // object_kind / local_symbol value as read
    const char* canonicalName = nullptr;
    const char* parentCanonicalName = nullptr;
    const char* drawingName = nullptr;
    SourceFile* sourceFile = nullptr; // source-line form only
    SourceLine* sourceLine = nullptr; // source-line form only
    Marker* marker = nullptr;
};
static_assert(sizeof(MarkerLocation) <= 64);

struct Marker {
    std::int32_t severity = -1;
    std::int32_t errorNumber = -1;
    const char* shortMessage = nullptr;
    const char* longMessage = nullptr;
    MarkerLocation* locations = nullptr;
    std::int32_t locationCount = -1;
    std::int16_t deleted = 0;
    // Bit k set: a location of kind code k (codes below 16). The filter tests
    // the kinds by it without reading the locations.
    std::uint16_t kindMask = 0;
    // Bytes of the short message before its first carriage return: what the
    // marker list shows of it.
    std::int32_t listLength = 0;
    // 1 + the order in which the rule list first met its rule entry; 0 when
    // it has none. The filter reads the selections by it from a small array.
    std::uint32_t ruleOrdinal = 0;
    Marker* next = nullptr;
    RuleEntry* ruleEntry = nullptr;
};
static_assert(sizeof(Marker) <= 64);

// One distinct rule name of the loaded markers; the rule list (the view model)
// links the entries, the filter reads their selection.
struct RuleEntry {
    const char* ruleName = nullptr;
    std::int32_t selected = 1;
    std::int32_t markerCount = 0;
    std::int32_t listIndex = -1;
    std::int32_t ordinal = 0; // the ruleOrdinal of its markers
    RuleEntry* next = nullptr;
    RuleEntry* previous = nullptr;
};

struct SourceLine {
    std::int32_t lineNumber = -1;
    std::int32_t startPosition = -1;
    std::int32_t endPosition = -1;
    MarkerLocation* location = nullptr;
};

struct SourceFile {
    const char* name = nullptr;
    std::int32_t lineCount = 0;
    std::int32_t capacity = 0;
    SourceLine* lines = nullptr;
    SourceFile* next = nullptr;
};

} // namespace mkr
