// The marker window, driven as a user and as a host
// drive it: navigation, the location list, the marker list and detail pane,
// delete and undo, the context menu, Close and Help, the file commands, the
// layout toggles and resizing, the display font, and hosts that call the
// library back from their callbacks.
#include "session/load.h"
#include "window_support.h"

#include <algorithm>
#include <map>

namespace mkr {
namespace {

using test::designLocation;
using test::fileExists;
using test::marker;
using test::markerFile;
using test::mk;
using test::numberedMarkers;
using test::readFile;
using test::sourceLocation;
using test::TempFile;
using test::V;
using Counters = std::pair<std::string, std::string>;

// Adds to the host fixture the user's keys, the selected row, and views of the rule list and kind
// counts. The tests compare these after each delete and undo.
class WindowTest : public test::HostTest {
  protected:
    // The result is whether the window took the key: a key whose command is grayed returns false
    // and runs nothing, as the F10 and Ctrl+Z checks below expect.
    bool key(Key k, std::uint32_t modifiers = kModNone) { return w().pressKey(k, modifiers); }
    // Ctrl+letter reaches the window's accelerators. The tests use S for Save, Z for Undo and L
    // for Load.
    bool ctrl(char letter) { return w().pressKey(keyForLetter(letter), kModCtrl); }
    int selectedRow() const { return markerList().currentSelection(); }

