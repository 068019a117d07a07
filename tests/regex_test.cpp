// The message pattern engine: compiled programs, compile errors, matching
// results, the library-wide pair re_comp/re_exec, bounded work on
// pathological patterns, and a differential check of every search mode
// against a plain backtracker written straight from the matching rules.
#include "filter/regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using mkr::CompiledPattern;
using mkr::MatchMode;
using CP = CompiledPattern;

// The program bytes up to and including the end mark.
std::vector<int> programOf(const CompiledPattern& p) {
    std::vector<int> bytes;
    const unsigned char* prog = p.program();
    for (std::size_t pc = 0; pc < CP::kProgramSize; ++pc) {
        bytes.push_back(prog[pc]);
        if (prog[pc] == CP::kEndMark && pc + 1 < CP::kProgramSize) {
            bytes.push_back(prog[pc + 1]);
            break;
        }
        if (prog[pc] == CP::kClass || prog[pc] == (CP::kClass | CP::kStar) ||
            prog[pc] == CP::kNegClass || prog[pc] == (CP::kNegClass | CP::kStar)) {
            const int count = prog[pc + 1];
            for (int i = 1; i <= count; ++i)
                bytes.push_back(prog[pc + i]);
            pc += static_cast<std::size_t>(count);
        } else if (prog[pc] != CP::kAny && prog[pc] != (CP::kAny | CP::kStar) &&
                   prog[pc] != CP::kEndAnchor) {
            bytes.push_back(prog[++pc]);
        }
    }
    return bytes;
}

TEST(RegexCompile, ItemsAndSizes) {
    struct Case {
        const char* pattern;
        bool anchored;
        std::vector<int> program;
    };
    const Case cases[] = {
        {"^a*.[x-z]\\(\\)\\1*$",
         true,
         {3, 'a', 4, 6, 4, 'x', 'y', 'z', 1, 0, 12, 0, 19, 0, 10, 11, 0}},
        {"[^ab]*.*", false, {9, 3, 'a', 'b', 5, 11, 0}},
        // A star at the start, after `^` or after a group bracket is literal and
        // does not become the last item: `**` there is two literal stars.
        {"**", false, {2, '*', 2, '*', 11, 0}},
        {"^*", true, {2, '*', 11, 0}},
        {"\\(**\\)*", false, {1, 0, 2, '*', 2, '*', 12, 0, 2, '*', 11, 0}},
        {"a**", false, {3, 'a', 11, 0}},
        {"$*", false, {3, '$', 11, 0}},
        {"a$b$", false, {2, 'a', 2, '$', 2, 'b', 10, 11, 0}},
        {"x^", false, {2, 'x', 2, '^', 11, 0}},
        // Groups are numbered by their `\(`, closes by the group they end.
        {"\\(\\(\\)\\)\\(\\)", false, {1, 0, 1, 1, 12, 1, 12, 0, 1, 2, 12, 2, 11, 0}},
        // Back-references are not checked when compiling.
        {"\\9\\1", false, {18, 8, 18, 0, 11, 0}},
        {"\\.\\*\\\\\\n\\0", false, {2, '.', 2, '*', 2, '\\', 2, 'n', 2, '0', 11, 0}},
        // A trailing backslash is a literal backslash.
        {"a\\", false, {2, 'a', 2, '\\', 11, 0}},
        // Class members: the first is literal, a final `-` is a member, an
        // empty range leaves only its end, members repeat, `\` is literal.
        {"[]a]", false, {6, 3, ']', 'a', 11, 0}},
        {"[^]]", false, {8, 2, ']', 11, 0}},
        {"[-a]", false, {6, 3, '-', 'a', 11, 0}},
        {"[a-]", false, {6, 3, 'a', '-', 11, 0}},
        {"[z-a]", false, {6, 3, 'z', 'a', 11, 0}},
        {"[a-c-e]", false, {6, 6, 'a', 'b', 'c', 'd', 'e', 11, 0}},
        {"[aa\\]", false, {6, 4, 'a', 'a', '\\', 11, 0}},
        {"[--/]", false, {6, 4, '-', '.', '/', 11, 0}},
        // Ranges compare signed: bytes from 128 sort below all others.
        {"[a-\xe9]", false, {6, 3, 'a', 0xe9, 11, 0}},
        {"[\xfd-\x01]", false, {6, 6, 0xfd, 0xfe, 0xff, 0x00, 0x01, 11, 0}},
    };
    for (const Case& c : cases) {
        CompiledPattern p;
        ASSERT_EQ(p.compile(c.pattern), nullptr) << c.pattern;
        EXPECT_EQ(p.anchored(), c.anchored) << c.pattern;
        EXPECT_EQ(programOf(p), c.program) << c.pattern;
    }
}

