#include "io/scanner.h"

#include "os/os.h"
#include "store/bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace mkr {

namespace {

enum CharClass : unsigned char {
    kSkip,    // white space and stray characters
    kZero,    // a zero byte ends the input
    kQuote,   // "
    kOpen,    // (
    kClose,   // )
    kDigit,   // 0-9
    kSign,    // + -
    kPoint,   // .
    kKeyword, // first letter of some keyword
};

using scan::Keyword;
using scan::kKeywords;

struct Tables {
    unsigned char cls[256];
    Tables() {
        std::memset(cls, kSkip, sizeof cls);
        cls[0] = kZero;
        cls[static_cast<unsigned char>('"')] = kQuote;
        cls[static_cast<unsigned char>('(')] = kOpen;
        cls[static_cast<unsigned char>(')')] = kClose;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] = kDigit;
        cls[static_cast<unsigned char>('+')] = kSign;
        cls[static_cast<unsigned char>('-')] = kSign;
        cls[static_cast<unsigned char>('.')] = kPoint;
        for (const Keyword& k : kKeywords)
            cls[static_cast<unsigned char>(k.text[0])] = kKeyword;
    }
};
const Tables kTables;

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::int32_t parseInteger(const char* text, std::size_t size) {
    std::size_t i = 0;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < size && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX; // saturate early
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int Scanner::lineAt(std::size_t offset) const {
    offset = std::min(offset, size_);
    if (offset < countedTo_) {
        countedTo_ = 0;
        linesBefore_ = 0;
    }
    const char* p = data_ + countedTo_;
    const char* end = data_ + offset;
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!lf) break;
        ++linesBefore_;
        p = static_cast<const char*>(lf) + 1;
    }
    countedTo_ = offset;
    return linesBefore_ + 1;
}

int Scanner::fail(ScanError e, std::size_t at) {
    error = e;
    errorPosition = at;
    pos_ = size_;
    return kTokenError;
}

void Scanner::releaseInput() {
    // A raw string may search forward, but nothing before the token being
    // read is looked at again, except by lineAt, which reads it back.
    map_->release(pos_);
    releaseAt_ = pos_ + kReleaseStep;
    fastLimit_ = std::min(size_, releaseAt_);
}

int Scanner::nextToken() {
    if (pos_ >= releaseAt_) releaseInput();
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data_);
    for (;;) {
        // White space and stray characters, a run at a time.
        while (pos_ < size_ && kTables.cls[d[pos_]] == kSkip)
            ++pos_;
        if (pos_ >= size_) return kTokenEnd;
        unsigned char c = d[pos_];
        switch (kTables.cls[c]) {
        case kSkip:
            continue;
        case kZero:
            // The input ends here: an error at the end names this line.
            size_ = pos_;
            return kTokenEnd;
        case kQuote:
            return readString();
        case kOpen:
            ++pos_;
            return kTokenOpen;
        case kClose:
            ++pos_;
            return kTokenClose;
        case kDigit:
        case kSign:
        case kPoint: {
            int token = readNumber();
            if (token) return token;
            ++pos_; // a sign or point that begins no number is a stray character
            continue;
        }
        case kKeyword: {
            // No keyword is the start of another, so at most one matches here.
            if (int token = matchKeyword(pos_)) return token;
            ++pos_;
            continue;
        }
        }
    }
}

// integer -> [+-]? digit+ ; real -> [+-]? digit* '.' digit+ (the longer wins).
// Returns 0 when no number begins at the current position.
int Scanner::readNumber() {
    std::size_t start = pos_, q = pos_;
    bool negative = false;
    if (data_[q] == '+' || data_[q] == '-') negative = data_[q++] == '-';
    std::size_t digitsStart = q;
    long long value = 0; // as parseInteger computes it, in the same pass
    for (; q < size_ && isDigit(data_[q]); ++q) {
        value = value * 10 + (data_[q] - '0');
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;
    }
    bool hasDigits = q > digitsStart;
    int token = 0;
    if (q + 1 < size_ && data_[q] == '.' && isDigit(data_[q + 1])) {
        q += 2;
        while (q < size_ && isDigit(data_[q]))
            ++q;
        token = kTokenReal;
    } else if (hasDigits) {
        token = kTokenInteger;
    }
    if (!token) return 0;
    if (q - start >= kMaxTokenLength) return fail(ScanError::NumberTooLong, start);
    if (token == kTokenInteger)
        integerValue = static_cast<std::int32_t>(
            std::clamp<long long>(negative ? -value : value, INT_MIN, INT_MAX));
    pos_ = q;
    return token;
}