    // Walks the session's rule list from its head along next. The order shows where a name that a
    // deletion took out comes back after Undo.
    static V ruleNames() {
        V names;
        for (const RuleEntry* e = library().session.rules.head; e; e = e->next)
            names.push_back(e->ruleName);
        return names;
    }
    // One use count per kind, in set order. Set 2 holds the four kinds of these markers; its last
    // entry is the catch-all.
    static std::vector<int> useCounts(int set = 2) {
        std::vector<int> counts;
        for (const ObjectKind& k : kinds(set))
            counts.push_back(k.useCount);
        return counts;
    }
    // The current marker as the window and the host see it.
    void expectCurrent(int position, int count) {
        // The counter is one-based: the third of five markers reads "3/5".
        EXPECT_EQ(text(kCtlMarkerCounter), std::to_string(position) + "/" + std::to_string(count));
        // List rows are zero-based, so position 3 is row 2.
        EXPECT_EQ(selectedRow(), position - 1);
        // The host's exports must agree with the window on the same marker and total.
        EXPECT_EQ(MkrGetCurrentMarker(), position);
        EXPECT_EQ(MkrGetTotalMarkers(), count);
    }
};

// --- Navigation

TEST_F(WindowTest, MarkerCommandsFromMenuToolBarAndKeys) {
    // Every numbered marker has one instance location on top.sch, so each marker shows the single
    // location row "instance top.sch".
    TempFile file(numberedMarkers(5));
    open(file);
    // After a load no marker is current, so the marker counter shows 0 of 5 and the location
    // counter is empty.
    EXPECT_EQ(counters(), (Counters{"0/5", "0/0"}));
    EXPECT_EQ(rows(markerList()), (V{"m1", "m2", "m3", "m4", "m5"}));

    // Each step starts from where the one before it left off. For example, F12 reaches 5, F11 then
    // wraps to 1, and F10 from 1 wraps back to 5. Reordering the table changes every later
    // expected position.
    struct Step {
        const char* how;
        std::function<bool()> act;
        int current;
    } steps[] = {
        {"F9", [&] { return key(Key::F9); }, 1},
        {"F11", [&] { return key(Key::F11); }, 2},
        {"Next button", [&] { return w().clickToolButton(kCmdNextMarker); }, 3},
        {"Next item", [&] { return w().chooseMenuItem(kCmdNextMarker); }, 4},
        {"F12", [&] { return key(Key::F12); }, 5},
        {"F11 wraps", [&] { return key(Key::F11); }, 1},
        {"F10 wraps", [&] { return key(Key::F10); }, 5},
        {"Previous button", [&] { return w().clickToolButton(kCmdPreviousMarker); }, 4},
        {"Previous item", [&] { return w().chooseMenuItem(kCmdPreviousMarker); }, 3},
        {"First button", [&] { return w().clickToolButton(kCmdFirstMarker); }, 1},
        {"Last button", [&] { return w().clickToolButton(kCmdLastMarker); }, 5},
        {"First item", [&] { return w().chooseMenuItem(kCmdFirstMarker); }, 1},
        {"Last item", [&] { return w().chooseMenuItem(kCmdLastMarker); }, 5},
        {"row 2", [&] { return w().clickRow(kCtlMarkerList, 1); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.how);
        // A false result means the command was grayed or not taken, so the checks after it would
        // test a stale state.
        ASSERT_TRUE(s.act());
        std::string n = std::to_string(s.current);
        expectCurrent(s.current, 5);
        EXPECT_EQ(rows(locationList()), V{"instance top.sch"});
        EXPECT_EQ(text(kCtlLocationCounter), "1/1");
        // The detail pane shows the marker's long message, which numberedMarkers builds as "(R<n>)
        // message <n>".
        EXPECT_EQ(text(kCtlDetailEdit), "(R" + n + ") message " + n);
        // The window's own commands tell the host the location, nothing more.
        EXPECT_EQ(takeLog(), V{"L:/o" + n});
    }
}

// The Previous item and button are grayed until some marker is current. The command itself still
// works when sent directly.
TEST_F(WindowTest, PreviousMarkerIsOfferedExactlyWhileAMarkerIsCurrent) {
    TempFile file(numberedMarkers(3));
    open(file);
    // Checks that the menu item and the tool button agree, and returns the item's state.
    auto offered = [&] {
        bool item = itemEnabled(kMenuPosView, kCmdPreviousMarker);
        EXPECT_EQ(w().toolBar()->isButtonEnabled(kCmdPreviousMarker), item);
        return item;
    };
    // With no marker current, F10 and the button are both refused, and nothing reaches the host.
    EXPECT_FALSE(offered());
    EXPECT_FALSE(key(Key::F10));
    EXPECT_FALSE(w().clickToolButton(kCmdPreviousMarker));
    EXPECT_EQ(takeLog(), V{});

    // The command itself, with no current marker, shows the last marker.
    w().sendCommand(kCmdPreviousMarker);
    // sendCommand goes past the grayed state. Previous with nothing current lands on the last
    // marker, 3 of 3.
    expectCurrent(3, 3);
    EXPECT_EQ(takeLog(), V{"L:/o3"});
    EXPECT_TRUE(offered());

    // A load leaves no marker current, and the host's navigation makes one
    // current: the window follows both.
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    // Reloading the same file clears the current marker, so Previous is grayed again.
    EXPECT_FALSE(offered());
    EXPECT_FALSE(key(Key::F10));
    // The host's Next with nothing current picks the first marker, and the window's enabled state
    // follows it.
    MkrNextMarker();
    EXPECT_TRUE(offered());
    expectCurrent(1, 3);
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    w().sendCommand(kCmdNextMarker); // Next with no current marker shows the first
    expectCurrent(1, 3);
    // F10 from the first marker wraps to the last.
    EXPECT_TRUE(key(Key::F10));
    expectCurrent(3, 3);
}

// With one marker, every step lands on that marker again and reports its location each time, four
// reports in all.
TEST_F(WindowTest, OneMarkerNextAndPreviousShowItAgain) {
    TempFile file(numberedMarkers(1));
    open(file);
    for (Key k : {Key::F9, Key::F11, Key::F10, Key::F11}) {
        ASSERT_TRUE(key(k));
        expectCurrent(1, 1);
    }
    EXPECT_EQ(takeLog(), (V{"L:/o1", "L:/o1", "L:/o1", "L:/o1"}));
}

TEST_F(WindowTest, NavigationOnAnEmptyWindowDoesNothing) {
    // MkrShowWindow returns 0 when it shows a window. Here no file has been loaded, so the window
    // opens empty.
    ASSERT_EQ(MkrShowWindow(), 0);
    ASSERT_TRUE(win());
    for (int command : {kCmdFirstMarker, kCmdNextMarker, kCmdPreviousMarker, kCmdLastMarker,
                        kCmdNextLocation, kCmdPreviousLocation, kCmdDelete, kCmdUndo})
        w().sendCommand(command);
    EXPECT_EQ(counters(), (Counters{"0/0", "0/0"}));
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(log, V{});
    // Of the eight commands, only Delete tells the user anything. The others, Undo among them, do
    // nothing silently.
    EXPECT_EQ(platform->messages(), V{"No marker selected for deletion."});
}

// --- Location list

TEST_F(WindowTest, LocationListSteppingAndCommandStates) {
    // Four markers: "three" has an instance, an instance_port and a source-line location; "none"
    // has none; "hidden" has only an instance_port location; "one" has one source-line location.
    TempFile file(markerFile(mk(40, "three", "(R1) x",
                                designLocation("instance", "/a", "/", "a.sch") +
                                    designLocation("instance_port", "/b", "/", "b.sch") +
                                    sourceLocation("signal", "a.v", 12)) +
                             mk(40, "none", "(R2) y") +
                             mk(40, "hidden", "(R3) z", designLocation("instance_port", "/c")) +
                             mk(40, "one", "(R4) w", sourceLocation("signal", "b.v", 7))));
    open(file);
    // Entry 1 of set 2 is instance_port. It is hidden before any marker is shown, so every
    // location list built from here on leaves that kind out.
    kinds()[1].used = 0; // "instance_port" is not shown
    // Four flags: the menu item, then the tool button, for Next Location and then for Previous
    // Location.
    auto states = [&] {
        std::vector<bool> s;
        for (int command : {kCmdNextLocation, kCmdPreviousLocation}) {
            s.push_back(itemEnabled(kMenuPosView, command));
            s.push_back(w().toolBar()->isButtonEnabled(command));
        }
        return s;
    };
    const std::vector<bool> on(4, true), off(4, false);

    ASSERT_TRUE(key(Key::F9));
    // A design location shows as kind and drawing name, a source location as file and line. The
    // hidden instance_port location of "/b" has no row, so the count is 2.
    EXPECT_EQ(rows(locationList()), (V{"instance a.sch", "a.v 12"}));
    EXPECT_EQ(locationList().currentSelection(), 0);
    EXPECT_EQ(text(kCtlLocationCounter), "1/2");
    // The host is told a design location's canonical name, and a source location as "file line".
    EXPECT_EQ(takeLog(), V{"L:/a"});
    EXPECT_EQ(states(), on);

    // Each step starts from the previous step's selection. Next from row 1 wraps to row 0, and
    // Previous from row 0 wraps to row 1.
    struct Step {
        const char* how;
        std::function<bool()> act;
        int selected;
        const char* reported;
    } steps[] = {
        {"Next item", [&] { return w().chooseMenuItem(kCmdNextLocation); }, 1, "L:a.v 12"},
        {"Next button wraps", [&] { return w().clickToolButton(kCmdNextLocation); }, 0, "L:/a"},
        {"Previous button wraps", [&] { return w().clickToolButton(kCmdPreviousLocation); }, 1,
         "L:a.v 12"},
        {"Previous item", [&] { return w().chooseMenuItem(kCmdPreviousLocation); }, 0, "L:/a"},
        // Row 1 is the third location: the hidden second one has no row.
        {"combo row 1", [&] { return w().selectComboRow(kCtlLocationCombo, 1); }, 1, "L:a.v 12"},
        {"combo row 0", [&] { return w().selectComboRow(kCtlLocationCombo, 0); }, 0, "L:/a"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.how);
        ASSERT_TRUE(s.act());
        EXPECT_EQ(locationList().currentSelection(), s.selected);
        EXPECT_EQ(text(kCtlLocationCounter), std::to_string(s.selected + 1) + "/2");
        // The host's location number is one-based, like the counter, and counts only the rows the
        // list shows.
        EXPECT_EQ(MkrGetCurrentMarkerLocation(), s.selected + 1);
        EXPECT_EQ(takeLog(), V{s.reported});
    }
    EXPECT_EQ(MkrGetLocationsInMarker(), 2);
    // With the source location current, MkrGetSymbolValue reads that location's file name.
    ASSERT_TRUE(w().selectComboRow(kCtlLocationCombo, 1));
    EXPECT_STREQ(MkrGetSymbolValue("fileName"), "a.v");
    // The report from this selection is not checked, so it is cleared before the next part.
    log.clear();

    // No locations, and only locations of a kind that is not shown: no row,
    // "0/0", no report, both commands grayed.
    for (const char* which : {"none", "hidden"}) {
        SCOPED_TRACE(which);
        // F11 moves from "three" to "none", then to "hidden", in the order of the file.
        ASSERT_TRUE(key(Key::F11));
        EXPECT_EQ(markerList().rowText(selectedRow()), which);
        EXPECT_EQ(locationList().count(), 0);
        EXPECT_EQ(text(kCtlLocationCounter), "0/0");
        EXPECT_EQ(states(), off);
        EXPECT_FALSE(w().chooseMenuItem(kCmdNextLocation));
        EXPECT_FALSE(w().clickToolButton(kCmdPreviousLocation));
        // Neither the window's command nor the host's MkrPrevLoc reports a location when the list
        // is empty.
        w().sendCommand(kCmdNextLocation); // the command does nothing either
        MkrPrevLoc();
        EXPECT_EQ(MkrGetLocationsInMarker(), 0);
        EXPECT_EQ(MkrGetCurrentMarkerLocation(), 0);
        EXPECT_EQ(takeLog(), V{});
    }

    // One location: both steps report it again.
    ASSERT_TRUE(key(Key::F11));
    EXPECT_EQ(states(), on);
    ASSERT_TRUE(w().clickToolButton(kCmdNextLocation));
    ASSERT_TRUE(w().chooseMenuItem(kCmdPreviousLocation));
    EXPECT_EQ(text(kCtlLocationCounter), "1/1");
    // Three reports of the same location: the one from F11, then one each from Next and Previous,
    // which both wrap back to it.
    EXPECT_EQ(takeLog(), (V{"L:b.v 7", "L:b.v 7", "L:b.v 7"}));
}

// --- Marker list and detail pane

TEST_F(WindowTest, MarkerListRowsAndHorizontalExtent) {
    // The extent follows the longest shown row, at 7 pixels a character in these cases: "abc"
    // gives 21 and forty x's give 280. When every row is empty the extent is 200, the width an
    // empty list gets.
    struct Case {
        const char* name;
        std::string markers;
        V rows;
        int extent;
    } cases[] = {
        {"cut at a carriage return",
         mk(10, "abc\r\nmore text") + mk(10, "de"),
         {"abc", "de"},
         3 * 7},
        {"longest row",
         mk(10, "a") + mk(10, std::string(40, 'x')),
         {"a", std::string(40, 'x')},
         280},
        {"only empty rows", mk(10, "") + mk(10, "\rhidden"), {"", ""}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(markerFile(c.markers));
        // A load alone makes the window, hidden, which is enough for the list checks.
        ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
        EXPECT_EQ(rows(markerList()), c.rows);
        EXPECT_EQ(markerList().horizontalExtent(), c.extent);
        // No marker is current after a load, whatever the rows hold.
        EXPECT_EQ(counters(), (Counters{"0/" + std::to_string(c.rows.size()), "0/0"}));
    }
    // The stored text keeps what the list does not show.
    EXPECT_STREQ(view().markerAt(1)->shortMessage, "\rhidden");

    // A load that shows nothing empties the list back to 200 pixels.
    TempFile empty(markerFile(""));
    // A file with no markers loads as a failure and returns 0.
    EXPECT_EQ(MkrSetMkrFile(empty.path(), "Ombrel", 0), 0);
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(markerList().horizontalExtent(), 200);
    EXPECT_EQ(counters(), (Counters{"0/0", "0/0"}));
}

// Every lone line feed becomes a carriage return and line feed, an existing pair is kept as it is,
// and a missing long message shows as empty text.
TEST_F(WindowTest, DetailPaneBreaksLinesAtEveryLineFeed) {
    struct Case {
        const char* longMessage; // null: none
        const char* shown;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\nx", "\r\nx"}, {"a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"", ""},           {nullptr, ""},
    };
    // One marker per case, in case order. The first F11, with nothing current, shows the first
    // marker, and each later F11 shows the next one.
    std::string markers;
    for (const Case& c : cases)
        markers += mk(20, "s", c.longMessage);
    TempFile file(markerFile(markers));
    open(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longMessage ? c.longMessage : "none");
        ASSERT_TRUE(key(Key::F11));
        EXPECT_EQ(text(kCtlDetailEdit), c.shown);
        // Each newly shown marker starts the pane scrolled to its top line.
        EXPECT_EQ(w().controlState(kCtlDetailEdit)->firstVisibleLine, 0);
    }
}

// --- Delete and undo

TEST_F(WindowTest, DeleteTheThirdOfFiveThenUndo) {
    TempFile file(numberedMarkers(5));
    open(file);
    // F9 then F11 twice make m3 current.
    for (Key k : {Key::F9, Key::F11, Key::F11})
        ASSERT_TRUE(key(k));
    // The three navigation reports are not checked here.
    log.clear();

    ASSERT_TRUE(key(Key::Delete));
    EXPECT_EQ(rows(markerList()), (V{"m1", "m2", "m4", "m5"}));
    // The marker after the deleted one takes its place, third of four now.
    expectCurrent(3, 4); // the former fourth
    EXPECT_EQ(text(kCtlDetailEdit), "(R4) message 4");
    // Delete reports only the new current marker's location, without an update.
    EXPECT_EQ(takeLog(), V{"L:/o4"});
    EXPECT_TRUE(itemEnabled(kMenuPosEdit, kCmdUndo));
    // The host's symbol values already read the new current marker.
    EXPECT_STREQ(MkrGetSymbolValue("short_msg"), "m4");

    ASSERT_TRUE(ctrl('Z'));
    EXPECT_EQ(rows(markerList()), (V{"m1", "m2", "m3", "m4", "m5"}));
    expectCurrent(3, 5); // the restored one
    // Undo tells the host of an update first, then the restored marker's location.
    EXPECT_EQ(takeLog(), (V{"U", "L:/o3"}));
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
    // Undo holds a single step, so it is grayed once the deletion is restored.
    EXPECT_FALSE(ctrl('Z')); // grayed: the key does nothing
    EXPECT_EQ(platform->messages(), V{});
}

TEST_F(WindowTest, TwoDeletesThenUndoBringsBackOnlyTheSecond) {
    TempFile file(numberedMarkers(5));
    open(file);
    // F9 makes m1 current. The first Delete leaves m2 current at position 1, and the second
    // deletes m2 and leaves m3 there.
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(w().chooseMenuItem(kCmdDelete));
    ASSERT_TRUE(w().chooseMenuItem(kCmdDelete));
    EXPECT_EQ(rows(markerList()), (V{"m3", "m4", "m5"}));
    expectCurrent(1, 3);
    ASSERT_TRUE(w().chooseMenuItem(kCmdUndo));
    EXPECT_EQ(rows(markerList()), (V{"m2", "m3", "m4", "m5"}));
    expectCurrent(1, 4);
    // The store keeps the first deleted marker, m1, still marked deleted; Undo brought back only
    // m2.
    EXPECT_EQ(library().session.store.firstMarker->deleted, 1);
    // The view runs through the remaining markers in order.
    V walked;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(key(Key::F11));
        walked.push_back(MkrGetSymbolValue("short_msg"));
    }
    // Starting from m2 at position 1, F11 passes m3, m4 and m5, then wraps to m2.
    EXPECT_EQ(walked, (V{"m3", "m4", "m5", "m2"}));
}

// A rule name is read from a long message that starts with a parenthesized name, so "no rule" adds
// none. A marker without locations counts once toward the catch-all, which gives markers 3, 4 and
// 5 a catch-all count of 3.
TEST_F(WindowTest, DeleteAndUndoKeepRuleAndKindCounts) {
    // Rules: A (markers 1 and 3), B (marker 2 only), C (marker 4 only).
    TempFile file(markerFile(
        mk(40, "1", "(A) x", designLocation("instance", "/i") + designLocation("signal", "/s")) +
        mk(40, "2", "(B) y", designLocation("signal", "/t")) + mk(40, "3", "(A) z") +
        mk(40, "4", "(C) w") + mk(40, "5", "no rule")));
    open(file);
    // instance, instance_port, signal, catch-all
    const std::vector<int> counts{1, 0, 2, 3};
    // The rule list keeps the order in which the names first appear.
    ASSERT_EQ(ruleNames(), (V{"A", "B", "C"}));
    ASSERT_EQ(useCounts(), counts);

    // Marker 2 is B's only marker, so its deletion takes B out of the list. Marker 4 is C's only
    // marker, so its deletion takes out C, the last name. A stays in both cases because it has
    // another marker.
    struct Case {
        int position;
        V rules;       // while the deletion is pending
        int ruleCount; // of the list
        std::vector<int> kindCounts;
    } cases[] = {
        {2, {"A", "C"}, 2, {1, 0, 1, 3}}, // the only marker of B
        {1, {"A", "B", "C"}, 3, {0, 0, 1, 3}}, {3, {"A", "B", "C"}, 3, {1, 0, 2, 2}},
        {4, {"A", "B"}, 2, {1, 0, 2, 2}}, // the last name
        {5, {"A", "B", "C"}, 3, {1, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The position is reached by commands, starting again from the first marker in every case.
        w().sendCommand(kCmdFirstMarker);
        for (int i = 1; i < c.position; ++i)
            w().sendCommand(kCmdNextMarker);
        ASSERT_TRUE(key(Key::Delete));
        EXPECT_EQ(ruleNames(), c.rules);
        EXPECT_EQ(library().session.rules.ruleCount, c.ruleCount);
        EXPECT_EQ(useCounts(), c.kindCounts);
        ASSERT_TRUE(ctrl('Z'));
        EXPECT_EQ(ruleNames(), (V{"A", "B", "C"}));
        EXPECT_EQ(library().session.rules.ruleCount, 3);
        EXPECT_EQ(useCounts(), counts);
        // Undo makes the restored marker current at the position it was deleted from.
        EXPECT_EQ(MkrGetCurrentMarker(), c.position);
    }
    // After each delete and undo, A still has both of its markers and B its one.
    EXPECT_EQ(rule("A")->markerCount, 2);
    EXPECT_EQ(rule("B")->markerCount, 1);

    // The first name of the list: the head moves on and comes back.
    ASSERT_TRUE(key(Key::F9));
    // F9 makes marker 1 current; deleting it leaves marker 2 current, and F11 then moves to marker
    // 3.
    ASSERT_TRUE(key(Key::Delete)); // marker 1; marker 2 is current
    ASSERT_TRUE(key(Key::F11));
    ASSERT_TRUE(key(Key::Delete)); // marker 3: A leaves the list, marker 1 stays deleted
    EXPECT_EQ(ruleNames(), (V{"B", "C"}));
    ASSERT_TRUE(ctrl('Z'));
    EXPECT_EQ(ruleNames(), (V{"A", "B", "C"}));
    // Only marker 3 came back, so A has one marker again. Marker 1's instance and signal counts
    // stay out, which gives {0, 0, 1, 3}.
    EXPECT_EQ(rule("A")->markerCount, 1);
    EXPECT_EQ(useCounts(), (std::vector<int>{0, 0, 1, 3}));
}

TEST_F(WindowTest, DeleteWithNoCurrentMarker) {
    TempFile file(numberedMarkers(3));
    open(file);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(key(Key::Delete));
    // The warning goes to standard error with a "Markers: " prefix and also to a message box.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Markers: No marker selected for deletion.\n");
    EXPECT_EQ(platform->messages(), V{"No marker selected for deletion."});
    EXPECT_EQ(rows(markerList()), (V{"m1", "m2", "m3"}));
    EXPECT_EQ(counters(), (Counters{"0/3", "0/0"}));
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
    // -1 in the pending slot means no deletion is waiting for Undo.
    EXPECT_EQ(view().pendingDeletedSlot, -1);
    EXPECT_EQ(log, V{});
}

TEST_F(WindowTest, DeletingTheLastMarkerEmptiesTheWindow) {
    TempFile file(numberedMarkers(1));
    open(file);
    ASSERT_TRUE(key(Key::F9));
    log.clear();
    ASSERT_TRUE(key(Key::Delete));
    // Deleting the only marker tells the user, and the host gets an update but no location.
    EXPECT_EQ(platform->messages(), V{"All markers were deleted."});
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(locationList().count(), 0);
    EXPECT_EQ(counters(), (Counters{"0/0", "0/0"}));
    EXPECT_EQ(takeLog(), V{"U"});
    // The file is still held, so the total is 0 rather than the -1 of a window holding no file.
    EXPECT_EQ(MkrGetTotalMarkers(), 0);
    EXPECT_EQ(MkrGetCurrentMarker(), 0);
    EXPECT_EQ(MkrGetSymbolValue("short_msg"), nullptr);
    EXPECT_FALSE(itemEnabled(kMenuPosView, kCmdPreviousMarker));
    // Undo still works after the last marker is gone: it restores the row and makes it current.
    ASSERT_TRUE(ctrl('Z'));
    EXPECT_EQ(rows(markerList()), V{"m1"});
    expectCurrent(1, 1);
    EXPECT_EQ(takeLog(), (V{"U", "L:/o1"}));
}

TEST_F(WindowTest, UndoRestoresTheRowAsItWasListed) {
    TempFile file(markerFile(mk(40, "two\r\nlines", "(R) x") + mk(40, "b", "(R) y")));
    open(file);
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(key(Key::Delete));
    ASSERT_TRUE(ctrl('Z'));
    // The restored row is cut at its carriage return, just as the load listed it.
    EXPECT_EQ(rows(markerList()), (V{"two", "b"}));
}

TEST_F(WindowTest, ContextMenuOnTheMarkerList) {
    TempFile file(markerFile(mk(40, "a", "(R1) x") + mk(40, "b", "no rule") + mk(40, "c")));
    open(file);
    using Item = PopupMenuRecord::Item;
    auto lastMenu = [&] {
        std::vector<std::pair<int, bool>> items;
        for (const Item& i : platform->popupMenus().back().items)
            items.emplace_back(i.command, i.enabled);
        return items;
    };
    using Items = std::vector<std::pair<int, bool>>;

    ASSERT_TRUE(key(Key::F9));
    // With no scripted answer nothing is chosen, so the list keeps its three rows.
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList)); // nothing chosen
    ASSERT_EQ(platform->popupMenus().size(), 1u);
    const PopupMenuRecord& first = platform->popupMenus()[0];
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[0].text, "Delete Marker");
    EXPECT_EQ(first.items[1].text, "Undo Marker");
    // The menu offers Delete, and grays Undo while no deletion is pending.
    EXPECT_EQ(lastMenu(), (Items{{kCmdDelete, true}, {kCmdUndo, false}}));
    EXPECT_EQ(markerList().count(), 3);