TEST(RegexCompile, Errors) {
    const std::string tenGroups = [] {
        std::string s;
        for (int i = 0; i < 10; ++i)
            s += "\\(";
        return s;
    }();
    std::string sixClasses;
    for (int i = 0; i < 6; ++i)
        sixClasses += "[ -~]";
    struct Case {
        std::string pattern;
        const char* error;
    };
    const Case cases[] = {
        {"[abc", "missing ]"},
        {"[", "missing ]"},
        {"[^", "missing ]"},
        {"[]", "missing ]"},
        {"[a-", "missing ]"}, // the range end is the terminator
        {"\\(a", "unmatched \\("},
        {"\\(\\(a\\)", "unmatched \\("},
        {"a\\)", "unmatched \\)"},
        {"\\(a\\)\\)", "unmatched \\)"},
        {tenGroups, "too many \\(\\) pairs"},
        {sixClasses, "Regular expression too long"},
        {std::string(256, 'a'), "Regular expression too long"},
        {std::string(254, 'a') + "[a]", "Regular expression too long"},
        {std::string(255, 'a') + "[b]", "Regular expression too long"},
        {std::string(255, 'a') + "[", "missing ]"},
        // More members than the count byte can hold, ranges expanded.
        {"[\x01-\x7f]", "Regular expression too long"},
        {"[\x80-\xff]", "Regular expression too long"},
        {"[\xe9-a" + std::string(20, 'x') + "]", "Regular expression too long"},
    };
    for (const Case& c : cases) {
        CompiledPattern p;
        ASSERT_EQ(p.compile("a"), nullptr);
        const char* error = p.compile(c.pattern.c_str());
        ASSERT_NE(error, nullptr) << c.pattern;
        EXPECT_STREQ(error, c.error) << c.pattern;
        // A failed compile leaves a program that matches nothing.
        EXPECT_EQ(p.program()[0], 0) << c.pattern;
        EXPECT_EQ(p.exec("a"), -1) << c.pattern;
        EXPECT_EQ(p.exec(""), -1) << c.pattern;
    }
}

TEST(RegexCompile, LimitsThatStillFit) {
    std::string nineGroups;
    for (int i = 0; i < 9; ++i)
        nineGroups += "\\(";
    for (int i = 0; i < 9; ++i)
        nineGroups += "\\)";
    const std::string fits[] = {
        std::string(255, 'a'),         // 510 bytes and the end mark
        std::string(253, 'a') + "[a]", // 509 bytes
        nineGroups,
        "[\x01-~]", // 126 members
        "[\xe9-a]", // 121 members
    };
    for (const std::string& pattern : fits) {
        CompiledPattern p;
        EXPECT_EQ(p.compile(pattern.c_str()), nullptr) << pattern;
    }
    std::string fiveClasses;
    for (int i = 0; i < 5; ++i)
        fiveClasses += "[ -~]";
    CompiledPattern p;
    EXPECT_EQ(p.compile(fiveClasses.c_str()), nullptr);
    EXPECT_EQ(p.exec("x ~!}abc"), 1);

    ASSERT_EQ(p.compile("x[\x01-~]"), nullptr);
    EXPECT_EQ(p.program()[3], 127);
    EXPECT_EQ(p.exec("x~"), 1);
    EXPECT_EQ(p.exec("x\x7f"), 0);
}

