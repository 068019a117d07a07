#include "filter/regex.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace mkr {

namespace {

using CP = CompiledPattern;

// Size in bytes of the item at pc, or 0 when no item that can run starts there
// (unknown opcode, or an item that would not fit in the program).
std::size_t itemSize(const unsigned char* prog, std::size_t pc) {
    if (pc >= CP::kProgramSize) return 0;
    std::size_t size = 0;
    switch (prog[pc]) {
    case CP::kAny:
    case CP::kAny | CP::kStar:
    case CP::kEndAnchor:
        size = 1;
        break;
    case CP::kGroupOpen:
    case CP::kLiteral:
    case CP::kLiteral | CP::kStar:
    case CP::kEndMark:
    case CP::kGroupClose:
    case CP::kBackRef:
    case CP::kBackRef | CP::kStar:
        size = 2;
        break;
    case CP::kClass:
    case CP::kClass | CP::kStar:
    case CP::kNegClass:
    case CP::kNegClass | CP::kStar:
        if (pc + 1 >= CP::kProgramSize) return 0;
        size = std::size_t{prog[pc + 1]} + 1; // count byte counts itself
        if (size < 2) return 0;
        break;
    default:
        return 0;
    }
    return pc + size <= CP::kProgramSize ? size : 0;
}

bool isStarredCharItem(unsigned char op) {
    return op == (CP::kLiteral | CP::kStar) || op == (CP::kAny | CP::kStar) ||
           op == (CP::kClass | CP::kStar) || op == (CP::kNegClass | CP::kStar);
}

// Writes the program while a pattern is compiled; every write is bounds-checked.
class ProgramWriter {
  public:
    explicit ProgramWriter(unsigned char* prog) : prog_(prog) {}

    std::size_t pos() const { return pos_; }
    bool put(unsigned char byte) {
        if (pos_ >= CP::kProgramSize) return false;
        prog_[pos_++] = byte;
        return true;
    }
    // Fewer bytes remain than the end mark needs.
    bool full() const { return CP::kProgramSize - pos_ < 2; }

  private:
    unsigned char* prog_;
    std::size_t pos_ = 0;
};

// Compiles a class whose opening `[` has been read; sp is just past it and is
// left just past the closing `]`. Returns nullptr or an error text.
const char* compileClass(const unsigned char*& sp, ProgramWriter& out, unsigned char* prog) {
    unsigned char op = CP::kClass;
    if (*sp == '^') {
        op = CP::kNegClass;
        ++sp;
    }
    out.put(op); // room for both is ensured by the check after the last item
    const std::size_t countAt = out.pos();
    out.put(0);

    int members = 0;
    auto addMember = [&](unsigned char m) -> bool {
        if (++members > CP::kMaxClassMembers) return false;
        if (!out.put(m)) return false;
        return !out.full();
    };

    // The first member is taken literally, so `]` and `-` can come first.
    unsigned char c = *sp;
    if (c == '\0') return kRegexMissingBracket;
    ++sp;
    if (!addMember(c)) return kRegexTooLong;
    for (;;) {
        c = *sp;
        if (c == '\0') return kRegexMissingBracket;
        ++sp;
        if (c == ']') break;
        if (c == '-') {
            // A range from the previous member, unless `-` is the last member.
            const unsigned char end = *sp;
            if (end == '\0') return kRegexMissingBracket;
            ++sp;
            if (end == ']') {
                if (!addMember('-')) return kRegexTooLong;
                break;
            }
            const int from = static_cast<signed char>(prog[out.pos() - 1]);
            const int to = static_cast<signed char>(end);
            for (int v = from + 1; v < to; ++v)
                if (!addMember(static_cast<unsigned char>(v))) return kRegexTooLong;
            c = end;
        }
        if (!addMember(c)) return kRegexTooLong;
    }
    prog[countAt] = static_cast<unsigned char>(members + 1);
    return nullptr;
}

} // namespace

const char* CompiledPattern::compile(const char* pattern) {
    if (pattern == nullptr || *pattern == '\0')
        return program_[0] == 0 ? kRegexNoPrevious : nullptr;
    const char* error = compileInto(pattern);
    if (error != nullptr) program_[0] = 0;
    return error;
}