    // The scripted command is what the next pop-up menu returns as chosen.
    platform->scriptPopupMenu(kCmdDelete);
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
    EXPECT_EQ(rows(markerList()), (V{"b", "c"}));
    EXPECT_TRUE(itemEnabled(kMenuPosEdit, kCmdUndo));
    platform->scriptPopupMenu(kCmdUndo);
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
    // The last menu is the one from which Undo was chosen, so its Undo item was enabled when it
    // was shown.
    EXPECT_EQ(lastMenu(), (Items{{kCmdDelete, true}, {kCmdUndo, true}}));
    EXPECT_EQ(rows(markerList()), (V{"a", "b", "c"}));
    // After Undo both the context menu item and the Edit item are grayed.
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
    EXPECT_EQ(lastMenu(), (Items{{kCmdDelete, true}, {kCmdUndo, false}}));
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));

    // A marker without a rule name can be undone from the menu too.
    ASSERT_TRUE(key(Key::F11));
    platform->scriptPopupMenu(kCmdDelete);
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
    EXPECT_EQ(rows(markerList()), (V{"a", "c"}));
    platform->scriptPopupMenu(kCmdUndo);
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
    EXPECT_EQ(rows(markerList()), (V{"a", "b", "c"}));

    // Only the marker list has the menu.
    std::size_t shown = platform->popupMenus().size();
    ASSERT_TRUE(w().requestContextMenu(kCtlLocationCombo));
    ASSERT_TRUE(w().requestContextMenu(0));
    // Neither the location combo nor control 0 shows a pop-up menu.
    EXPECT_EQ(platform->popupMenus().size(), shown);

    // Over an empty list Delete is grayed.
    TempFile empty(markerFile(""));
    EXPECT_EQ(MkrSetMkrFile(empty.path(), "Ombrel", 0), 0);
    platform->scriptPopupMenu(kCmdDelete);
    ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
    EXPECT_EQ(lastMenu(), (Items{{kCmdDelete, false}, {kCmdUndo, false}}));
    // The scripted Delete was grayed, so the menu returns 0 and nothing runs.
    EXPECT_EQ(platform->popupMenus().back().answer, 0);
}

