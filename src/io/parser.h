// The marker file parser: reads the scanner's tokens by the grammar of the
// marker file, checks tool, class and required fields as it goes, and builds
// the MarkerStore's records. Invalid fields, locations and markers are dropped
// with a diagnostic; a syntax error (or input the scanner cannot read) empties
// the store after two line messages.
#pragma once

#include "io/messages.h"
#include "io/scanner.h"
#include "store/marker_store.h"
#include "store/object_kinds.h"

#include <cstdint>
#include <vector>

namespace mkr {

class Parser {
  public:
    Parser(Scanner& scanner, MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages)
        : scanner_(scanner), store_(store), kindSets_(kindSets), messages_(messages) {}

    // Reads the whole input. Afterwards the store's firstMarker and lastIndex
    // describe the accepted markers; both are empty after a syntax error.
    // Returns false after a syntax error.
    bool parse();

  private:
    struct SyntaxError {};

    // The values collected for one location group.
    struct Group {
        bool invalid = false;
        bool sourceLine = false;
        const char* kindText = nullptr;
        std::int32_t kindCode = -1;
        const char* canonicalName = nullptr;
        const char* parentCanonicalName = nullptr;
        const char* drawingName = nullptr;
        const char* fileName = nullptr;
        std::int32_t lineNumber = -1;
        std::int32_t startPosition = -1;
        std::int32_t endPosition = -1;
    };

    Scanner& scanner_;
    MarkerStore& store_;
    ObjectKindSets& kindSets_;
    MessageSink& messages_;

    int lookahead_ = -2; // -2: none read yet

    // File level.
    bool toolSeen_ = false;
    bool classSeen_ = false;
    const char* kindField_ = "object_kind";
    std::int32_t acceptedCount_ = 0;
    Marker* firstAccepted_ = nullptr;
    Marker* lastAccepted_ = nullptr;

    // Marker level.
    Marker* marker_ = nullptr;
    int toolFields_ = 0;
    int classFields_ = 0;
    bool markerInvalid_ = false;
    std::vector<Group> locations_; // the valid location groups read so far

    // Location-group level.
    Group group_;

    int peek();
    int take();
    void expect(int token);
    [[noreturn]] void syntaxError(int token);
    void lineMessage(const char* text, int line);

    void parseFile();
    void parseMarker();
    void parseMarkerField();
    void parseLocationGroup();
    void parseLocationField();

    bool validSoFar() const { return toolFields_ > 0 && classFields_ > 0 && !markerInvalid_; }
    void checkTool(const char* value);
    void checkClass(const char* value);
    void reportDuplicate(const char* displayName);
    const char* stripCanonicalName(const char* value, std::int32_t size);
    void endLocationGroup();
    void endMarker();
};

} // namespace mkr
