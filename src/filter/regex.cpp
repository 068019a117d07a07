#include "filter/regex.h"

#include <algorithm>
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

// Substring contents are hashed as polynomials modulo the prime 2^61 - 1.
constexpr std::uint64_t kHashPrime = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kHashBase = 0x1f3d5b79a2c4e68bULL % kHashPrime;

// a * b modulo 2^61 - 1, for a and b below it, without a wider integer type.
std::uint64_t mulMod(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a1 = a >> 32, a0 = a & 0xffffffffU;
    const std::uint64_t b1 = b >> 32, b0 = b & 0xffffffffU;
    const std::uint64_t high = a1 * b1;             // weight 2^64, which is 8
    const std::uint64_t middle = a1 * b0 + a0 * b1; // weight 2^32
    const std::uint64_t low = a0 * b0;
    std::uint64_t r = (high << 3) + (middle >> 29) + ((middle & ((1U << 29) - 1)) << 32) +
                      (low >> 61) + (low & kHashPrime);
    r = (r & kHashPrime) + (r >> 61);
    return r >= kHashPrime ? r - kHashPrime : r;
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A hash set of fixed-size entries (open addressing, linear probing): each
// entry is `width` words, a key and then a value. The caller hashes keys and
// says which stored keys equal its own, so a hash collision never merges two
// keys. Its memory is charged to the search's budget.
class EntryTable {
  public:
    explicit EntryTable(std::size_t width = 1) : width_(width) {}

    std::size_t size() const { return used_; }
    std::size_t bytes() const { return hashes_.size() * (width_ + 1) * sizeof(std::uint64_t); }

    // The entry whose hash is `hash` and whose key `same` accepts, or nullptr.
    template <typename Same> std::uint64_t* find(std::uint64_t hash, Same same) {
        if (used_ == 0) return nullptr;
        const std::size_t i = slotFor(hash, same);
        return hashes_[i] != 0 ? &entries_[i * width_] : nullptr;
    }

    // That entry, added zero-filled (its key to be written by the caller)
    // when missing; nullptr when the table would have to grow past `budget`
    // bytes, which are then taken from it.
    template <typename Same>
    std::uint64_t* insert(std::uint64_t hash, Same same, std::size_t& budget) {
        if (std::uint64_t* e = find(hash, same)) return e;
        if ((used_ + 1) * 2 > hashes_.size() && !grow(budget)) return nullptr;
        const std::size_t i = slotFor(hash, same);
        hashes_[i] = hash;
        ++used_;
        return &entries_[i * width_];
    }

    // Empties the table and gives its memory back to the budget.
    void clear(std::size_t& budget) {
        budget += bytes();
        hashes_ = {};
        entries_ = {};
        used_ = 0;
    }

  private:
    template <typename Same> std::size_t slotFor(std::uint64_t hash, Same same) const {
        const std::size_t mask = hashes_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask)
            if (hashes_[i] == 0 || (hashes_[i] == hash && same(&entries_[i * width_]))) return i;
    }

    bool grow(std::size_t& budget) {
        const std::size_t capacity = hashes_.empty() ? 256 : hashes_.size() * 2;
        const std::size_t bytes = capacity * (width_ + 1) * sizeof(std::uint64_t);
        if (bytes > budget) return false;
        std::vector<std::uint64_t> hashes, entries;
        try {
            hashes.assign(capacity, 0);
            entries.assign(capacity * width_, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const std::size_t mask = capacity - 1;
        for (std::size_t j = 0; j < hashes_.size(); ++j) {
            if (hashes_[j] == 0) continue;
            std::size_t i = hashes_[j] & mask;
            while (hashes[i] != 0)
                i = (i + 1) & mask;
            hashes[i] = hashes_[j];
            std::copy_n(&entries_[j * width_], width_, &entries[i * width_]);
        }
        budget = budget - bytes + this->bytes();
        hashes_.swap(hashes);
        entries_.swap(entries);
        return true;
    }

    std::size_t width_;
    std::size_t used_ = 0;
    std::vector<std::uint64_t> hashes_; // 0 for a free entry
    std::vector<std::uint64_t> entries_;
};

// One search of one text. Plain backtracking, optionally with a failure memo.
//
// The memo. Every starred item s is followed by its continuation c (the item
// after it), and only s's loop runs the program from c. Programs are linear,
// so every path that reaches c has run every item before it, and whether
// running from c at text position q succeeds depends only on (c, q) and on the
// registers that a back-reference at or after c reads and that were set
// before c:
// - A back-reference placed after its group's close reads the positions
//   recorded on the current path. One placed before it, or naming a group
//   that does not exist, always finds the group not closed, since no path gets
//   past it without ending the search with -1; it reads nothing.
// - For a group that such a back-reference reads and that closed before c,
//   only the group's text counts (back-references compare text), so paths
//   whose group texts are equal, wherever they lie, share their failures.
//   Each distinct text gets a number, found by comparing texts byte for byte.
// - For a group that opened before c and closes after it, its start counts.
// - Groups that open at or after c are set again on every path from c.
// Each failed (c, q, those text numbers and starts) is recorded and never run
// again: in a bitset over q where c depends on no register, else in a hash
// set of exact keys (register key, q / 128) holding 128 bits for q. Hashes
// only place entries: a collision costs time, never a wrong result. Only
// results of 0 are recorded: 1 and -1 end the whole search. Pruning subtrees
// that are known to fail keeps the order in which the others run, and so the
// first match and its group positions, as plain backtracking has them.
//
// Starred character items scan their longest run first and try its ends from
// the longest down, each loop starting at the end of the run or just below an
// end known to fail. So whenever an end x is recorded, every end above x up
// to the end of its run of accepted characters has failed as well (under the
// same registers, which the loop does not change), and a scan may stop at the
// first recorded end it meets and try only the ends below it. Each recorded
// key then runs at most once and each scanned character is new: the work is
// linear in the text for each starred item and register key reached, so a
// small power of the text length with back-references, linear without.
//
// The memo is allocated on first use; in Bounded mode only once a search has
// taken kMemoAfterSteps steps, so short searches allocate nothing. All of it
// stays within the byte budget given to exec. When a hash set cannot grow,
// every hash set is emptied and recording starts again (text numbers are
// never reused, so keys held by the loops under way stay exact); a bitset
// that does not fit is not made. Forgetting failures is always sound (the
// argument above needs every recorded end to have failed, not every failed
// end to be recorded); it is only slower.
class Matcher {
  public:
    Matcher(const unsigned char* prog, const char** starts, const char** ends, const char* text,
            MatchMode mode, std::size_t memoBytes)
        : prog_(prog), starts_(starts), ends_(ends), text_(text), mode_(mode), budget_(memoBytes) {}

    int search(bool anchored);

  private:
    static constexpr std::size_t kPageBits = 128;
    static constexpr std::size_t kPageWords = kPageBits / 64;

    struct Slot {
        bool memoisable = false;
        // The groups whose registers the outcome depends on; closed: the group
        // also closed before the continuation (its text counts), else its start.
        std::size_t groupCount = 0;
        unsigned char groups[CP::kMaxGroups] = {};
        bool closed[CP::kMaxGroups] = {};
        std::vector<std::uint64_t> bits; // no groups: bit q set when running from q fails
        // With groups: entries (page, register key, kPageWords words of bits).
        EntryTable pages;
    };

    // The failures of one continuation under the registers of the current path.
    struct Memo {
        Slot* slot = nullptr;
        std::uint64_t key[CP::kMaxGroups]; // per group: its text's number, or its start
        std::uint64_t keyHash = 0;
    };

    int run(std::size_t pc, const char* lp);
    int starOfChars(std::size_t pc, std::size_t next, const char* lp);
    int starOfCopies(std::size_t pc, std::size_t next, const char* lp);
    bool accepts(std::size_t pc, char ch) const;
    bool groupText(unsigned char g, const char*& from, std::size_t& length) const;
    bool openMemo(std::size_t next, Memo& memo);
    bool textNumber(unsigned char g, std::uint64_t& number);
    bool known(const Memo& memo, std::size_t q);
    void forget();
    void record(const Memo& memo, std::size_t q);
    std::uint64_t contentHash(std::size_t from, std::size_t length) const;
    bool analyse();

    std::size_t at(const char* p) const { return static_cast<std::size_t>(p - text_); }
    static std::uint64_t pageHash(const Memo& memo, std::uint64_t page) {
        const std::uint64_t h = mix(memo.keyHash ^ (page * 0x9e3779b97f4a7c15ULL));
        return h != 0 ? h : 1;
    }
    static auto samePage(const Memo& memo, std::uint64_t page) {
        return [&memo, page](const std::uint64_t* e) {
            return e[0] == page && std::equal(memo.key, memo.key + memo.slot->groupCount, e + 1);
        };
    }

    const unsigned char* prog_;
    const char** starts_;
    const char** ends_;
    const char* text_;
    MatchMode mode_;
    std::size_t budget_; // bytes the memo may still allocate
    std::uint64_t steps_ = 0;
    bool memoStarted_ = false;
    bool memoUsable_ = false;
    std::size_t textLength_ = 0;
    // Continuation -> slot, -1 none; filled by analyse().
    std::array<std::int16_t, CP::kProgramSize + 1> slotOf_;
    std::vector<Slot> slots_;
    // The distinct group texts met: entries (start, length, number).
    EntryTable texts_{3};
    std::uint64_t nextNumber_ = 0;
    // The last text numbered for each group, by its registers.
    const char* numberedStart_[CP::kMaxGroups] = {};
    const char* numberedEnd_[CP::kMaxGroups] = {};
    std::uint64_t numbered_[CP::kMaxGroups] = {};
    // Content hashes of the text's prefixes and the powers of the base; empty
    // when they do not fit the budget (contentHash then samples bytes).
    std::vector<std::uint64_t> prefixHash_;
    std::vector<std::uint64_t> powers_;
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
    Memo memo;
    const bool memoised = openMemo(next, memo);
    if (memoised && known(memo, at(lp))) return 0;
    const char* top = lp;
    while (accepts(pc, *top) && !(memoised && known(memo, at(top + 1))))
        ++top;
    steps_ += static_cast<std::uint64_t>(top - lp);
    for (const char* q = top;; --q) {
        if (const int r = run(next, q)) return r;
        if (memoised) record(memo, at(q));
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
    Memo memo;
    const bool memoised = openMemo(next, memo);
    const char* top = lp;
    if (length > 0) {
        while (std::strncmp(from, top, length) == 0)
            top += length;
        steps_ += static_cast<std::uint64_t>(top - lp);
    }
    for (const char* q = top;; q -= length) {
        if (!memoised || !known(memo, at(q))) {
            if (const int r = run(next, q)) return r;
            if (memoised) record(memo, at(q));
        }
        if (q == lp) return 0;
    }
}

// Prepares the failures of the continuation at next under the current
// registers; false when failures there are not recorded (yet, or at all).
bool Matcher::openMemo(std::size_t next, Memo& memo) {
    if (!memoStarted_) {
        if (mode_ == MatchMode::Plain) return false;
        if (mode_ == MatchMode::Bounded && steps_ < kMemoAfterSteps) return false;
        memoStarted_ = true;
        memoUsable_ = analyse();
    }
    if (!memoUsable_ || next > CP::kProgramSize || slotOf_[next] < 0) return false;
    const auto index = static_cast<std::size_t>(slotOf_[next]);
    Slot& slot = slots_[index];
    if (!slot.memoisable) return false;
    memo.slot = &slot;
    if (slot.groupCount == 0) {
        if (slot.bits.empty()) {
            const std::size_t words = textLength_ / 64 + 1;
            try {
                if (words * sizeof(std::uint64_t) > budget_) throw std::bad_alloc();
                slot.bits.assign(words, 0);
                budget_ -= words * sizeof(std::uint64_t);
            } catch (const std::bad_alloc&) {
                slot.memoisable = false; // go on without a memo here
                return false;
            }
        }
        return true;
    }
    std::uint64_t h = mix(index + 1);
    for (std::size_t k = 0; k < slot.groupCount; ++k) {
        const unsigned char g = slot.groups[k];
        // Both are set on every path to here; checked all the same.
        if (starts_[g] == nullptr) return false;
        if (slot.closed[k]) {
            if (!textNumber(g, memo.key[k])) return false;
        } else {
            memo.key[k] = at(starts_[g]);
        }
        h = mix(h ^ memo.key[k]);
    }
    memo.keyHash = h;
    return true;
}

// The number of the text of closed group g, the same for equal texts
// wherever they lie; false when the group has not closed or the budget
// leaves no room for a new text.
bool Matcher::textNumber(unsigned char g, std::uint64_t& number) {
    const char* start = starts_[g];
    const char* end = ends_[g];
    if (start == nullptr || end == nullptr || end < start) return false;
    if (start == numberedStart_[g] && end == numberedEnd_[g]) {
        number = numbered_[g];
        return true;
    }
    const std::size_t from = at(start);
    const auto length = static_cast<std::size_t>(end - start);
    std::uint64_t hash = mix(mix(length) ^ contentHash(from, length));
    hash = hash != 0 ? hash : 1;
    const auto same = [&](const std::uint64_t* stored) {
        return stored[1] == length &&
               (stored[0] == from || std::memcmp(text_ + stored[0], start, length) == 0);
    };
    std::size_t count = texts_.size();
    std::uint64_t* e = texts_.insert(hash, same, budget_);
    if (e == nullptr) {
        forget();
        count = 0;
        e = texts_.insert(hash, same, budget_);
        if (e == nullptr) return false;
    }
    if (texts_.size() != count) { // a new text
        e[0] = from;
        e[1] = length;
        e[2] = nextNumber_++;
    }
    numberedStart_[g] = start;
    numberedEnd_[g] = end;
    numbered_[g] = number = e[2];
    return true;
}

// The hash of the text from `from` of that length: exact polynomial when the
// prefix hashes fit the budget, else sampled from both ends.
std::uint64_t Matcher::contentHash(std::size_t from, std::size_t length) const {
    if (!prefixHash_.empty()) {
        const std::uint64_t h =
            prefixHash_[from + length] + kHashPrime - mulMod(prefixHash_[from], powers_[length]);
        return h >= kHashPrime ? h - kHashPrime : h;
    }
    std::uint64_t h = length;
    const auto* p = reinterpret_cast<const unsigned char*>(text_ + from);
    const std::size_t sample = length < 16 ? length : 16;
    for (std::size_t i = 0; i < sample; ++i)
        h = h * 131 + p[i] + (std::uint64_t{p[length - 1 - i]} << 32);
    return h;
}

// Whether running from the memo's continuation at q under its registers is
// known to fail.
bool Matcher::known(const Memo& memo, std::size_t q) {
    Slot& slot = *memo.slot;
    if (slot.groupCount == 0) return (slot.bits[q >> 6] >> (q & 63)) & 1;
    const std::uint64_t page = q / kPageBits;
    const std::uint64_t* e = slot.pages.find(pageHash(memo, page), samePage(memo, page));
    if (e == nullptr) return false;
    const std::size_t bit = q % kPageBits;
    return (e[1 + slot.groupCount + bit / 64] >> (bit % 64)) & 1;
}

// Records that running from the memo's continuation at q under its registers
// fails, when the budget allows.
void Matcher::record(const Memo& memo, std::size_t q) {
    Slot& slot = *memo.slot;
    if (slot.groupCount == 0) {
        slot.bits[q >> 6] |= std::uint64_t{1} << (q & 63);
        return;
    }
    const std::uint64_t page = q / kPageBits;
    const std::uint64_t hash = pageHash(memo, page);
    std::size_t count = slot.pages.size();
    std::uint64_t* e = slot.pages.insert(hash, samePage(memo, page), budget_);
    if (e == nullptr) {
        forget();
        count = 0;
        e = slot.pages.insert(hash, samePage(memo, page), budget_);
        if (e == nullptr) return; // not recorded: sound, only slower
    }
    if (slot.pages.size() != count) {
        e[0] = page;
        std::copy_n(memo.key, slot.groupCount, e + 1);
    }
    const std::size_t bit = q % kPageBits;
    e[1 + slot.groupCount + bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Empties every hash set, giving its memory back to the budget. Text numbers
// held by callers stay unique: numbering goes on from where it was, and the
// last number of each group still names its text.
void Matcher::forget() {
    for (Slot& slot : slots_)
        slot.pages.clear(budget_);
    texts_.clear(budget_);
}

// Finds the continuations of the starred items and the registers that each
// depends on. Returns false when the memo cannot be used at all.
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
        if (op == CP::kGroupOpen && g < CP::kMaxGroups) {
            if (openAt[g] != kNone) return false; // a group opened twice: never compiled
            openAt[g] = pc;
        }
        if (op == CP::kGroupClose && g < CP::kMaxGroups) {
            if (closeAt[g] != kNone) return false;
            closeAt[g] = pc;
        }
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
    bool textsCount = false;
    for (std::size_t i = 0; i < continuationCount; ++i) {
        const std::size_t c = continuations[i];
        Slot& slot = slots_[i];
        slot.memoisable = true;
        bool depends[CP::kMaxGroups] = {};
        for (std::size_t k = 0; k < backRefCount; ++k) {
            const BackRef& b = backRefs[k];
            if (b.at < c || b.group >= CP::kMaxGroups) continue;
            const unsigned char g = b.group;
            if (closeAt[g] == kNone || closeAt[g] > b.at) continue; // always -1
            if (openAt[g] > closeAt[g]) slot.memoisable = false;    // never compiled
            if (openAt[g] < c) depends[g] = true;
        }
        for (unsigned char g = 0; g < CP::kMaxGroups; ++g) {
            if (!depends[g]) continue;
            slot.groups[slot.groupCount] = g;
            slot.closed[slot.groupCount] = closeAt[g] < c;
            textsCount = textsCount || closeAt[g] < c;
            ++slot.groupCount;
        }
        if (slot.groupCount > 0) slot.pages = EntryTable(1 + slot.groupCount + kPageWords);
        slotOf_[c] = static_cast<std::int16_t>(i);
    }
    textLength_ = std::strlen(text_);
    // Prefix hashes for numbering group texts, when they take at most a
    // quarter of the budget; else contentHash samples bytes.
    const std::size_t hashBytes = (textLength_ + 1) * 2 * sizeof(std::uint64_t);
    if (textsCount && textLength_ < budget_ / 8 && hashBytes <= budget_ / 4) {
        try {
            prefixHash_.resize(textLength_ + 1);
            powers_.resize(textLength_ + 1);
        } catch (const std::bad_alloc&) {
            prefixHash_.clear();
            powers_.clear();
            return true;
        }
        budget_ -= hashBytes;
        prefixHash_[0] = 0;
        powers_[0] = 1;
        for (std::size_t i = 0; i < textLength_; ++i) {
            prefixHash_[i + 1] =
                mulMod(prefixHash_[i], kHashBase) + static_cast<unsigned char>(text_[i]) + 1;
            if (prefixHash_[i + 1] >= kHashPrime) prefixHash_[i + 1] -= kHashPrime;
            powers_[i + 1] = mulMod(powers_[i], kHashBase);
        }
    }
    return true;
}

} // namespace

int CompiledPattern::exec(const char* text, MatchMode mode, std::size_t memoBytes) noexcept {
    for (int g = 0; g < kMaxGroups; ++g)
        groupStarts_[g] = groupEnds_[g] = nullptr;
    Matcher matcher(program_, groupStarts_, groupEnds_, text != nullptr ? text : "", mode,
                    memoBytes);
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