// --- Close and Help

TEST_F(WindowTest, CloseCommandEndsTheWindowAndKeepsTheMarkers) {
    TempFile file(numberedMarkers(3));
    open(file);
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(key(Key::Delete));
    log.clear();
    // Close follows a pending deletion, to show that the deletion goes with the window.
    ASSERT_TRUE(w().chooseMenuItem(kCmdClose));
    EXPECT_EQ(takeLog(), V{"U"});
    EXPECT_EQ(win(), nullptr);
    EXPECT_EQ(library().window, nullptr);
    EXPECT_EQ(library().windowReady(), 0);
    EXPECT_EQ(MkrIsWindowVisible(), 0);
    // The total is -1 when there is no window, even though the store still holds the markers.
    EXPECT_EQ(MkrGetTotalMarkers(), -1);
    EXPECT_NE(library().session.store.firstMarker, nullptr);

    // A new window opens empty, with nothing to undo.
    EXPECT_EQ(MkrShowWindow(), 0);
    ASSERT_TRUE(win());
    EXPECT_EQ(library().windowReady(), 1);
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
    // The new window has no pending deletion, so even a direct Undo command restores nothing and
    // tells the host nothing.
    w().sendCommand(kCmdUndo);
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(log, V{});
}

TEST_F(WindowTest, TheCloseBoxOnlyHidesTheWindow) {
    TempFile file(numberedMarkers(2));
    open(file);
    // The close box only hides the window: the markers stay loaded and the host is not called.
    ASSERT_TRUE(w().pressClose());
    ASSERT_TRUE(win());
    EXPECT_FALSE(w().isVisible());
    EXPECT_EQ(MkrIsWindowVisible(), 0);
    EXPECT_EQ(MkrGetTotalMarkers(), 2);
    EXPECT_EQ(log, V{});
    EXPECT_EQ(MkrShowWindow(), 0);
    EXPECT_TRUE(w().isVisible());
}

TEST_F(WindowTest, HelpOpensTheHelpFileSetBeforeTheWindowWasMade) {
    TempFile file(numberedMarkers(1));
    auto lastHelp = [&] {
        const auto& help = platform->helpRequests();
        return help.empty()
                   ? std::pair<std::string, int>{"<none>", 0}
                   : std::pair<std::string, int>{help.back().helpFile, help.back().contextId};
    };
    using Help = std::pair<std::string, int>;
    open(file);
    ASSERT_TRUE(w().clickButton(kCtlHelpButton));
    // SetUp sets the help path to "DEFAULT", which the window passes on as an empty file name. F1
    // and the Help button ask for the same context number.
    EXPECT_EQ(lastHelp(), (Help{"", 134572})); // "DEFAULT": the host's own file
    platform->clearRecords();
    ASSERT_TRUE(key(Key::F1));
    EXPECT_EQ(lastHelp(), (Help{"", 134572}));
    // Each window reads the help path once, when it is made, so the window is ended before the
    // path changes.
    MkrExitMarkers();

    MkrSetHelpPath("/help/markers.hlp");
    open(file);
    // A path set while a window is open applies only from the next window on.
    MkrSetHelpPath("/help/later.hlp"); // for the next window
    ASSERT_TRUE(w().clickButton(kCtlHelpButton));
    EXPECT_EQ(lastHelp(), (Help{"/help/markers.hlp", 134572}));
    MkrExitMarkers();
    open(file);
    ASSERT_TRUE(w().clickButton(kCtlHelpButton));
    EXPECT_EQ(lastHelp(), (Help{"/help/later.hlp", 134572}));
}

// --- File commands

// The short messages of the markers in a marker file, as a fresh load reads
// them.
V savedMarkers(const std::string& path) {
    // The file is read into a separate session with a silent sink, so the library's loaded state
    // and its message records stay untouched.
    SilentSink sink;
    Session session(sink);
    if (!readMarkerFile(session, path.c_str())) return {"<unreadable>"};
    V out;
    for (const Marker* m = session.store.firstMarker; m; m = m->next)
        out.push_back(m->shortMessage);
    return out;
}

std::string tempPath(const char* name) {
    // The process id in the name keeps runs of the test at the same time from writing the same
    // file.
    return ::testing::TempDir() + name + std::to_string(getpid()) + ".mkr";
}

TEST_F(WindowTest, SaveRewritesTheLoadedFileWithoutDeletedMarkers) {
    TempFile file(numberedMarkers(3));
    open(file);
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(key(Key::F11));
    ASSERT_TRUE(key(Key::Delete)); // m2, still pending
    log.clear();
    ASSERT_TRUE(ctrl('S')); // Ctrl+S saves, with no dialog
    // A pending deletion is left out of what Save writes, and Save asks nothing and calls nothing
    // back.
    EXPECT_EQ(savedMarkers(file.path()), (V{"m1", "m3"}));
    EXPECT_TRUE(platform->fileDialogs().empty());
    EXPECT_EQ(log, V{});
    ASSERT_TRUE(ctrl('Z'));
    ASSERT_TRUE(w().clickToolButton(kCmdSave));
    EXPECT_EQ(savedMarkers(file.path()), (V{"m1", "m2", "m3"}));
    // Markers the filter hides are written too.
    library().session.store.firstMarker->next->next->severity = 30;
    kinds()[0].used = 0;
    ASSERT_TRUE(w().chooseMenuItem(kCmdSave));
    EXPECT_EQ(savedMarkers(file.path()), (V{"m1", "m2", "m3"}));
    EXPECT_EQ(platform->messages(), V{});

    // With no file held Save does nothing.
    TempFile empty(markerFile(""));
    const std::string before = readFile(empty.path());
    ASSERT_EQ(MkrSetMkrFile(empty.path(), "Ombrel", 0), 0);
    ASSERT_TRUE(ctrl('S'));
    // A load that showed nothing holds no file, so Save leaves this file byte for byte as it was.
    EXPECT_EQ(readFile(empty.path()), before);
    EXPECT_EQ(platform->messages(), V{});
}

TEST_F(WindowTest, SaveAsWritesTheChosenFileAndKeepsTheLoadedOne) {
    TempFile file(numberedMarkers(3));
    const std::string original = readFile(file.path());
    const std::string target = tempPath("mkr_save_as_");
    std::remove(target.c_str());
    open(file);

    // A nullopt answer acts as Cancel in the save dialog, so no file is written.
    platform->scriptSaveFile(std::nullopt); // Cancel
    ASSERT_TRUE(w().chooseMenuItem(kCmdSaveAs));
    EXPECT_FALSE(fileExists(target));
    ASSERT_EQ(platform->fileDialogs().size(), 1u);
    const FileDialogRecord& asked = platform->fileDialogs()[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.title, "Save Marker File");
    EXPECT_EQ(asked.defaultExtension, "mkr");
    // The save dialog starts in no set directory, while the load dialog starts in the working
    // directory.
    EXPECT_EQ(asked.initialDirectory, "");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(asked.filters, (Filters{{"Marker Files(*.mkr)", "*.mkr"}, {"All Files", "*.*"}}));

    // An existing file is replaced without a question.
    std::ofstream(target) << "old contents";
    // F9 makes m1 current and Delete makes its deletion pending before Save As writes the file.
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(key(Key::Delete));
    platform->scriptSaveFile(target);
    ASSERT_TRUE(w().chooseMenuItem(kCmdSaveAs));
    EXPECT_EQ(savedMarkers(target), (V{"m2", "m3"}));
    EXPECT_EQ(readFile(file.path()), original);
    // Save As writes a copy: the loaded file and the name the host reads stay the same.
    EXPECT_STREQ(MkrGetMkrFile(), file.path());
    EXPECT_EQ(platform->messages(), V{});
    // Save still writes the loaded file.
    ASSERT_TRUE(ctrl('S'));
    // Save after Save As still writes the loaded file, again leaving out the pending deletion.
    EXPECT_EQ(savedMarkers(file.path()), (V{"m2", "m3"}));
    std::remove(target.c_str());
}

