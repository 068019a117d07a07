// The review in the marker window, driven as its user and its host would:
// markers become visited when shown, are waived with a reason and unwaived,
// the list draws them apart, and the decisions come back when the checker has
// run again. With the ledger off the window is the window as ever, and a
// ledger that cannot be used is never written.
#include "window_support.h"

#include <algorithm>

namespace mkr {
namespace {

using test::designLocation;
using test::fileExists;
using test::marker;
using test::markerFile;
using test::readFile;
using test::TempFile;
using test::V;

// Marker "m<n>" of rule R<n> on instance "/o<n>"; blank lines first shift
// the lines of everything after them.
std::string numbered(int n, int blankLines = 0) {
    // Each marker carries the same number three times: short message "m<n>", rule "(R<n>)" and
    // instance "/o<n>". So numbered(4, 2) is m4 preceded by two newlines, which moves its lines
    // while its message and instance stay the same.
    std::string id = std::to_string(n);
    return marker(std::string(static_cast<std::size_t>(blankLines), '\n') +
                  "   (severity 40)\n   (short_msg \"m" + id + "\")\n   (long_msg \"(R" + id +
                  ") message " + id + "\")\n   (location\n" +
                  designLocation("instance", ("/o" + id).c_str()) + "   )\n");
}

// The ledger beside a marker file is its path plus ".review". Tests compare fileExists against
// this path to see where a ledger went, and remove it themselves at the end.
std::string ledgerOf(const TempFile& file) {
    return std::string(file.path()) + ".review";
}

// Every test starts with the review variable unset, no host ledger setting and waived markers not
// hidden, so a setting left by one test cannot turn the review on in the next.
class ReviewWindowTest : public test::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        unsetenv(kReviewLedgerVariable);
        library().hostLedger.reset();
        library().session.review.hideWaived = false;
    }
    // Undoes SetUp's settings, detaching the session first and running the base teardown last.
    void TearDown() override {
        library().session.review.detach();
        library().hostLedger.reset();
        unsetenv(kReviewLedgerVariable);
        HostTest::TearDown();
    }

    // Null when no review window exists, for example after Close or with the review off. rw()
    // dereferences without a check, so call it only once reviewWin() has been asserted non-null.
    WindowDriver* reviewWin() const { return platform->window(kDlgMarkersReview); }
    WindowDriver& rw() const { return *reviewWin(); }

    // MkrSetMkrFile returns 1 after a successful load. The window is shown only if the load left
    // it hidden, and the log is cleared so checks see only what the test itself does.
    void openReview(const char* path) {
        ASSERT_EQ(MkrSetMkrFile(path, "Ombrel", 0), 1);
        ASSERT_NE(reviewWin(), nullptr);
        if (!rw().isVisible()) MkrShowWindow();
        log.clear();
    }
    // One state per list row, in the order the rows are drawn.
    std::vector<RowState> states() const {
        std::vector<RowState> out;
        int count = rw().listBox(kCtlMarkerList)->count();
        for (int row = 0; row < count; ++row)
            out.push_back(rw().rowState(kCtlMarkerList, row));
        return out;
    }
    // Row texts are the markers' short messages, such as "m1".
    V shownRows() const { return rows(*rw().listBox(kCtlMarkerList)); }
    std::string detail() const { return rw().controlState(kCtlDetailEdit)->text; }
    // Looks the command up in the Review popup of the window's menu bar.
    bool reviewItemEnabled(int command) const {
        return rw().menuBar()->popup(kMenuPosReview)->isItemEnabled(command);
    }
    // Ctrl+W, and in the waive dialog the user's reason, comment and button.
    void waive(const std::string& reason, const std::string& comment = "", int button = kIdOk) {
        // The script must be queued before the key press, because Ctrl+W opens the modal dialog
        // that runs it.
        platform->scriptModal([=](WindowDriver& dialog) {
            dialog.typeText(kCtlWaiveReasonEdit, reason);
            dialog.typeText(kCtlWaiveCommentEdit, comment);
            dialog.clickButton(button);
        });
        // pressKey returns whether the window handled the key; with the review read-only Ctrl+W is
        // not handled and this would fail.
        ASSERT_TRUE(rw().pressKey(keyForLetter('W'), kModCtrl));
    }
};

// Short names for the expected row-state vectors.
constexpr RowState kNone = RowState::None;
constexpr RowState kVisited = RowState::Visited;
constexpr RowState kWaived = RowState::Waived;

