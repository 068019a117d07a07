// Loading a file into the view list, the rule list, and the filter in its two
// modes.
#include "session/load.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::RecordingSink;
using test::TempFile;
using V = std::vector<std::string>;

// A long message of nullptr leaves out the long_msg line, so the marker has no rule name.
// Locations, when given, are wrapped in one location block.
std::string m(int severity, const char* shortMessage, const char* longMessage = nullptr,
              const std::string& locations = "") {
    std::string f =
        "   (severity " + std::to_string(severity) + ")\n   (short_msg \"" + shortMessage + "\")\n";
    if (longMessage) f += std::string("   (long_msg \"") + longMessage + "\")\n";
    if (!locations.empty()) f += "   (location\n" + locations + "   )\n";
    return marker(f);
}

struct Fixture {
    RecordingSink sink;
    Session session{sink};
    void load(const std::string& text) {
        TempFile f(text);
        loadMarkerFile(session, f.path());
    }
    // Short messages at view positions 0 through lastViewIndex, in view order. An index of -1
    // gives an empty list.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (int p = 0; p <= session.view.lastViewIndex; ++p)
            out.push_back(session.view.markerAt(p)->shortMessage);
        return out;
    }
};

TEST(RuleNames, RuleNameOf) {
    struct Case {
        const char* text;
        const char* name; // nullptr: none
    } cases[] = {
        {nullptr, nullptr},
        {"no parentheses", nullptr},
        {"(R1) and (R2)", "R1"},
        {"()", ""},
        {") before (", nullptr},
        {"a ) b (c", nullptr},
        {"x (open (inner) y", "open (inner"},
    };
    // Traced through the cases, the name runs from the first "(" to the next ")" after it. So "x
    // (open (inner) y" gives "open (inner", and a text whose first "(" has no ")" after it gives
    // no name.
    for (const Case& c : cases) {
        auto name = ruleNameOf(c.text);
        EXPECT_EQ(name.has_value(), c.name != nullptr) << (c.text ? c.text : "null");
        if (name && c.name) {
            EXPECT_EQ(*name, c.name);
        }
    }
}

TEST(RuleNames, SortedInByteOrderWithCounts) {
    Fixture f;
    f.load(markerFile(
        m(10, "1", "(b)") + m(10, "2", "(B)") + m(10, "3", "(a)") + m(10, "4", "(b) again") +
        m(10, "5", "no rule") + m(10, "6") + m(10, "7", "(\xe9)") + m(10, "8", "(bb)") +
        // long names that share their first eight bytes
        m(10, "9", "(RULE_ABCDX)") + m(10, "10", "(RULE_ABCD)") + m(10, "11", "(RULE_ABCDE)") +
        m(10, "12", "(RULE_ABC)") +
        // names of five to seven bytes that differ in one byte
        m(10, "13", "(ABCDE)") + m(10, "14", "(ABCDF)") + m(10, "15", "(ABXDE)") +
        m(10, "16", "(ABCDE)") + m(10, "17", "(ABCDEFG)") + m(10, "18", "(ABCDEFH)")));
    std::vector<std::string> names;
    std::vector<int> counts;
    const RuleEntry* previous = nullptr;
    // The rule list is doubly linked, each previous pointer matching the walk, and every rule
    // starts selected.
    for (const RuleEntry* e = f.session.rules.head; e; previous = e, e = e->next) {
        names.push_back(e->ruleName);
        counts.push_back(e->markerCount);
        EXPECT_EQ(e->previous, previous);
        EXPECT_EQ(e->selected, 1);
    }
    // Names are compared as unsigned bytes: upper case sorts before lower case, a prefix sorts
    // before its extensions, and byte e9 sorts last.
    EXPECT_EQ(names, (V{"ABCDE", "ABCDEFG", "ABCDEFH", "ABCDF", "ABXDE", "B", "RULE_ABC",
                        "RULE_ABCD", "RULE_ABCDE", "RULE_ABCDX", "a", "b", "bb", "\xe9"}));
    // ABCDE appears twice, for markers 13 and 16. b appears twice, for markers 1 and 4.
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1}));
    EXPECT_EQ(f.session.rules.ruleCount, 14);
    Marker* first = f.session.store.firstMarker;
    EXPECT_STREQ(first->ruleEntry->ruleName, "b");
    EXPECT_EQ(first->next->next->next->ruleEntry, first->ruleEntry);
    // Marker 4 shares marker 1's entry. Marker 5's long message has no parentheses, so it has no
    // entry.
    EXPECT_EQ(first->next->next->next->next->ruleEntry, nullptr);
}

