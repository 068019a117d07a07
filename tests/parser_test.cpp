// Reading whole marker files: the parser's checks, its diagnostics, the
// records it builds, and syntax errors.
#include "session/load.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::RecordingSink;
using V = std::vector<std::string>;

// Parses the given text into a fresh Session at construction, with every diagnostic going to the
// recording sink. ok keeps what readMarkerText answered. The size is passed explicitly, so text
// holding a zero byte reaches the parser whole.
struct Read {
    RecordingSink sink;
    Session session{sink};
    bool ok = false;
    explicit Read(const std::string& text) {
        ok = readMarkerText(session, text.data(), text.size());
    }
    // Walks the store's singly linked list through next, so the vector is in the order the markers
    // were accepted.
    std::vector<Marker*> markers() const {
        std::vector<Marker*> out;
        for (Marker* m = session.store.firstMarker; m; m = m->next)
            out.push_back(m);
        return out;
    }
};

// Severity and a short message are the fields a marker needs to be accepted. Markers built on this
// text differ only in what a case adds.
const std::string kShort = "   (severity 30)\n   (short_msg \"m\")\n";

TEST(Parser, ReadsAllFieldsOfAMarker) {
    Read r(markerFile(marker("   (severity 40)\n   (error_num 7)\n   (short_msg \"short\")\n"
                             "   (long_msg \"(R1) long\ntext\")\n   (location\n" +
                             designLocation("signal", "/top/n1", "/top", "top.sch") +
                             "    (\n     (object_kind \"instance\")\n     (file_name \"a.v\")\n"
                             "     (line_number 12)\n     (starting_character_position 3)\n"
                             "    )\n   )\n")));
    ASSERT_TRUE(r.ok);
    // A fully valid marker produces no diagnostic at all.
    EXPECT_EQ(r.sink.lines, V{});
    const MarkerStore& s = r.session.store;
    // lastIndex is the index of the last accepted marker, so a single marker gives 0 and an empty
    // store gives -1.
    EXPECT_EQ(s.lastIndex, 0);
    EXPECT_EQ(s.toolIndex, 0);
    EXPECT_EQ(s.classIndex, 2);
    EXPECT_EQ(s.kindSetIndex, 2);
    Marker* m = s.firstMarker;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->severity, 40);
    EXPECT_EQ(m->errorNumber, 7);
    EXPECT_STREQ(m->shortMessage, "short");
    // A line break inside a quoted string is kept in the message as read.
    EXPECT_STREQ(m->longMessage, "(R1) long\ntext");
    // The design-object group and the source-line group each make one location, in file order.
    ASSERT_EQ(m->locationCount, 2);
    const MarkerLocation& a = m->locations[0];
    EXPECT_EQ(a.isDesignObject, 1);
    EXPECT_EQ(a.kindCode, 2);
    EXPECT_STREQ(a.kindText, "signal");
    EXPECT_STREQ(a.canonicalName, "/top/n1");
    EXPECT_STREQ(a.parentCanonicalName, "/top");
    EXPECT_STREQ(a.drawingName, "top.sch");
    EXPECT_EQ(a.marker, m);
    // Positions count from 1 in the order the groups appear within the marker.
    EXPECT_EQ(a.position, 1);
    const MarkerLocation& b = m->locations[1];
    EXPECT_EQ(b.isDesignObject, 0);
    EXPECT_EQ(b.position, 2);
    ASSERT_NE(b.sourceFile, nullptr);
    EXPECT_STREQ(b.sourceFile->name, "a.v");
    EXPECT_EQ(b.sourceLine->lineNumber, 12);
    EXPECT_EQ(b.sourceLine->startPosition, 3);
    // A character position the group does not give is stored as -1.
    EXPECT_EQ(b.sourceLine->endPosition, -1);
    // The source line points back at its location, so either can be reached from the other.
    EXPECT_EQ(b.sourceLine->location, &b);
    // Each location adds to the use count of its object kind in the kind set picked for the
    // marker; kinds the file does not name stay unused.
    EXPECT_EQ(r.session.kindSets[2][2].useCount, 1);
    EXPECT_EQ(r.session.kindSets[2][0].useCount, 1);
    EXPECT_EQ(r.session.kindSets[2][1].used, 0);
}