TEST_F(ReviewWindowTest, ReviewSessionThenARerunGetsTheDecisionsBack) {
    TempFile file(markerFile(numbered(1) + numbered(2) + numbered(3) + numbered(4)));
    // An empty host setting puts the ledger beside the marker file, as the host-setting cases
    // below show.
    MkrSetReviewLedger("");
    openReview(file.path());
    Menu* review = rw().menuBar()->popup(kMenuPosReview);
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->itemText(0), "&Waive Marker...\tCtrl+W");
    EXPECT_EQ(rw().window().title(), "Markers - 4 shown / 4 total, 0 waived, 0 visited");
    EXPECT_FALSE(reviewItemEnabled(kCmdWaive)); // no marker is current

    // Shown is visited: m1, m2, m3; back to m2 and waive it.
    ASSERT_TRUE(rw().pressKey(Key::F9));
    ASSERT_TRUE(rw().pressKey(Key::F11));
    // F9 shows m1 and F11 shows m2. Clicking row 2 shows m3, then F10 steps back so that m2 is
    // current.
    ASSERT_TRUE(rw().clickRow(kCtlMarkerList, 2));
    ASSERT_TRUE(rw().pressKey(Key::F10));
    EXPECT_EQ(states(), (std::vector<RowState>{kVisited, kVisited, kVisited, kNone}));
    // Unwaive stays disabled until the current marker is waived.
    EXPECT_FALSE(reviewItemEnabled(kCmdUnwaive));
    waive("known false positive", "ticket 7");
    EXPECT_EQ(states(), (std::vector<RowState>{kVisited, kWaived, kVisited, kNone}));
    // rfind at position 0 tests a prefix: the waiver's reason and comment lead the detail text.
    EXPECT_EQ(detail().rfind("Waived: known false positive\r\nComment: ticket 7\r\n\r\n", 0), 0u)
        << detail();
    // A waived marker still counts as visited: m1, m2 and m3 make 3 visited, one of them waived.
    EXPECT_EQ(rw().window().title(), "Markers - 4 shown / 4 total, 1 waived, 3 visited");
    EXPECT_TRUE(reviewItemEnabled(kCmdUnwaive));
    // The decision reaches the ledger at waive time, before the window closes.
    EXPECT_NE(readFile(ledgerOf(file)).find("known false positive"), std::string::npos);
    ASSERT_TRUE(rw().chooseMenuItem(kCmdClose));
    EXPECT_EQ(reviewWin(), nullptr);

    // The checker runs again: lines shifted, markers reordered, m3 fixed, m5 new.
    std::ofstream(file.path(), std::ios::binary)
        << markerFile(numbered(5) + numbered(4, 2) + numbered(2, 1) + numbered(1, 3));
    openReview(file.path());
    EXPECT_EQ(shownRows(), (V{"m5", "m4", "m2", "m1"}));
    // Decisions follow the markers through shifted lines and a new order. m5 and m4 were never
    // shown in this run, so they start with no state.
    EXPECT_EQ(states(), (std::vector<RowState>{kNone, kNone, kWaived, kVisited}));
    // m2 is waived and m1 visited, which makes 2 visited.
    EXPECT_EQ(rw().window().title(), "Markers - 4 shown / 4 total, 1 waived, 2 visited");
    // m3's entry is kept (the header and three entries).
    std::string ledger = readFile(ledgerOf(file));
    // Only m1, m2 and m3 were ever decided, so the ledger has no entries for m4 or m5, and m3's
    // entry survives its marker.
    EXPECT_EQ(std::count(ledger.begin(), ledger.end(), '\n'), 4) << ledger;

    // Next Unreviewed: m5, m4, then none is left; Previous wraps the same way.
    ASSERT_TRUE(rw().pressKey(Key::F11, kModCtrl | kModShift));
    // The first unreviewed row is m5, which the host numbers 1; the menu item below then moves to
    // m4, numbered 2.
    EXPECT_EQ(MkrGetCurrentMarker(), 1);
    // Shift+F10 belongs to the context menu, so its result is ignored and the current marker must
    // stay put.
    rw().pressKey(Key::F10, kModShift); // the context menu's key, not the review's
    EXPECT_EQ(MkrGetCurrentMarker(), 1);
    ASSERT_TRUE(rw().chooseMenuItem(kCmdNextUnreviewed));
    EXPECT_EQ(MkrGetCurrentMarker(), 2);
    // Cleared so the assertion below sees only the message from this press.
    platform->clearMessages();
    ASSERT_TRUE(rw().pressKey(Key::F10, kModCtrl | kModShift));
    EXPECT_EQ(MkrGetCurrentMarker(), 2);
    EXPECT_EQ(platform->messages(), (V{"Every shown marker has been visited or waived."}));

    // Unwaive: m2 is visited again.
    ASSERT_TRUE(rw().clickRow(kCtlMarkerList, 2));
    // Unwaiving returns m2 to visited, not to no state, because it had been shown.
    ASSERT_TRUE(rw().pressKey(keyForLetter('W'), kModCtrl | kModShift));
    EXPECT_EQ(states(), (std::vector<RowState>{kVisited, kVisited, kVisited, kVisited}));
    EXPECT_EQ(detail().find("Waived:"), std::string::npos);
    MkrExitMarkers();
    std::remove(ledgerOf(file).c_str());
}

