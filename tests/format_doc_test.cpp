// The examples of docs/format.md, loaded as the library loads a marker file,
// must come out as the document says.
//
// An example is a fenced block whose info string is `mkr`. The line right
// before its opening fence ends an HTML comment that begins with
// "<!-- expect:" (the comment may run over several lines). A block without
// such a comment, and such a comment that no `mkr` block follows, fail the
// test. The comment holds words separated by blanks:
//
//   markers=N          N markers were read (required)
//   shown=N            N of them pass the default filter (when absent: N as
//                      in markers)
//   report="TEXT"      a diagnostic for the host's message callback
//   box="TEXT"         a message box
//   rejected=N         the whole file was refused at line N: the two boxes
//                      "REASON : Error at line N\n" and
//                      "Parsing terminated at line : Error at line N\n"
//   reason="TEXT"      the REASON of rejected (when absent: "syntax error")
//   FIELD@M="VALUE"    a field of the M-th marker read (from 1): short_msg,
//                      long_msg, severity, error_num, rule (its rule name),
//                      locations (how many it kept)
//   FIELD@M.L="VALUE"  a field of its L-th location: kind (the name of its
//                      entry in the kind set, "misc" for the catch-all),
//                      kind_text (as written), canonical_name,
//                      parent_canonical_name, drawing_name, file_name,
//                      line_number, starting_character_position,
//                      ending_character_position
//   crlf               load the block with CR LF line ends instead of LF
//   save=same          Save writes the loaded markers back as the block, byte
//                      for byte
//
// The report, box and rejected words list every message of the load in the
// order they come; none of them means no message. A value is quoted (with the
// escapes \" \\ \n \r) or a bare word; the bare word none stands for a text
// that is absent. Numbers are compared as written in decimal.
#include "session/load.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace mkr {
namespace {

using test::readFile;
using test::RecordingSink;
using test::TempFile;

struct FieldCheck {
    std::string name;
    int marker = 0;   // 1-based
    int location = 0; // 1-based; 0: a field of the marker
    std::optional<std::string> value;
};

struct Expectation {
    int markers = -1;
    std::optional<int> shown;
    std::vector<std::string> messages; // as RecordingSink writes them
    std::vector<FieldCheck> fields;
    bool crlf = false;
    bool saveSame = false;
};

struct Example {
    int line = 0; // of the opening fence, from 1
    std::string text;
    Expectation expect;
};

struct Extracted {
    std::vector<Example> examples;
    std::vector<std::string> errors;
};

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool isNumber(const std::string& s) {
    std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
}

const char* const kMarkerFields[] = {"short_msg", "long_msg", "severity",
                                     "error_num", "rule",     "locations"};
const char* const kLocationFields[] = {"kind",
                                       "kind_text",
                                       "canonical_name",
                                       "parent_canonical_name",
                                       "drawing_name",
                                       "file_name",
                                       "line_number",
                                       "starting_character_position",
                                       "ending_character_position"};

template <std::size_t N> bool oneOf(const std::string& name, const char* const (&names)[N]) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Parses the words of an expect comment into e; answers what is wrong, or "".
std::string parseExpectation(const std::string& words, Expectation& e) {
    std::size_t i = 0;
    std::optional<std::size_t> rejectedAt; // index in e.messages
    int rejectedLine = 0;
    std::string reason = "syntax error";
    while (true) {
        while (i < words.size() && std::isspace(static_cast<unsigned char>(words[i])))
            ++i;
        if (i >= words.size()) break;
        std::size_t keyEnd = i;
        while (keyEnd < words.size() && words[keyEnd] != '=' &&
               !std::isspace(static_cast<unsigned char>(words[keyEnd])))
            ++keyEnd;
        const std::string key = words.substr(i, keyEnd - i);
        i = keyEnd;
        std::optional<std::string> value; // none for a word without "="
        bool quoted = false;
        if (i < words.size() && words[i] == '=') {
            ++i;
            std::string v;
            if (i < words.size() && words[i] == '"') {
                quoted = true;
                for (++i;; ++i) {
                    if (i >= words.size()) return "unterminated quote after " + key;
                    char c = words[i];
                    if (c == '"') break;
                    if (c == '\\' && i + 1 < words.size()) {
                        c = words[++i];
                        if (c == 'n')
                            c = '\n';
                        else if (c == 'r')
                            c = '\r';
                        else if (c != '"' && c != '\\')
                            return "unknown escape in " + key;
                    }
                    v += c;
                }
                ++i;
            } else {
                while (i < words.size() && !std::isspace(static_cast<unsigned char>(words[i])))
                    v += words[i++];
            }
            value = v;
        }
        auto number = [&](int& out) {
            if (!value || quoted || !isNumber(*value)) return false;
            out = std::stoi(*value);
            return true;
        };
        int n = 0;
        if (key == "markers" && number(n)) {
            e.markers = n;
        } else if (key == "shown" && number(n)) {
            e.shown = n;
        } else if ((key == "report" || key == "box") && quoted) {
            e.messages.push_back(key + ": " + *value);
        } else if (key == "rejected" && number(n) && !rejectedAt) {
            rejectedAt = e.messages.size();
            rejectedLine = n;
        } else if (key == "reason" && quoted) {
            reason = *value;
        } else if (key == "crlf" && !value) {
            e.crlf = true;
        } else if (key == "save" && value == "same") {
            e.saveSame = true;
        } else if (std::size_t at = key.find('@'); at != std::string::npos && value) {
            FieldCheck f;
            f.name = key.substr(0, at);
            std::string place = key.substr(at + 1);
            std::size_t dot = place.find('.');
            std::string m = place.substr(0, dot);
            std::string l = dot == std::string::npos ? "" : place.substr(dot + 1);
            if (!isNumber(m) || (dot != std::string::npos && !isNumber(l)))
                return "bad place in " + key;
            f.marker = std::stoi(m);
            f.location = l.empty() ? 0 : std::stoi(l);
            if (f.marker < 1 || (dot != std::string::npos && f.location < 1))
                return "bad place in " + key;
            if (!(f.location ? oneOf(f.name, kLocationFields) : oneOf(f.name, kMarkerFields)))
                return "unknown field in " + key;
            if (!(!quoted && *value == "none")) f.value = *value;
            e.fields.push_back(f);
        } else {
            return "unknown or malformed word: " + key;
        }
    }
    if (e.markers < 0) return "markers=N missing";
    if (rejectedAt) {
        std::string at = " : Error at line " + std::to_string(rejectedLine) + "\n";
        e.messages.insert(e.messages.begin() + static_cast<std::ptrdiff_t>(*rejectedAt),
                          {"box: " + reason + at, "box: Parsing terminated at line" + at});
    }
    return "";
}

// Every `mkr` block of a Markdown document with the expect comment before it.
Extracted extractExamples(const std::string& doc) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < doc.size();) {
        std::size_t end = doc.find('\n', start);
        if (end == std::string::npos) end = doc.size();
        lines.push_back(doc.substr(start, end - start));
        start = end + 1;
    }
    Extracted out;
    auto error = [&](std::size_t index, const std::string& what) {
        out.errors.push_back("line " + std::to_string(index + 1) + ": " + what);
    };
    std::optional<std::string> pending; // an expect comment's words
    std::size_t pendingLine = 0;        // where it began
    std::size_t pendingEnd = 0;         // where it ended
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (startsWith(line, "<!-- expect:")) {
            if (pending) error(pendingLine, "expect comment without a mkr block after it");
            std::string words = line.substr(12);
            std::size_t j = i;
            while (words.find("-->") == std::string::npos && ++j < lines.size())
                words += "\n" + lines[j];
            std::size_t close = words.find("-->");
            if (close == std::string::npos) {
                error(i, "expect comment never closed");
                return out;
            }
            pending = words.substr(0, close);
            pendingLine = i;
            pendingEnd = i = j;
            continue;
        }
        if (!startsWith(line, "```")) continue;
        const bool example = line == "```mkr";
        const std::size_t open = i;
        std::string text;
        while (++i < lines.size() && !startsWith(lines[i], "```"))
            text += lines[i] + "\n";
        if (i >= lines.size()) {
            error(open, "fenced block never closed");
            return out;
        }
        if (!example) continue;
        if (!pending || pendingEnd + 1 != open) {
            error(open, "mkr block without an expect comment on the line before it");
        } else {
            Example ex;
            ex.line = static_cast<int>(open + 1);
            ex.text = text;
            std::string what = parseExpectation(*pending, ex.expect);
            if (what.empty())
                out.examples.push_back(std::move(ex));
            else
                error(pendingLine, what);
        }
        pending.reset();
    }
    if (pending) error(pendingLine, "expect comment without a mkr block after it");
    return out;
}

