// The marker file scanner: turns the bytes of a marker file into tokens for the
// parser, one token per call. It works in place on the input: a marker file
// already in memory, or a window of a file that it reads in large steps into a
// buffer of its own. It never prints, and reports what it cannot read through
// `error` so that the parser can fail the load with the line.
#pragma once

#include "store/bytes.h"
#include "store/string_pool.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

// Forces inlining of the few small functions that run once per token.
#if defined(__GNUC__) || defined(__clang__)
#define MKR_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define MKR_INLINE __forceinline
#else
#define MKR_INLINE inline
#endif

namespace mkr {

// Token codes. Keep the keyword codes in the order of scan::kKeywords below.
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

// Where the value of the next string is kept. Every form is a zero-terminated
// text; they differ in how long it lives and whether equal texts share it.
enum class StringStore {
    Pooled,    // interned in the string pool: texts that recur (kinds, names)
    Copied,    // a copy of its own in the pool's arena: texts that rarely recur
               // (messages, canonical names), which interning would only slow down
    Kept,      // a copy in the arena keptIn names: texts that are looked up once the
               // file is read (source file names)
    Transient, // the bytes where they stand (in the input, or in scratch space
               // after escapes), valid until the next token and NOT followed by a
               // zero: stringSize - 1 bytes; values that are only compared (tool,
               // class)
};

enum class ScanError {
    None,
    NumberTooLong,      // a number token of kMaxTokenLength characters or more
    UnterminatedString, // the file ends inside a string
    MissingParentName,  // no "parent_canonical_name" after a canonical name
    ReadFailed,         // the input could not be read to its end (an I/O error)
};

// Where a scanner that reads its input in steps takes it from.
class ScanSource {
  public:
    virtual ~ScanSource() = default;
    // Reads up to size bytes into buffer (fewer is fine): the number of bytes
    // read, 0 at the end of the input, -1 when reading failed.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;

    // A source that reads ahead into buffers of its own may lend them to the
    // scanner instead of copying from them. A lent chunk is the next size
    // bytes of the input at data; the kHeadroom bytes before data belong to
    // the borrower too, so that the end of the previous chunk can be put
    // there and the input stays contiguous. size is 0 at the end of the
    // input and -1 when reading failed. Chunks and read() take the input in
    // turn: each gives what the other has not.
    struct Chunk {
        char* data = nullptr;
        std::ptrdiff_t size = 0;
    };
    static constexpr std::size_t kHeadroom = 4096;
    virtual bool lends() const { return false; }
    virtual Chunk borrow() { return {}; }
    // Ends the loan of the chunk at data (as borrow answered it).
    virtual void giveBack(char* data) { (void)data; }
    // The line feeds in all the input handed over so far, by borrow and
    // read(), or -1 when the source does not count them.
    virtual std::int64_t lineFeedsHandedOver() const { return -1; }
};

namespace scan {

struct Keyword {
    const char* text;
    unsigned char length;
    int token;
};

// The keywords, in token-code order.
inline constexpr Keyword kKeywords[] = {
    {"marker_file", 11, kTokenMarkerFile},
    {"markers", 7, kTokenMarkers},
    {"version", 7, kTokenVersion},
    {"tool", 4, kTokenTool},
    {"class", 5, kTokenClass},
    {"severity", 8, kTokenSeverity},
    {"error_num", 9, kTokenErrorNum},
    {"short_msg", 9, kTokenShortMsg},
    {"long_msg", 8, kTokenLongMsg},
    {"location", 8, kTokenLocation},
    {"canonical_name", 14, kTokenCanonicalName},
    {"parent_canonical_name", 21, kTokenParentCanonicalName},
    {"drawing_name", 12, kTokenDrawingName},
    {"object_kind", 11, kTokenObjectKind},
    {"local_symbol", 12, kTokenLocalSymbol},
    {"file_name", 9, kTokenFileName},
    {"line_number", 11, kTokenLineNumber},
    {"starting_character_position", 27, kTokenStartingCharacterPosition},
    {"ending_character_position", 25, kTokenEndingCharacterPosition},
};

// For each byte, the keywords that begin with it (at most four, "l" has
// four), in token-code order; an index of -1 ends the list.
struct FirstLetterIndex {
    static constexpr int kRow = 5;
    signed char list[256][kRow];
};
inline constexpr FirstLetterIndex kByFirstLetter = [] {
    FirstLetterIndex index{};
    for (auto& list : index.list)
        for (signed char& k : list)
            k = -1;
    for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
        signed char* list = index.list[static_cast<unsigned char>(kKeywords[i].text[0])];
        int n = 0;
        while (list[n] >= 0)
            ++n;
        if (n + 1 >= FirstLetterIndex::kRow) throw "a first letter has too many keywords";
        list[n] = static_cast<signed char>(i);
    }
    return index;
}();

// Each keyword as up to four words of eight bytes (the bytes after its end
// masked off), so that a keyword is told by comparing words of the input: the
// first word mostly decides.
struct KeywordWords {
    static constexpr std::size_t kWords = 4; // the longest keyword has 27 bytes
    std::uint64_t word[std::size(kKeywords)][kWords];
    std::uint64_t mask[std::size(kKeywords)][kWords];
    unsigned char count[std::size(kKeywords)]; // words that hold some of the keyword
};
inline constexpr KeywordWords kKeywordWords = [] {
    KeywordWords w{};
    for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
        if (kKeywords[i].length > 8 * KeywordWords::kWords) throw "a keyword is too long";
        w.count[i] = static_cast<unsigned char>((kKeywords[i].length + 7) / 8);
        for (unsigned b = 0; b < kKeywords[i].length; ++b) {
            const unsigned shift =
                std::endian::native == std::endian::little ? 8 * (b % 8) : 56 - 8 * (b % 8);
            w.word[i][b / 8] |= std::uint64_t(static_cast<unsigned char>(kKeywords[i].text[b]))
                                << shift;
            w.mask[i][b / 8] |= std::uint64_t(0xFF) << shift;
        }
    }
    return w;
}();

} // namespace scan