TEST_F(WindowTest, LoadCommand) {
    TempFile a(numberedMarkers(3));
    TempFile b(markerFile(mk(30, "b1", "(X) x", designLocation("signal", "/b1")) + mk(30, "b2")));
    TempFile nothing(markerFile(""));
    open(a);
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(key(Key::Delete));
    log.clear();

    // With no scripted answer the open dialog returns nothing, so the pending deletion and its
    // Undo stay.
    ASSERT_TRUE(ctrl('L')); // Cancel: nothing changes
    EXPECT_EQ(rows(markerList()), (V{"m2", "m3"}));
    EXPECT_TRUE(itemEnabled(kMenuPosEdit, kCmdUndo));
    EXPECT_EQ(log, V{});
    ASSERT_EQ(platform->fileDialogs().size(), 1u);
    const FileDialogRecord& asked = platform->fileDialogs()[0];
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.title, "Load Marker File");
    EXPECT_EQ(asked.defaultExtension, "");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The open dialog starts in the process's working directory.
    EXPECT_EQ(asked.initialDirectory, cwd);
    EXPECT_EQ(asked.filters.size(), 2u);

    platform->scriptOpenFile(b.path());
    ASSERT_TRUE(w().clickToolButton(kCmdLoad));
    // Unlike the host's load, the Load command makes the first marker current and reports its
    // location, between the reset and updates it sends.
    EXPECT_EQ(takeLog(), (V{"R", "U", "U", "L:/b1", "U"}));
    EXPECT_EQ(rows(markerList()), (V{"b1", "b2"}));
    expectCurrent(1, 2);
    EXPECT_STREQ(MkrGetMkrFile(), b.path());
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
    // A load ends the pending deletion, so Undo is grayed and the slot is back to -1.
    EXPECT_EQ(view().pendingDeletedSlot, -1);
    EXPECT_EQ(platform->messages(), V{});

    // A file that shows nothing: the window stays empty and holds no file.
    platform->scriptOpenFile(nothing.path());
    // A file with no markers leaves the window empty and holding no file, so the total is -1 and
    // Save does nothing.
    ASSERT_TRUE(w().chooseMenuItem(kCmdLoad));
    EXPECT_EQ(takeLog(), (V{"R", "U"}));
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(counters(), (Counters{"0/0", "0/0"}));
    EXPECT_EQ(MkrGetMkrFile(), nullptr);
    EXPECT_EQ(MkrGetTotalMarkers(), -1);
    const std::string before = readFile(nothing.path());
    ASSERT_TRUE(ctrl('S'));
    EXPECT_EQ(readFile(nothing.path()), before);

    // No store was filtered: the next load tells the host nothing before it.
    platform->scriptOpenFile(b.path());
    ASSERT_TRUE(ctrl('L'));
    EXPECT_EQ(takeLog(), (V{"U", "L:/b1", "U"}));
    platform->scriptOpenFile("/nonexistent/file.mkr");
    ASSERT_TRUE(ctrl('L'));
    EXPECT_EQ(takeLog(), (V{"R", "U"}));
    // A missing file gives both messages, in this order.
    EXPECT_EQ(platform->messages(),
              (V{"Invalid marker file!!", "No markers to view in marker file."}));
    EXPECT_EQ(MkrGetMkrFile(), nullptr);
}

TEST_F(WindowTest, DroppingFilesLoadsTheFirstNamedOneAsLoadDoes) {
    TempFile a(numberedMarkers(3));
    TempFile b(markerFile(mk(30, "b1", "(X) x", designLocation("signal", "/b1")) + mk(30, "b2")));
    TempFile nothing(markerFile(""));
    open(a);
    ASSERT_TRUE(key(Key::F9));
    ASSERT_TRUE(key(Key::Delete));
    log.clear();
    // Empty names are skipped; of the names left, only the first, b, is loaded.
    ASSERT_TRUE(w().dropFiles({"", b.path(), a.path()}));
    EXPECT_EQ(takeLog(), (V{"R", "U", "U", "L:/b1", "U"}));
    EXPECT_EQ(rows(markerList()), (V{"b1", "b2"}));
    expectCurrent(1, 2);
    EXPECT_STREQ(MkrGetMkrFile(), b.path());
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));

    ASSERT_TRUE(w().dropFiles({""})); // no name: nothing happens
    EXPECT_EQ(log, V{});
    EXPECT_EQ(rows(markerList()), (V{"b1", "b2"}));

    // A dropped file with no markers empties the window just as the Load command does.
    ASSERT_TRUE(w().dropFiles({nothing.path()}));
    EXPECT_EQ(takeLog(), (V{"R", "U"}));
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(MkrGetMkrFile(), nullptr);
}

TEST_F(WindowTest, ALoadEndsThePendingDeletion) {
    TempFile a(numberedMarkers(3));
    open(a);
    // An ASSERT inside a lambda ends only that lambda, so a failed load still runs the checks that
    // follow it.
    std::function<void()> loads[] = {
        [&] { ASSERT_EQ(MkrSetMkrFile(a.path(), "Ombrel", 0), 1); },
        [&] {
            platform->scriptOpenFile(a.path());
            ASSERT_TRUE(ctrl('L'));
        },
        [&] { ASSERT_TRUE(w().dropFiles({a.path()})); },
    };
    for (auto& load : loads) {
        // Each round deletes m1 and then reloads the same file, so all three rows come back
        // without Undo.
        ASSERT_TRUE(key(Key::F9));
        ASSERT_TRUE(key(Key::Delete));
        load();
        EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
        EXPECT_EQ(library().model.pendingDeletedMarker, nullptr);
        log.clear();
        w().sendCommand(kCmdUndo); // Undo after the reload does nothing
        platform->scriptPopupMenu(kCmdUndo);
        ASSERT_TRUE(w().requestContextMenu(kCtlMarkerList));
        // Item 1 of the marker list's menu is Undo, which the reload grayed.
        EXPECT_FALSE(platform->popupMenus().back().items[1].enabled);
        EXPECT_EQ(rows(markerList()), (V{"m1", "m2", "m3"}));
        EXPECT_EQ(log, V{});
    }
}

// --- Layout

TEST_F(WindowTest, OpensCompactWithTheToolBarAboveTheControls) {
    TempFile file(numberedMarkers(1));
    open(file);
    EXPECT_EQ(text(kCtlDetailButton), "Detail >>");
    // The bottom edge at the top of the "Detail Message" label.
    EXPECT_EQ(w().clientSize().height, rect(kCtlDetailLabel).top);
    // minWindow(375, 214) gives a client size of 367 by 166.
    EXPECT_EQ(w().minClientSize(), minWindow(375, 214));
    EXPECT_FALSE(menu(kMenuPosView).isItemChecked(kCmdDetails));
    EXPECT_TRUE(menu(kMenuPosView).isItemChecked(kCmdToolBar));
    ASSERT_TRUE(w().toolBar());
    EXPECT_TRUE(w().toolBar()->isVisible());
    EXPECT_EQ(rect(kCtlToolBar).top, 0);
    const int bar = rect(kCtlToolBar).height();
    EXPECT_GT(bar, 0);
    // Every control sits one tool bar lower than its template places it.
    EXPECT_EQ(rect(kCtlMarkerList),
              w().window().mapDialogRect({7, 10, 7 + 233, 10 + 43}).offset(0, bar));
    EXPECT_EQ(rect(kCtlMessagesLabel).top, bar);
    EXPECT_EQ(w().iconId(), kIconMarkers);
    EXPECT_EQ(w().acceleratorTableId(), kAccelMarkers);
    EXPECT_TRUE(w().acceptsFiles());
    EXPECT_EQ(w().controlState(kCtlDetailEdit)->tabStops, 16);
    EXPECT_EQ(w().window().title(), "Markers");
    EXPECT_EQ(library().windowReady(), 1);
}

// The client size with the detail pane shown, as the window opens: the
// template's, and the tool bar above it.
Size fullSize(WindowDriver& w) {
    // The template's client area, 251 by 185 dialog units converted to pixels, plus the tool bar's
    // height above it.
    Rect client = w.window().mapDialogRect({0, 0, 251, 185});
    return {client.width(), client.height() + w.controlState(kCtlToolBar)->rect.height()};
}