TEST_F(ReviewWindowTest, TheWaiveDialogWantsAReasonAndCancelChangesNothing) {
    TempFile file(markerFile(numbered(1) + numbered(2)));
    MkrSetReviewLedger("");
    openReview(file.path());
    ASSERT_TRUE(rw().pressKey(Key::F9));
    platform->clearMessages();
    // A reason of spaces only is refused with a message; the script clicks OK just once, so the
    // dialog is then left closed.
    waive("  ", "", kIdOk); // refused; the user then closes the dialog
    EXPECT_EQ(platform->messages(), (V{"Give the reason why the marker is waived."}));
    // The current marker is m1 from F9; cancelling with a valid reason leaves it visited and not
    // waived.
    waive("a reason", "", kIdCancel);
    EXPECT_EQ(states(), (std::vector<RowState>{kVisited, kNone}));
    MkrExitMarkers();
    std::remove(ledgerOf(file).c_str());
}

TEST_F(ReviewWindowTest, HideWaivedInTheFilterDialog) {
    TempFile file(markerFile(numbered(1) + numbered(2) + numbered(3)));
    MkrSetReviewLedger("");
    openReview(file.path());
    ASSERT_TRUE(rw().clickRow(kCtlMarkerList, 1));
    waive("why");
    // With clickHide false the dialog is only confirmed, so the check box keeps whatever state it
    // had.
    auto filter = [&](bool clickHide) {
        platform->scriptModal([=](WindowDriver& dialog) {
            if (clickHide) dialog.clickButton(kCtlHideWaivedCheck);
            dialog.clickButton(kIdOk);
        });
        ASSERT_TRUE(rw().chooseMenuItem(kCmdFilter));
    };
    filter(true);
    EXPECT_EQ(shownRows(), (V{"m1", "m3"}));
    EXPECT_EQ(rw().window().title(), "Markers - 2 shown / 3 total, 1 waived, 2 visited");
    filter(false); // the check box keeps its state
    EXPECT_EQ(shownRows(), (V{"m1", "m3"}));
    // A second click clears the box and the waived m2 is listed again.
    filter(true);
    EXPECT_EQ(shownRows(), (V{"m1", "m2", "m3"}));
    MkrExitMarkers();
    std::remove(ledgerOf(file).c_str());
}

TEST_F(ReviewWindowTest, ADamagedLedgerIsToldOnceAndLeftAsItIs) {
    TempFile file(markerFile(numbered(1) + numbered(2)));
    const std::string damaged = "{\"markers_review\":1}\n{\"fingerprint\":\"0011\"\n";
    std::ofstream(ledgerOf(file), std::ios::binary) << damaged;
    MkrSetReviewLedger("");
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    // The damage is reported once, at load, and not again when the window is used.
    ASSERT_EQ(platform->messages().size(), 1u);
    EXPECT_NE(platform->messages()[0].find(ledgerOf(file) + " cannot be used: line 2"),
              std::string::npos)
        << platform->messages()[0];
    MkrShowWindow();
    ASSERT_TRUE(rw().pressKey(Key::F9));
    EXPECT_FALSE(reviewItemEnabled(kCmdWaive));
    // Nothing can be recorded, so Ctrl+W is not handled and F9 leaves rows with no state.
    EXPECT_FALSE(rw().pressKey(keyForLetter('W'), kModCtrl));
    EXPECT_EQ(states(), (std::vector<RowState>{kNone, kNone}));
    EXPECT_EQ(rw().window().title(),
              "Markers - 2 shown / 2 total, 0 waived, 0 visited (review ledger read-only)");
    ASSERT_TRUE(rw().chooseMenuItem(kCmdClose));
    // Closing leaves the damaged file byte for byte as it was.
    EXPECT_EQ(readFile(ledgerOf(file)), damaged);
    EXPECT_EQ(platform->messages().size(), 1u);
    std::remove(ledgerOf(file).c_str());
}