const char* CompiledPattern::compileInto(const char* pattern) {
    const auto* sp = reinterpret_cast<const unsigned char*>(pattern);
    ProgramWriter out(program_);
    std::ptrdiff_t lastItem = -1; // where the item that `*` would star begins
    int groupCount = 0;
    int openGroups[kMaxGroups];
    int openDepth = 0;

    anchored_ = 0;
    if (*sp == '^') {
        anchored_ = 1;
        ++sp;
    }
    for (;;) {
        const unsigned char c = *sp++;
        if (c != '*') lastItem = static_cast<std::ptrdiff_t>(out.pos());
        bool literal = false;
        unsigned char literalChar = c;
        switch (c) {
        case '\0':
            if (openDepth > 0) return kRegexUnmatchedOpen;
            out.put(kEndMark);
            out.put(0);
            return nullptr;
        case '.':
            out.put(kAny);
            break;
        case '*':
            // Literal at the start or after a group bracket; such a star does
            // not become the last item, so `**` there is two literal stars.
            if (lastItem < 0 || program_[lastItem] == kGroupOpen ||
                program_[lastItem] == kGroupClose)
                literal = true;
            else
                program_[lastItem] |= kStar;
            break;
        case '$':
            if (*sp == '\0')
                out.put(kEndAnchor);
            else
                literal = true;
            break;
        case '[':
            if (const char* error = compileClass(sp, out, program_)) return error;
            break;
        case '\\': {
            const unsigned char next = *sp;
            if (next == '\0') { // a trailing backslash stands for itself
                literal = true;
                break;
            }
            ++sp;
            if (next == '(') {
                if (groupCount == kMaxGroups) return kRegexTooManyGroups;
                openGroups[openDepth++] = groupCount;
                out.put(kGroupOpen);
                out.put(static_cast<unsigned char>(groupCount++));
            } else if (next == ')') {
                if (openDepth == 0) return kRegexUnmatchedClose;
                out.put(kGroupClose);
                out.put(static_cast<unsigned char>(openGroups[--openDepth]));
            } else if (next >= '1' && next <= '9') {
                out.put(kBackRef);
                out.put(static_cast<unsigned char>(next - '1'));
            } else {
                literal = true;
                literalChar = next;
            }
            break;
        }
        default:
            literal = true;
            break;
        }
        if (literal) {
            out.put(kLiteral);
            out.put(literalChar);
        }
        if (out.full()) return kRegexTooLong;
    }
}

namespace {

// After this many steps a Bounded search starts recording failures.
constexpr std::uint64_t kMemoAfterSteps = std::uint64_t{1} << 16;

// One search of one text. Plain backtracking, optionally with a failure memo.
//
// The memo. Every starred item s is followed by its continuation c (the item
// after it), and only s's loop runs the program from c. Whether running from c
// at text position q succeeds depends on (c, q) alone unless a back-reference
// at or after c reads a group opened before c. A back-reference placed after
// its group's close reads the positions recorded on the current path; one
// placed before it, or naming a group that does not exist, always finds the
// group not closed, since no path gets past it without ending the search with
// -1. So c is memoisable when every back-reference at or after c that follows
// its group's close names a group opened at or after c. For a memoisable c,
// each failed q is recorded in a bitset and never run again. Only results of
// 0 are recorded: 1 and -1 end the whole search. Pruning subtrees that are
// known to fail keeps the order in which the others run, and so the first
// match and its group positions, as plain backtracking has them.
//
// Starred character items scan their longest run first and try its ends from
// the longest down, each loop starting at the end of the run or just below an
// end already known to fail. So whenever an end x is recorded, every end above
// x up to the end of its run of accepted characters has failed as well, and a
// scan may stop at the first recorded end it meets and try only the ends below
// it. Each (continuation, position) pair then runs at most once and each
// scanned character is new: the work grows linearly with the text for each
// starred item. The memo costs one bit per text position for each memoised
// continuation, allocated on first use; in Bounded mode only once a search
// has taken kMemoAfterSteps steps, so short searches allocate nothing.
//
// Continuations that are not memoisable keep plain backtracking, as does the
// copy count of a starred back-reference: patterns that back-reference a group
// across starred items can still take time as a power of the text length.
class Matcher {
  public:
    Matcher(const unsigned char* prog, const char** starts, const char** ends, const char* text,
            MatchMode mode)
        : prog_(prog), starts_(starts), ends_(ends), text_(text), mode_(mode) {}

    int search(bool anchored);

  private:
    struct Slot {
        bool memoisable = false;
        std::vector<std::uint64_t> failed; // bit q: running from here at q fails
    };

    int run(std::size_t pc, const char* lp);
    int starOfChars(std::size_t pc, std::size_t next, const char* lp);
    int starOfCopies(std::size_t pc, std::size_t next, const char* lp);
    bool accepts(std::size_t pc, char ch) const;
    bool groupText(unsigned char g, const char*& from, std::size_t& length) const;
    std::uint64_t* memoFor(std::size_t next);
    bool analyse();

