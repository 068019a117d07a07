// Saving: the layout, what is left out, texts that need care, failures, and
// round trips through the reader.
#include "io/writer.h"
#include "session/load.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::readFile;
using test::RecordingSink;
using V = std::vector<std::string>;

// The process id keeps test processes that run at the same time in one temporary directory from
// sharing files; name tells the files of one process apart.
std::string tempPath(const char* name) {
    return ::testing::TempDir() + "mkr_writer_" + std::to_string(getpid()) + "_" + name;
}

// The sink is declared before the session, so it is constructed first, as the session is built
// with it. Loading reports its problems to that sink.
struct Loaded {
    RecordingSink sink;
    Session session{sink};
    explicit Loaded(const std::string& text) { readMarkerText(session, text.data(), text.size()); }
    // Saves to a temporary file, reads it back and deletes it, so tests compare text. On a failed
    // save, the number of recorded messages is printed with the failure.
    std::string save(const char* name) {
        std::string path = tempPath(name);
        EXPECT_TRUE(saveMarkerFile(session, path.c_str())) << sink.lines.size();
        std::string text = readFile(path);
        std::remove(path.c_str());
        return text;
    }
};

// The saved form puts each field on its own line, indented one more space per nesting level. Tool
// and class come out as the session's names rather than as typed (ombrel, logical), and error_num
// -1 is filled in when the input had none. The second marker shows that an absent long message or
// location is left out, not written empty.
TEST(Writer, WritesTheMarkerFileLayout) {
    Loaded l(markerFile(
        marker(
            "   (severity 40)\n   (short_msg \"a \\\"b\\\"\")\n   (long_msg \"(R1) x \\\"y\\\"\")\n"
            "   (location\n" +
                designLocation("signal", "/top/n1") +
                "    ((object_kind \"instance\") (file_name \"a.v\") (line_number 3) "
                "(starting_character_position 4))\n"
                "   )\n",
            "ombrel", "logical") +
        marker("   (severity 10)\n   (short_msg \"no extras\")\n")));
    EXPECT_EQ(
        l.save("layout.mkr"),
        "(marker_file\n (version 1.0)\n (markers\n"
        "  (\n   (tool \"Ombrel\")\n   (class \"LOGICAL\")\n   (severity 40)\n   (error_num -1)\n"
        "   (short_msg \"a \\\"b\\\"\")\n   (long_msg \"(R1) x \\\"y\\\"\")\n   (location\n"
        "    (\n     (object_kind \"signal\")\n     (canonical_name \"/top/n1\")\n"
        "     (parent_canonical_name \"/top\")\n     (drawing_name \"top.sch\")\n    )\n"
        "    (\n     (object_kind \"instance\")\n     (file_name \"a.v\")\n     (line_number 3)\n"
        "     (starting_character_position 4)\n    )\n   )\n  )\n"
        "  (\n   (tool \"Ombrel\")\n   (class \"LOGICAL\")\n   (severity 10)\n   (error_num -1)\n"
        "   (short_msg \"no extras\")\n  )\n"
        " )\n)\n");
}

// Deleted markers stay linked in the store and are only skipped when saving. With every marker
// deleted, the markers section is still written, just empty.
TEST(Writer, LeavesOutDeletedMarkersAndWritesFilteredOnes) {
    Loaded l(markerFile(marker("   (severity 40)\n   (short_msg \"one\")\n") +
                        marker("   (severity 40)\n   (short_msg \"two\")\n")));
    l.session.store.firstMarker->deleted = 1;
    std::string text = l.save("deleted.mkr");
    EXPECT_EQ(text.find("\"one\""), std::string::npos);
    EXPECT_NE(text.find("\"two\""), std::string::npos);
    l.session.store.firstMarker->next->deleted = 1;
    EXPECT_EQ(l.save("all_deleted.mkr"), "(marker_file\n (version 1.0)\n (markers\n )\n)\n");
}

