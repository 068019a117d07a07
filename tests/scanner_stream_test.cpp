// A scanner that reads its input in steps reads the same tokens, values,
// lines and positions as one that has the whole input in memory, wherever the
// steps fall: inside strings, raw values and their sentinels, numbers and
// keywords, and whatever the source hands over at a time. A read that fails
// part-way fails the parse with the line.
#include "io/parser.h"
#include "io/scanner.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace mkr {
namespace {

// Hands text over in pieces of the given sizes (in turn); fails instead of
// reading beyond failAt.
class PieceSource : public ScanSource {
  public:
    PieceSource(const std::string& text, std::vector<std::size_t> pieces,
                std::size_t failAt = SIZE_MAX)
        : text_(text), pieces_(std::move(pieces)), failAt_(failAt) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        if (at_ >= failAt_) return -1;
        std::size_t n =
            std::min({size, pieces_[turn_++ % pieces_.size()], text_.size() - at_, failAt_ - at_});
        text_.copy(buffer, n, at_);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

  private:
    const std::string& text_;
    std::vector<std::size_t> pieces_;
    std::size_t failAt_, at_ = 0, turn_ = 0;
};

// Lends the text in chunks of the given sizes (in turn), from a ring of
// buffers, and copies from them when asked to read; a chunk given back is
// overwritten at once, so that a scanner that still looked at it would read
// garbage.
class LendingSource : public ScanSource {
  public:
    // counting: tells the line feeds handed over, as the reader's source does.
    LendingSource(const std::string& text, std::vector<std::size_t> pieces, bool counting)
        : text_(text), pieces_(std::move(pieces)), counting_(counting) {
        for (auto& b : ring_)
            b.assign(kHeadroom + *std::max_element(pieces_.begin(), pieces_.end()), '\xAA');
    }
    bool lends() const override { return true; }
    Chunk borrow() override {
        if (left_ == 0) fetch();
        if (left_ == 0) return Chunk{};
        char* data = ring_[current_].data() + kHeadroom + used_;
        Chunk c{data, static_cast<std::ptrdiff_t>(left_)};
        lineFeeds_ += std::count(data, data + left_, '\n');
        left_ = 0;
        return c;
    }
    void giveBack(char* data) override {
        for (auto& b : ring_)
            if (data >= b.data() && data < b.data() + b.size())
                std::fill(b.begin(), b.end(), '\xAA');
    }
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        if (left_ == 0) fetch();
        std::size_t n = std::min(size, left_);
        std::copy_n(ring_[current_].data() + kHeadroom + used_, n, buffer);
        lineFeeds_ += std::count(buffer, buffer + n, '\n');
        used_ += n;
        left_ -= n;
        return static_cast<std::ptrdiff_t>(n);
    }

    std::int64_t lineFeedsHandedOver() const override { return counting_ ? lineFeeds_ : -1; }

  private:
    const std::string& text_;
    std::vector<std::size_t> pieces_;
    bool counting_;
    std::int64_t lineFeeds_ = 0;
    std::vector<char> ring_[3];
    std::size_t at_ = 0, turn_ = 0, current_ = 0, used_ = 0, left_ = 0;
    void fetch() {
        current_ = (current_ + 1) % 3;
        std::size_t n = std::min(pieces_[turn_++ % pieces_.size()], text_.size() - at_);
        text_.copy(ring_[current_].data() + kHeadroom, n, at_);
        at_ += n;
        used_ = 0;
        left_ = n;
    }
};

