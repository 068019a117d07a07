/*
 * Parses a marker file by recursive descent over the scanner's tokens, going from parseFile
 * through markers, field groups and location groups down to single location fields. Each value is
 * checked as it is read: the first tool and class of the file fix the table rows and kind set for
 * every later marker, duplicates are reported and ignored, and most values count only while
 * validSoFar holds. At each closing parenthesis, endLocationGroup and endMarker decide what is
 * kept, and accepted markers are linked in file order. A syntax error throws out to parse, which
 * clears the store's marker list.
 */
#include "io/parser.h"

#include "io/tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace mkr {

// A string token whose value is kept as storage says; later strings are pooled
// again.
MKR_INLINE void Parser::expectString(StringStore storage) {
    // The scanner reads storage when it finishes the string token, so it must be set before
    // expectValue. Resetting it afterwards makes every other string Pooled again.
    scanner_.storage = storage;
    expectValue(kTokenString);
    scanner_.storage = StringStore::Pooled;
}

void Parser::lineMessage(const char* text, int line) {
    std::string message = std::string(text) + " : Error at line " + std::to_string(line) + "\n";
    messages_.showMessage(message.c_str());
}

// At a token that the grammar does not allow: two line messages, and the whole
// file counts as one erroneous element. Input that the scanner cannot read ends
// the parse the same way, naming what was wrong instead of "syntax error".
void Parser::syntaxError(int token) {
    int line;
    const char* what = "syntax error";
    if (token == kTokenError) {
        // fail has already moved the scanner to the end of its input, so the line comes from the
        // recorded errorPosition rather than from the current position.
        line = scanner_.lineAt(scanner_.errorPosition);
        switch (scanner_.error) {
        case ScanError::NumberTooLong:
            what = "Input string too long, limit 512";
            break;
        case ScanError::UnterminatedString:
            what = "Unterminated string";
            break;
        case ScanError::MissingParentName:
            what = "Missing \"parent_canonical_name\" after \"canonical_name\"";
            break;
        case ScanError::ReadFailed:
            what = "Could not read the whole marker file";
            break;
        case ScanError::None:
            break;
        }
    } else {
        line = scanner_.line();
    }
    // errorWhat_ always points to a string literal here, so it stays valid after the parse for
    // errorWhat().
    errorLine_ = line;
    errorWhat_ = what;
    lineMessage(what, line);
    lineMessage("Parsing terminated at line", line);
    // Caught only in parse. Because syntaxError never returns, callers such as parseMarker need no
    // code after the call.
    throw SyntaxError{};
}

bool Parser::parse() {
    // Must be set before any Kept string (a file name) is finished, because finishString copies
    // into keptIn.
    scanner_.keptIn = &store_.keptNames();
    bool ok = true;
    try {
        parseFile();
    } catch (const SyntaxError&) {
        // Nothing after the error is reported, so nothing more is read.
        store_.firstMarker = nullptr;
        store_.lastIndex = -1;
        ok = false;
    }
    // Runs after success and after a syntax error alike.
    store_.finishSourceLines();
    return ok;
}

// file -> '(' marker_file version '(' markers { marker } ')' ')' end
// version -> '(' version Real ')'
void Parser::parseFile() {
    expect(kTokenOpen);
    expect(kTokenMarkerFile);
    expect(kTokenOpen);
    expect(kTokenVersion);
    expect(kTokenReal);
    expect(kTokenClose);
    expect(kTokenOpen);
    expect(kTokenMarkers);
    bool anyMarker = false;
    // Each marker starts with "(". Any other token ends the list and must be the closing ")".
    while (peek() == kTokenOpen) {
        parseMarker();
        anyMarker = true;
    }
    expect(kTokenClose);
    expect(kTokenClose);
    expect(kTokenEnd);
    // This is set only when at least one marker group was read. For example, three accepted
    // markers give lastIndex 2, while markers with none accepted give a null firstMarker and
    // lastIndex -1. A file without markers leaves both as they were.
    if (anyMarker) {
        store_.firstMarker = firstAccepted_;
        store_.lastIndex = acceptedCount_ - 1;
    }
}

// marker -> '(' marker-field-group { marker-field-group } ')'
void Parser::parseMarker() {
    expect(kTokenOpen);
    // Counted before its fields, so a marker cut short by a syntax error is still counted.
    ++markersSeen_;
    marker_ = store_.takeMarker();
    int token = openField();
    // An empty marker "()" is a syntax error at its ")": openField reads nothing, and take yields
    // that token.
    if (token == kNoField) syntaxError(take());
    do {
        parseMarkerField(token);
    } while ((token = openField()) != kNoField);
    expect(kTokenClose);
    endMarker();
}