TEST(Writer, Failures) {
    Loaded l(markerFile(marker("   (severity 40)\n   (short_msg \"one\")\n")));
    // A null path fails without any message, since the sink is still empty afterwards. Only the
    // empty path produces the name-not-specified message.
    EXPECT_FALSE(saveMarkerFile(l.session, nullptr));
    EXPECT_EQ(l.sink.lines, V{});
    EXPECT_FALSE(saveMarkerFile(l.session, ""));
    EXPECT_FALSE(saveMarkerFile(l.session, "/nonexistent-dir/x.mkr"));
    EXPECT_EQ(l.sink.lines,
              (V{"box: Save File name not specified", "box: Could not open file for writing"}));
    // A device is no marker file: it is neither written to nor replaced. (A
    // write that fails: tests/file_safety_test.cpp.)
    struct stat device {};
    // The stat guard lets systems without this device skip the check. The sink is cleared so the
    // expected list holds only this save's message, and the second stat shows the path is still a
    // character device.
    if (stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode)) {
        l.sink.clear();
        EXPECT_FALSE(saveMarkerFile(l.session, "/dev/full"));
        EXPECT_EQ(l.sink.lines, V{"box: Could not open file for writing"});
        EXPECT_EQ(stat("/dev/full", &device), 0);
        EXPECT_TRUE(S_ISCHR(device.st_mode));
    }
}

// Texts that no marker file can carry back are refused, naming the marker,
// and the file is not touched.
// Records kept from an earlier file after the tool selection was reset (a
// window opened empty) have no tool and class to be written with: a file with
// empty names would read back without a single marker.
TEST(Writer, RefusesMarkersWithoutAKnownToolAndClass) {
    Loaded l(markerFile(marker("   (severity 40)\n   (short_msg \"one\")\n")));
    // The marker itself loaded normally; only these indexes are out of range, one past the known
    // tools and one negative.
    l.session.store.toolIndex = 5;
    l.session.store.classIndex = -1;
    // The path is never created beforehand, so its absence afterwards shows the refusal comes
    // before any file is opened.
    std::string path = tempPath("unknown_tool");
    EXPECT_FALSE(saveMarkerFile(l.session, path.c_str()));
    EXPECT_EQ(l.sink.lines,
              V{"box: Could not save the markers: their tool and class are not known."});
    EXPECT_NE(access(path.c_str(), F_OK), 0); // nothing written
}

// Each case gives the second marker a text that the reader would parse differently on reload.
// Either a field ends in a backslash, which would then sit just before the closing quote, or the
// long message holds a parenthesis followed by a field keyword.
TEST(Writer, RefusesTextsThatWouldReadBackDifferently) {
    struct Case {
        std::string fields;
        const char* part;
        const char* longMessage = nullptr; // set after the load (no file can hold it)
    } cases[] = {
        {"   (short_msg \"ends in a backslash\\\\\")\n", "short message"},
        {"   (short_msg \"x\")\n", "long message", "has (tool in it"},
        {"   (short_msg \"x\")\n", "long message", "has (location in it"},
        {"   (short_msg \"x\")\n   (location ((object_kind \"signal\") (canonical_name \"/a\")"
         " (parent_canonical_name \"a\\\\\") (drawing_name \"d\")))\n",
         "parent canonical name"},
        {"   (short_msg \"x\")\n   (location ((object_kind \"signal\") (file_name \"f\\\\\") "
         "(line_number 1)))\n",
         "file name"},
    };
    for (const Case& c : cases) {
        Loaded l(markerFile(marker("   (severity 40)\n   (short_msg \"fine\")\n") +
                            marker("   (severity 40)\n" + c.fields)));
        // lastIndex counts from zero, so 1 confirms the reader accepted both markers before the
        // writer is tried.
        ASSERT_EQ(l.session.store.lastIndex, 1) << c.fields;
        if (c.longMessage) l.session.store.firstMarker->next->longMessage = c.longMessage;
        std::string path = tempPath("refused.mkr");
        { std::ofstream(path) << "previous"; }
        EXPECT_FALSE(saveMarkerFile(l.session, path.c_str()));
        // Markers are numbered from 1 in the message, so the second marker appears as marker 2.
        EXPECT_EQ(l.sink.lines, V{std::string("box: Could not save marker 2: its ") + c.part +
                                  " holds text that a marker file cannot carry."});
        EXPECT_EQ(readFile(path), "previous");
        std::remove(path.c_str());
    }
}