TEST(RegexExec, Results) {
    struct Case {
        const char* pattern;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {".", "x", 1},
        {".", "", 0},
        {"a$b", "a$b", 1},
        {"ab$", "xab", 1},
        {"ab$", "abx", 0},
        {"ab$", "ab\rab", 1}, // `$` is the end of the whole text
        {"x^y", "x^y", 1},
        {"$", "", 1},
        {"$", "abc", 1},
        {"^$", "", 1},
        {"^$", "a", 0},
        {"^", "", 1},
        {"^ab", "ab", 1},
        {"^ab", "xab", 0},
        {"ab", "aab", 1},
        {"*a", "*a", 1},
        {"*a", "a", 0},
        {"^*a", "*a", 1},
        {"^*a", "x*a", 0},
        {"**a", "**a", 1},
        {"**a", "*a", 0},
        {"a**", "", 1},
        {"xa**y", "xaay", 1},
        {"xa**y", "xa*y", 0},
        {"\\(ab\\)*", "ab*", 1},
        {"\\(ab\\)*", "abab", 0},
        {"\\(*a\\)", "*a", 1},
        {"\\(*a\\)", "a", 0},
        {"a*", "", 1},
        {"^a*$", "aaa", 1},
        {"^a*$", "aab", 0},
        {".*b", "aaab", 1},
        {"^.*$", "anything", 1},
        {"a.c", "abc", 1},
        {"a.c", "ac", 0},
        {"a[^b]", "a", 0}, // a class never takes the terminating zero
        {"[^a]", "", 0},
        {"[^a]", "a", 0},
        {"[^a]", "ab", 1},
        {"[]a]", "]", 1},
        {"[]a]", "a", 1},
        {"[]a]", "b", 0},
        {"[a-]", "-", 1},
        {"[a-]", "b", 0},
        {"[z-a]", "z", 1},
        {"[z-a]", "a", 1},
        {"[z-a]", "m", 0},
        {"[a-c-e]", "d", 1},
        {"[a-c-e]", "f", 0},
        {"[a-\xe9]", "\xe9", 1},
        {"[a-\xe9]", "b", 0},
        {"[\xe9-a]", "0", 1},
        {"[\xe9-a]", "\xf0", 1},
        {"[\xe9-a]", "\xe8", 0},
        {"[\xe9-a]", "b", 0},
        {"[^\xe9]", "\xe9", 0},
        {"\xe9*x", "\xe9\xe9x", 1},
        {"[\\n]", "\\", 1},
        {"[\\n]", "n", 1},
        {"\\.", "a", 0},
        {"\\.", ".", 1},
        {"\\n", "n", 1},
        {"\\\\", "\\", 1},
        {"a\\", "a\\", 1},
        {"a\\", "a", 0},
        {"\\0", "0", 1},
        {"A", "a", 0}, // no case folding
        {"a+", "a+", 1},
        {"a+", "aa", 0},
        // Groups and back-references.
        {"\\(a*\\)b\\1", "aabaa", 1},
        {"\\(a*\\)b\\1", "aaba", 1},
        {"\\(a*\\)b\\1", "x", 0},
        {"\\(a\\(b\\)\\)\\2\\1", "abbab", 1},
        {"\\(a\\(b\\)\\)\\2\\1", "abab", 0},
        {"\\(ab\\)\\1*c", "ababc", 1},
        {"\\(ab\\)\\1*c", "abc", 1},
        {"\\(ab\\)\\1*c", "ac", 0},
        {"^\\(ab\\)\\1*$", "ababa", 0},
        {"\\(\\)\\1*x", "x", 1}, // an empty group gives zero copies
        {"\\(\\)\\1*x", "y", 0},
        {"\\(a*\\)\\1*b", "aaab", 1},
        {"\\(.\\)\\1", "abccd", 1},
        {"\\(.\\)\\1", "abcd", 0},
        // A back-reference to a group that has not closed cannot run.
        {"\\1", "", -1},
        {"\\1", "abc", -1},
        {"\\1*", "abc", -1},
        {"\\(a\\1\\)", "aa", -1},
        {"\\(a\\)b\\2", "ab", -1},
        {"\\(a\\)b\\2", "b", 0}, // never reached
        {"x\\1", "yy", 0},       // attempts only where `x` occurs
        {"x\\1", "yx", -1},
        {"a*\\1", "", -1},
    };
    for (const Case& c : cases) {
        CompiledPattern p;
        ASSERT_EQ(p.compile(c.pattern), nullptr) << c.pattern;
        for (MatchMode mode : {MatchMode::Bounded, MatchMode::Memoised, MatchMode::Plain})
            EXPECT_EQ(p.exec(c.text, mode), c.expected)
                << "/" << c.pattern << "/ on \"" << c.text << "\" mode " << static_cast<int>(mode);
    }
}

