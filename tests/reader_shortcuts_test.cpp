// The shortcuts that the reader takes for speed must give what the plain rules
// give: a tool or class spelled as in the previous marker skips the case-folded
// comparison, a file name finds its SourceFile through the pooled name, line
// entries are put into their files' arrays once the file is read, kinds are
// compared by length first, a canonical name's zero byte is found without a
// library search, and a reload reuses the memory of the previous file.
#include "io/scanner.h"
#include "session/load.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::RecordingSink;
using V = std::vector<std::string>;

const std::string kShort = "   (severity 30)\n   (short_msg \"m\")\n";

std::string sourceLocation(const std::string& file, int line, const char* kind = "signal") {
    return std::string("    (\n     (object_kind \"") + kind + "\")\n     (file_name \"" + file +
           "\")\n     (line_number " + std::to_string(line) + ")\n    )\n";
}

std::string withLocations(const std::string& groups) {
    return marker(kShort + "   (location\n" + groups + "   )\n");
}

struct Read {
    RecordingSink sink;
    Session session{sink};
    bool ok = false;
    void read(const std::string& text) {
        sink.clear();
        ok = readMarkerText(session, text.data(), text.size());
    }
    int accepted() const { return session.store.lastIndex + 1; }
};

TEST(ReaderShortcuts, ToolAndClassSpellingsAcrossMarkers) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> markers; // tool, class
        int accepted;
        V messages;
    } cases[] = {
        {"same spelling, other case, empty, longer, same again",
         {{"Ombrel", "LOGICAL"},
          {"ombrel", "LOGICAL"},
          {"", "LOGICAL"},
          {"OMBREL", "logical"},
          {"Ombrelx", "LOGICAL"},
          {"Ombrel", "LOGICAL"}},
         4,
         {"report: Markers contain different names in \"tool\" field.",
          "report: Markers contain different names in \"tool\" field."}},
        {"class: empty after a match, then a prefix",
         {{"Ombrel", "logical"}, {"Ombrel", ""}, {"Ombrel", "LOGICA"}, {"Ombrel", "LOGICAL"}},
         2,
         {"report: Markers contain different names in \"class\" field in the same markers file.",
          "report: Markers contain different names in \"class\" field in the same markers file."}},
    };
    for (const Case& c : cases) {
        std::string markers;
        for (auto [tool, cls] : c.markers)
            markers += marker(kShort, tool, cls);
        Read r;
        r.read(markerFile(markers));
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.accepted(), c.accepted) << c.name;
        EXPECT_EQ(r.sink.lines, c.messages) << c.name;
    }
}

// Every source file with its lines, in list order: name -> line numbers in the
// order of the file's array; and every location must point at its own entry.
std::map<std::string, std::vector<int>> sourceFiles(const Session& s) {
    std::map<std::string, std::vector<int>> out;
    for (const SourceFile* f = s.store.sourceFiles; f; f = f->next) {
        EXPECT_EQ(out.count(f->name), 0u) << "two SourceFiles named " << f->name;
        EXPECT_EQ(f->lineCount, f->capacity);
        std::vector<int>& lines = out[f->name];
        for (int i = 0; i < f->lineCount; ++i) {
            const SourceLine& line = f->lines[i];
            lines.push_back(line.lineNumber);
            EXPECT_EQ(line.location->sourceLine, &line);
            EXPECT_EQ(line.location->sourceFile, f);
        }
    }
    return out;
}

TEST(ReaderShortcuts, SourceFilesAndTheirLines) {
    const std::string longName(300, 'v'); // beyond the pool's interning limit
    Read r;
    r.read(markerFile(
        withLocations(sourceLocation("a.v", 1) + sourceLocation(longName, 2) +
                      sourceLocation("A.v", 3)) +
        withLocations(sourceLocation(longName, 4) + sourceLocation("a.v", 5)) +
        // Rejected (another class): its line entry must not stay.
        marker(kShort + "   (location\n" + sourceLocation("a.v", 99) + "   )\n", "Ombrel", "BODY") +
        withLocations(sourceLocation("a.v", 6) + designLocation("signal", "/top/n") +
                      sourceLocation(longName, 7))));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.accepted(), 3);
    using M = std::map<std::string, std::vector<int>>;
    EXPECT_EQ(sourceFiles(r.session), (M{{"a.v", {1, 5, 6}}, {"A.v", {3}}, {longName, {2, 4, 7}}}));
    const Marker* third = r.session.store.firstMarker->next->next;
    ASSERT_EQ(third->locationCount, 3);
    EXPECT_EQ(third->locations[1].isDesignObject, 1);
    EXPECT_EQ(third->locations[1].sourceFile, nullptr);
    EXPECT_EQ(third->locations[2].sourceLine->lineNumber, 7);
}