TEST_F(WindowTest, DetailToggle) {
    TempFile file(numberedMarkers(1));
    open(file);
    const Size compact = w().clientSize();
    // Round 0 opens the pane with the button and closes it with the menu item; round 1 does the
    // reverse, so each control works in both directions.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0)
            ASSERT_TRUE(w().clickButton(kCtlDetailButton));
        else
            ASSERT_TRUE(w().chooseMenuItem(kCmdDetails));
        EXPECT_EQ(text(kCtlDetailButton), "<< Detail");
        EXPECT_TRUE(menu(kMenuPosView).isItemChecked(kCmdDetails));
        EXPECT_TRUE(w().controlState(kCtlDetailEdit)->visible);
        EXPECT_TRUE(w().controlState(kCtlDetailLabel)->visible);
        // With the pane shown, minWindow(375, 350) gives a client size of 367 by 302.
        EXPECT_EQ(w().minClientSize(), minWindow(375, 350));
        const Size full = w().clientSize();
        EXPECT_EQ(full, fullSize(w()));
        // The pane must end inside the client area, not below it.
        EXPECT_LE(rect(kCtlDetailEdit).bottom, full.height);

        if (round == 0)
            ASSERT_TRUE(w().chooseMenuItem(kCmdDetails));
        else
            ASSERT_TRUE(w().clickButton(kCtlDetailButton));
        EXPECT_EQ(w().clientSize(), compact);
        EXPECT_EQ(text(kCtlDetailButton), "Detail >>");
        EXPECT_FALSE(menu(kMenuPosView).isItemChecked(kCmdDetails));
        EXPECT_FALSE(w().controlState(kCtlDetailEdit)->visible);
        EXPECT_FALSE(w().controlState(kCtlDetailLabel)->visible);
        EXPECT_EQ(w().minClientSize(), minWindow(375, 214));
    }
}

TEST_F(WindowTest, ToolBarToggleMovesTheControlsAndBothHeights) {
    TempFile file(numberedMarkers(1));
    open(file);
    // The top of every control, by index, which lets the toggle's shift be compared control by
    // control.
    auto tops = [&] {
        std::vector<int> t;
        for (int i = 0; i < w().controlCount(); ++i)
            t.push_back(w().controlStateAt(i)->rect.top);
        return t;
    };
    const std::vector<int> before = tops();
    const Size compact = w().clientSize();
    const int bar = rect(kCtlToolBar).height();

    // Hiding the bar lifts every control and shrinks the client height by the bar's height,
    // keeping the window visible.
    ASSERT_TRUE(w().chooseMenuItem(kCmdToolBar));
    EXPECT_TRUE(w().isVisible());
    EXPECT_FALSE(w().toolBar()->isVisible());
    EXPECT_FALSE(menu(kMenuPosView).isItemChecked(kCmdToolBar));
    std::vector<int> moved = before;
    for (int& top : moved)
        top -= bar;
    EXPECT_EQ(tops(), moved);
    EXPECT_EQ(w().clientSize().height, compact.height - bar);
    EXPECT_EQ(w().minClientSize(), minWindow(375, 180));
    // A hidden bar's button cannot be clicked.
    EXPECT_FALSE(w().clickToolButton(kCmdFirstMarker));

    ASSERT_TRUE(w().clickButton(kCtlDetailButton));
    // The pane's height less the bar, held to the smallest height (which it
    // reaches where the font's metrics make the template small).
    const int withoutBar = std::max(fullSize(w()).height - bar, minWindow(375, 350).height);
    EXPECT_EQ(w().clientSize().height, withoutBar);
    ASSERT_TRUE(w().chooseMenuItem(kCmdToolBar)); // shown again, with the pane
    EXPECT_TRUE(w().toolBar()->isVisible());
    EXPECT_TRUE(menu(kMenuPosView).isItemChecked(kCmdToolBar));
    EXPECT_EQ(tops(), before);
    // Showing the bar again puts its height back above the pane and restores every control's top.
    EXPECT_EQ(w().clientSize(), (Size{fullSize(w()).width, withoutBar + bar}));
    EXPECT_EQ(w().minClientSize(), minWindow(375, 350));
    ASSERT_TRUE(w().clickButton(kCtlDetailButton));
    EXPECT_EQ(w().clientSize(), compact);

    // A window that the host hid stays hidden.
    ASSERT_NE(MkrShowWindow(), 0);
    // Toggling the bar of a hidden window changes the bar but does not show the window.
    w().sendCommand(kCmdToolBar);
    EXPECT_FALSE(w().isVisible());
    EXPECT_FALSE(w().toolBar()->isVisible());
}

TEST_F(WindowTest, ResizingSharesTheHeightChange) {
    TempFile file(numberedMarkers(1));
    open(file);
    const Size compact = w().clientSize();
    ASSERT_TRUE(w().clickButton(kCtlDetailButton));
    const Size full = w().clientSize();
    const int ids[] = {kCtlMarkerList,  kCtlDetailEdit,    kCtlMarkerCounter,   kCtlDetailButton,
                       kCtlHelpButton,  kCtlLocationLabel, kCtlLocationCounter, kCtlLocationCombo,
                       kCtlDetailLabel, kCtlMessagesLabel};
    std::map<int, Rect> before;
    for (int id : ids)
        before[id] = rect(id);

    // Pane shown: 30 wider and 40 taller; list and pane take 20 each.
    ASSERT_TRUE(w().resizeByUser(full.width + 30, full.height + 40));
    // Compares the control's rectangle with its rectangle before the resize, moved by moveX and
    // moveY and grown by growX and growY.
    auto expect = [&](int id, int moveX, int moveY, int growX, int growY) {
        const Rect& r = before[id];
        EXPECT_EQ(rect(id), (Rect{r.left + moveX, r.top + moveY, r.right + moveX + growX,
                                  r.bottom + moveY + growY}))
            << "control " << id;
    };
    expect(kCtlMarkerList, 0, 0, 30, 20);
    expect(kCtlDetailEdit, 0, 20, 30, 20);
    expect(kCtlMarkerCounter, 30, 0, 0, 0);
    expect(kCtlDetailButton, 30, 20, 0, 0);
    expect(kCtlHelpButton, 30, 20, 0, 0);
    expect(kCtlLocationLabel, 0, 20, 0, 0);
    expect(kCtlLocationCounter, 0, 20, 0, 0);
    expect(kCtlLocationCombo, 0, 20, 0, 0);
    expect(kCtlDetailLabel, 0, 20, 0, 0);
    expect(kCtlMessagesLabel, 0, 0, 0, 0);
    EXPECT_EQ(rect(kCtlToolBar).width(), w().clientSize().width);
    EXPECT_LE(rect(kCtlDetailEdit).bottom, w().clientSize().height);

    // The compact height took half of it.
    ASSERT_TRUE(w().clickButton(kCtlDetailButton));
    // With the pane closed the window keeps the 30 extra pixels of width and half the height gain,
    // 20 pixels.
    EXPECT_EQ(w().clientSize(), (Size{compact.width + 30, compact.height + 20}));
    ASSERT_TRUE(w().clickButton(kCtlDetailButton));
    // Opening the pane again gives back the full 40.
    EXPECT_EQ(w().clientSize(), (Size{full.width + 30, full.height + 40}));
    ASSERT_TRUE(w().clickButton(kCtlDetailButton));

    // Pane hidden: the list takes all of it, and the pane opens twice that taller.
    const int listHeight = rect(kCtlMarkerList).height();
    // The window is compact here, so the list takes all 40 pixels.
    ASSERT_TRUE(w().resizeByUser(compact.width + 30, compact.height + 20 + 40));
    EXPECT_EQ(rect(kCtlMarkerList).height(), listHeight + 40);
    ASSERT_TRUE(w().clickButton(kCtlDetailButton));
    // The pane opens 80 taller, twice the compact gain, on top of the 40 from before: full height
    // plus 120.
    EXPECT_EQ(w().clientSize().height, full.height + 40 + 80);
    EXPECT_LE(rect(kCtlDetailEdit).bottom, w().clientSize().height);

    // Minimising and restoring changes nothing.
    const Rect list = rect(kCtlMarkerList);
    // Minimizing and then restoring through MkrShowWindow must not resize the controls to the
    // minimized size.
    w().window().show(ShowCommand::Minimize);
    EXPECT_NE(MkrShowWindow(), 0);
    EXPECT_EQ(rect(kCtlMarkerList), list);
}

TEST_F(WindowTest, SizeLimits) {
    TempFile file(numberedMarkers(1));
    open(file);
    // A 10 by 10 request is held to the compact smallest size.
    ASSERT_TRUE(w().resizeByUser(10, 10));
    EXPECT_EQ(w().clientSize(), minWindow(375, 214));
    ASSERT_TRUE(w().chooseMenuItem(kCmdToolBar));
    ASSERT_TRUE(w().resizeByUser(10, 10));
    EXPECT_EQ(w().clientSize(), minWindow(375, 180));
    // With the bar hidden and the pane shown, the smallest size is the pane's, the same as with
    // the bar.
    ASSERT_TRUE(w().chooseMenuItem(kCmdDetails));
    ASSERT_TRUE(w().resizeByUser(10, 10));
    EXPECT_EQ(w().clientSize(), minWindow(375, 350));
    EXPECT_EQ(w().minClientSize(), minWindow(375, 350));
}