// marker-field-group -> '(' marker-field ')'; token is the first token after
// the '(', which openField has read.
void Parser::parseMarkerField(const int token) {
    switch (token) {
    case kTokenTool:
        expectString(StringStore::Transient);
        // The first tool field counts even when checkTool rejects it, so a second one is still
        // reported as a duplicate. Its value is ignored.
        if (toolFields_ > 0) {
            reportDuplicate("Tool");
        } else {
            // A Transient value points into the scanner's buffer, so checkTool copies it before
            // the next token is read. stringSize counts a terminator, which spelledSize leaves
            // out.
            checkTool(std::string_view(scanner_.stringValue, spelledSize()));
            ++toolFields_;
        }
        break;
    case kTokenClass:
        expectString(StringStore::Transient);
        if (classFields_ > 0) {
            reportDuplicate("Class");
        } else {
            checkClass(std::string_view(scanner_.stringValue, spelledSize()));
            ++classFields_;
        }
        break;
    case kTokenErrorNum:
        expectValue(kTokenInteger);
        if (marker_->errorNumber < 0)
            marker_->errorNumber = scanner_.integerValue;
        else
            reportDuplicate("Error Number");
        break;
    case kTokenSeverity:
        expectValue(kTokenInteger);
        if (marker_->severity < 0)
            marker_->severity = scanner_.integerValue;
        else
            reportDuplicate("Severity");
        break;
    case kTokenShortMsg:
        expectString(StringStore::Copied);
        scanner_.mode = StringMode::Normal;
        if (marker_->shortMessage)
            reportDuplicate("Short Message");
        else if (validSoFar()) {
            marker_->shortMessage = scanner_.stringValue;
            const char* cr =
                static_cast<const char*>(std::memchr(scanner_.stringValue, '\r', spelledSize()));
            // Counts the bytes before the first carriage return. For example, "Bad net\r\nmore"
            // gives 7; a message without "\r" gives its whole length.
            marker_->listLength =
                cr ? static_cast<std::int32_t>(cr - scanner_.stringValue) : scanner_.stringSize - 1;
        }
        break;
    case kTokenLongMsg:
        // The mode must be set before the opening quote is read. The raw string then runs to the
        // last quote before "(location" or "(tool", so it may contain quotes.
        scanner_.mode = StringMode::LongMessage;
        expectString(StringStore::Copied);
        scanner_.mode = StringMode::Normal;
        if (marker_->longMessage)
            reportDuplicate("Long Message");
        else if (validSoFar())
            marker_->longMessage = scanner_.stringValue;
        break;
    case kTokenLocation:
        // location -> location { location-group }. A second location field of
        // the same marker adds its groups after those of the first.
        while (peek() == kTokenOpen)
            parseLocationGroup();
        break;
    default:
        syntaxError(token);
    }
    // Reads the ")" that ends this field group, including a location field after its groups.
    expectClose();
}

// location-group -> '(' location-field-group { location-field-group } ')'
void Parser::parseLocationGroup() {
    expect(kTokenOpen);
    int token = openField();
    if (token == kNoField) syntaxError(take());
    do {
        parseLocationField(token);
    } while ((token = openField()) != kNoField);
    expect(kTokenClose);
    endLocationGroup();
}