// Files whose markers are checked one by one: how many are accepted, and
// what the user is told.
TEST(Parser, ValidationTable) {
    // The missing-location-fields case has seven groups: the first six are skipped with one
    // message each, the third because of the swallowing shown in the next test, and only the
    // seventh, a file name with a line number, is kept. A marker whose class precedes its tool, or
    // whose short message precedes its tool, is rejected without a message.
    struct Case {
        const char* name;
        std::string markers;
        int accepted;
        V messages;
    } cases[] = {
        {"empty markers list", "", 0, {}},
        {"tool in lower case", marker(kShort, "ombrel") + marker(kShort, "OMBREL"), 2, {}},
        {"unknown tool",
         marker(kShort, "Nope") + marker(kShort),
         1,
         {"report: Unknown name in \"tool\" field."}},
        {"different tool",
         marker(kShort) + marker(kShort, "Varnel"),
         1,
         {"report: Markers contain different names in \"tool\" field."}},
        {"unknown class",
         marker(kShort, "Ombrel", "NOPE"),
         0,
         {"report: Unknown name in  \"class\" field."}},
        {"class not allowed for tool",
         marker(kShort, "Varnel", "LOGICAL") + marker(kShort, "Varnel", "SCHEMATIC"),
         1,
         {"report: Unknown combination of \"tool\" and \"class\" field."}},
        {"different class",
         marker(kShort) + marker(kShort, "Ombrel", "BODY"),
         1,
         {"report: Markers contain different names in \"class\" field in the same markers file."}},
        {"class before tool",
         "  (\n   (class \"LOGICAL\")\n   (tool \"Ombrel\")\n" + kShort + "  )\n",
         0,
         {}},
        {"duplicates keep the first value",
         marker("   (tool \"Ombrel\")\n   (class \"X\")\n   (severity 30)\n   (severity 40)\n"
                "   (error_num 1)\n   (error_num 2)\n   (short_msg \"a\")\n   (short_msg \"b\")\n"
                "   (long_msg \"x\")\n   (location)\n   (long_msg \"y\")\n"),
         1,
         {"report: Field \"Tool\" already present in marker. Ignoring this value.",
          "report: Field \"Class\" already present in marker. Ignoring this value.",
          "report: Field \"Severity\" already present in marker. Ignoring this value.",
          "report: Field \"Error Number\" already present in marker. Ignoring this value.",
          "report: Field \"Short Message\" already present in marker. Ignoring this value.",
          "report: Field \"Long Message\" already present in marker. Ignoring this value."}},
        {"negative severity, then another",
         marker("   (severity -3)\n   (severity 30)\n   (short_msg \"m\")\n"),
         1,
         {}},
        {"negative severity alone", marker("   (severity -3)\n   (short_msg \"m\")\n"), 0, {}},
        {"no short message", marker("   (severity 30)\n"), 0, {}},
        {"no severity", marker("   (short_msg \"m\")\n"), 0, {}},
        {"short message before tool",
         "  (\n   (short_msg \"m\")\n   (tool \"Ombrel\")\n   (class \"LOGICAL\")\n   (severity "
         "30)\n  )\n",
         0,
         {}},
        {"missing location fields",
         marker(
             kShort +
             "   (location\n"
             "    ((canonical_name \"/a\") (parent_canonical_name \"/\") (drawing_name \"d\"))\n"
             "    ((object_kind \"signal\") (parent_canonical_name \"/\") (drawing_name \"d\"))\n"
             "    ((object_kind \"signal\") (canonical_name \"/a\") (drawing_name \"d\") "
             "(parent_canonical_name \"/\"))\n"
             "    ((object_kind \"signal\") (canonical_name \"/a\") (parent_canonical_name "
             "\"/\"))\n"
             "    ((object_kind \"signal\") (line_number 4))\n"
             "    ((object_kind \"signal\") (file_name \"f\"))\n"
             "    ((object_kind \"signal\") (file_name \"f\") (line_number 4))\n"
             "   )\n"),
         1,
         {"report: Skipping invalid marker object. Missing object_kind field.",
          "report: Skipping invalid marker object. Missing \"canonical_name\" field.",
          "report: Skipping invalid marker object. Missing \"drawing_name\" field.",
          "report: Skipping invalid marker object. Missing \"drawing_name\" field.",
          "report: Skipping invalid marker object. Missing \"File name \" field.",
          "report: Skipping invalid marker object. Missing \"Line Number \" field."}},
        {"local_symbol is the kind field of RQ/Halvard",
         marker(kShort + "   (location\n    ((file_name \"f\") (line_number 1))\n   )\n",
                "RQ/Halvard", "RQX"),
         1,
         {"report: Skipping invalid marker object. Missing local_symbol field."}},
    };
    for (const Case& c : cases) {
        Read r(markerFile(c.markers));
        // Every case is well-formed, so parsing succeeds even when no marker is accepted.
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(static_cast<int>(r.markers().size()), c.accepted) << c.name;
        // With nothing accepted, c.accepted - 1 is -1, the value of an empty store.
        EXPECT_EQ(r.session.store.lastIndex, c.accepted - 1) << c.name;
        EXPECT_EQ(r.sink.lines, c.messages) << c.name;
    }
}