// Locations match when kind code, kind text, object type and position agree, and then either the
// three design names or the source file name and line fields. The lambda counts two null strings
// as equal and a null against a string as different.
bool sameLocation(const MarkerLocation& a, const MarkerLocation& b) {
    auto eq = [](const char* x, const char* y) {
        return (!x && !y) || (x && y && std::string(x) == y);
    };
    if (a.kindCode != b.kindCode || !eq(a.kindText, b.kindText) ||
        a.isDesignObject != b.isDesignObject || a.position != b.position)
        return false;
    if (a.isDesignObject)
        return eq(a.canonicalName, b.canonicalName) &&
               eq(a.parentCanonicalName, b.parentCanonicalName) && eq(a.drawingName, b.drawingName);
    // The source file and line of a non-design location are dereferenced without a null check.
    return eq(a.sourceFile->name, b.sourceFile->name) &&
           a.sourceLine->lineNumber == b.sourceLine->lineNumber &&
           a.sourceLine->startPosition == b.sourceLine->startPosition &&
           a.sourceLine->endPosition == b.sourceLine->endPosition;
}

// Requires the same last index, then walks both lists in step. Long messages are compared by
// presence first, so an absent message and an empty one count as different.
void expectSameMarkers(const Session& a, const Session& b) {
    const Marker* x = a.store.firstMarker;
    const Marker* y = b.store.firstMarker;
    ASSERT_EQ(a.store.lastIndex, b.store.lastIndex);
    EXPECT_EQ(a.store.toolIndex, b.store.toolIndex);
    EXPECT_EQ(a.store.classIndex, b.store.classIndex);
    for (int i = 0; x && y; x = x->next, y = y->next, ++i) {
        EXPECT_EQ(x->severity, y->severity) << i;
        EXPECT_EQ(x->errorNumber, y->errorNumber) << i;
        EXPECT_STREQ(x->shortMessage, y->shortMessage) << i;
        EXPECT_EQ(!x->longMessage, !y->longMessage) << i;
        if (x->longMessage && y->longMessage) {
            EXPECT_STREQ(x->longMessage, y->longMessage) << i;
        }
        ASSERT_EQ(x->locationCount, y->locationCount) << i;
        for (int k = 0; k < x->locationCount; ++k)
            EXPECT_TRUE(sameLocation(x->locations[k], y->locations[k])) << i << "/" << k;
    }
    // The loop stops at the shorter list, so this catches lists of unequal length that the loop
    // itself would pass over.
    EXPECT_EQ(!x, !y);
}

TEST(Writer, RoundTripKeepsEveryText) {
    // Each tool is paired with its own class, so the round trip is checked for both pairs.
    for (const char* tool : {"Ombrel", "CellOmbrel"}) {
        const char* cls = std::string(tool) == "Ombrel" ? "LOGICAL" : "LAYOUT";
        // The texts stress quoting: escaped quotes, a literal backslash-n, raw high bytes,
        // parentheses, empty short and long messages, an unknown object kind, and names holding #
        // and quotes.
        std::string markers =
            marker("   (severity 40)\n   (error_num 12)\n"
                   "   (short_msg \"quotes \\\"q\\\", a \\\\n pair, (parens), \\xff\\x80 "
                   "bytes\nand a line\")\n"
                   "   (long_msg \"(R9) raw \"quoted\" \\\\ text\n(with parens) and \\xe9\")\n"
                   "   (location\n" +
                       designLocation("instance", "/top/u#1#2x/\"q\"", "/top \\\"p\\\"",
                                      "d\\\"1\\\".sch") +
                       designLocation("mystery kind", "A##5", "/", "d") +
                       "    ((object_kind \"signal\") (file_name \"src/a \\\"b\\\".v\") "
                       "(line_number 7)"
                       " (starting_character_position 2) (ending_character_position 9))\n   )\n",
                   tool, cls) +
            marker("   (severity 10)\n   (short_msg \"\")\n   (long_msg \"\")\n", tool, cls) +
            marker(
                "   (severity 20)\n   (short_msg \"last\")\n   (long_msg \"no locations \\\"\")\n",
                tool, cls);
        Loaded first(markerFile(markers));
        ASSERT_EQ(first.session.store.lastIndex, 2) << tool;
        ASSERT_EQ(first.sink.lines, V{}) << tool;
        std::string saved = first.save("round1.mkr");
        Loaded second(saved);
        EXPECT_EQ(second.sink.lines, V{}) << tool;
        expectSameMarkers(first.session, second.session);
        // Saving the reloaded session must give the same bytes, not merely equal content, so
        // repeated load and save cycles leave the file unchanged.
        EXPECT_EQ(second.save("round2.mkr"), saved) << tool; // a fixed point
    }
}

} // namespace
} // namespace mkr