TEST_F(WindowTest, JapaneseDisplayFont) {
    // Only the exact values "true" and "TRUE" ask for this font. Other case, a trailing space, "1"
    // or no variable at all give none.
    const FontSpec gothic{"MS Gothic", 100};
    struct Case {
        const char* value; // null: not set
        bool font;
    } cases[] = {{"true", true},   {"TRUE", true}, {"True", false},
                 {"TRUE ", false}, {"1", false},   {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "not set");
        // Each window reads the variable when it is made, so every case ends the window and shows
        // a new one.
        MkrExitMarkers();
        if (c.value)
            setenv(kDisplayFontVariable, c.value, 1);
        else
            unsetenv(kDisplayFontVariable);
        MkrShowWindow();
        ASSERT_TRUE(win());
        std::optional<FontSpec> expected;
        if (c.font) expected = gothic;
        EXPECT_EQ(w().font(), expected);
        EXPECT_EQ(w().controlState(kCtlMarkerList)->font, expected);
        EXPECT_EQ(w().controlState(kCtlDetailEdit)->font, expected);
        // The font applies to the window, the marker list and the detail pane only; the location
        // combo and the counters keep the default.
        EXPECT_EQ(w().controlState(kCtlLocationCombo)->font, std::nullopt);
        EXPECT_EQ(w().controlState(kCtlMarkerCounter)->font, std::nullopt);
    }
}

// Called with a value, the function judges that value; called with no argument, it reads the
// environment variable.
TEST(DisplayFont, OnlyTheExactValuesAskForTheJapaneseFont) {
    const FontSpec gothic{"MS Gothic", 100};
    EXPECT_EQ(requestedDisplayFont("true"), gothic);
    EXPECT_EQ(requestedDisplayFont("TRUE"), gothic);
    for (const char* value : {"True", "TRUE ", " true", "1", ""})
        EXPECT_EQ(requestedDisplayFont(value), std::nullopt) << value;
    EXPECT_EQ(requestedDisplayFont(nullptr), std::nullopt);

    ::setenv(kDisplayFontVariable, "TRUE", 1);
    EXPECT_EQ(requestedDisplayFont(), gothic);
    ::unsetenv(kDisplayFontVariable);
    EXPECT_EQ(requestedDisplayFont(), std::nullopt);
}

// --- What the host sees of the window

TEST_F(WindowTest, ShowWindowToggles) {
    TempFile file(numberedMarkers(1));
    // A load alone makes the window but does not show it.
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    ASSERT_TRUE(win());
    EXPECT_FALSE(w().isVisible());
    EXPECT_EQ(MkrIsWindowVisible(), 0);
    EXPECT_EQ(MkrShowWindow(), 0);
    EXPECT_EQ(MkrIsWindowVisible(), 1);
    // The return tells the two actions apart: 0 when MkrShowWindow shows the window, nonzero when
    // it hides it.
    EXPECT_NE(MkrShowWindow(), 0);
    EXPECT_EQ(MkrIsWindowVisible(), 0);
    EXPECT_EQ(MkrShowWindow(), 0);
    const Size shown = w().clientSize();
    w().window().show(ShowCommand::Minimize);
    // A minimized window still counts as visible, and MkrShowWindow restores it to its earlier
    // size.
    EXPECT_EQ(MkrIsWindowVisible(), 1);
    EXPECT_NE(MkrShowWindow(), 0); // restored, not hidden
    EXPECT_TRUE(w().isVisible());
    EXPECT_FALSE(w().window().isMinimized());
    EXPECT_EQ(w().clientSize(), shown);
    EXPECT_EQ(MkrGetTotalMarkers(), 1);
}

TEST_F(WindowTest, AnEmptyWindowFromShowWindow) {
    ASSERT_EQ(MkrShowWindow(), 0);
    EXPECT_EQ(MkrIsWindowVisible(), 1);
    // With no file loaded, the store is set to kind set 13.
    EXPECT_EQ(library().session.store.kindSetIndex, 13);
    // No file is held, so the total is -1 although a window exists.
    EXPECT_EQ(MkrGetTotalMarkers(), -1);
    EXPECT_EQ(counters(), (Counters{"0/0", "0/0"}));
    EXPECT_EQ(text(kCtlLocationLabel), "Location List");
}

TEST_F(WindowTest, LocationListLabelFollowsTheTool) {
    TempFile file(numberedMarkers(1));
    struct Case {
        const char* tool;
        const char* label;
    } cases[] = {{"rq/halvard", "Highlight List"},
                 {"RQ/Halvard", "Highlight List"},
                 {"RQX", "Highlight List"},
                 {"rqx", "Highlight List"},
                 {"Ombrel", "Location List"},
                 {"RQX ", "Location List"},
                 {"", "Location List"}};
    // Both tool names that the cases list for "Highlight List" match in any case; a trailing
    // space, another name or an empty name gives "Location List".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_EQ(MkrSetMkrFile(file.path(), c.tool, 0), 1);
        EXPECT_EQ(text(kCtlLocationLabel), c.label);
    }
    // The label ignores case; the tool preset does not.
    EXPECT_EQ(MkrSetMkrFile("/nonexistent/file.mkr", "rqx", 0), 0);
    // The failed load with the lower-case name leaves the store with no kind set chosen.
    EXPECT_EQ(library().session.store.kindSetIndex, -1);
    EXPECT_EQ(MkrSetMkrFile("/nonexistent/file.mkr", "RQX", 0), 0);
    // A failed load still sets the label from the tool name.
    EXPECT_EQ(text(kCtlLocationLabel), "Highlight List");
}

// --- Hosts that call the library from their callbacks

struct Reentry {
    // The name shown by SCOPED_TRACE when a case fails.
    const char* name;
    // Runs before the callback hook is set and before the log is cleared, so its own reports
    // neither exit nor count.
    std::function<void()> setup; // before the host's hook is installed
    std::function<void()> act;
    // The whole callback log expected from act, ending with the update that the exit itself sends.
    V log;
};

// However a location report arises, a host that exits inside it stops the action there: the window
// goes, and the total reads -1.
TEST_F(WindowTest, ExitFromTheLocationCallback) {
    TempFile file(numberedMarkers(3));
    Reentry cases[] = {
        {"F9", [] {}, [&] { key(Key::F9); }, {"L:/o1", "U"}},
        {"MkrNextMarker", [] {}, [] { MkrNextMarker(); }, {"L:/o1", "U", "U"}},
        {"row", [] {}, [&] { w().clickRow(kCtlMarkerList, 1); }, {"L:/o2", "U"}},
        {"Next Location",
         [&] { key(Key::F9); },
         [&] { w().clickToolButton(kCmdNextLocation); },
         {"L:/o1", "U"}},
        {"MkrPrevLoc", [&] { key(Key::F9); }, [] { MkrPrevLoc(); }, {"L:/o1", "U"}},
        {"Delete", [&] { key(Key::F9); }, [&] { key(Key::Delete); }, {"L:/o2", "U"}},
        {"Undo",
         [&] {
             key(Key::F9);
             key(Key::Delete);
         },
         [&] { ctrl('Z'); },
         {"U", "L:/o1", "U"}},
        {"Filter OK",
         [&] { platform->scriptModal([](WindowDriver& d) { d.clickButton(kIdOk); }); },
         [&] { w().chooseMenuItem(kCmdFilter); },
         {"L:/o1", "U"}},
        {"Load",
         [&] { platform->scriptOpenFile(file.path()); },
         [&] { ctrl('L'); },
         {"R", "U", "U", "L:/o1", "U"}},
        {"drop", [] {}, [&] { w().dropFiles({file.path()}); }, {"R", "U", "U", "L:/o1", "U"}},
    };
    for (const Reentry& c : cases) {
        SCOPED_TRACE(c.name);
        open(file);
        c.setup();
        log.clear();
        // Set after setup and the log clear, so only the action under test triggers the exit.
        onLocationDo = [](const char*) { MkrExitMarkers(); };
        c.act();
        onLocationDo = nullptr;
        EXPECT_EQ(takeLog(), c.log);
        EXPECT_EQ(win(), nullptr);
        EXPECT_EQ(library().windowReady(), 0);
        EXPECT_EQ(MkrGetTotalMarkers(), -1);
    }
}