TEST(RegexExec, GroupPositionsOfTheFirstMatch) {
    CompiledPattern p;
    ASSERT_EQ(p.compile("\\(a*\\)b"), nullptr);
    const char* text = "xaab";
    ASSERT_EQ(p.exec(text), 1);
    EXPECT_EQ(p.groupStart(0), text + 1);
    EXPECT_EQ(p.groupEnd(0), text + 3);
    EXPECT_EQ(p.groupStart(1), nullptr);

    // Found from the second character: the first attempt fails.
    ASSERT_EQ(p.compile("\\(a*\\)b\\1"), nullptr);
    const char* text2 = "aaba";
    ASSERT_EQ(p.exec(text2), 1);
    EXPECT_EQ(p.groupStart(0), text2 + 1);
    EXPECT_EQ(p.groupEnd(0), text2 + 2);
}

TEST(RegexExec, NullTextIsEmpty) {
    CompiledPattern p;
    ASSERT_EQ(p.compile("^$"), nullptr);
    EXPECT_EQ(p.exec(nullptr), 1);
}

TEST(RegexExec, NothingCompiled) {
    CompiledPattern p;
    EXPECT_EQ(p.exec("abc"), -1);
    EXPECT_EQ(p.exec(""), -1);
    EXPECT_STREQ(p.compile(""), "No previous regular expression");
    EXPECT_STREQ(p.compile(nullptr), "No previous regular expression");
}

TEST(RegexLibraryPattern, CompileKeepAndEmpty) {
    EXPECT_STREQ(mkr::re_comp("[abc"), "missing ]");
    EXPECT_STREQ(mkr::re_comp(""), "No previous regular expression");
    EXPECT_EQ(mkr::re_exec("abc"), -1);

    EXPECT_EQ(mkr::re_comp("b.$"), nullptr);
    EXPECT_EQ(mkr::re_exec("abc"), 1);
    // An empty or null pattern keeps the compiled expression.
    EXPECT_EQ(mkr::re_comp(""), nullptr);
    EXPECT_EQ(mkr::re_comp(nullptr), nullptr);
    EXPECT_EQ(mkr::re_exec("abc"), 1);
    EXPECT_EQ(mkr::re_exec("bca"), 0);
    EXPECT_EQ(&mkr::libraryPattern(), &mkr::libraryPattern());
    EXPECT_EQ(mkr::libraryPattern().exec("xbc"), 1);

    // A failed compile empties it again.
    EXPECT_STREQ(mkr::re_comp("\\("), "unmatched \\(");
    EXPECT_EQ(mkr::re_exec("abc"), -1);
    EXPECT_STREQ(mkr::re_comp(""), "No previous regular expression");
}