TEST(Parser, DrawingNameBeforeParentIsSwallowedByTheCanonicalName) {
    // The canonical name runs to the last quote before "parent_canonical_name",
    // so the group has no drawing name left.
    Read r(markerFile(marker(kShort +
                             "   (location\n    ((object_kind \"signal\") (canonical_name \"/a\")"
                             " (drawing_name \"d\") (parent_canonical_name \"/\"))\n   )\n")));
    // Only this one message appears: the canonical name has taken in the drawing name's text, and
    // the parent name is still found.
    EXPECT_EQ(r.sink.lines,
              V{"report: Skipping invalid marker object. Missing \"drawing_name\" field."});
}

TEST(Parser, CanonicalNameStripping) {
    // Worked trace for the first pair: "A#12B#C#5#6D#" keeps A, drops "#12", keeps B unexamined,
    // drops the bare "#" and keeps C, drops "#5" and keeps the following "#" unexamined, keeps 6
    // and D, then drops the final bare "#", giving "ABC#6D".
    auto read = [](const char* tool, const char* cls) {
        Read r(markerFile(
            marker(kShort + "   (location\n" + designLocation("x", "A#12B#C#5#6D#") + "   )\n",
                   tool, cls)));
        EXPECT_EQ(r.sink.lines, V{});
        return std::string(r.session.store.firstMarker->locations[0].canonicalName);
    };
    // "#" and its digits go; the byte after the digits is kept unexamined.
    EXPECT_EQ(read("Ombrel", "LOGICAL"), "ABC#6D");
    // For this tool and class the name is kept exactly as written.
    EXPECT_EQ(read("CellOmbrel", "LAYOUT"), "A#12B#C#5#6D#");
}

// The first marker has three groups. The last group has no drawing name and is skipped, so two
// locations remain. The second marker lacks a short message and is dropped.
TEST(Parser, KindLookupAndCounts) {
    Read r(markerFile(
        marker(kShort + "   (location\n" + designLocation("signal", "/a") +
               designLocation("mystery", "/b") +
               "    ((object_kind \"instance\") (canonical_name \"/c\") (parent_canonical_name "
               "\"/\"))\n"
               "   )\n") +
        // A dropped marker's kinds still count.
        marker("   (severity 30)\n   (location\n" + designLocation("instance", "/d") + "   )\n")));
    const ObjectKindSet& set = r.session.kindSets[2];
    Marker* m = r.session.store.firstMarker;
    ASSERT_EQ(m->locationCount, 2);
    EXPECT_EQ(m->locations[1].kindCode, 3); // the catch-all takes the unknown kind
    EXPECT_STREQ(m->locations[1].kindText, "mystery");
    // Entry 0 reaches 2 from the two instance groups, neither of which becomes a location: the
    // skipped group and the dropped marker both still count.
    EXPECT_EQ(set[0].useCount, 2);
    EXPECT_EQ(set[2].useCount, 1);
    EXPECT_EQ(set[3].useCount, 1);
    // The marker without a short message is not in the store even though its kind was counted.
    EXPECT_EQ(r.markers().size(), 1u);
}

