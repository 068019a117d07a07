// The scanner's keyword matching against the plain rule: at every position,
// a keyword whose characters stand there is a token, and any other letter is
// skipped on its own. Words made from keywords by changing their first letter
// (to the first letter of another keyword), cutting them short or running
// them into the end of the input must scan the same way.
#include "io/scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mkr {
namespace {

// Keyword tokens only; every other character of the inputs below is a letter
// or an underscore and is skipped.
std::vector<int> reference(const std::string& text) {
    std::vector<int> out;
    for (std::size_t p = 0; p < text.size();) {
        int found = 0;
        for (const scan::Keyword& k : scan::kKeywords) {
            if (text.compare(p, k.length, k.text) == 0) {
                found = k.token;
                p += k.length;
                break;
            }
        }
        if (found)
            out.push_back(found);
        else
            ++p;
    }
    return out;
}

std::vector<int> scanned(const std::string& text) {
    Arena arena;
    StringPool pool(arena);
    Scanner scanner(text.data(), text.size(), pool);
    std::vector<int> out;
    for (int t; (t = scanner.next()) != kTokenEnd;)
        out.push_back(t);
    return out;
}

TEST(ScannerKeywords, MatchTheirTextExactlyWhereverTheyStand) {
    std::string firsts;
    for (const scan::Keyword& k : scan::kKeywords)
        if (firsts.find(k.text[0]) == std::string::npos) firsts += k.text[0];
    std::vector<std::string> inputs;
    for (const scan::Keyword& k : scan::kKeywords) {
        const std::string word = k.text;
        for (char c : firsts)
            inputs.push_back(c + word.substr(1));
        for (std::size_t n = 1; n < word.size(); ++n)
            inputs.push_back(word.substr(0, n));
        inputs.push_back(word);
        inputs.push_back("x" + word);
        inputs.push_back(word + "_" + word);
        inputs.push_back("ab" + word.substr(0, word.size() - 1) + "z");
    }
    for (const std::string& input : inputs) {
        EXPECT_EQ(scanned(input), reference(input)) << input;
        const std::string padded = input + "                ";
        EXPECT_EQ(scanned(padded), reference(padded)) << input << " (followed by blanks)";
    }
}

} // namespace
} // namespace mkr