// Every token as text: code, value, line and position (a "(" without them:
// the parser's steps read it together with the keyword after it); the raw
// modes are switched on after long_msg and canonical_name, as the parser does.
// With parserSteps the tokens are read as the parser reads them: a "(" and a
// keyword in one step, the value after a keyword and the ")" after a value by
// their shorter steps.
std::vector<std::string> scanAll(Scanner& s, bool parserSteps = false) {
    std::vector<std::string> out;
    int previous = kTokenOpen;
    for (int guard = 0; guard < 1000000; ++guard) {
        int t = 0;
        if (parserSteps) {
            if (previous >= kTokenMarkerFile && previous <= kTokenEndingCharacterPosition) {
                t = s.nextValue();
            } else if ((previous == kTokenString || previous == kTokenInteger) && s.closeHere()) {
                t = kTokenClose;
            } else if (int keyword = s.openKeyword()) {
                out.push_back(std::to_string(kTokenOpen));
                t = keyword;
            }
        }
        if (!t) t = s.next();
        std::string item = std::to_string(t);
        if (t != kTokenOpen)
            item += " line " + std::to_string(s.line()) + " at " + std::to_string(s.position());
        if (t == kTokenString)
            item += " s:" + std::string(s.stringValue) + " size " + std::to_string(s.stringSize);
        if (t == kTokenInteger) item += " i:" + std::to_string(s.integerValue);
        if (t == kTokenError)
            item += " error " + std::to_string(static_cast<int>(s.error)) + " line " +
                    std::to_string(s.lineAt(s.errorPosition));
        out.push_back(item);
        if (t == kTokenEnd || t == kTokenError) break;
        s.mode = t == kTokenLongMsg         ? StringMode::LongMessage
                 : t == kTokenCanonicalName ? StringMode::CanonicalName
                                            : StringMode::Normal;
        previous = t;
    }
    return out;
}

std::vector<std::string> scanInMemory(const std::string& text) {
    Arena arena;
    StringPool pool(arena);
    Scanner s(text.data(), text.size(), pool);
    return scanAll(s);
}

std::vector<std::string> scanInSteps(const std::string& text, std::vector<std::size_t> pieces,
                                     std::uint64_t sizeHint, std::size_t readStep, int lend = 0,
                                     bool parserSteps = false) {
    Arena arena;
    StringPool pool(arena);
    PieceSource copying(text, pieces);
    LendingSource lending(text, pieces, lend == 2);
    Scanner s(lend ? static_cast<ScanSource&>(lending) : copying, sizeHint, pool, nullptr,
              readStep);
    return scanAll(s, parserSteps);
}

void expectSameInSteps(const std::string& text, const std::string& name) {
    const std::vector<std::string> expected = scanInMemory(text);
    struct Way {
        std::vector<std::size_t> pieces;
        std::uint64_t sizeHint;
        std::size_t readStep;
        int lend = 0; // 1: lent chunks; 2: and the source counts line feeds
    } ways[] = {
        {{1}, 0, 0},                    // the smallest buffer, a byte at a time
        {{7, 1, 300, 2}, 0, 0},         // short reads of every size
        {{100000}, 0, 0},               // whole steps
        {{100000}, text.size(), 0},     // a buffer of the expected size
        {{100000}, text.size() / 3, 0}, // a file that grew since it was opened
        {{100000}, 0, Scanner::kReadStep},
        {{1}, 0, 0, 1}, // lent chunks: borders everywhere, strings read on
        {{1}, 0, 0, 2},
        {{7, 1, 300, 2}, 0, 0, 2},
        {{5000, 900}, text.size(), 0, 1},
        {{5000, 900}, text.size(), 0, 2},
    };
    for (const Way& w : ways) {
        for (bool parserSteps : {false, true})
            EXPECT_EQ(scanInSteps(text, w.pieces, w.sizeHint, w.readStep, w.lend, parserSteps),
                      expected)
                << name << ", pieces of " << w.pieces[0] << ", size hint " << w.sizeHint
                << (w.lend ? ", lent" : "") << (parserSteps ? ", the parser's steps" : "");
    }
    Arena arena;
    StringPool pool(arena);
    Scanner whole(text.data(), text.size(), pool);
    EXPECT_EQ(scanAll(whole, true), expected) << name << ", the parser's steps in memory";
}