TEST(Parser, SourceFilesAreSharedAndGrow) {
    std::string markers;
    for (int i = 0; i < 300; ++i)
        markers += marker(
            kShort +
            "   (location\n    ((object_kind \"signal\") (file_name \"top.v\") (line_number " +
            std::to_string(i + 1) + "))\n    ((object_kind \"signal\") (file_name \"" +
            (i % 2 ? "TOP.v" : "top.v") +
            "\") (line_number 1) (ending_character_position 9))\n   )\n");
    Read r(markerFile(markers));
    ASSERT_TRUE(r.ok);
    int files = 0;
    for (SourceFile* f = r.session.store.sourceFiles; f; f = f->next) {
        ++files;
        // Every line a file keeps points at a location whose sourceLine points back at that same
        // line entry, so the two links agree after the array grows.
        for (int i = 0; i < f->lineCount; ++i)
            EXPECT_EQ(f->lines[i].location->sourceLine, &f->lines[i]);
    }
    EXPECT_EQ(files, 2); // names that differ only in case are different files
    SourceFile* top = r.session.store.firstMarker->locations[0].sourceFile;
    // 300 first locations plus the 150 second locations from even i give 450 lines, which needs
    // the file's line array to grow past its first size.
    EXPECT_EQ(top->lineCount, 450);
    int n = 1;
    for (Marker* m = r.session.store.firstMarker; m; m = m->next, ++n) {
        EXPECT_EQ(m->locations[0].sourceFile, top);
        EXPECT_EQ(m->locations[0].sourceLine->lineNumber, n);
        EXPECT_EQ(m->locations[1].sourceLine->endPosition, 9);
        // Only the end position was given in the second group, so the start stays -1.
        EXPECT_EQ(m->locations[1].sourceLine->startPosition, -1);
    }
}

TEST(Parser, LocationFieldVariants) {
    // An empty location field; a second location field adds to the first; a
    // canonical name in a source-line group is dropped.
    Read r(markerFile(
        marker(kShort + "   (location)\n") +
        marker(kShort + "   (location\n" + designLocation("signal", "/a") + "   )\n   (location\n" +
               designLocation("instance", "/b") + "   )\n") +
        marker(kShort +
               "   (location\n    ((object_kind \"signal\") (canonical_name \"/a\")"
               " (parent_canonical_name \"/\") (file_name \"f\") (line_number 2))\n   )\n")));
    auto ms = r.markers();
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0]->locationCount, 0);
    // An empty location field leaves no location array at all, not an empty one.
    EXPECT_EQ(ms[0]->locations, nullptr);
    ASSERT_EQ(ms[1]->locationCount, 2);
    EXPECT_STREQ(ms[1]->locations[1].canonicalName, "/b");
    // The second location field continues the numbering of the first rather than restarting at 1.
    EXPECT_EQ(ms[1]->locations[1].position, 2);
    EXPECT_EQ(ms[2]->locations[0].isDesignObject, 0);
    // A group that has a file name and line number becomes a source-line location, and its
    // canonical name is not stored.
    EXPECT_EQ(ms[2]->locations[0].canonicalName, nullptr);
}

