// The marker file parser: reads the scanner's tokens by the grammar of the
// marker file, checks tool, class and required fields as it goes, and builds
// the MarkerStore's records. Invalid fields, locations and markers are dropped
// with a diagnostic; a syntax error (or input the scanner cannot read) empties
// the store after two line messages.
#pragma once

#include "io/scanner.h"
#include "store/marker_store.h"
#include "store/messages.h"
#include "store/object_kinds.h"

#include <cstdint>
#include <string>
#include <string_view>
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

    // What the parse met: the markers the file holds (accepted or not, up to
    // a syntax error), and after a syntax error its line and what it was.
    int markersSeen() const { return markersSeen_; }
    int errorLine() const { return errorLine_; }
    const char* errorWhat() const { return errorWhat_; }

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
        const char* fileName = nullptr; // kept in the store's keptNames()
        std::size_t fileNameSize = 0;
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
    // The last tool and class texts found equal to the file's (spelled as
    // read), so that the next marker's same spelling needs no case folding.
    std::string toolMatched_;
    std::string classMatched_;
    std::int32_t acceptedCount_ = 0;
    int markersSeen_ = 0;
    int errorLine_ = 0;
    const char* errorWhat_ = nullptr;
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

    // The three token steps, inline so that each call site tests for its own
    // token (most often a parenthesis) without a call.
    MKR_INLINE int peek() {
        if (lookahead_ == -2) lookahead_ = scanner_.next();
        return lookahead_;
    }
    MKR_INLINE int take() {
        int token = peek();
        lookahead_ = -2;
        return token;
    }
    MKR_INLINE void expect(int token) {
        int found = take();
        if (found != token) syntaxError(found);
    }
    // The value of a field, after its keyword, and the ")" that ends the
    // field: as expect reads them, with the scanner's shorter steps for the
    // usual layout.
    MKR_INLINE void expectValue(int token) {
        int found = lookahead_ == -2 ? scanner_.nextValue() : take();
        if (found != token) syntaxError(found);
    }
    MKR_INLINE void expectClose() {
        if (lookahead_ != -2 || !scanner_.closeHere()) expect(kTokenClose);
    }
    // The start of a field group: when the next token is "(", reads it and
    // answers the token after it (mostly the field's keyword, which the
    // scanner then reads in the same step); otherwise reads nothing and
    // answers kNoField.
    static constexpr int kNoField = -3;
    MKR_INLINE int openField() {
        if (lookahead_ == -2)
            if (int keyword = scanner_.openKeyword()) return keyword;
        if (peek() != kTokenOpen) return kNoField;
        lookahead_ = -2;
        return take();
    }
    void expectString(StringStore storage);
    [[noreturn]] void syntaxError(int token);
    void lineMessage(const char* text, int line);

    void parseFile();
    void parseMarker();
    void parseMarkerField(int token);
    void parseLocationGroup();
    void parseLocationField(int token);

    bool validSoFar() const { return toolFields_ > 0 && classFields_ > 0 && !markerInvalid_; }
    // spelled is the scanner's last string (a Transient one).
    void checkTool(std::string_view spelled);
    void checkClass(std::string_view spelled);
    std::size_t spelledSize() const { return static_cast<std::size_t>(scanner_.stringSize - 1); }
    void reportDuplicate(const char* displayName);
    const char* stripCanonicalName(const char* value, std::int32_t size);
    void endLocationGroup();
    void endMarker();
};

} // namespace mkr
