#include "io/scanner.h"

#include "os/os.h"
#include "store/bytes.h"
#include "store/pages.h"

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

Scanner::Scanner(ScanSource& source, std::uint64_t sizeHint, StringPool& pool, Arena* copies,
                 std::size_t readStep)
    : data_(nullptr), size_(0), pool_(pool), copies_(copies ? *copies : pool.arena()),
      source_(&source), readStep_(std::max(readStep, 2 * kMargin)), sizeHint_(sizeHint),
      atEnd_(false), fastLimit_(0) {}

Scanner::~Scanner() {
    if (buffer_) freePages(buffer_, capacity_);
}

void Scanner::reserveBuffer(std::size_t minimum) {
    if (buffer_ && capacity_ >= minimum) {
        if (data_ != buffer_ && size_) std::memmove(buffer_, data_, size_);
        data_ = buffer_;
        return;
    }
    // A small input takes little more than its size; a long string twice the
    // buffer each time, but not much more than what is left of the input.
    std::size_t want;
    if (!buffer_) {
        want = sizeHint_ < readStep_ ? static_cast<std::size_t>(sizeHint_) + 1 : readStep_;
        want = std::max(want, 4 * kMargin);
    } else {
        want = 2 * capacity_;
        if (sizeHint_ > base_ + size_ && sizeHint_ - base_ < want)
            want = static_cast<std::size_t>(sizeHint_ - base_) + 1;
    }
    want = pageBlockSize(std::max(want, minimum));
    char* bigger = static_cast<char*>(allocatePages(want));
    if (size_) std::memcpy(bigger, data_, size_);
    if (buffer_) freePages(buffer_, capacity_);
    buffer_ = bigger;
    capacity_ = want;
    data_ = buffer_;
}

bool Scanner::refill(std::size_t keep, bool whole) {
    if (atEnd_) return true;
    if (!whole && source_->lends() && size_ - keep <= ScanSource::kHeadroom)
        return refillLent(keep);
    if (keep > 0) {
        // Drop what is before keep, counting its lines for lineAt.
        droppedLines_ += countLineFeeds(data_, keep);
        data_ += keep;
        base_ += keep;
        pos_ -= keep;
        size_ -= keep;
    }
    // The kept bytes go to the front of the scanner's own buffer, which
    // grows when they fill it (a long string) or is made now.
    reserveBuffer(size_ + 1);
    if (lent_) {
        source_->giveBack(lent_);
        lent_ = nullptr;
    }
    // A step at a time, so that what was read is still in the processor's
    // cache when it is scanned; for a string that runs on, up to the end of
    // the buffer, so that reading it again stays linear in its length.
    bool ok = true;
    while (size_ < capacity_) {
        std::size_t step = capacity_ - size_;
        if (!whole) step = std::min(step, readStep_);
        std::ptrdiff_t n = source_->read(buffer_ + size_, step);
        if (n <= 0) {
            atEnd_ = true;
            ok = n == 0;
            break;
        }
        size_ += static_cast<std::size_t>(n);
        if (!whole && size_ - pos_ >= readStep_) break;
    }
    setFastLimit();
    return ok;
}

bool Scanner::refillLent(std::size_t keep) {
    // The line feeds before keep: those that the source has handed over so
    // far (it counts them as it reads, on its own thread) less those of the
    // rest, which is short; a source that does not count them leaves it to
    // the scanner.
    const std::int64_t handed = source_->lineFeedsHandedOver();
    ScanSource::Chunk chunk = source_->borrow();
    if (chunk.size <= 0) {
        atEnd_ = true;
        setFastLimit();
        return chunk.size == 0;
    }
    const std::size_t rest = size_ - keep;
    if (handed >= 0)
        droppedLines_ = handed - countLineFeeds(data_ + keep, rest);
    else
        droppedLines_ += countLineFeeds(data_, keep);
    if (rest) std::memcpy(chunk.data - rest, data_ + keep, rest);
    if (lent_) source_->giveBack(lent_);
    lent_ = chunk.data;
    data_ = chunk.data - rest;
    base_ += keep;
    pos_ -= keep;
    size_ = rest + static_cast<std::size_t>(chunk.size);
    setFastLimit();
    return true;
}

void Scanner::endInput() {
    size_ = pos_;
    atEnd_ = true;
    setFastLimit();
}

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
    offset = std::clamp(offset, base_, base_ + size_);
    if (countedTo_ < base_ || offset < countedTo_) {
        countedTo_ = base_;
        linesBefore_ = droppedLines_;
    }
    linesBefore_ += countLineFeeds(data_ + (countedTo_ - base_), offset - countedTo_);
    countedTo_ = offset;
    return static_cast<int>(std::min<std::int64_t>(linesBefore_ + 1, INT_MAX));
}

int Scanner::fail(ScanError e, std::size_t at) {
    error = e;
    errorPosition = base_ + at;
    // Nothing more is read.
    pos_ = size_;
    atEnd_ = true;
    setFastLimit();
    return kTokenError;
}