std::string padding(std::size_t n) {
    std::string p;
    for (std::size_t i = 0; i < n; ++i)
        p += i % 5 == 4 ? '\n' : ' ';
    return p;
}

// Tokens of every kind, a few longer than the smallest buffer, behind
// paddings that put each of them across a step somewhere.
TEST(ScannerInSteps, ReadsWhatTheWholeInputReads) {
    const std::string body =
        "(marker_file (version 1.0) (markers\n ( (tool \"Ombrel\") (class \"LOGICAL\")\n"
        "   (severity -30) (error_num 12345678901) (line_number +7) 1.25 -.5 0000000123\n"
        "   (short_msg \"esc \\\"q\\\" and \\\\ back\\\nslash \xff\")\n"
        "   (drawing_name \"" +
        [] {
            std::string escapes;
            for (int i = 0; i < 3000; ++i)
                escapes += i % 2 ? "\\\"" : "\\n";
            return escapes;
        }() +
        "\")\n"
        "   (long_msg \"(R1) a (locatio (too \\\"x\\\" \n" +
        std::string(5000, 'm') +
        "\")\n   (location ( (object_kind \"signal\") (canonical_name \"/top/" +
        std::string(3000, 'c') +
        "\") (drawing_name \"d\") (parent_canonical_name \"/top\") ) )\n )\n"
        " ( (tool \"Ombrel\") (long_msg \"until the next (tool\") ) ( (tool \"x\") (long_msg "
        "\"to the last quote of the file\" ) ) \" ) ) # stray\n";
    for (std::size_t pad = 0; pad < 4200; pad += 97)
        expectSameInSteps(padding(pad) + body, "padding " + std::to_string(pad));
}

TEST(ScannerInSteps, EndsAndErrorsWhereTheWholeInputHasThem) {
    const std::string cases[] = {
        std::string(511, '1') + " (",
        std::string(512, '1') + " (",
        "( \"never closed " + std::string(9000, 'x'),
        "( \"ends in a backslash\\",
        "(canonical_name \"/top/a\" (drawing_name \"x\")" + std::string(9000, ' ') + ")",
        "(long_msg \"" + std::string(9000, 'x'),
        std::string("(long_msg \"a\0b", 14) + std::string(9000, 'x') + "\" (location",
        std::string("( \n ) \0 ( (", 10) + std::string(9000, '('),
    };
    for (const std::string& c : cases)
        for (std::size_t pad : {0, 3000, 3070, 4090, 8000})
            expectSameInSteps(padding(pad) + c,
                              c.substr(0, 40) + ", padding " + std::to_string(pad));
}

TEST(ScannerInSteps, TheSampleFiles) {
    const std::filesystem::path corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "load";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::string text = test::readFile(entry.path().string());
        for (std::size_t pad : {0, 3500})
            expectSameInSteps(padding(pad) + text, entry.path().filename().string());
        ++files;
    }
    EXPECT_GT(files, 10);
}

// A read that fails part-way fails the parse with the line it reached, and the
// store holds nothing of the file.
TEST(ScannerInSteps, AReadThatFailsEndsTheParse) {
    std::string markers;
    for (int i = 0; i < 400; ++i)
        markers += test::marker("   (severity 30)\n   (short_msg \"m\")\n");
    const std::string text = test::markerFile(markers);
    ASSERT_GT(text.size(), 20000u);
    MarkerStore store;
    ObjectKindSets kindSets;
    test::RecordingSink sink;
    PieceSource source(text, {100000}, 10000);
    Scanner scanner(source, text.size(), store.pool(), &store.texts(), 0);
    store.recycle();
    EXPECT_FALSE(Parser(scanner, store, kindSets, sink).parse());
    EXPECT_EQ(store.firstMarker, nullptr);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].rfind("box: Could not read the whole marker file : Error at line ", 0),
              0u)
        << sink.lines[0];
}

} // namespace
} // namespace mkr
