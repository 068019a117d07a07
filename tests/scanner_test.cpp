// The scanner: token codes, longest match, strings in their three modes, and
// what it cannot read.
#include "io/scanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace mkr {
namespace {

// Scans text in normal mode and describes every token: keyword and
// punctuation codes as numbers, "i:VALUE" for integers, "s:VALUE" for strings,
// "r" for reals, "E" for a scanner error.
std::vector<std::string> scan(const std::string& text) {
    Arena arena;
    StringPool pool(arena);
    Scanner scanner(text.data(), text.size(), pool);
    std::vector<std::string> out;
    for (int guard = 0; guard < 10000; ++guard) {
        int t = scanner.next();
        if (t == kTokenEnd) break;
        if (t == kTokenInteger)
            out.push_back("i:" + std::to_string(scanner.integerValue));
        else if (t == kTokenString)
            out.push_back(std::string("s:") + scanner.stringValue);
        else if (t == kTokenReal)
            out.push_back("r");
        else if (t == kTokenError) {
            out.push_back("E");
            break;
        } else
            out.push_back(std::to_string(t));
    }
    return out;
}

using V = std::vector<std::string>;

TEST(Scanner, Tokens) {
    struct Case {
        std::string input;
        V tokens;
    } cases[] = {
        {"( )", {"277", "278"}},
        {"marker_file markers version tool class severity error_num short_msg long_msg",
         {"257", "258", "259", "260", "261", "262", "263", "264", "265"}},
        {"location canonical_name parent_canonical_name drawing_name object_kind local_symbol",
         {"266", "267", "268", "269", "270", "271"}},
        {"file_name line_number starting_character_position ending_character_position",
         {"272", "273", "274", "275"}},
        // Keywords inside longer words; capitals are stray letters.
        {"xseverityy stool SEVERITY Tool", {"262", "260"}},
        {"severit", {}},
        // Numbers: sign, longest match between integer and real.
        {"12 -3 +4 007", {"i:12", "i:-3", "i:4", "i:7"}},
        {"1.0 .5 -2.25 +.5", {"r", "r", "r", "r"}},
        {"12. x", {"i:12"}},
        {"- + . e", {}},
        {"1.2.3", {"r", "r"}},
        {"-x5", {"i:5"}},
        // Out of the 32-bit range: clamped.
        {"99999999999 -99999999999 2147483647 -2147483648",
         {"i:2147483647", "i:-2147483648", "i:2147483647", "i:-2147483648"}},
        // Stray characters, carriage returns, tabs and backspaces are skipped.
        {"\r\n\t\b#;,(", {"277"}},
        // A zero byte outside a string ends the input.
        {std::string("( \0 )", 5), {"277"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan(c.input), c.tokens) << c.input;
}

TEST(Scanner, NormalStrings) {
    struct Case {
        std::string input;
        V tokens;
    } cases[] = {
        {R"("abc")", {"s:abc"}},
        {R"("")", {"s:"}},
        {R"("a\nb")", {"s:a\\nb"}},            // backslash and n stay
        {R"("say \"hi\"")", {"s:say \"hi\""}}, // an escaped quote loses its backslash
        {R"("a\\" "b")", {"s:a\\\\", "s:b"}},  // a backslash pair stays, the quote ends it
        {"\"two\nlines\"", {"s:two\nlines"}},
        {"\"\xff\x80\"", {"s:\xff\x80"}},
        {"\"(tool \\\\ location)\"", {"s:(tool \\\\ location)"}},
        {std::string("\"ab\0cd\" 5", 9), {"s:ab", "i:5"}}, // a text ends at a zero byte
        // The end of the file inside a string fails instead of ending the process.
        {"\"never closed", {"E"}},
        {"\"ends in a backslash\\", {"E"}},
        {"\"escaped quote at the end\\\"", {"E"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan(c.input), c.tokens) << c.input;
}

TEST(Scanner, StringsOfAnyLength) {
    std::string big(200000, 'x');
    big[70000] = '\\';
    big[70001] = '"';
    EXPECT_EQ(scan("\"" + big + "\""), V{"s:" + big.substr(0, 70000) + "\"" + big.substr(70002)});
}

TEST(Scanner, TokenLengthLimit) {
    // White space has no limit; a number of 512 characters or more cannot be read.
    EXPECT_EQ(scan(std::string(511, ' ') + "(" + std::string(100000, ' ') + ")"),
              (V{"277", "278"}));
    EXPECT_EQ(scan(std::string(511, '1')).size(), 1u);
    EXPECT_EQ(scan(std::string(512, '1')), V{"E"});
    EXPECT_EQ(scan("-" + std::string(511, '1')), V{"E"});
}

struct RawResult {
    std::string value;
    std::string rest; // the input left after the string
    bool error = false;
};

RawResult scanRaw(StringMode mode, const std::string& text) {
    Arena arena;
    StringPool pool(arena);
    Scanner scanner(text.data(), text.size(), pool);
    scanner.mode = mode;
    RawResult r;
    int t = scanner.next();
    if (t == kTokenError) {
        r.error = true;
        return r;
    }
    EXPECT_EQ(t, kTokenString);
    r.value = scanner.stringValue;
    r.rest = text.substr(scanner.position());
    EXPECT_EQ(scanner.stringSize, static_cast<int>(r.value.size() + 1));
    return r;
}

TEST(Scanner, LongMessageRawMode) {
    struct Case {
        std::string input, value, rest;
        bool error;
    } cases[] = {
        // Up to the last quote before "(location"; quotes, backslashes and
        // parentheses inside are kept as they are.
        {"\"(R1) a \"q\" \\n b\")\n   (location\n", "(R1) a \"q\" \\n b", ")\n   (location\n",
         false},
        // Or before the next marker's "(tool", whichever comes first.
        {"\"m1\")\n  )\n  (\n   (tool \"X\") (location", "m1",
         ")\n  )\n  (\n   (tool \"X\") (location", false},
        // Neither: up to the last quote of the file.
        {"\"last\")\n )\n)\n", "last", ")\n )\n)\n", false},
        {"\"a\" b \"c\" )", "a\" b \"c", " )", false},
        // The first sentinel ends the value even where it stands inside the message.
        {"\"a\" see (tool x)\")\n", "a", " see (tool x)\")\n", false},
        // A zero byte does not stop the search; the value ends at it.
        {std::string("\"ab\0cd\") (location", 18), "ab", ") (location", false},
        // No quote before the sentinel: the file is malformed.
        {"\"(location", "", "", true},
        {"\"", "", "", true},
    };
    for (const Case& c : cases) {
        RawResult r = scanRaw(StringMode::LongMessage, c.input);
        EXPECT_EQ(r.error, c.error) << c.input;
        if (c.error) continue;
        EXPECT_EQ(r.value, c.value) << c.input;
        EXPECT_EQ(r.rest, c.rest) << c.input;
    }
}

TEST(Scanner, CanonicalNameRawMode) {
    RawResult r =
        scanRaw(StringMode::CanonicalName, "\"/top/a\\b\")\n (parent_canonical_name \"/top\")");
    EXPECT_EQ(r.value, "/top/a\\b");
    EXPECT_EQ(r.rest, ")\n (parent_canonical_name \"/top\")");
    // A drawing name in between is swallowed up to its closing quote.
    r = scanRaw(StringMode::CanonicalName,
                "\"/top/a\")\n (drawing_name \"d.sch\")\n (parent_canonical_name \"/top\")");
    EXPECT_EQ(r.value, "/top/a\")\n (drawing_name \"d.sch");
    // No parent name anywhere after it: an error, not the end of the process.
    EXPECT_TRUE(scanRaw(StringMode::CanonicalName, "\"/top/a\") (drawing_name \"x\")").error);
    // The sentinel found far beyond any fixed block is still found.
    std::string far = "\"" + std::string(120000, 'n') + "\" (parent_canonical_name \"p\")";
    EXPECT_EQ(scanRaw(StringMode::CanonicalName, far).value.size(), 120000u);
}

TEST(Scanner, LineNumbersCountEveryLineFeed) {
    const std::string text = "(\n\"a\nb\"\n\"raw\nvalue\"\n )\n";
    Arena arena;
    StringPool pool(arena);
    Scanner s(text.data(), text.size(), pool);
    EXPECT_EQ(s.next(), kTokenOpen);
    EXPECT_EQ(s.line(), 1);
    EXPECT_EQ(s.next(), kTokenString);
    EXPECT_EQ(s.line(), 3);
    s.mode = StringMode::LongMessage;
    EXPECT_EQ(s.next(), kTokenString);
    EXPECT_EQ(s.line(), 5); // the line feed inside the raw value counts
    s.mode = StringMode::Normal;
    EXPECT_EQ(s.next(), kTokenClose);
    EXPECT_EQ(s.line(), 6);
    EXPECT_EQ(s.lineAt(0), 1);
    EXPECT_EQ(s.next(), kTokenEnd);
    EXPECT_EQ(s.line(), 7);
}

TEST(Scanner, ParseIntegerMatchesAtoiInRange) {
    for (const char* t : {"0", "-0", "+17", "-2147483648", "2147483647", "00012"})
        EXPECT_EQ(parseInteger(t, std::strlen(t)), std::atoi(t)) << t;
    EXPECT_EQ(parseInteger("2147483648", 10), INT_MAX);
    EXPECT_EQ(parseInteger("-2147483649", 11), INT_MIN);
}

} // namespace
} // namespace mkr