// location-field-group -> '(' location-field ')'; token as for parseMarkerField.
void Parser::parseLocationField(const int token) {
    switch (token) {
    case kTokenObjectKind:
    case kTokenLocalSymbol:
        expectValue(kTokenString);
        // An invalid group is later dropped by endLocationGroup without a message.
        if (!validSoFar()) {
            group_.invalid = true;
            break;
        }
        group_.kindText = scanner_.stringValue;
        if (store_.kindSetIndex == -1) {
            group_.invalid = true;
            group_.kindCode = 0;
        } else {
            // The kind code is later turned into a bit of the marker's kindMask in endMarker.
            group_.kindCode = kindSets_.classify(store_.kindSetIndex, scanner_.stringValue,
                                                 static_cast<std::size_t>(scanner_.stringSize - 1));
        }
        break;
    case kTokenCanonicalName:
        // A canonical name is read raw up to the last quote before "parent_canonical_name". If
        // that word never follows, the scan fails with MissingParentName.
        scanner_.mode = StringMode::CanonicalName;
        expectString(StringStore::Copied);
        scanner_.mode = StringMode::Normal;
        if (validSoFar())
            group_.canonicalName = stripCanonicalName(scanner_.stringValue, scanner_.stringSize);
        else
            group_.invalid = true;
        break;
    case kTokenParentCanonicalName:
    case kTokenDrawingName:
        expectValue(kTokenString);
        scanner_.mode = StringMode::Normal;
        if (!validSoFar())
            group_.invalid = true;
        else if (token == kTokenParentCanonicalName)
            group_.parentCanonicalName = scanner_.stringValue;
        else
            group_.drawingName = scanner_.stringValue;
        break;
    case kTokenFileName:
        // Kept aside, and looked up with the other names when the read ends.
        expectString(StringStore::Kept);
        if (validSoFar()) {
            group_.fileName = scanner_.stringValue;
            group_.fileNameSize = spelledSize();
            // Either a file name or a line number makes this a source-line location.
            // endLocationGroup then requires both of these instead of the three design-object
            // names.
            group_.sourceLine = true;
        } else {
            group_.invalid = true;
        }
        break;
    case kTokenLineNumber:
    case kTokenStartingCharacterPosition:
    case kTokenEndingCharacterPosition:
        expectValue(kTokenInteger);
        if (!validSoFar()) {
            group_.invalid = true;
        } else if (token == kTokenLineNumber) {
            group_.lineNumber = scanner_.integerValue;
            group_.sourceLine = true;
        } else if (token == kTokenStartingCharacterPosition) {
            group_.startPosition = scanner_.integerValue;
        } else {
            group_.endPosition = scanner_.integerValue;
        }
        break;
    default:
        syntaxError(token);
    }
    expectClose();
}

void Parser::reportDuplicate(const char* displayName) {
    // For example, "Severity" gives: Field "Severity" already present in marker. Ignoring this
    // value.
    std::string text = std::string("Field \"") + displayName +
                       "\" already present in marker. Ignoring this value.";
    messages_.report(text.c_str());
}

void Parser::checkTool(std::string_view spelled) {
    // The first tool of the file is looked up in the table and fixes toolIndex, the kind set and
    // kindField_ for all later markers.
    if (!toolSeen_) {
        const std::string value(spelled);
        int row = findTool(value.c_str());
        if (row < 0) {
            messages_.report("Unknown name in \"tool\" field.");
            markerInvalid_ = true;
            return;
        }
        store_.toolIndex = row;
        store_.kindSetIndex = kToolKindSet[row];
        kindField_ = kindFieldName(store_.kindSetIndex);
        toolSeen_ = true;
        toolMatched_ = value; // a table name: never empty
    } else if (toolMatched_ != spelled) {
        // Most files spell every tool the same way: only a new spelling is
        // compared with the table.
        const std::string value(spelled);
        // The comparison ignores case, so a different capitalisation of the same table name is
        // accepted and remembered. A real mismatch invalidates only this marker and leaves
        // toolMatched_ unchanged.
        if (equalIgnoringCase(value.c_str(), kToolTable[store_.toolIndex])) {
            toolMatched_ = value;
        } else {
            messages_.report("Markers contain different names in \"tool\" field.");
            markerInvalid_ = true;
        }
    }
}

void Parser::checkClass(std::string_view spelled) {
    // A class before the tool in the same marker, or after a tool that failed the first lookup,
    // makes the marker invalid without a message.
    if (store_.toolIndex == -1 || !toolSeen_) {
        markerInvalid_ = true;
        return;
    }
    if (!classSeen_) {
        const std::string value(spelled);
        int row = findClass(value.c_str());
        if (row < 0) {
            messages_.report("Unknown name in  \"class\" field.",
                             "Unknown name in \"class\" field.");
            markerInvalid_ = true;
            return;
        }
        store_.classIndex = row;
        // The kind set depends on the tool row and the class row together, and -1 marks a pair
        // that has no kind set.
        store_.kindSetIndex = kToolClassKindSet[store_.toolIndex][row];
        if (store_.kindSetIndex == -1) {
            messages_.report("Unknown combination of \"tool\" and \"class\" field.");
            markerInvalid_ = true;
            return;
        }
        classSeen_ = true;
        classMatched_ = value;
        kindField_ = kindFieldName(store_.kindSetIndex);
    } else if (classMatched_ != spelled) {
        const std::string value(spelled);
        if (equalIgnoringCase(value.c_str(), kClassTable[store_.classIndex])) {
            classMatched_ = value;
        } else {
            messages_.report(
                "Markers contain different names in \"class\" field in the same markers file.");
            markerInvalid_ = true;
        }
    }
}