std::optional<std::string> text(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}

std::optional<std::string> fieldValue(const Session& session, const Marker& m,
                                      const FieldCheck& f) {
    if (f.location == 0) {
        if (f.name == "short_msg") return text(m.shortMessage);
        if (f.name == "long_msg") return text(m.longMessage);
        if (f.name == "severity") return std::to_string(m.severity);
        if (f.name == "error_num") return std::to_string(m.errorNumber);
        if (f.name == "rule") return text(m.ruleEntry ? m.ruleEntry->ruleName : nullptr);
        return std::to_string(m.locationCount); // locations
    }
    const MarkerLocation& loc = m.locations[f.location - 1];
    if (f.name == "kind") {
        const std::string& name = session.kindSets[session.store.kindSetIndex][loc.kindCode].name;
        return name.empty() ? "misc" : name;
    }
    if (f.name == "kind_text") return text(loc.kindText);
    if (f.name == "canonical_name") return text(loc.canonicalName);
    if (f.name == "parent_canonical_name") return text(loc.parentCanonicalName);
    if (f.name == "drawing_name") return text(loc.drawingName);
    if (loc.isDesignObject) return std::nullopt; // a source-line field
    if (f.name == "file_name") return text(loc.sourceFile->name);
    if (f.name == "line_number") return std::to_string(loc.sourceLine->lineNumber);
    if (f.name == "starting_character_position")
        return std::to_string(loc.sourceLine->startPosition);
    return std::to_string(loc.sourceLine->endPosition);
}