int Scanner::nextToken() {
    for (;;) {
        // Every token but a string is read whole from what is in view.
        if (size_ - pos_ < kMargin && !atEnd_ && !refill(pos_))
            return fail(ScanError::ReadFailed, pos_);
        const unsigned char* d = reinterpret_cast<const unsigned char*>(data_);
        // White space and stray characters, a run at a time.
        while (pos_ < size_ && kTables.cls[d[pos_]] == kSkip)
            ++pos_;
        if (size_ - pos_ < kMargin && !atEnd_) continue;
        if (pos_ >= size_) return kTokenEnd;
        unsigned char c = d[pos_];
        switch (kTables.cls[c]) {
        case kSkip:
            continue;
        case kZero:
            // The input ends here: an error at the end names this line, and
            // nothing after it is read.
            endInput();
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
    RawSearch search;
    for (;;) {
        std::size_t start = pos_ + 1; // after the opening quote
        const bool normal = mode == StringMode::Normal;
        int token = normal ? readNormalString(start) : readRawString(start, search);
        if (token != kNeedInput) return token;
        // The string may run past what is in view: keep it from its opening
        // quote and read on. A raw string's search goes on where it stopped,
        // a step at a time; a normal string is read again from its start, so
        // the buffer is filled to keep that linear in its length.
        if (!refill(pos_, normal)) return fail(ScanError::ReadFailed, pos_);
    }
}

MKR_INLINE int Scanner::finishString(const char* text, std::size_t size, bool mayHoldZero) {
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
    case StringStore::Kept:
        stringValue = keptIn->copyText(text, size);
        break;
    case StringStore::Transient:
        stringValue = text;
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
        return finishString(p, static_cast<std::size_t>(special - p), false);
    }
    // An escape or a zero byte: the string ends at the first quote that no
    // backslash takes (a backslash takes the byte after it).
    const char* quote = special;
    while (quote < end && *quote != '"') {
        if (*quote == '\\') {
            if (end - quote < 2) {
                quote = end; // the byte it takes is not in view
                break;
            }
            quote += 2;
        } else {
            ++quote; // a zero byte
        }
        quote = findFirstOf(quote, end, '"', '\\', '"');
    }
    if (quote >= end) return atEnd_ ? fail(ScanError::UnterminatedString, start - 1) : kNeedInput;
    // The value: every byte but a backslash that stands before a quote.
    scratch_.resize(static_cast<std::size_t>(quote - p));
    char* out = scratch_.data();
    for (const char* from = p;;) {
        const auto* backslash = static_cast<const char*>(
            std::memchr(from, '\\', static_cast<std::size_t>(quote - from)));
        const char* stop = backslash ? backslash : quote;
        std::memcpy(out, from, static_cast<std::size_t>(stop - from));
        out += stop - from;
        if (!backslash) break;
        if (backslash[1] != '"') *out++ = '\\';
        *out++ = backslash[1];
        from = backslash + 2;
    }
    pos_ = static_cast<std::size_t>(quote + 1 - data_);
    return finishString(scratch_.data(), static_cast<std::size_t>(out - scratch_.data()));
}

// A raw string: its value runs to the last double quote before the mode's
// sentinel, and nothing in it is interpreted. Reading goes on after that quote.
int Scanner::readRawString(std::size_t start, RawSearch& search) {
    const char* p = data_ + start;
    const char* end = data_ + size_;
    const char* limit = nullptr; // the search point; the value ends before it
    bool mayHoldZero = search.sawZero;
    // A sentinel that began in the last bytes searched is looked at again.
    auto resume = [&](std::size_t overlap) {
        return p + (search.searched > overlap ? search.searched - overlap : 0);
    };
    if (mode == StringMode::LongMessage) {
        // The first "(location" or "(tool", whichever comes first; found in one
        // pass, so a file without locations is never searched to its end for
        // every message.
        // The same pass notes a zero byte, which would end the value.
        for (const char* q = resume(8); q < end; ++q) {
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
        if (!limit && !atEnd_) {
            search = {static_cast<std::size_t>(end - p), mayHoldZero};
            return kNeedInput;
        }
        if (!limit) limit = end; // no sentinel: up to the end of the file
    } else {
        static const char kSentinel[] = "parent_canonical_name";
        limit = findText(resume(sizeof kSentinel - 2), end, kSentinel, sizeof kSentinel - 1);
        if (!limit && !atEnd_) {
            search.searched = static_cast<std::size_t>(end - p);
            return kNeedInput;
        }
        if (!limit) return fail(ScanError::MissingParentName, start - 1);
        mayHoldZero = true; // not looked for by the search
    }
    const char* quote = static_cast<const char*>(os::findLastByte(p, '"', limit - p));
    if (!quote) return fail(ScanError::UnterminatedString, start - 1);
    pos_ = static_cast<std::size_t>(quote + 1 - data_);
    // A zero byte ends the value (a canonical name is short: looked for here).
    if (mayHoldZero) quote = findFirstOfWithin(p, quote, end, '\0', '\0', '\0');
    return finishString(p, static_cast<std::size_t>(quote - p), false);
}

} // namespace mkr