class Scanner {
  public:
    static constexpr std::size_t kMaxTokenLength = 512;
    // The buffer of a scanner that reads from a source: this large at most,
    // unless a single string is longer.
    static constexpr std::size_t kReadStep = 256u << 10;

    // Scans size bytes at data. Pooled strings go to pool; copied ones to
    // copies (the pool's arena when none is given).
    Scanner(const char* data, std::size_t size, StringPool& pool, Arena* copies = nullptr)
        : data_(data), size_(size), pool_(pool), copies_(copies ? *copies : pool.arena()) {}
    // Scans what source gives, read in steps of up to readStep bytes (tests
    // choose small ones); sizeHint is how much input to expect (0: unknown),
    // so that small inputs take a small buffer. Memory: the buffer, which
    // grows beyond readStep only to hold a longer string whole.
    Scanner(ScanSource& source, std::uint64_t sizeHint, StringPool& pool, Arena* copies = nullptr,
            std::size_t readStep = kReadStep);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    ~Scanner();

    // The next token code. For kTokenInteger it sets integerValue, for
    // kTokenString stringValue and stringSize.
    MKR_INLINE int next() {
        // Blanks and line feeds, then a parenthesis, a string or a keyword:
        // nearly every token, read here without a call. Everything else, the
        // end of what is in view and the reading of more input go through
        // nextToken.
        std::size_t p = pos_;
        if (p < fastLimit_) {
            char c = data_[p];
            if (c == ' ' || c == '\n') {
                p = skipBlanksFrom(p);
                if (p >= fastLimit_) return nextToken();
                c = data_[p];
            }
            if (c == '(') {
                pos_ = p + 1;
                return kTokenOpen;
            }
            if (c == ')') {
                pos_ = p + 1;
                return kTokenClose;
            }
            if (c == '"') return readString();
            if (static_cast<unsigned char>(c - '0') < 10) {
                // Up to nine digits, then neither a digit nor a point: a plain
                // integer, read here; anything else as readNumber reads it.
                std::int32_t value = 0;
                std::size_t q = p, stop = std::min(size_, p + 9);
                for (; q < stop && static_cast<unsigned char>(data_[q] - '0') < 10; ++q)
                    value = value * 10 + (data_[q] - '0');
                if (q < stop && data_[q] != '.') {
                    integerValue = value;
                    pos_ = q;
                    return kTokenInteger;
                }
                return readNumber(); // never 0 here
            }
            if (int token = matchKeyword(p)) return token;
        }
        return nextToken();
    }

    // The token after a field's keyword: mostly a blank and then a string,
    // read here without the general steps; anything else as next() reads it.
    MKR_INLINE int nextValue() {
        const std::size_t p = pos_;
        if (p + 1 < fastLimit_ && data_[p] == ' ' && data_[p + 1] == '"' &&
            mode == StringMode::Normal) {
            pos_ = p + 1;
            int token = readNormalString(p + 2);
            return token != kNeedInput ? token : readString();
        }
        return next();
    }

    // A ")" at the next byte: reads it and answers true; otherwise reads
    // nothing and answers false.
    MKR_INLINE bool closeHere() {
        if (pos_ >= fastLimit_ || data_[pos_] != ')') return false;
        ++pos_;
        return true;
    }

    // A "(" (after blanks and line feeds) directly followed by a keyword:
    // reads both and answers the keyword's token. Otherwise answers 0 and
    // reads no token (next() then reads the same tokens as before).
    MKR_INLINE int openKeyword() {
        std::size_t p = pos_;
        if (p >= fastLimit_) return 0;
        if (data_[p] == ' ' || data_[p] == '\n') {
            // A line feed and the indent: mostly more than one blank.
            p = static_cast<std::size_t>(skipBlanks(data_ + p + 1, data_ + size_) - data_);
            pos_ = p;
        }
        if (p + 1 >= fastLimit_ || data_[p] != '(') return 0;
        return matchKeyword(p + 1);
    }

    StringMode mode = StringMode::Normal;
    StringStore storage = StringStore::Pooled;
    Arena* keptIn = nullptr; // for StringStore::Kept
    std::int32_t integerValue = 0;
    const char* stringValue = nullptr; // kept as `storage` said when it was read
    std::int32_t stringSize = 0;       // bytes including the terminating zero