std::string show(const std::optional<std::string>& v) {
    return v ? "\"" + *v + "\"" : "none";
}

void checkExample(const Example& ex) {
    SCOPED_TRACE("the mkr block at line " + std::to_string(ex.line) + " of docs/format.md");
    const Expectation& e = ex.expect;
    std::string input = ex.text;
    if (e.crlf) {
        input.clear();
        for (char c : ex.text) {
            if (c == '\n') input += '\r';
            input += c;
        }
    }
    RecordingSink sink;
    Session session{sink};
    {
        TempFile file(input);
        loadMarkerFile(session, file.path());
    }
    EXPECT_EQ(sink.lines, e.messages);

    std::vector<const Marker*> markers;
    for (const Marker* m = session.store.firstMarker; m; m = m->next)
        markers.push_back(m);
    EXPECT_EQ(static_cast<int>(markers.size()), e.markers) << "markers read";
    EXPECT_EQ(session.view.lastViewIndex + 1, e.shown.value_or(e.markers)) << "markers shown";

    for (const FieldCheck& f : e.fields) {
        std::string where = f.name + "@" + std::to_string(f.marker);
        if (f.location) where.append(".").append(std::to_string(f.location));
        if (f.marker > static_cast<int>(markers.size())) {
            ADD_FAILURE() << where << ": no such marker";
            continue;
        }
        const Marker& m = *markers[static_cast<std::size_t>(f.marker - 1)];
        if (f.location > m.locationCount) {
            ADD_FAILURE() << where << ": no such location";
            continue;
        }
        EXPECT_EQ(show(fieldValue(session, m, f)), show(f.value)) << where;
    }

    if (e.saveSame) {
        TempFile saved("");
        sink.clear();
        ASSERT_TRUE(saveMarkerFile(session, saved.path()));
        EXPECT_EQ(readFile(saved.path()), ex.text) << "what Save writes";
        EXPECT_TRUE(sink.lines.empty());
    }
}

TEST(FormatDoc, EveryExampleLoadsAsDocumented) {
    const std::string doc = readFile(MARKERS_SOURCE_DIR "/docs/format.md");
    ASSERT_FALSE(doc.empty()) << "docs/format.md not found";
    Extracted found = extractExamples(doc);
    for (const std::string& error : found.errors)
        ADD_FAILURE() << "docs/format.md " << error;
    ASSERT_FALSE(found.examples.empty());
    for (const Example& ex : found.examples)
        checkExample(ex);
}

// The checks on the document itself: an example that states no outcome, or
// states it wrongly, is an error rather than a block that passes unchecked.
TEST(FormatDoc, ExamplesWithoutAValidExpectationAreErrors) {
    const std::string block = "```mkr\n(marker_file)\n```\n";
    struct Case {
        const char* name;
        std::string doc;
        int examples;
        std::string error; // the start of the one error, "" for none
    } cases[] = {
        {"well formed, comment over two lines",
         "text\n<!-- expect: markers=1\n  box=\"a \\\"b\\\"\" rejected=3 -->\n" + block, 1, ""},
        {"no comment", "text\n" + block, 0, "line 2: mkr block without"},
        {"blank line between", "<!-- expect: markers=0 -->\n\n" + block, 0,
         "line 3: mkr block without"},
        {"comment before another block", "<!-- expect: markers=0 -->\n```sh\nx\n```\n", 0,
         "line 1: expect comment without"},
        {"block never closed", "<!-- expect: markers=0 -->\n```mkr\n(\n", 0,
         "line 2: fenced block never closed"},
        {"unknown word", "<!-- expect: markers=0 marker=1 -->\n" + block, 0,
         "line 1: unknown or malformed word: marker"},
        {"unknown field", "<!-- expect: markers=1 title@1=\"x\" -->\n" + block, 0,
         "line 1: unknown field"},
        {"no marker count", "<!-- expect: shown=0 -->\n" + block, 0, "line 1: markers=N missing"},
    };
    for (const Case& c : cases) {
        Extracted x = extractExamples(c.doc);
        EXPECT_EQ(static_cast<int>(x.examples.size()), c.examples) << c.name;
        if (c.error.empty()) {
            EXPECT_TRUE(x.errors.empty())
                << c.name << ": " << (x.errors.empty() ? "" : x.errors[0]);
        } else {
            ASSERT_EQ(x.errors.size(), 1u) << c.name;
            EXPECT_TRUE(startsWith(x.errors[0], c.error.c_str())) << c.name << ": " << x.errors[0];
        }
    }
    // The well-formed comment: both messages in their order.
    Extracted x = extractExamples(cases[0].doc);
    ASSERT_EQ(x.examples.size(), 1u);
    EXPECT_EQ(x.examples[0].line, 4);
    EXPECT_EQ(x.examples[0].text, "(marker_file)\n");
    EXPECT_EQ(x.examples[0].expect.messages,
              (std::vector<std::string>{"box: a \"b\"", "box: syntax error : Error at line 3\n",
                                        "box: Parsing terminated at line : Error at line 3\n"}));
}

} // namespace
} // namespace mkr