// More rules than the index starts with, short and long names: each marker
// finds its own entry while the index grows.
TEST(RuleNames, ManyRules) {
    std::string markers;
    std::map<std::string, int> expected;
    for (int i = 0; i < 3000; ++i) {
        // Since 1100 is even, i and i % 1100 have the same parity, so there are 550 names with R
        // and 550 with LONG_RULE_NAME_, 1100 in all. Residues below 800 occur three times (r,
        // r+1100 and r+2200 are all under 3000), and the others occur twice.
        const std::string name = (i % 2 ? "R" : "LONG_RULE_NAME_") + std::to_string(i % 1100);
        markers += m(10, std::to_string(i).c_str(), ("(" + name + ") text").c_str());
        ++expected[name];
    }
    Fixture f;
    f.load(markerFile(markers));
    std::map<std::string, int> seen;
    for (const RuleEntry* e = f.session.rules.head; e; e = e->next)
        seen[e->ruleName] = e->markerCount;
    EXPECT_EQ(seen, expected);
    int i = 0;
    // Marker i must still point at its own name after the index has grown past its starting size.
    for (const Marker* mk = f.session.store.firstMarker; mk; mk = mk->next, ++i)
        ASSERT_EQ(mk->ruleEntry->ruleName,
                  (i % 2 ? "R" : "LONG_RULE_NAME_") + std::to_string(i % 1100))
            << "marker " << i;
}

TEST(Load, ShowsTheMarkersAndKeepsThePath) {
    Fixture f;
    TempFile file(markerFile(m(10, "a") + m(40, "b")));
    loadMarkerFile(f.session, file.path());
    EXPECT_EQ(f.shown(), (V{"a", "b"}));
    // The loaded path is kept, no message is sent, and the view array holds exactly the shown
    // markers.
    EXPECT_EQ(f.session.markerFileName, std::string(file.path()));
    EXPECT_EQ(f.sink.lines, V{});
    ASSERT_TRUE(f.session.view.viewArray);
    EXPECT_EQ(f.session.view.viewArray->size(), 2u);
}

TEST(Load, WhatTheUserIsToldWhenNothingIsShown) {
    struct Case {
        const char* name;
        std::string text;
        V messages;
    } cases[] = {
        {"no markers", markerFile(""), {}}, // no tool seen: no set, so nothing more
        {"every marker rejected",
         markerFile(marker("   (severity 10)\n")),
         {"box: No markers to view in marker file."}},
        {"invalid severities",
         markerFile(m(15, "a") + m(0, "b")),
         {"box: Skipping marker object. Invalid \"severity\" value.",
          "box: Skipping marker object. Invalid \"severity\" value.",
          "box: All markers were filtered out."}},
        {"syntax error",
         markerFile(m(10, "a")) + ")",
         {"box: syntax error : Error at line 12\n",
          "box: Parsing terminated at line : Error at line 12\n",
          "box: No markers to view in marker file."}},
    };
    // Every case ends with an empty view, marked by a lastViewIndex of -1. Messages reach the sink
    // with the prefix "box: ".
    for (const Case& c : cases) {
        Fixture f;
        f.load(c.text);
        EXPECT_EQ(f.session.view.lastViewIndex, -1) << c.name;
        EXPECT_EQ(f.sink.lines, c.messages) << c.name;
    }
}

TEST(Load, UnreadablePathAfterAGoodLoad) {
    Fixture f;
    f.load(markerFile(m(10, "a")));
    ASSERT_EQ(f.session.view.lastViewIndex, 0);
    // A failed load clears the earlier view and the file name, so the old markers are not left on
    // screen.
    loadMarkerFile(f.session, "/nonexistent/file.mkr");
    EXPECT_EQ(f.sink.lines,
              (V{"box: Invalid marker file!!", "box: No markers to view in marker file."}));
    EXPECT_EQ(f.session.view.lastViewIndex, -1);
    EXPECT_FALSE(f.session.markerFileName);
    f.sink.clear();
    // A directory is refused with the same first message.
    loadMarkerFile(f.session, ::testing::TempDir().c_str()); // a directory
    EXPECT_EQ(f.sink.lines[0], "box: Invalid marker file!!");
}

TEST(Load, ReloadKeepsKindSelectionsAndCountsAfresh) {
    Fixture f;
    const std::string file = markerFile(m(10, "a", nullptr, designLocation("signal", "/a")) +
                                        m(10, "b", nullptr, designLocation("instance", "/b")));
    f.load(file);
    // The indices follow the test comments: 0 is instance, 2 is signal and 3 is the catch-all.
    ObjectKindSet& kinds = f.session.kindSets[2];
    EXPECT_EQ(kinds[2].useCount, 1);
    kinds[0].used = 0; // the user turned "instance" off in the filter dialog
    // The reload counts uses from zero and selects again any kind found in the file, overriding
    // the user's choice.
    f.load(file);
    EXPECT_EQ(kinds[2].useCount, 1); // counted afresh, not doubled
    EXPECT_EQ(kinds[0].useCount, 1);
    EXPECT_EQ(kinds[0].used, 1); // a kind present in the file is selected again
    EXPECT_EQ(f.shown(), (V{"a", "b"}));
}