    ScanError error = ScanError::None;
    std::size_t errorPosition = 0; // where the unreadable token begins

    // Offset in the input of the next unread byte.
    std::size_t position() const { return base_ + pos_; }
    // Line of the input at offset (1 + the line feeds before it), for an
    // offset at or after the start of the token being read (what error
    // messages ask about). Counted on demand within the buffer; the line feeds
    // of input already dropped from it were counted when it was dropped.
    int lineAt(std::size_t offset) const;
    // The scanner's line: the line of the next unread byte.
    int line() const { return lineAt(position()); }

  private:
    // The input in view: data_[0, size_) are its bytes from offset base_ on.
    // pos_ is relative to data_.
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t base_ = 0;
    StringPool& pool_;
    Arena& copies_;
    std::string scratch_;
    // Reading from a source: the buffer that data_ points into, and whether
    // the input has more than what is in view.
    ScanSource* source_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t readStep_ = 0;
    std::uint64_t sizeHint_ = 0;
    char* lent_ = nullptr; // the source's chunk that data_ points into, if any
    bool atEnd_ = true;
    // Every token but a string is shorter than this; while more input may
    // follow, next() reads inline only where at least this much is in view.
    static constexpr std::size_t kMargin = 2 * kMaxTokenLength;
    std::size_t fastLimit_ = size_; // where next() stops reading inline
    std::int64_t droppedLines_ = 0; // line feeds before base_
    mutable std::size_t countedTo_ = 0;
    mutable std::int64_t linesBefore_ = 0;

    // Moves past the blank at p and those after it; answers the new position.
    MKR_INLINE std::size_t skipBlanksFrom(std::size_t p) {
        // Mostly a single blank: the byte after it is looked at first.
        if (p + 1 < fastLimit_ && data_[p + 1] != ' ' && data_[p + 1] != '\n')
            ++p;
        else
            p = static_cast<std::size_t>(skipBlanks(data_ + p + 1, data_ + size_) - data_);
        pos_ = p;
        return p;
    }
    // Returned by the string readers when the string may run past what is in view.
    static constexpr int kNeedInput = -2;
    int fail(ScanError e, std::size_t at);
    // Keeps the bytes from keep on and reads more input after them: a step,
    // or as much as the buffer holds (whole), growing the buffer when the
    // kept bytes fill it. False when reading failed.
    bool refill(std::size_t keep, bool whole = false);
    // refill from a source that lends its chunks: the bytes from keep on go
    // before the next chunk, which data_ then points into.
    bool refillLent(std::size_t keep);
    // The scanner's own buffer with room for at least size bytes (kept ones
    // included): allocated or grown.
    void reserveBuffer(std::size_t size);
    // The input ends at the current position.
    void endInput();
    void setFastLimit() { fastLimit_ = atEnd_ ? size_ : (size_ > kMargin ? size_ - kMargin : 0); }
    int readNumber();
    int readString();
    int readNormalString(std::size_t start);
    // How far the search for a raw string's end got in what was in view, so
    // that reading on searches only what comes after it.
    struct RawSearch {
        std::size_t searched = 0; // bytes after the opening quote
        bool sawZero = false;     // a zero byte among them
    };
    int readRawString(std::size_t start, RawSearch& search);
    int nextToken();
    // The keyword at offset p (moving past it), or 0. No keyword is the start
    // of another, so at most one matches.
    MKR_INLINE int matchKeyword(std::size_t p) {
        const signed char* k = scan::kByFirstLetter.list[static_cast<unsigned char>(data_[p])];
        if (*k < 0) return 0;
        const std::size_t left = size_ - p;
        if (left >= 8 * scan::KeywordWords::kWords) {
            const std::uint64_t first = detail::load<std::uint64_t>(data_ + p);
            for (; *k >= 0; ++k) {
                const std::uint64_t* word = scan::kKeywordWords.word[*k];
                const std::uint64_t* mask = scan::kKeywordWords.mask[*k];
                if ((first & mask[0]) != word[0]) continue;
                const unsigned count = scan::kKeywordWords.count[*k];
                unsigned i = 1;
                while (i < count &&
                       (detail::load<std::uint64_t>(data_ + p + 8 * i) & mask[i]) == word[i])
                    ++i;
                if (i < count) continue;
                pos_ = p + scan::kKeywords[*k].length;
                return scan::kKeywords[*k].token;
            }
            return 0;
        }
        for (; *k >= 0; ++k) {
            const scan::Keyword& kw = scan::kKeywords[*k];
            if (kw.length <= left && sameBytes(data_ + p + 1, kw.text + 1, kw.length - 1u)) {
                pos_ = p + kw.length;
                return kw.token;
            }
        }
        return 0;
    }
    int finishString(const char* text, std::size_t size, bool mayHoldZero = true);
};

// The C library's atoi for a run of an optional sign and decimal digits, with
// values outside the 32-bit range clamped to the nearest 32-bit value.
std::int32_t parseInteger(const char* text, std::size_t size);

} // namespace mkr