// The first marker has no short message and is rejected. The source line it would have added is
// not kept, though the file itself is.
TEST(Parser, RejectedMarkersLeaveNoSourceLines) {
    Read r(markerFile(marker("   (severity 30)\n   (location\n    ((object_kind \"signal\") "
                             "(file_name \"f\") (line_number 2))\n   )\n") +
                      marker(kShort + "   (location\n    ((object_kind \"signal\") (file_name "
                                      "\"f\") (line_number 3))\n   )\n")));
    ASSERT_EQ(r.markers().size(), 1u);
    SourceFile* f = r.session.store.sourceFiles;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lineCount, 1);
    EXPECT_EQ(f->lines[0].lineNumber, 3);
}

// Syntax errors and unreadable input: two line messages with the same line,
// and an empty store, whatever was read before.
TEST(Parser, SyntaxErrors) {
    const std::string good = marker(kShort);
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* first;
    } cases[] = {
        {"empty file", "", 1, "syntax error"},
        {"missing final parenthesis", markerFile(good).substr(0, markerFile(good).size() - 2), 11,
         "syntax error"},
        {"version as integer", "(marker_file (version 1) (markers))", 1, "syntax error"},
        {"token after the end", markerFile(good) + "(", 12, "syntax error"},
        {"keyword in a bare word", markerFile("  (\n   (tool \"Ombrel\")\n   severityx\n  )\n"), 6,
         "syntax error"},
        {"field name in capitals", markerFile("  (\n   (TOOL \"Ombrel\")\n  )\n"), 5,
         "syntax error"},
        {"marker without fields", markerFile("  ()\n"), 4, "syntax error"},
        {"string where a number belongs", markerFile(marker("   (severity \"30\")\n")), 7,
         "syntax error"},
        {"file ends inside a string", markerFile(good) + "\"\n\n", 12, "Unterminated string"},
        {"canonical name without parent",
         markerFile(
             marker(kShort + "   (location ((object_kind \"x\") (canonical_name \"/a\")))\n")),
         9, "Missing \"parent_canonical_name\" after \"canonical_name\""},
        {"number too long", markerFile(marker("   (severity " + std::string(600, '4') + ")\n")), 7,
         "Input string too long, limit 512"},
        // A zero byte ends the input: the error names the zero byte's line,
        // not the line where the file ends.
        {"zero byte outside a string",
         std::string("(marker_file\n (version 1.0)\n (markers\n") + '\0' + good + " )\n)\n", 4,
         "syntax error"},
        // Lines inside a long message count, so later errors name the true line.
        {"error after a long message",
         markerFile(marker("   (long_msg \"a\nb\nc\")\n   (severity x)\n")), 10, "syntax error"},
    };
    for (const Case& c : cases) {
        Read r(c.text);
        EXPECT_FALSE(r.ok) << c.name;
        // A failed read leaves the store empty even when markers before the error were complete.
        EXPECT_EQ(r.session.store.firstMarker, nullptr) << c.name;
        EXPECT_EQ(r.session.store.lastIndex, -1) << c.name;
        std::string at = " : Error at line " + std::to_string(c.line) + "\n";
        // The first box names the error, the second the line where parsing stopped, both ending
        // with the same " : Error at line N" suffix.
        EXPECT_EQ(r.sink.lines,
                  (V{"box: " + std::string(c.first) + at, "box: Parsing terminated at line" + at}))
            << c.name;
    }
}

TEST(Parser, CarriageReturnLineEnds) {
    std::string text = markerFile(marker(kShort + "   (long_msg \"two\nlines\")\n"));
    std::string crlf;
    for (char ch : text) {
        // Every line feed gets a carriage return before it, so the whole file uses CR LF line
        // ends.
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    Read r(crlf);
    ASSERT_TRUE(r.ok);
    // Inside a quoted string the carriage return is kept as read, while between tokens it is
    // passed over.
    EXPECT_STREQ(r.session.store.firstMarker->longMessage, "two\r\nlines");
    EXPECT_STREQ(r.session.store.firstMarker->shortMessage, "m");
}

} // namespace
} // namespace mkr