TEST(ViewList, SlotsSkipThePendingDeletion) {
    ViewList v;
    v.pendingDeletedSlot = 2;
    // Positions before pendingDeletedSlot map to themselves, and positions at or after it move up
    // one: 2 maps to 3. A value of -1 means no slot is skipped.
    EXPECT_EQ(v.viewSlotOf(0), 0);
    EXPECT_EQ(v.viewSlotOf(1), 1);
    EXPECT_EQ(v.viewSlotOf(2), 3);
    EXPECT_EQ(v.viewSlotOf(3), 4);
    v.pendingDeletedSlot = -1;
    EXPECT_EQ(v.viewSlotOf(3), 3);
}

// Criteria mode over one file with every kind of marker.
class FilterTest : public ::testing::Test {
  protected:
    Fixture f;
    void SetUp() override {
        // There are five markers with severities 10 through 40. R1 covers two of them and R2 one.
        // "error" and "" have no long message, so they have no rule and no locations.
        f.load(
            markerFile(m(10, "info one", "(R1) x", designLocation("signal", "/a")) +
                       m(20, "oversight", "(R2) x", designLocation("instance", "/b")) +
                       m(30, "warning", "(R1) y",
                         designLocation("instance_port", "/c") + designLocation("signal", "/d")) +
                       m(40, "error", nullptr) + m(40, "")));
        ASSERT_EQ(f.shown().size(), 5u);
        // Clearing the sink leaves only the filter's own messages for each test.
        f.sink.clear();
    }
    V run(FilterCriteria c, const char* pattern = nullptr) {
        if (pattern) {
            // A successful compile returns nullptr, and only then is the message test switched on.
            c.useMessage = f.session.pattern.compile(pattern) == nullptr;
            EXPECT_TRUE(c.useMessage) << pattern;
        }
        int result = ApplyFilter(f.session, &c);
        V shown = f.shown();
        // ApplyFilter returns 1 exactly when nothing is shown, and 0 otherwise.
        EXPECT_EQ(result, shown.empty() ? 1 : 0);
        return shown;
    }
};

TEST_F(FilterTest, DefaultModeCountsMarkersWithoutLocations) {
    // The two markers without locations ("error" and "") are counted under the catch-all kind.
    EXPECT_EQ(f.session.kindSets[2][3].useCount, 2);
    EXPECT_EQ(f.session.kindSets[2][3].used, 1);
}

TEST_F(FilterTest, Severities) {
    FilterCriteria c;
    c.showInfo = c.showError = 0;
    // The severity flags map to 10, 20, 30 and 40 in turn. Turning off info and error leaves the
    // 20 and 30 markers.
    EXPECT_EQ(run(c), (V{"oversight", "warning"}));
    c = FilterCriteria{};
    c.showOverSight = c.showWarning = 0;
    EXPECT_EQ(run(c), (V{"info one", "error", ""}));
}

TEST_F(FilterTest, RulesAndKinds) {
    FilterCriteria c;
    RuleEntry* r1 = f.session.rules.head;
    ASSERT_STREQ(r1->ruleName, "R1");
    r1->selected = 0;
    // Deselecting R1 drops "info one" and "warning". Markers without a rule are unaffected.
    EXPECT_EQ(run(c), (V{"oversight", "error", ""}));
    r1->selected = 1;
    ObjectKindSet& kinds = f.session.kindSets[2];
    kinds[2].used = 0; // signal: the warning still has an instance_port
    // "info one" is dropped because its only location is a signal. A marker passes if any of its
    // kinds is still used.
    EXPECT_EQ(run(c), (V{"oversight", "warning", "error", ""}));
    kinds[3].used = 0; // catch-all: the markers without locations go
    EXPECT_EQ(run(c), (V{"oversight", "warning"}));
    EXPECT_EQ(kinds[3].useCount, 2); // criteria mode counts nothing
}

TEST_F(FilterTest, MessagePattern) {
    FilterCriteria c;
    EXPECT_EQ(run(c, "^[ew]"), (V{"warning", "error"}));
    // exclude inverts the match, keeping the markers the pattern does not match.
    c.exclude = 1;
    EXPECT_EQ(run(c, "^[ew]"), (V{"info one", "oversight", ""}));
    EXPECT_EQ(run(c, "."), V{""}); // "." needs a character: only the empty message is kept
    c.exclude = 0;
    EXPECT_EQ(run(c, "\\1"), (V{"info one", "oversight", "warning", "error", ""})); // -1 passes
    c.exclude = 1;
    c.useMessage = 0; // exclude alone changes nothing
    EXPECT_EQ(run(c), (V{"info one", "oversight", "warning", "error", ""}));
}

TEST_F(FilterTest, NothingPassesAndDeletedMarkers) {
    for (Marker* mk = f.session.store.firstMarker; mk; mk = mk->next)
        mk->deleted = 1;
    FilterCriteria c;
    EXPECT_EQ(run(c), V{});
    // An empty result is reported once through the sink.
    EXPECT_EQ(f.sink.lines, V{"box: All markers were filtered out."});
    EXPECT_TRUE(f.session.view.viewArray); // allocated, and empty
}

} // namespace
} // namespace mkr