// Patterns whose plain backtracking takes time as a high power of the text
// length finish on long texts with the same answers.
TEST(RegexExec, PathologicalPatternsOnLongTexts) {
    struct Case {
        const char* pattern;
        std::size_t length; // of a text of 'a's
        int onAs;
        int onAsThenB;
    };
    const Case cases[] = {
        {"a*a*a*a*a*a*a*a*a*a*a*a*b", 1 << 20, 0, 1},
        {".*.*.*.*z", 1 << 18, 0, 0},
        {"a*[ab]*.*a*a*$", 1 << 18, 1, 1},
        {"^a*a*a*a*a*a*c", 1 << 18, 0, 0},
        {"a*a*a*a*a*a*\\(b\\)\\1", 1 << 18, 0, 0}, // a back-reference after the stars
        {"a*a*a*a*a*a*\\(b\\)\\1*$", 1 << 18, 0, 1},
        // Back-references after starred items that read a group opened before
        // them: failures are recorded with the group's text or start.
        {"\\(a*\\)a*a*a*a*a*a*a*a*a**a*a**b\\1b", 300, 0, 0},
        {"\\(a*\\)a*a*a*a*a*a*\\1b", 300, 0, 1},
        {"\\(a*a*a*a*a*a*a*\\)\\1b", 300, 0, 1},
        {"\\(a*\\)\\1*\\1*\\1*\\1*\\1*c", 300, 0, 0}, // counting copies
        {"\\(a*\\)\\(a*\\)a*a*a*\\2\\1c", 60, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string as(c.length, 'a');
        const std::string asThenB = as + "b";
        CompiledPattern p;
        ASSERT_EQ(p.compile(c.pattern), nullptr) << c.pattern;
        EXPECT_EQ(p.exec(as.c_str()), c.onAs) << c.pattern;
        EXPECT_EQ(p.exec(asThenB.c_str()), c.onAsThenB) << c.pattern;
    }
}

// A plain backtracker written straight from the matching rules, working on
// the compiled program: the reference for the engine's search modes.
class Reference {
  public:
    explicit Reference(const CompiledPattern& p) : prog_(p.program()), anchored_(p.anchored()) {}

    int exec(const char* text) {
        for (int g = 0; g < CP::kMaxGroups; ++g)
            starts[g] = ends[g] = nullptr;
        if (anchored_) return attempt(0, text);
        for (const char* s = text;; ++s) {
            const bool literalFirst = prog_[0] == CP::kLiteral;
            if (!literalFirst || *s == static_cast<char>(prog_[1]))
                if (const int r = attempt(0, s)) return r;
            if (*s == '\0') return 0;
        }
    }

    const char* starts[CP::kMaxGroups];
    const char* ends[CP::kMaxGroups];

  private:
    bool takes(std::size_t pc, char c) const {
        if (c == '\0') return false;
        switch (prog_[pc] & ~1) {
        case CP::kLiteral:
            return c == static_cast<char>(prog_[pc + 1]);
        case CP::kAny:
            return true;
        default: {
            bool member = false;
            for (int i = 2; i <= prog_[pc + 1]; ++i)
                member = member || static_cast<char>(prog_[pc + i]) == c;
            return (prog_[pc] & ~1) == CP::kClass ? member : !member;
        }
        }
    }

    int attempt(std::size_t pc, const char* lp) {
        for (;;) {
            const int op = prog_[pc];
            switch (op) {
            case 2:
            case 4:
            case 6:
            case 8:
                if (!takes(pc, *lp)) return 0;
                ++lp;
                pc += op == 4 ? 1 : op == 2 ? 2 : prog_[pc + 1] + 1u;
                break;
            case 10:
                if (*lp != '\0') return 0;
                ++pc;
                break;
            case 11:
                return 1;
            case 1:
                starts[prog_[pc + 1]] = lp;
                pc += 2;
                break;
            case 12:
                ends[prog_[pc + 1]] = lp;
                pc += 2;
                break;
            case 18:
            case 19: {
                const int g = prog_[pc + 1];
                if (ends[g] == nullptr) return -1;
                const std::size_t n = static_cast<std::size_t>(ends[g] - starts[g]);
                if (op == 18) {
                    if (std::strncmp(starts[g], lp, n) != 0) return 0;
                    lp += n;
                    pc += 2;
                    break;
                }
                std::vector<const char*> ends_of_copies{lp};
                while (n > 0 && std::strncmp(starts[g], ends_of_copies.back(), n) == 0)
                    ends_of_copies.push_back(ends_of_copies.back() + n);
                for (auto it = ends_of_copies.rbegin(); it != ends_of_copies.rend(); ++it)
                    if (const int r = attempt(pc + 2, *it)) return r;
                return 0;
            }
            case 3:
            case 5:
            case 7:
            case 9: {
                const std::size_t next = pc + (op == 5 ? 1 : op == 3 ? 2 : prog_[pc + 1] + 1u);
                const char* end = lp;
                while (takes(pc, *end))
                    ++end;
                for (const char* q = end;; --q) {
                    if (const int r = attempt(next, q)) return r;
                    if (q == lp) return 0;
                }
            }
            default:
                return -1;
            }
        }
    }

    const unsigned char* prog_;
    bool anchored_;
};

// Compares every search mode with the reference: the result, and after a
// match the group positions, which tell which attempt and path matched first.
void expectSameAsReference(CompiledPattern& p, const std::string& pattern, const char* text) {
    Reference reference(p);
    const int expected = reference.exec(text);
    struct Run {
        MatchMode mode;
        std::size_t memoBytes;
    };
    // Budgets of none and of a few tables make the memo stop allocating and
    // forget what it recorded part way through a search.
    const Run runs[] = {{MatchMode::Plain, CP::kMemoBytes},
                        {MatchMode::Memoised, CP::kMemoBytes},
                        {MatchMode::Bounded, CP::kMemoBytes},
                        {MatchMode::Memoised, 0},
                        {MatchMode::Memoised, 40000}};
    for (const Run& run : runs) {
        const MatchMode mode = run.mode;
        const int got = p.exec(text, mode, run.memoBytes);
        ASSERT_EQ(got, expected) << "/" << pattern << "/ on \"" << text << "\" mode "
                                 << static_cast<int>(mode) << " memo bytes " << run.memoBytes;
        if (got != 1) continue;
        for (int g = 0; g < CP::kMaxGroups; ++g) {
            ASSERT_EQ(p.groupStart(g), reference.starts[g]) << pattern << " on " << text;
            ASSERT_EQ(p.groupEnd(g), reference.ends[g]) << pattern << " on " << text;
        }
    }
}

// Random patterns: mostly well-formed sequences of (possibly starred) items
// with nested groups and back-references, plus raw tokens for the odd cases.
class PatternGenerator {
  public:
    explicit PatternGenerator(unsigned seed) : rng_(seed) {}

    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    std::string pattern() {
        std::string s = below(6) == 0 ? "^" : "";
        s += sequence(0);
        if (below(5) == 0) s += "$";
        return s;
    }

    // A group of starred items, then starred items, then back-references to
    // it (some starred) among more starred items: the memo must then record
    // the group's text or start with each failure.
    std::string backRefPattern() {
        static const char* stars[] = {"a*", "a*", "b*", "[ab]*", ".*", "[^b]*", "\\1*"};
        static const char* plain[] = {"a", "b", ".", "\\1", "\\1", "\\2"};
        auto starred = [&](std::size_t most) {
            std::string s;
            const std::size_t n = below(most + 1);
            for (std::size_t i = 0; i < n; ++i)
                s += stars[below(std::size(stars))];
            return s;
        };
        std::string s = below(6) == 0 ? "^" : "";
        s += starred(1) + "\\(" + starred(2) + (below(3) == 0 ? "b" : "") + "\\)";
        if (below(3) == 0) s += "\\(" + starred(2) + "\\)";
        const std::size_t tail = 1 + below(3);
        for (std::size_t i = 0; i < tail; ++i) {
            s += starred(2);
            s += plain[below(std::size(plain))];
            if (below(3) == 0) s += "*";
        }
        if (below(3) == 0) s += "b";
        if (below(4) == 0) s += "$";
        return s;
    }

    std::string text(std::size_t longest = 12) {
        static const char alphabet[] = "aaabbc";
        std::string t;
        const std::size_t length = below(longest + 1);
        for (std::size_t k = 0; k < length; ++k)
            t += alphabet[below(sizeof alphabet - 1)];
        return t;
    }

  private:
    std::string sequence(int depth) {
        std::string s;
        const std::size_t items = 1 + below(4);
        for (std::size_t i = 0; i < items; ++i)
            s += item(depth);
        return s;
    }

    std::string item(int depth) {
        static const char* atoms[] = {"a",   "b",   ".", "[ab]", "[^a]", "[b-c]", "\\1",
                                      "\\2", "\\3", "*", "$",    "\\(",  "\\)"};
        std::string s;
        if (depth < 2 && below(4) == 0)
            s = "\\(" + (below(6) == 0 ? std::string() : sequence(depth + 1)) + "\\)";
        else
            s = atoms[below(std::size(atoms))];
        if (below(5) < 2) s += "*";
        return s;
    }

    std::mt19937 rng_;
};

TEST(RegexDifferential, RandomShortPatternsAndTexts) {
    PatternGenerator gen(20240611);
    int compiled = 0;
    int matched = 0;
    int cannotRun = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string pattern = gen.pattern();
        CompiledPattern p;
        const bool ok = p.compile(pattern.c_str()) == nullptr;
        compiled += ok ? 1 : 0;
        for (int t = 0; t < 6; ++t) {
            const std::string text = gen.text();
            if (ok) {
                expectSameAsReference(p, pattern, text.c_str());
                const int r = p.exec(text.c_str());
                matched += r == 1 ? 1 : 0;
                cannotRun += r == -1 ? 1 : 0;
            } else {
                ASSERT_EQ(p.exec(text.c_str(), MatchMode::Memoised), -1) << pattern;
            }
            if (HasFatalFailure()) return;
        }
    }
    // The generator reaches every kind of result, not only compile errors.
    EXPECT_GT(compiled, 10000);
    EXPECT_GT(matched, 10000);
    EXPECT_GT(cannotRun, 1000);
}