// Files named again and again beside a thousand named once or twice: the
// names are looked up together at the end of the read, while the pool's index
// grows under them.
TEST(ReaderShortcuts, ManyLinesInManyFiles) {
    std::string markers;
    std::map<std::string, std::vector<int>> expected;
    for (int m = 0; m < 700; ++m) {
        std::string groups;
        for (int k = 0; k < 3; ++k) {
            std::string file = k == 1 ? "rtl/unit_" + std::to_string(m % 500) + "/top.v"
                                      : std::string("f") + std::to_string((m * 7 + k) % 13) + ".v";
            groups += sourceLocation(file, m * 10 + k);
            expected[file].push_back(m * 10 + k);
        }
        markers += withLocations(groups);
    }
    Read r;
    r.read(markerFile(markers));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(sourceFiles(r.session), expected);
}

TEST(ReaderShortcuts, KindsOfTheSameLengthAsAnEntry) {
    Read r;
    r.read(markerFile(
        withLocations(designLocation("signaL", "/a") + designLocation("signal", "/b") +
                      designLocation("instanc", "/c") + designLocation("instance", "/d"))));
    ASSERT_TRUE(r.ok);
    const Marker* m = r.session.store.firstMarker;
    ASSERT_EQ(m->locationCount, 4);
    EXPECT_EQ(m->locations[0].kindCode, 3); // the catch-all
    EXPECT_EQ(m->locations[1].kindCode, 2);
    EXPECT_EQ(m->locations[2].kindCode, 3);
    EXPECT_EQ(m->locations[3].kindCode, 0);
}

TEST(ReaderShortcuts, ZeroByteInACanonicalName) {
    const std::string text =
        std::string("\"/top/a") + '\0' + "b\")\n (parent_canonical_name \"/top\")";
    Arena arena;
    StringPool pool(arena);
    Scanner scanner(text.data(), text.size(), pool);
    scanner.mode = StringMode::CanonicalName;
    ASSERT_EQ(scanner.next(), kTokenString);
    EXPECT_STREQ(scanner.stringValue, "/top/a");
    EXPECT_EQ(scanner.stringSize, 7);
    scanner.mode = StringMode::Normal;
    EXPECT_EQ(scanner.next(), kTokenClose);
}

// A description of everything a read produced, to compare reads.
std::string describe(const Session& s) {
    std::string out = std::to_string(s.store.lastIndex) + "\n";
    for (const Marker* m = s.store.firstMarker; m; m = m->next) {
        out += std::to_string(m->severity) + " " + m->shortMessage + " | " +
               (m->longMessage ? m->longMessage : "-") + "\n";
        for (int i = 0; i < m->locationCount; ++i) {
            const MarkerLocation& l = m->locations[i];
            out += "  " + std::to_string(l.kindCode) + " " + l.kindText + " ";
            if (l.isDesignObject)
                out += std::string(l.canonicalName) + " " + l.parentCanonicalName + " " +
                       l.drawingName + "\n";
            else
                out += std::string(l.sourceFile->name) + ":" +
                       std::to_string(l.sourceLine->lineNumber) + "\n";
        }
    }
    for (const auto& [name, lines] : sourceFiles(s)) {
        out += name;
        for (int n : lines) {
            out += ' ';
            out += std::to_string(n);
        }
        out += "\n";
    }
    return out;
}

TEST(ReaderShortcuts, ReloadsReuseMemoryAndKeepNothingOfThePreviousFile) {
    std::string big;
    for (int m = 0; m < 2000; ++m)
        big += marker("   (severity 40)\n   (short_msg \"big " + std::to_string(m) +
                      "\")\n   (long_msg \"(R" + std::to_string(m % 7) + ") " +
                      std::string(200, 'x') + "\")\n   (location\n" +
                      designLocation("instance", ("/top/u" + std::to_string(m)).c_str()) +
                      sourceLocation("big" + std::to_string(m % 5) + ".v", m) + "   )\n");
    const std::string small =
        markerFile(withLocations(sourceLocation("small.v", 9) + designLocation("signal", "/s")));

    Read fresh;
    fresh.read(markerFile(big));
    const std::string bigAlone = describe(fresh.session);
    fresh.read(small);
    const std::string smallAlone = describe(fresh.session);

    Read r;
    const std::string bigFile = markerFile(big);
    for (int i = 0; i < 4; ++i) {
        const bool isSmall = i % 2 == 0;
        r.read(isSmall ? small : bigFile);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(describe(r.session), isSmall ? smallAlone : bigAlone) << "read " << i;
    }
}

} // namespace
} // namespace mkr