// For every tool but "CellOmbrel": each "#" is dropped with the run of digits
// that follows it, and the byte after that run is kept without being examined.
const char* Parser::stripCanonicalName(const char* value, std::int32_t size) {
    const std::size_t length = static_cast<std::size_t>(size - 1);
    // When nothing needs stripping, the value is returned as it is, with no copy.
    if (store_.toolIndex == 2 || !std::memchr(value, '#', length)) return value;
    // The output is never longer than the input, so length plus a terminator is enough.
    char* out = static_cast<char*>(store_.texts().allocateRaw(length + 1));
    std::size_t n = 0;
    for (std::size_t i = 0; i < length;) {
        if (value[i] != '#') {
            out[n++] = value[i++];
            continue;
        }
        ++i;
        while (i < length && value[i] >= '0' && value[i] <= '9')
            ++i;
        // For example, "a#12b#c" becomes "abc", and "a#1#2" becomes "a#2": the "#" after "1" is
        // copied without being examined.
        if (i < length) out[n++] = value[i++];
    }
    out[n] = '\0';
    return out;
}

// End of a location group: keep it when it is valid and complete.
void Parser::endLocationGroup() {
    if (!group_.invalid) {
        const char* missing = nullptr;
        // kindMessage owns the text that missing points to, so it is declared in the scope that
        // reports it.
        std::string kindMessage;
        if (!group_.kindText) {
            kindMessage =
                std::string("Skipping invalid marker object. Missing ") + kindField_ + " field.";
            missing = kindMessage.c_str();
        } else if (!group_.sourceLine) {
            if (!group_.canonicalName)
                missing = "Skipping invalid marker object. Missing \"canonical_name\" field.";
            else if (!group_.parentCanonicalName)
                missing =
                    "Skipping invalid marker object. Missing \"parent_canonical_name\" field.";
            else if (!group_.drawingName)
                missing = "Skipping invalid marker object. Missing \"drawing_name\" field.";
        } else {
            if (!group_.fileName)
                missing = "Skipping invalid marker object. Missing \"File name \" field.";
            else if (group_.lineNumber == -1)
                missing = "Skipping invalid marker object. Missing \"Line Number \" field.";
        }
        if (missing)
            messages_.report(missing);
        else
            locations_.push_back(group_);
    }
    // Reset for the next group whether this one was kept or not.
    group_ = Group{};
}

// End of a marker: accept it, with its locations in one array, or recycle it.
void Parser::endMarker() {
    Marker* m = marker_;
    // Error number and long message are optional; tool, class, short message and severity are
    // required.
    bool accepted = !markerInvalid_ && toolFields_ > 0 && classFields_ > 0 && m->shortMessage &&
                    m->severity >= 0;
    if (accepted) {
        const auto count = static_cast<std::int32_t>(locations_.size());
        std::uint32_t kinds = 0;
        if (count > 0) {
            MarkerLocation* array = store_.places().makeArray<MarkerLocation>(locations_.size());
            for (std::int32_t i = 0; i < count; ++i) {
                const Group& g = locations_[static_cast<std::size_t>(i)];
                MarkerLocation& loc = array[i];
                loc.kindCode = static_cast<std::int16_t>(g.kindCode);
                // Only codes 0 to 15 set a bit. For example, codes 1 and 3 give mask 10; higher
                // codes are kept in kindCode but have no bit.
                if (g.kindCode >= 0 && g.kindCode < 16) kinds |= 1u << g.kindCode;
                loc.kindText = g.kindText;
                loc.marker = m;
                // Positions within a marker start at 1.
                loc.position = i + 1;
                if (g.sourceLine) {
                    loc.isDesignObject = 0;
                    // The store receives a pointer to this array entry along with the file name
                    // and positions.
                    store_.addSourceLine(g.fileName, g.fileNameSize, &loc, g.lineNumber,
                                         g.startPosition, g.endPosition);
                } else {
                    loc.isDesignObject = 1;
                    loc.canonicalName = g.canonicalName;
                    loc.parentCanonicalName = g.parentCanonicalName;
                    loc.drawingName = g.drawingName;
                }
            }
            m->locations = array;
        }
        m->locationCount = count;
        m->kindMask = static_cast<std::uint16_t>(kinds);
        m->deleted = 0;
        m->next = nullptr;
        // Appending at the tail keeps accepted markers in file order, and acceptedCount_ later
        // gives lastIndex.
        if (lastAccepted_)
            lastAccepted_->next = m;
        else
            firstAccepted_ = m;
        lastAccepted_ = m;
        ++acceptedCount_;
    } else {
        // A rejected marker goes back to the store, and no message is shown here.
        store_.giveBackMarker(m);
    }
    marker_ = nullptr;
    markerInvalid_ = false;
    // Only marker-level state is reset; the file-level tool and class matches carry over to the
    // next marker.
    toolFields_ = classFields_ = 0;
    locations_.clear();
}

} // namespace mkr