TEST(RegexDifferential, BackReferencesAfterStarredItems) {
    PatternGenerator gen(4242);
    for (int i = 0; i < 5000; ++i) {
        const std::string pattern = gen.backRefPattern();
        CompiledPattern p;
        ASSERT_EQ(p.compile(pattern.c_str()), nullptr) << pattern;
        for (int t = 0; t < 6; ++t) {
            expectSameAsReference(p, pattern, gen.text(10).c_str());
            if (HasFatalFailure()) return;
        }
    }
}

// Arbitrary bytes, long patterns and high characters included: compile
// returns one of its texts, exec one of its three results, and neither reads
// or writes outside its buffers (checked under the sanitizer build).
TEST(RegexDifferential, ArbitraryBytes) {
    const char* const errors[] = {mkr::kRegexNoPrevious,    mkr::kRegexTooLong,
                                  mkr::kRegexUnmatchedOpen, mkr::kRegexMissingBracket,
                                  mkr::kRegexTooManyGroups, mkr::kRegexUnmatchedClose};
    const std::string bytes = "ab.*[]^$-\\()19\x7f\x80\xe9\xff";
    std::mt19937 rng(7);
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    CompiledPattern p;
    for (int i = 0; i < 3000; ++i) {
        std::string pattern;
        const std::size_t length = below(4) == 0 ? 300 + below(400) : below(20);
        for (std::size_t k = 0; k < length; ++k)
            pattern +=
                below(4) == 0 ? static_cast<char>(1 + below(255)) : bytes[below(bytes.size())];
        const char* error = p.compile(pattern.c_str());
        if (error != nullptr) {
            EXPECT_NE(std::find(std::begin(errors), std::end(errors), error), std::end(errors));
        }
        std::string text;
        const std::size_t textLength = below(30);
        for (std::size_t k = 0; k < textLength; ++k)
            text += bytes[below(bytes.size())];
        const int r = p.exec(text.c_str(), MatchMode::Memoised);
        EXPECT_TRUE(r == -1 || r == 0 || r == 1);
    }
}

// Texts long enough that a Bounded search starts recording failures part way
// through, so both halves of such a search are compared too.
TEST(RegexDifferential, SearchesThatGrowPastThePlainStart) {
    const char* patterns[] = {
        "a*a*a*b",
        "\\(a*\\)a*\\(a*\\)b",
        "\\(a*\\)a*\\1b",
        "[ab]*a[ab]*a*c",
        "a*\\(a\\)\\1*b",
        ".*a.*a*$",
        "\\(a*\\)\\(a*\\)\\2*\\1x",
        "^a*a*a*[^a]",
        "\\(a*\\)a*a*\\1b",
        "\\(a*\\)\\1*a*\\1*b",
        "\\(a*a*\\)a*\\1a*$",
    };
    for (const char* pattern : patterns) {
        CompiledPattern p;
        ASSERT_EQ(p.compile(pattern), nullptr) << pattern;
        for (const std::string& text : {std::string(70, 'a'), std::string(70, 'a') + "b",
                                        std::string(35, 'a') + "b" + std::string(35, 'a')}) {
            expectSameAsReference(p, pattern, text.c_str());
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