int Scanner::readString() {
    std::size_t start = pos_ + 1; // after the opening quote
    switch (mode) {
    case StringMode::Normal:
        return readNormalString(start);
    default:
        return readRawString(start);
    }
}

MKR_INLINE int Scanner::finishString(const char* text, std::size_t size, bool scratch,
                                     bool mayHoldZero) {
    // A text ends at its first zero byte, as every text handed on does.
    if (mayHoldZero)
        if (const void* zero = std::memchr(text, 0, size))
            size = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
    switch (storage) {
    case StringStore::Pooled:
        stringValue = pool_.intern(text, size);
        break;
    case StringStore::Copied:
        stringValue = copies_.copyText(text, size);
        break;
    case StringStore::Transient:
        if (scratch)
            scratch_.resize(size);
        else
            scratch_.assign(text, size);
        stringValue = scratch_.c_str();
        break;
    }
    stringSize = static_cast<std::int32_t>(std::min<std::size_t>(size, INT_MAX - 1) + 1);
    return kTokenString;
}

// A normal string: a backslash before a double quote stands for the quote;
// a backslash before any other byte stays with that byte.
int Scanner::readNormalString(std::size_t start) {
    const char* p = data_ + start;
    const char* end = data_ + size_;
    // Most strings hold neither an escape nor a zero byte: one pass finds
    // their end.
    const char* special = findFirstOf(p, end, '"', '\\', '\0');
    if (special < end && *special == '"') {
        pos_ = static_cast<std::size_t>(special + 1 - data_);
        return finishString(p, static_cast<std::size_t>(special - p), false, false);
    }
    const char* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
    if (!quote) return fail(ScanError::UnterminatedString, start - 1);
    const char* backslash = static_cast<const char*>(std::memchr(p, '\\', quote - p));
    if (!backslash) {
        pos_ = static_cast<std::size_t>(quote + 1 - data_);
        return finishString(p, static_cast<std::size_t>(quote - p));
    }
    scratch_.clear();
    for (;;) {
        scratch_.append(p, backslash);
        if (backslash + 1 >= end) return fail(ScanError::UnterminatedString, start - 1);
        if (backslash[1] != '"') scratch_.push_back('\\');
        scratch_.push_back(backslash[1]);
        p = backslash + 2;
        if (p > quote) {
            quote = static_cast<const char*>(std::memchr(p, '"', end - p));
            if (!quote) return fail(ScanError::UnterminatedString, start - 1);
        }
        backslash = static_cast<const char*>(std::memchr(p, '\\', quote - p));
        if (!backslash) break;
    }
    scratch_.append(p, quote);
    pos_ = static_cast<std::size_t>(quote + 1 - data_);
    return finishString(scratch_.data(), scratch_.size(), true);
}

// A raw string: its value runs to the last double quote before the mode's
// sentinel, and nothing in it is interpreted. Reading goes on after that quote.
int Scanner::readRawString(std::size_t start) {
    const char* p = data_ + start;
    const char* end = data_ + size_;
    const char* limit = nullptr; // the search point; the value ends before it
    bool mayHoldZero = false;
    if (mode == StringMode::LongMessage) {
        // The first "(location" or "(tool", whichever comes first; found in one
        // pass, so a file without locations is never searched to its end for
        // every message.
        // The same pass notes a zero byte, which would end the value.
        for (const char* q = p; q < end; ++q) {
            q = findFirstOf(q, end, '(', '\0', '\0');
            if (q == end) break;
            if (*q == '\0') {
                mayHoldZero = true;
                continue;
            }
            std::size_t left = static_cast<std::size_t>(end - q);
            if ((left >= 9 && sameBytes(q, "(location", 9)) ||
                (left >= 5 && sameBytes(q, "(tool", 5))) {
                limit = q;
                break;
            }
        }
        if (!limit) limit = end; // no sentinel: up to the end of the file
    } else {
        static const char kSentinel[] = "parent_canonical_name";
        limit = findText(p, end, kSentinel, sizeof kSentinel - 1);
        if (!limit) return fail(ScanError::MissingParentName, start - 1);
        mayHoldZero = true; // not looked for by the search
    }
    const char* quote = static_cast<const char*>(os::findLastByte(p, '"', limit - p));
    if (!quote) return fail(ScanError::UnterminatedString, start - 1);
    pos_ = static_cast<std::size_t>(quote + 1 - data_);
    // A zero byte ends the value (a canonical name is short: looked for here).
    if (mayHoldZero) quote = findFirstOf(p, quote, '\0', '\0', '\0');
    return finishString(p, static_cast<std::size_t>(quote - p), false, false);
}

} // namespace mkr