// Who turns the review on: the host's call, else the environment.
TEST_F(ReviewWindowTest, TheHostsSettingThenTheEnvironmentDecide) {
    TempFile file(markerFile(numbered(1)));
    const std::string elsewhere = ::testing::TempDir() + "elsewhere.review";
    struct Case {
        const char* what;
        // An engaged nullptr is the host turning the review off, which wins over the environment's
        // "on".
        std::optional<const char*> host; // none: the host never calls
        const char* environment;         // null: unset
        std::string ledger;              // empty: off
    } cases[] = {
        {"nothing set", std::nullopt, nullptr, ""},
        {"environment on", std::nullopt, "on", ledgerOf(file)},
        {"environment off", std::nullopt, "off", ""},
        {"environment path", std::nullopt, elsewhere.c_str(), elsewhere},
        {"host off over environment", nullptr, "on", ""},
        {"host beside the file", "", nullptr, ledgerOf(file)},
        {"host path", elsewhere.c_str(), "on", elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared on each pass so an earlier case's host call does not decide this one.
        library().hostLedger.reset();
        if (c.environment)
            setenv(kReviewLedgerVariable, c.environment, 1);
        else
            unsetenv(kReviewLedgerVariable);
        if (c.host) MkrSetReviewLedger(*c.host);
        ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
        MkrShowWindow();
        WindowDriver* shown = platform->window(c.ledger.empty() ? kDlgMarkers : kDlgMarkersReview);
        ASSERT_NE(shown, nullptr);
        // The review adds a fourth popup and its own accelerator table.
        EXPECT_EQ(shown->menuBar()->itemCount(), c.ledger.empty() ? 3 : 4);
        EXPECT_EQ(shown->acceleratorTableId(),
                  c.ledger.empty() ? kAccelMarkers : kAccelMarkersReview);
        ASSERT_TRUE(shown->pressKey(Key::F9));
        EXPECT_EQ(shown->rowState(kCtlMarkerList, 0), c.ledger.empty() ? kNone : kVisited);
        EXPECT_EQ(shown->window().title(),
                  c.ledger.empty() ? "Markers"
                                   : "Markers - 1 shown / 1 total, 0 waived, 1 visited");
        MkrExitMarkers();
        // Exactly one place, or none when the review is off, holds a ledger after exit.
        EXPECT_EQ(fileExists(ledgerOf(file)), c.ledger == ledgerOf(file));
        EXPECT_EQ(fileExists(elsewhere), c.ledger == elsewhere);
        // Both files go so that the next case starts without a ledger.
        std::remove(ledgerOf(file).c_str());
        std::remove(elsewhere.c_str());
    }
}

TEST_F(ReviewWindowTest, TurningTheReviewOnOrOffRemakesAShownWindowAtTheNextLoad) {
    TempFile file(markerFile(numbered(1)));
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    MkrShowWindow();
    ASSERT_NE(win(), nullptr);
    MkrSetReviewLedger("");
    // Changing the setting does not remake a shown window; only the next load swaps it.
    EXPECT_NE(win(), nullptr); // until the next load
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    EXPECT_EQ(win(), nullptr);
    ASSERT_NE(reviewWin(), nullptr);
    // The remade window stays visible because the one it replaces was shown.
    EXPECT_TRUE(rw().isVisible());
    MkrSetReviewLedger(nullptr);
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    EXPECT_EQ(reviewWin(), nullptr);
    ASSERT_NE(win(), nullptr);
    EXPECT_TRUE(w().isVisible());
    // Without the review, the filter dialog is the plain one.
    std::optional<ControlState> hide = ControlState{};
    platform->scriptModal(
        [&](WindowDriver& dialog) { hide = dialog.controlState(kCtlHideWaivedCheck); });
    ASSERT_TRUE(w().chooseMenuItem(kCmdFilter));
    EXPECT_FALSE(hide.has_value());
    MkrExitMarkers();
    std::remove(ledgerOf(file).c_str());
}

} // namespace
} // namespace mkr
