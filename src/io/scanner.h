// The marker file scanner: turns the bytes of a marker file into tokens for the
// parser, one token per call. It works in place on the whole file (mapped or
// read into memory), never prints, and reports what it cannot read through
// `error` so that the parser can fail the load with the line.
#pragma once

#include "store/string_pool.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mkr {

// Token codes. Keep the keyword codes in the order of kKeywords in scanner.cpp.
enum Token : int {
    kTokenError = -1, // the scanner could not read a token; see Scanner::error
    kTokenEnd = 0,
    kTokenMarkerFile = 257,
    kTokenMarkers,
    kTokenVersion,
    kTokenTool,
    kTokenClass,
    kTokenSeverity,
    kTokenErrorNum,
    kTokenShortMsg,
    kTokenLongMsg,
    kTokenLocation,
    kTokenCanonicalName,
    kTokenParentCanonicalName,
    kTokenDrawingName,
    kTokenObjectKind,
    kTokenLocalSymbol,
    kTokenFileName,
    kTokenLineNumber,
    kTokenStartingCharacterPosition,
    kTokenEndingCharacterPosition,
    kTokenString, // 276
    kTokenOpen,   // 277 "("
    kTokenClose,  // 278 ")"
    kTokenInteger,
    kTokenReal, // 280
};

// How the next string is read: normal strings interpret backslash escapes;
// a long message runs to the last double quote before the next "(location" or
// "(tool"; a canonical name to the last double quote before the next
// "parent_canonical_name".
enum class StringMode { Normal, LongMessage, CanonicalName };

enum class ScanError {
    None,
    NumberTooLong,      // a number token of kMaxTokenLength characters or more
    UnterminatedString, // the file ends inside a string
    MissingParentName,  // no "parent_canonical_name" after a canonical name
};

class Scanner {
  public:
    static constexpr std::size_t kMaxTokenLength = 512;

    Scanner(const char* data, std::size_t size, StringPool& pool)
        : data_(data), size_(size), pool_(pool) {}

    // The next token code. For kTokenInteger it sets integerValue, for
    // kTokenString stringValue and stringSize.
    int next();

    StringMode mode = StringMode::Normal;
    std::int32_t integerValue = 0;
    const char* stringValue = nullptr; // pooled; valid while the pool is
    std::int32_t stringSize = 0;       // bytes including the terminating zero

    ScanError error = ScanError::None;
    std::size_t errorPosition = 0; // where the unreadable token begins

    // Offset of the next unread byte.
    std::size_t position() const { return pos_; }
    // Line of the input at offset (1 + the line feeds before it). Counted on
    // demand, since only error messages need it.
    int lineAt(std::size_t offset) const;
    // The scanner's line: the line of the next unread byte.
    int line() const { return lineAt(pos_); }

  private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    StringPool& pool_;
    std::string scratch_;
    mutable std::size_t countedTo_ = 0;
    mutable int linesBefore_ = 0;

    int fail(ScanError e, std::size_t at);
    int readNumber();
    int readString();
    int readNormalString(std::size_t start);
    int readRawString(std::size_t start);
    int finishString(const char* text, std::size_t size);
};

// The C library's atoi for a run of an optional sign and decimal digits, with
// values outside the 32-bit range clamped to the nearest 32-bit value.
std::int32_t parseInteger(const char* text, std::size_t size);

} // namespace mkr
