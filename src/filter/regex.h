// The message pattern engine: ed-style regular expressions compiled into a
// small byte program and matched by a backtracking search.
//
// Language: ordinary characters match themselves; `.` any character; `[...]`
// and `[^...]` a class (first member literal, `a-z` ranges compared as signed
// 8-bit values); `*` repeats the one item before it; `^` first anchors at the
// start; `$` last anchors at the end; `\(` `\)` group (at most nine, numbered
// in order of their `\(`); `\1`..`\9` back-reference; `\c` the literal c.
//
// Two points the language leaves open are settled here:
// - A pattern ending in a single backslash takes it as a literal backslash:
//   that is the only character the user can have meant, and the filter turns
//   the message test off on any compile error, which would silently show every
//   marker instead. The terminating zero is never stepped over.
// - A class whose members, ranges expanded, exceed 126 is rejected with
//   "Regular expression too long": its count byte must stay below 128.
//
// The search gives exactly the results (and, after a match, the group
// positions) of plain backtracking, but bounds its work: once a search grows
// it records, for each item that follows a starred item, the text positions
// from which the rest of the program is known to fail, together with the
// group texts and starts that later back-references read, and never runs
// them again. Patterns made of starred items stay linear in the text; with
// back-references the work is a small power of the text length. The record
// stays within a byte budget; past it the search goes on without recording.
// See regex.cpp for when that is sound.
#pragma once

#include <cstddef>

namespace mkr {

// How CompiledPattern::exec searches. Every mode returns the same result.
enum class MatchMode {
    // Plain backtracking while the search is small; once it has taken many
    // steps, failed (item, position, group registers read later) keys are
    // recorded and never retried.
    Bounded,
    // Failed pairs are recorded from the first step (for tests).
    Memoised,
    // Plain backtracking only: the reference for tests and benchmarks. Its
    // work can grow as a high power of the text length.
    Plain,
};

// One compiled expression and the group positions of the last search.
class CompiledPattern {
  public:
    static constexpr std::size_t kProgramSize = 512;
    static constexpr int kMaxGroups = 9;
    static constexpr int kMaxClassMembers = 126;
    // What one exec may allocate to record failures: 64 MiB.
    static constexpr std::size_t kMemoBytes = std::size_t{64} << 20;

    // Opcodes of the program items. A starred item has kStar added.
    static constexpr unsigned char kStar = 1;
    static constexpr unsigned char kGroupOpen = 1;   // group number
    static constexpr unsigned char kLiteral = 2;     // the character
    static constexpr unsigned char kAny = 4;         // -
    static constexpr unsigned char kClass = 6;       // count (members + 1), members
    static constexpr unsigned char kNegClass = 8;    // count (members + 1), members
    static constexpr unsigned char kEndAnchor = 10;  // -
    static constexpr unsigned char kEndMark = 11;    // one 0 byte
    static constexpr unsigned char kGroupClose = 12; // group number
    static constexpr unsigned char kBackRef = 18;    // group number

    // Compiles the zero-terminated pattern into the program. Returns nullptr
    // on success, else one of the static error texts below, in which case the
    // program is emptied (its first byte set to 0). A null or empty pattern
    // keeps the current program, or fails when none is compiled.
    const char* compile(const char* pattern);

    // Searches the zero-terminated text (null counts as empty) for a substring
    // that the program matches: 1 when found, 0 when not, -1 when the search
    // reached an item that cannot run (a back-reference to a group that has
    // not closed, or no compiled program). Group positions are reset first.
    // memoBytes caps what the search allocates to record failures; a smaller
    // cap gives the same result, at worst more slowly (tests use it).
    int exec(const char* text, MatchMode mode = MatchMode::Bounded,
             std::size_t memoBytes = kMemoBytes) noexcept;

    const unsigned char* program() const { return program_; }
    bool anchored() const { return anchored_ != 0; }
    // Where group g (0-based) began and ended in the text of the last exec,
    // nullptr when not seen. After a result of 1 they describe the match that
    // was found; after 0 or -1 they are scratch values.
    const char* groupStart(int g) const { return groupStarts_[g]; }
    const char* groupEnd(int g) const { return groupEnds_[g]; }

  private:
    const char* compileInto(const char* pattern);

    unsigned char program_[kProgramSize] = {};
    unsigned char anchored_ = 0;
    const char* groupStarts_[kMaxGroups] = {};
    const char* groupEnds_[kMaxGroups] = {};
};

// The error texts of compile.
inline constexpr char kRegexNoPrevious[] = "No previous regular expression";
inline constexpr char kRegexTooLong[] = "Regular expression too long";
inline constexpr char kRegexUnmatchedOpen[] = "unmatched \\(";
inline constexpr char kRegexMissingBracket[] = "missing ]";
inline constexpr char kRegexTooManyGroups[] = "too many \\(\\) pairs";
inline constexpr char kRegexUnmatchedClose[] = "unmatched \\)";

// The library's one compiled expression, empty when the library loads.
CompiledPattern& libraryPattern();

// Compiles the pattern into libraryPattern(); see CompiledPattern::compile.
const char* re_comp(const char* pattern);
// Searches the text with libraryPattern(); see CompiledPattern::exec.
int re_exec(const char* text);

} // namespace mkr
