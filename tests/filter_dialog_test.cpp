// The filter dialog, opened from the marker window's Filter command on the
// headless platform: what it lists and selects on opening, how the user's
// clicks change the rule and kind flags at once, and what OK and Cancel leave
// behind in the view list and the marker window.
#include "window_support.h"

#include <optional>

namespace mkr {
namespace {

using test::designLocation;
using test::markerFile;
using test::mk;
using test::TempFile;
using test::V;

// What the user sees in the dialog when it opens.
struct Seen {
    std::string title;
    V rules, kinds;
    std::vector<int> selectedRules, selectedKinds;
    bool info = false, overSight = false, error = false, warning = false, exclude = false;
    std::string pattern;
    int patternLimit = 0;
    bool ownerEnabled = true;
};

class FilterDialogTest : public test::HostTest {
  protected:
    // Rules R1 (markers 1 and 3), R2 (2), R3 (5); kinds instance (2),
    // instance_port (3), signal (1 and 3), catch-all (4 and 5).
    TempFile file{
        markerFile(mk(10, "info one", "(R1) x", designLocation("signal", "/a")) +
                   mk(20, "oversight", "(R2) x", designLocation("instance", "/b")) +
                   mk(30, "warning abc", "(R1) y",
                      designLocation("instance_port", "/c") + designLocation("signal", "/d")) +
                   mk(40, "error") + mk(40, "", "(R3) z"))};
    const V all{"info one", "oversight", "warning abc", "error", ""};

    // Runs the Filter command from the View menu; user acts in the dialog.
    // Answers what the dialog showed when it opened.
    Seen filter(std::function<void(WindowDriver&)> user) {
        Seen seen;
        platform->scriptModal([&](WindowDriver& d) {
            seen = look(d);
            if (user) user(d);
        });
        EXPECT_TRUE(w().chooseMenuItem(kCmdFilter));
        EXPECT_EQ(platform->window(kDlgFilter), nullptr); // the dialog is gone
        return seen;
    }
    Seen look(WindowDriver& d) {
        Seen s;
        s.title = d.window().title();
        s.rules = rows(*d.listBox(kCtlRuleList));
        s.kinds = rows(*d.listBox(kCtlKindList));
        s.selectedRules = d.listBox(kCtlRuleList)->selectedRows();
        s.selectedKinds = d.listBox(kCtlKindList)->selectedRows();
        s.info = d.window().button(kCtlInfoCheck)->isChecked();
        s.overSight = d.window().button(kCtlOverSightCheck)->isChecked();
        s.error = d.window().button(kCtlErrorCheck)->isChecked();
        s.warning = d.window().button(kCtlWarningCheck)->isChecked();
        s.exclude = d.window().button(kCtlExcludeCheck)->isChecked();
        s.pattern = d.controlState(kCtlMessageEdit)->text;
        s.patternLimit = d.controlState(kCtlMessageEdit)->textLimit;
        s.ownerEnabled = w().isEnabled();
        return s;
    }
    static void ok(WindowDriver& d) { EXPECT_TRUE(d.clickButton(kIdOk)); }
    static void cancel(WindowDriver& d) { EXPECT_TRUE(d.clickButton(kIdCancel)); }