TEST_F(WindowTest, ExitFromTheUpdateCallback) {
    TempFile file(numberedMarkers(3));
    TempFile one(numberedMarkers(1));
    Reentry cases[] = {
        {"MkrSetMkrFile",
         [] {},
         [&] { EXPECT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1); },
         {"R", "U", "U"}},
        {"MkrNextMarker", [] {}, [] { MkrNextMarker(); }, {"L:/o1", "U", "U"}},
        {"Close", [] {}, [&] { w().chooseMenuItem(kCmdClose); }, {"U", "U"}},
        {"Undo",
         [&] {
             key(Key::F9);
             key(Key::Delete);
         },
         [&] { ctrl('Z'); },
         {"U", "U"}},
        {"Filter Cancel", [] {}, [&] { w().chooseMenuItem(kCmdFilter); }, {"L:/o1", "U", "U"}},
        {"Load before",
         [&] { platform->scriptOpenFile(file.path()); },
         [&] { ctrl('L'); },
         {"R", "U", "U"}},
    };
    for (const Reentry& c : cases) {
        SCOPED_TRACE(c.name);
        open(file);
        c.setup();
        log.clear();
        // The hook clears itself before exiting, so the update that MkrExitMarkers sends does not
        // exit again.
        onUpdateDo = [] {
            onUpdateDo = nullptr;
            MkrExitMarkers();
        };
        c.act();
        onUpdateDo = nullptr;
        EXPECT_EQ(takeLog(), c.log);
        EXPECT_EQ(win(), nullptr);
        EXPECT_EQ(library().windowReady(), 0);
        // An Undo that the host cut short leaves the marker deleted.
        if (std::string(c.name) == "Undo") {
            // The first marker, m1, was deleted in setup, and the cut-short Undo never restored
            // it.
            EXPECT_EQ(library().session.store.firstMarker->deleted, 1);
        }
    }

    // Deleting the last marker.
    open(one);
    // F9 makes the only marker current, so the Delete below removes the last marker.
    key(Key::F9);
    onUpdateDo = [] {
        onUpdateDo = nullptr;
        MkrExitMarkers();
    };
    key(Key::Delete);
    EXPECT_EQ(takeLog(), (V{"L:/o1", "U", "U"}));
    EXPECT_EQ(win(), nullptr);
}

TEST_F(WindowTest, ExitTwiceAndWithoutEnd) {
    TempFile file(numberedMarkers(1));
    open(file);
    MkrExitMarkers();
    MkrExitMarkers();
    // Each exit sends an update, even the second one, which finds no window.
    EXPECT_EQ(takeLog(), (V{"U", "U"}));
    EXPECT_EQ(win(), nullptr);
    // A host that exits from every update: the nesting is cut off.
    open(file);
    // The hook never clears itself, so each exit nests another, until the depth limit stops them.
    onUpdateDo = [] { MkrExitMarkers(); };
    MkrExitMarkers();
    onUpdateDo = nullptr;
    // With the limit, the log holds exactly kMaxDepth updates.
    EXPECT_EQ(log.size(), static_cast<std::size_t>(LibraryState::kMaxDepth));
    EXPECT_EQ(win(), nullptr);
}

TEST_F(WindowTest, LoadFromTheHostsCallbacks) {
    TempFile a(numberedMarkers(3));
    TempFile b(markerFile(mk(30, "b1", "(X) x", designLocation("signal", "/b1")) + mk(30, "b2")));
    // Host context 5 is passed so that the inner load is a distinct call from the outer one.
    auto loadB = [&] { EXPECT_EQ(MkrSetMkrFile(b.path(), "Ombrel", 5), 1); };
    auto showsB = [&] {
        EXPECT_EQ(rows(markerList()), (V{"b1", "b2"}));
        EXPECT_STREQ(MkrGetMkrFile(), b.path());
        EXPECT_EQ(MkrGetTotalMarkers(), 2);
        // A host's load leaves no marker current, even when the load happens inside a window
        // command.
        EXPECT_EQ(MkrGetCurrentMarker(), 0);
        EXPECT_EQ(counters(), (Counters{"0/2", "0/0"}));
    };

    // From the location callback of the window's navigation and of an export.
    open(a);
    // The hook clears itself so the load runs once, on the first location report.
    onLocationDo = [&](const char*) {
        onLocationDo = nullptr;
        loadB();
    };
    ASSERT_TRUE(key(Key::F11));
    showsB();
    // F11's report comes first, then the reset and update of b's load; the navigation goes no
    // further once b has replaced the file.
    EXPECT_EQ(takeLog(), (V{"L:/o1", "R", "U"}));
    open(a);
    onLocationDo = [&](const char*) {
        onLocationDo = nullptr;
        loadB();
    };
    MkrLastMarker();
    showsB();
    // The export ends with one more update of its own after b's load.
    EXPECT_EQ(takeLog(), (V{"L:/o3", "R", "U", "U"}));

    // From the update callback of a load that showed nothing: the host's
    // own load stands.
    onUpdateDo = [&] {
        onUpdateDo = nullptr;
        loadB();
    };
    // The outer load fails and returns 0, yet b, loaded inside its update callback, stays shown.
    EXPECT_EQ(MkrSetMkrFile("/nonexistent/file.mkr", "Ombrel", 0), 0);
    showsB();

    // From the reset callback of the Load command: the chosen file wins.
    open(a);
    ASSERT_TRUE(key(Key::F9));
    onResetDo = [&] {
        onResetDo = nullptr;
        loadB();
    };
    platform->scriptOpenFile(a.path());
    ASSERT_TRUE(ctrl('L'));
    EXPECT_EQ(rows(markerList()), (V{"m1", "m2", "m3"}));
    EXPECT_STREQ(MkrGetMkrFile(), a.path());
    // The Load command goes on with a after its reset callback, so a's first marker becomes
    // current.
    expectCurrent(1, 3);

    // From the update callback of Undo, which then gives up.
    ASSERT_TRUE(key(Key::Delete));
    onUpdateDo = [&] {
        onUpdateDo = nullptr;
        loadB();
    };
    ASSERT_TRUE(ctrl('Z'));
    showsB();
    // Undo gives up after the host's load, so it cannot be chosen again.
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
}

TEST_F(WindowTest, NavigationFromTheLocationCallbackIsCutOff) {
    TempFile file(numberedMarkers(5));
    open(file);
    // Each location report calls MkrNextMarker, whose report calls it again, until the depth limit
    // cuts the chain off.
    onLocationDo = [](const char*) { MkrNextMarker(); };
    ASSERT_TRUE(key(Key::F9));
    onLocationDo = nullptr;
    std::size_t locations = 0;
    // Only location entries are counted; updates from the exports are left out of the count.
    for (const std::string& entry : log)
        locations += entry.starts_with("L:");
    EXPECT_GT(locations, 1u);
    EXPECT_LE(locations, static_cast<std::size_t>(LibraryState::kMaxDepth));
    // The window and the host agree on where the walk ended.
    int current = MkrGetCurrentMarker();
    ASSERT_GE(current, 1);
    EXPECT_EQ(text(kCtlMarkerCounter), std::to_string(current) + "/5");
    EXPECT_EQ(selectedRow(), current - 1);
    EXPECT_EQ(rows(locationList()), V{"instance top.sch"});
}

TEST_F(WindowTest, CallsFromTheMessageCallbackWhileReading) {
    TempFile good(numberedMarkers(2));
    // The first marker names an unknown tool: the reader reports it while the
    // file is still being read.
    TempFile bad(
        markerFile(marker("   (severity 10)\n   (short_msg \"x\")\n", "Nope") + mk(10, "kept")));
    auto showsBad = [&] {
        ASSERT_TRUE(win());
        EXPECT_EQ(rows(markerList()), V{"kept"});
        EXPECT_STREQ(MkrGetMkrFile(), bad.path());
    };
    struct Case {
        const char* name;
        std::function<void()> inCallback;
        std::function<void()> after;
    } cases[] = {
        // A load would free what the reader is filling: refused.
        {"MkrSetMkrFile", [&] { EXPECT_EQ(MkrSetMkrFile(good.path(), "Ombrel", 0), 0); }, showsBad},
        // So is a new window, which would rebuild the kind sets being counted.
        {"exit and show",
         [] {
             MkrExitMarkers();
             EXPECT_EQ(MkrShowWindow(), 0);
         },
         [&] {
             EXPECT_EQ(win(), nullptr);
             EXPECT_EQ(MkrGetTotalMarkers(), -1);
         }},
        {"hide", [] { EXPECT_NE(MkrShowWindow(), 0); },
         [&] {
             showsBad();
             EXPECT_FALSE(w().isVisible());
         }},
        // The window's Load and a dropped file are refused alike: the reader
        // would go on in a reset parser, and a later Save would write the
        // other file's markers over the dropped one.
        {"Load command",
         [&] {
             platform->scriptOpenFile(std::string(good.path()));
             EXPECT_TRUE(w().chooseMenuItem(kCmdLoad));
         },
         [&] {
             showsBad();
             EXPECT_TRUE(platform->fileDialogs().empty());
         }},
        {"dropped file", [&] { EXPECT_TRUE(w().dropFiles({good.path()})); }, showsBad},
        {"navigate",
         [] {
             MkrNextMarker();
             MkrNextLoc();
             EXPECT_EQ(MkrGetSymbolValue("short_msg"), nullptr);
             EXPECT_EQ(MkrGetTotalMarkers(), 0);
         },
         [&] {
             showsBad();
             EXPECT_EQ(MkrGetCurrentMarker(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(good);
        platform->clearRecords();
        // The hook clears itself so only the first message runs the case.
        onMessageDo = [&](const char*) {
            onMessageDo = nullptr;
            c.inCallback();
        };
        // In every case the outer load still finishes and succeeds.
        EXPECT_EQ(MkrSetMkrFile(bad.path(), "Ombrel", 9), 1);
        onMessageDo = nullptr;
        // The message carries code 30 and the host context 9 that was given to the load.
        EXPECT_EQ(log.front(), "M:Unknown name in \"tool\" field./30/9");
        c.after();
        // Each case ends the window so the next open starts with a fresh one.
        MkrExitMarkers();
    }
}

} // namespace
} // namespace mkr