    std::size_t at(const char* p) const { return static_cast<std::size_t>(p - text_); }
    static bool test(const std::uint64_t* bits, std::size_t i) {
        return (bits[i >> 6] >> (i & 63)) & 1;
    }
    static void set(std::uint64_t* bits, std::size_t i) {
        bits[i >> 6] |= std::uint64_t{1} << (i & 63);
    }

    const unsigned char* prog_;
    const char** starts_;
    const char** ends_;
    const char* text_;
    MatchMode mode_;
    std::uint64_t steps_ = 0;
    bool memoStarted_ = false;
    bool memoUsable_ = false;
    std::size_t textLength_ = 0;
    // Continuation -> slot, -1 none; filled by analyse().
    std::array<std::int16_t, CP::kProgramSize + 1> slotOf_;
    std::vector<Slot> slots_;
};

// Runs attempts in the order of the search: anchored, only at the start;
// after a leading unstarred literal, where the text holds that character;
// else at every position up to and including the terminating zero.
int Matcher::search(bool anchored) {
    if (anchored) return run(0, text_);
    if (prog_[0] == CP::kLiteral) {
        const char first = static_cast<char>(prog_[1]);
        for (const char* s = std::strchr(text_, first); s != nullptr; s = std::strchr(s + 1, first))
            if (const int r = run(0, s)) return r;
        return 0;
    }
    for (const char* s = text_;; ++s) {
        if (const int r = run(0, s)) return r;
        if (*s == '\0') return 0;
    }
}

// Matches the program from item pc against the text from lp: 1 when the rest
// of the program matches there, 0 when it does not, -1 on an item that
// cannot run.
int Matcher::run(std::size_t pc, const char* lp) {
    for (;;) {
        ++steps_;
        const std::size_t size = itemSize(prog_, pc);
        if (size == 0) return -1;
        const unsigned char op = prog_[pc];
        const std::size_t next = pc + size;
        switch (op) {
        case CP::kLiteral:
            if (*lp != static_cast<char>(prog_[pc + 1])) return 0;
            ++lp;
            break;
        case CP::kAny:
        case CP::kClass:
        case CP::kNegClass:
            if (!accepts(pc, *lp)) return 0;
            ++lp;
            break;
        case CP::kEndAnchor:
            if (*lp != '\0') return 0;
            break;
        case CP::kEndMark:
            return 1;
        case CP::kGroupOpen:
        case CP::kGroupClose: {
            const unsigned char g = prog_[pc + 1];
            if (g >= CP::kMaxGroups) return -1;
            (op == CP::kGroupOpen ? starts_ : ends_)[g] = lp;
            break;
        }
        case CP::kBackRef: {
            const char* from = nullptr;
            std::size_t length = 0;
            if (!groupText(prog_[pc + 1], from, length)) return -1;
            if (std::strncmp(from, lp, length) != 0) return 0;
            lp += length;
            break;
        }
        case CP::kBackRef | CP::kStar:
            return starOfCopies(pc, next, lp);
        default: // the starred character items
            return starOfChars(pc, next, lp);
        }
        pc = next;
    }
}

// Whether the unstarred form of the character item at pc accepts ch; the
// terminating zero is never accepted.
bool Matcher::accepts(std::size_t pc, char ch) const {
    if (ch == '\0') return false;
    const unsigned char op = prog_[pc] & ~CP::kStar;
    if (op == CP::kLiteral) return ch == static_cast<char>(prog_[pc + 1]);
    if (op == CP::kAny) return true;
    const std::size_t members = std::size_t{prog_[pc + 1]} - 1;
    const bool found =
        std::memchr(prog_ + pc + 2, static_cast<unsigned char>(ch), members) != nullptr;
    return op == CP::kClass ? found : !found;
}

// The text of group g as the current attempt recorded it; false when the
// group has not closed.
bool Matcher::groupText(unsigned char g, const char*& from, std::size_t& length) const {
    if (g >= CP::kMaxGroups || ends_[g] == nullptr || starts_[g] == nullptr ||
        ends_[g] < starts_[g])
        return false;
    from = starts_[g];
    length = static_cast<std::size_t>(ends_[g] - starts_[g]);
    return true;
}

// Matches the starred character item at pc, then the rest of the program from
// next, against the text from lp: the longest run first, down to none.
int Matcher::starOfChars(std::size_t pc, std::size_t next, const char* lp) {
    std::uint64_t* failed = memoFor(next);
    if (failed != nullptr && test(failed, at(lp))) return 0;
    const char* top = lp;
    while (accepts(pc, *top) && !(failed != nullptr && test(failed, at(top + 1))))
        ++top;
    steps_ += static_cast<std::uint64_t>(top - lp);
    for (const char* q = top;; --q) {
        if (const int r = run(next, q)) return r;
        if (failed != nullptr) set(failed, at(q));
        if (q == lp) return 0;
    }
}

// Matches the starred back-reference at pc, then the rest of the program from
// next, against the text from lp: the most whole copies of the group's text
// first, down to none.
int Matcher::starOfCopies(std::size_t pc, std::size_t next, const char* lp) {
    const char* from = nullptr;
    std::size_t length = 0;
    if (!groupText(prog_[pc + 1], from, length)) return -1;
    std::uint64_t* failed = memoFor(next);
    const char* top = lp;
    if (length > 0) {
        while (std::strncmp(from, top, length) == 0)
            top += length;
        steps_ += static_cast<std::uint64_t>(top - lp);
    }
    for (const char* q = top;; q -= length) {
        if (failed == nullptr || !test(failed, at(q))) {
            if (const int r = run(next, q)) return r;
            if (failed != nullptr) set(failed, at(q));
        }
        if (q == lp) return 0;
    }
}

// The failure bitset of the continuation at next, or nullptr when failures
// there are not recorded (yet, or at all).
std::uint64_t* Matcher::memoFor(std::size_t next) {
    if (!memoStarted_) {
        if (mode_ == MatchMode::Plain) return nullptr;
        if (mode_ == MatchMode::Bounded && steps_ < kMemoAfterSteps) return nullptr;
        memoStarted_ = true;
        memoUsable_ = analyse();
    }
    if (!memoUsable_ || next > CP::kProgramSize || slotOf_[next] < 0) return nullptr;
    Slot& slot = slots_[static_cast<std::size_t>(slotOf_[next])];
    if (!slot.memoisable) return nullptr;
    if (slot.failed.empty()) {
        try {
            slot.failed.assign(textLength_ / 64 + 1, 0);
        } catch (const std::bad_alloc&) {
            slot.memoisable = false; // go on without a memo here
            return nullptr;
        }
    }
    return slot.failed.data();
}

// Finds the continuations of the starred items and which of them may be
// memoised. Returns false when the memo cannot be used at all.
bool Matcher::analyse() {
    struct BackRef {
        std::size_t at;
        unsigned char group;
    };
    constexpr std::size_t kNone = CP::kProgramSize + 1;
    std::size_t openAt[CP::kMaxGroups];
    std::size_t closeAt[CP::kMaxGroups];
    for (int g = 0; g < CP::kMaxGroups; ++g)
        openAt[g] = closeAt[g] = kNone;
    BackRef backRefs[CP::kProgramSize / 2];
    std::size_t backRefCount = 0;
    std::size_t continuations[CP::kProgramSize];
    std::size_t continuationCount = 0;

    slotOf_.fill(-1);
    for (std::size_t pc = 0;;) {
        const std::size_t size = itemSize(prog_, pc);
        if (size == 0 || prog_[pc] == CP::kEndMark) break;
        const unsigned char op = prog_[pc];
        const unsigned char g = prog_[pc + 1];
        if (op == CP::kGroupOpen && g < CP::kMaxGroups) openAt[g] = pc;
        if (op == CP::kGroupClose && g < CP::kMaxGroups) closeAt[g] = pc;
        if ((op & ~CP::kStar) == CP::kBackRef) backRefs[backRefCount++] = {pc, g};
        if (isStarredCharItem(op) || op == (CP::kBackRef | CP::kStar))
            continuations[continuationCount++] = pc + size;
        pc += size;
    }
    try {
        slots_.resize(continuationCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < continuationCount; ++i) {
        const std::size_t c = continuations[i];
        bool memoisable = true;
        for (std::size_t k = 0; k < backRefCount && memoisable; ++k) {
            const BackRef& b = backRefs[k];
            if (b.at < c || b.group >= CP::kMaxGroups) continue;
            const bool closedBefore = closeAt[b.group] < b.at;
            if (closedBefore && openAt[b.group] < c) memoisable = false;
        }
        slots_[i].memoisable = memoisable;
        slotOf_[c] = static_cast<std::int16_t>(i);
    }
    textLength_ = std::strlen(text_);
    return true;
}

} // namespace

int CompiledPattern::exec(const char* text, MatchMode mode) noexcept {
    for (int g = 0; g < kMaxGroups; ++g)
        groupStarts_[g] = groupEnds_[g] = nullptr;
    Matcher matcher(program_, groupStarts_, groupEnds_, text != nullptr ? text : "", mode);
    return matcher.search(anchored_ != 0);
}

CompiledPattern& libraryPattern() {
    static CompiledPattern pattern;
    return pattern;
}

const char* re_comp(const char* pattern) {
    return libraryPattern().compile(pattern);
}

int re_exec(const char* text) {
    return libraryPattern().exec(text);
}

} // namespace mkr