    static std::vector<int> used(int set = 2) {
        std::vector<int> flags;
        for (const ObjectKind& k : kinds(set))
            flags.push_back(k.used);
        return flags;
    }
};

TEST_F(FilterDialogTest, OpeningListsTheLoadedRulesKindsAndSettings) {
    open(file);
    Seen seen = filter(cancel);
    EXPECT_EQ(seen.title, "Markers : Filter");
    EXPECT_EQ(seen.rules, (V{"R1", "R2", "R3"}));
    EXPECT_EQ(seen.kinds, (V{"instance", "instance_port", "signal", "misc"}));
    EXPECT_EQ(seen.selectedRules, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seen.selectedKinds, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(seen.info && seen.overSight && seen.error && seen.warning);
    EXPECT_FALSE(seen.exclude);
    EXPECT_EQ(seen.pattern, "");
    EXPECT_EQ(seen.patternLimit, 99);
    EXPECT_FALSE(seen.ownerEnabled); // modal over the marker window
    EXPECT_TRUE(w().isEnabled());
    EXPECT_EQ(rule("R2")->listIndex, 1);
    EXPECT_EQ(kinds()[3].listIndex, 3);
    // Cancel still makes the first marker current and tells the host.
    EXPECT_EQ(takeLog(), (V{"L:/a", "U"}));
    EXPECT_EQ(MkrGetCurrentMarker(), 1);

    // What the dialog shows follows the flags, the counts and the settings.
    rule("R2")->selected = 0;
    kinds()[2].used = 0; // signal
    FilterSettings& settings = library().session.filterSettings;
    settings.showError = 0;
    settings.showInfo = 0;
    std::strcpy(settings.messagePattern, "abc");
    ASSERT_TRUE(w().pressKey(Key::F9));
    ASSERT_TRUE(w().pressKey(Key::F11));
    ASSERT_TRUE(w().pressKey(Key::Delete)); // "oversight": R2 and instance are gone
    seen = filter([](WindowDriver& d) {
        EXPECT_TRUE(d.clickButton(kCtlExcludeCheck));
        cancel(d);
    });
    EXPECT_EQ(seen.rules, (V{"R1", "R3"}));
    EXPECT_EQ(seen.kinds, (V{"instance_port", "signal", "misc"}));
    EXPECT_EQ(seen.selectedKinds, (std::vector<int>{0, 2}));
    EXPECT_EQ(seen.selectedRules, (std::vector<int>{0, 1}));
    EXPECT_FALSE(seen.info || seen.error);
    EXPECT_TRUE(seen.overSight && seen.warning);
    EXPECT_EQ(seen.pattern, "abc");
    EXPECT_EQ(kinds()[0].listIndex, -1); // no row leads to "instance"
    EXPECT_EQ(rule("R3")->listIndex, 1);
    // Exclude is never kept.
    EXPECT_FALSE(filter(cancel).exclude);
}

TEST_F(FilterDialogTest, ClicksChangeTheFlagsAtOnceAndCancelKeepsThem) {
    open(file);
    filter([](WindowDriver& d) {
        ASSERT_TRUE(d.clickRow(kCtlRuleList, 1));
        EXPECT_EQ(rule("R2")->selected, 0);
        ASSERT_TRUE(d.clickRow(kCtlRuleList, 1));
        EXPECT_EQ(rule("R2")->selected, 1);
        ASSERT_TRUE(d.clickRow(kCtlRuleList, 1));
        ASSERT_TRUE(d.clickRow(kCtlKindList, 3));
        EXPECT_EQ(used(), (std::vector<int>{1, 1, 1, 0}));
        EXPECT_EQ(d.listBox(kCtlRuleList)->selectedRows(), (std::vector<int>{0, 2}));
        EXPECT_TRUE(d.pressKey(Key::Escape));
    });
    EXPECT_EQ(rule("R2")->selected, 0);
    EXPECT_EQ(used(), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(rows(markerList()), all); // not filtered again
    EXPECT_EQ(takeLog(), (V{"L:/a", "U"}));

    // The next opening shows them, and its OK applies them.
    Seen seen = filter(ok);
    EXPECT_EQ(seen.selectedRules, (std::vector<int>{0, 2}));
    EXPECT_EQ(seen.selectedKinds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rows(markerList()), (V{"info one", "warning abc"}));
    EXPECT_EQ(text(kCtlMarkerCounter), "1/2");
    EXPECT_EQ(takeLog(), (V{"L:/a", "U"}));

    // A kind turned off leaves the location list when a marker is shown.
    filter([](WindowDriver& d) {
        ASSERT_TRUE(d.clickRow(kCtlKindList, 1)); // instance_port
        cancel(d);
    });
    ASSERT_TRUE(w().pressKey(Key::F11));
    EXPECT_EQ(rows(locationList()), V{"signal top.sch"});
    EXPECT_EQ(takeLog(), (V{"L:/a", "U", "L:/d"}));
}

TEST_F(FilterDialogTest, SelectAllAndDeselectAll) {
    // No instance_port location: that kind is not listed.
    TempFile f(markerFile(mk(10, "a", "(R1) x", designLocation("signal", "/a")) +
                          mk(20, "b", "(R2) y", designLocation("instance", "/b"))));
    open(f);
    ASSERT_TRUE(w().pressKey(Key::F11));
    ASSERT_TRUE(w().pressKey(Key::F11));
    log.clear();
    filter([](WindowDriver& d) {
        ASSERT_TRUE(d.clickButton(kCtlDeselectAll));
        EXPECT_EQ(d.listBox(kCtlRuleList)->selectedRows(), std::vector<int>{});
        EXPECT_EQ(d.listBox(kCtlKindList)->selectedRows(), std::vector<int>{});
        EXPECT_EQ(used(), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(rule("R1")->selected + rule("R2")->selected, 0);
        ok(d);
    });
    // Nothing passes: the window empties and no marker is current.
    EXPECT_EQ(platform->messages(), V{"All markers were filtered out."});
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(counters(), (std::pair<std::string, std::string>{"0/0", "0/0"}));
    EXPECT_EQ(takeLog(), V{"U"});
    EXPECT_EQ(MkrGetTotalMarkers(), 0);
    EXPECT_EQ(MkrGetCurrentMarker(), 0);
    EXPECT_EQ(MkrGetLocationsInMarker(), 0);
    EXPECT_EQ(MkrGetCurrentMarkerLocation(), 0);
    EXPECT_FALSE(itemEnabled(kMenuPosView, kCmdPreviousMarker));
    EXPECT_FALSE(w().pressKey(Key::F10));

    filter([](WindowDriver& d) {
        ASSERT_TRUE(d.clickButton(kCtlSelectAll));
        EXPECT_EQ(d.listBox(kCtlRuleList)->selectedRows(), (std::vector<int>{0, 1}));
        EXPECT_EQ(d.listBox(kCtlKindList)->selectedRows(), (std::vector<int>{0, 1}));
        EXPECT_EQ(used(), (std::vector<int>{1, 1, 1, 1})); // listed or not
        ok(d);
    });
    EXPECT_EQ(rows(markerList()), (V{"a", "b"}));
    EXPECT_EQ(text(kCtlMarkerCounter), "1/2");
    EXPECT_EQ(takeLog(), (V{"L:/a", "U"}));
}

TEST_F(FilterDialogTest, OkStoresTheSettingsAndFilters) {
    struct Case {
        const char* name;
        std::function<void(WindowDriver&)> user;
        V shown;
        const char* pattern; // kept afterwards
    } cases[] = {
        {"Error off", [](WindowDriver& d) { d.clickButton(kCtlErrorCheck); },
         V{"info one", "oversight", "warning abc"}, "."},
        {"empty pattern", [](WindowDriver& d) { d.typeText(kCtlMessageEdit, ""); },
         V{"info one", "oversight", "warning abc", "error"}, "."},
        {"abc", [](WindowDriver& d) { d.typeText(kCtlMessageEdit, "abc"); }, V{"warning abc"},
         "abc"},
        {"abc excluded",
         [](WindowDriver& d) {
             d.typeText(kCtlMessageEdit, "abc");
             d.clickButton(kCtlExcludeCheck);
         },
         V{"info one", "oversight", "error", ""}, "abc"},
        // A pattern that does not compile turns the message test off, silently.
        {"bad pattern", [](WindowDriver& d) { d.typeText(kCtlMessageEdit, "\\("); },
         V{"info one", "oversight", "warning abc", "error", ""}, "\\("},
        {"Info and Warning off",
         [](WindowDriver& d) {
             d.clickButton(kCtlInfoCheck);
             d.clickButton(kCtlWarningCheck);
             d.typeText(kCtlMessageEdit, "o");
         },
         V{"oversight", "error"}, "o"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        library().session.filterSettings = {};
        open(file);
        filter([&](WindowDriver& d) {
            c.user(d);
            ok(d);
        });
        EXPECT_EQ(rows(markerList()), c.shown);
        EXPECT_STREQ(library().session.filterSettings.messagePattern, c.pattern);
        EXPECT_EQ(platform->messages(), V{});
        // Reopened: the kept values, Exclude cleared.
        Seen seen = filter(cancel);
        EXPECT_EQ(seen.pattern, c.pattern);
        EXPECT_FALSE(seen.exclude);
        EXPECT_EQ(seen.error, std::string(c.name) != "Error off");
        EXPECT_EQ(rows(markerList()), c.shown); // Cancel filters nothing
    }
}

TEST_F(FilterDialogTest, PatternIsHeldTo99Characters) {
    open(file);
    const std::string typed(120, 'x');
    filter([&](WindowDriver& d) {
        ASSERT_TRUE(d.typeText(kCtlMessageEdit, typed));
        EXPECT_EQ(d.controlState(kCtlMessageEdit)->text, typed.substr(0, 99));
        ok(d);
    });
    EXPECT_EQ(std::string(library().session.filterSettings.messagePattern), typed.substr(0, 99));
    EXPECT_EQ(markerList().count(), 0); // nothing has 99 x's
    EXPECT_EQ(platform->messages(), V{"All markers were filtered out."});
}

TEST_F(FilterDialogTest, OkEndsAPendingDeletionAndCancelDoesNot) {
    open(file);
    ASSERT_TRUE(w().pressKey(Key::F9));
    ASSERT_TRUE(w().pressKey(Key::Delete)); // "info one"
    filter(cancel);
    EXPECT_TRUE(itemEnabled(kMenuPosEdit, kCmdUndo));
    EXPECT_EQ(view().pendingDeletedSlot, 0);
    EXPECT_EQ(text(kCtlMarkerCounter), "1/4");
    ASSERT_TRUE(w().pressKey(keyForLetter('Z'), kModCtrl));
    EXPECT_EQ(rows(markerList()), all);

    ASSERT_TRUE(w().pressKey(Key::Delete));
    log.clear();
    filter(ok);
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
    EXPECT_EQ(view().pendingDeletedSlot, -1);
    EXPECT_EQ(library().model.pendingDeletedMarker, nullptr);
    // (The empty pattern became ".", which hides the empty short message.)
    EXPECT_EQ(rows(markerList()), (V{"oversight", "warning abc", "error"}));
    EXPECT_EQ(takeLog(), (V{"L:/b", "U"}));
    EXPECT_FALSE(w().pressKey(keyForLetter('Z'), kModCtrl));
    w().sendCommand(kCmdUndo);
    EXPECT_EQ(markerList().count(), 3);
    EXPECT_EQ(library().session.store.firstMarker->deleted, 1);
}

TEST_F(FilterDialogTest, WithoutAKindSetOkFiltersNothing) {
    open(file);
    ASSERT_TRUE(w().pressKey(Key::F9));
    ASSERT_TRUE(w().pressKey(Key::Delete)); // pending
    library().session.store.kindSetIndex = -1;
    log.clear();
    Seen seen = filter([](WindowDriver& d) {
        d.clickButton(kCtlErrorCheck);
        ok(d);
    });
    EXPECT_EQ(seen.kinds, V{});
    EXPECT_EQ(library().session.filterSettings.showError, 0);
    EXPECT_STREQ(library().session.filterSettings.messagePattern, ".");
    // The view keeps its markers; the deleted one is gone for good.
    EXPECT_EQ(rows(markerList()), (V{"oversight", "warning abc", "error", ""}));
    EXPECT_FALSE(itemEnabled(kMenuPosEdit, kCmdUndo));
    V walked;
    for (int i = 0; i < 4; ++i) {
        walked.push_back(MkrGetSymbolValue("short_msg"));
        ASSERT_TRUE(w().pressKey(Key::F11));
    }
    EXPECT_EQ(walked, (V{"oversight", "warning abc", "error", ""}));
    EXPECT_EQ(text(kCtlMarkerCounter), "1/4");
}

TEST_F(FilterDialogTest, KindRowsFollowTheFileLoaded) {
    // Markers without locations: only the catch-all, selected.
    TempFile bare(markerFile(mk(10, "a") + mk(20, "b", "(R) b")));
    open(bare);
    Seen seen = filter(cancel);
    EXPECT_EQ(seen.kinds, V{"misc"});
    EXPECT_EQ(seen.selectedKinds, std::vector<int>{0});

    // A second file of the same tool with other kinds: row 0 is its own kind.
    open(file);
    filter(cancel);
    TempFile ports(markerFile(mk(10, "p", "(R9) p", designLocation("instance_port", "/p"))));
    open(ports);
    seen = filter([](WindowDriver& d) {
        ASSERT_TRUE(d.clickRow(kCtlKindList, 0));
        cancel(d);
    });
    EXPECT_EQ(seen.kinds, V{"instance_port"});
    EXPECT_EQ(used(), (std::vector<int>{1, 0, 1, 1}));
}

TEST_F(FilterDialogTest, ALoadStartsTheRulesOverAndKeepsTheSwitches) {
    open(file);
    filter([](WindowDriver& d) {
        d.clickRow(kCtlRuleList, 0);
        d.clickButton(kCtlErrorCheck);
        ok(d);
    });
    EXPECT_EQ(rows(markerList()), V{"oversight"}); // R1 and severity 40 hidden, and ""
    open(file);
    EXPECT_EQ(rows(markerList()), all); // the switches wait for the next OK
    Seen seen = filter(cancel);
    EXPECT_EQ(seen.selectedRules, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(seen.error);
}

TEST_F(FilterDialogTest, KeysAndTheCloseBox) {
    open(file);
    filter([](WindowDriver& d) {
        d.clickButton(kCtlErrorCheck);
        EXPECT_TRUE(d.pressKey(Key::Enter)); // the default button: OK
    });
    EXPECT_EQ(library().session.filterSettings.showError, 0);
    filter([](WindowDriver& d) {
        d.clickButton(kCtlErrorCheck);
        EXPECT_TRUE(d.pressClose()); // like Cancel
    });
    EXPECT_EQ(library().session.filterSettings.showError, 0);
    filter(nullptr); // the user just closes it
    EXPECT_EQ(library().session.filterSettings.showError, 0);
    EXPECT_EQ(rows(markerList()), (V{"info one", "oversight", "warning abc"}));
}

TEST_F(FilterDialogTest, WithNoFileHeldTheCommandMakesNothingCurrent) {
    open(file);
    ASSERT_TRUE(w().chooseMenuItem(kCmdClose));
    ASSERT_EQ(MkrShowWindow(), 0); // a new, empty window
    log.clear();
    filter(ok);
    EXPECT_EQ(markerList().count(), 0);
    EXPECT_EQ(counters(), (std::pair<std::string, std::string>{"0/0", "0/0"}));
    EXPECT_EQ(MkrGetTotalMarkers(), -1);
    EXPECT_EQ(log, V{});
}

TEST_F(FilterDialogTest, HelpUsesTheWindowsHelpFile) {
    MkrSetHelpPath("/help/markers.hlp");
    open(file);
    MkrSetHelpPath("/help/later.hlp"); // for the next window
    filter([](WindowDriver& d) {
        EXPECT_TRUE(d.clickButton(kCtlFilterHelp));
        EXPECT_TRUE(d.pressKey(Key::F1));
        EXPECT_TRUE(d.isModal()); // help leaves the dialog open
        cancel(d);
    });
    ASSERT_EQ(platform->helpRequests().size(), 2u);
    for (const HelpRecord& h : platform->helpRequests()) {
        EXPECT_EQ(h.helpFile, "/help/markers.hlp");
        EXPECT_EQ(h.contextId, 134574);
    }
}

// The host may load a file, or close and reopen the window, from its own
// timer or menu while the dialog runs. The dialog's rows then name nothing:
// clicks on them change nothing (they named freed rule entries and kinds past
// the end of a smaller set), and OK filters the file now loaded and refreshes
// the live window.
TEST_F(FilterDialogTest, AFileLoadedUnderTheDialogIsNotWrittenThrough) {
    // Nine rules and nine kinds of the graphical set, then the logical file
    // (three rules, four kinds).
    const char* kindNames[] = {"instance", "note",    "property",   "segment", "arc",
                               "pin",      "vlogMap", "vlogModule", "other"};
    std::string markers;
    for (int i = 0; i < 9; ++i) {
        std::string n = std::to_string(i);
        markers += test::marker("   (severity 40)\n   (short_msg \"g" + n +
                                    "\")\n   (long_msg \"(G" + n + ") x\")\n   (location\n" +
                                    designLocation(kindNames[i], "/x") + "   )\n",
                                "Ombrel", "GRAPHICAL");
    }
    TempFile graphical(markerFile(markers));
    open(graphical);
    Seen seen = filter([&](WindowDriver& d) {
        ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
        EXPECT_TRUE(d.clickRow(kCtlRuleList, 1));
        EXPECT_TRUE(d.clickRow(kCtlKindList, 8));
        EXPECT_TRUE(d.clickButton(kCtlErrorCheck));
        ok(d);
    });
    EXPECT_EQ(seen.rules.size(), 9u);
    EXPECT_EQ(seen.kinds.size(), 9u);
    for (const char* name : {"R1", "R2", "R3"})
        EXPECT_EQ(rule(name)->selected, 1) << name;
    EXPECT_EQ(used(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(rows(markerList()), (V{"info one", "oversight", "warning abc"}));
    EXPECT_EQ(MkrGetTotalMarkers(), 3);
}

TEST_F(FilterDialogTest, OkRefreshesTheWindowTheHostReopenedUnderTheDialog) {
    open(file);
    filter([&](WindowDriver& d) {
        MkrExitMarkers();
        ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
        MkrShowWindow();
        EXPECT_TRUE(d.clickButton(kCtlErrorCheck));
        ok(d);
    });
    ASSERT_TRUE(win());
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(rows(markerList()), (V{"info one", "oversight", "warning abc"}));
    EXPECT_EQ(counters(), (std::pair<std::string, std::string>{"0/3", "0/0"}));
    EXPECT_EQ(MkrGetTotalMarkers(), 3);
}

} // namespace
} // namespace mkr
