// The headless backend: template geometry, controls, menus, the tool bar,
// message boxes, scripted dialogs and the events a user's actions deliver.
#include "glyphs.h"
#include "platform/backends.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_controls.h"
#include "posix_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mkr {
namespace {

// Records every event and runs an optional reaction.
struct Recorder : WindowHandler {
    // Every event in delivery order, copied, so tests can inspect them after the window is gone.
    std::vector<Event> events;
    // Runs only after the event is stored, so a reaction that destroys the window still leaves the
    // event recorded.
    std::function<void(Window&, const Event&)> react;

    void onEvent(Window& window, const Event& event) override {
        events.push_back(event);
        if (react) react(window, event);
    }
    std::vector<EventKind> kinds() const {
        std::vector<EventKind> k;
        for (const Event& e : events)
            k.push_back(e.kind);
        return k;
    }
};

// A list box's model: rows that the test changes, telling the list as the
// window logic does.
struct Rows : RowSource {
    // The row texts. The list keeps no copy, so tests change rows here and then tell the list.
    std::vector<std::string> texts;
    explicit Rows(std::vector<std::string> t = {}) : texts(std::move(t)) {}
    int rowCount() const override { return static_cast<int>(texts.size()); }
    std::string_view rowText(int row) const override {
        return texts[static_cast<std::size_t>(row)];
    }
    // The model changes before the list is told, because the list reads the row count from this
    // source when it adjusts selection and caret.
    void insert(ListBox& list, int row, std::string text) {
        texts.insert(texts.begin() + row, std::move(text));
        list.rowsInserted(row, 1);
    }
    // Removal erases the row first, then tells the list, which moves or clears any selection on
    // it.
    void remove(ListBox& list, int row) {
        texts.erase(texts.begin() + row);
        list.rowsRemoved(row, 1);
    }
};

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window starts visible, because hidden windows take no user actions in the tests
        // below.
        window = platform.createWindow({.templateId = kDlgMarkers, .visible = true}, recorder);
        ASSERT_NE(window, nullptr);
        // Looking the window up by template id returns the same object, seen as the headless type
        // whose methods play a user's actions.
        hw = platform.window(kDlgMarkers);
        ASSERT_EQ(hw, window.get());
    }

    // Members are destroyed in reverse order, so the window goes before the recorder and the
    // platform it refers to.
    HeadlessPlatform platform;
    Recorder recorder;
    std::unique_ptr<Window> window;
    HeadlessWindow* hw = nullptr;
};

// --- Template geometry -------------------------------------------------------

TEST_F(HeadlessTest, MarkerWindowGeometryFollowsTheTemplate) {
    // 251 x 185 dialog units at 2 pixels each; frame 4, caption 20, menu 20.
    EXPECT_EQ(window->clientRect(), (Rect{0, 0, 502, 370}));
    EXPECT_EQ(window->clientSize(), (Size{502, 370}));
    // The window rectangle is the client area plus the frame: 502 + 2 × 4 = 510 wide from x 100,
    // and 370 + 20 + 20 + 2 × 4 = 418 high from y 100.
    EXPECT_EQ(hw->windowRect(), (Rect{100, 100, 610, 518}));
    // The client origin sits inside the frame, caption and menu bar: 100 + 4 across, and 100 + 4 +
    // 20 + 20 = 144 down.
    EXPECT_EQ(hw->clientOrigin(), (Point{104, 144}));
    EXPECT_EQ(window->title(), "Markers");
    // The marker window is created ready to take dropped files.
    EXPECT_TRUE(hw->acceptsFiles());

    struct Case {
        int id;
        Rect rect;
        const char* text;
    };
    const Case cases[] = {
        {kCtlMessagesLabel, {10, 0, 84, 18}, "Messages"},
        {kCtlMarkerCounter, {326, 2, 480, 18}, "0/0"},
        {kCtlMarkerList, {14, 20, 480, 106}, ""},
        {kCtlLocationCombo, {14, 130, 220, 218}, ""},
        {kCtlLocationLabel, {14, 108, 96, 124}, "Location List"},
        {kCtlDetailEdit, {14, 192, 480, 326}, ""},
        {kCtlDetailButton, {410, 130, 478, 154}, "Detail..."},
        {kCtlDetailLabel, {14, 172, 124, 188}, "Detail Message"},
        {kCtlLocationCounter, {130, 110, 194, 126}, "0/0"},
        {kCtlHelpButton, {330, 130, 394, 154}, "Help"},
    };
    ASSERT_EQ(hw->controlCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        // Controls are stored in template order, which may differ from the order of their ids.
        EXPECT_EQ(hw->controlStateAt(i)->id, c.id); // template order
        Control* control = window->control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->rect(), c.rect);
        EXPECT_EQ(control->text(), c.text);
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_NE(window->listBox(kCtlMarkerList), nullptr);
    EXPECT_NE(window->comboBox(kCtlLocationCombo), nullptr);
    EXPECT_NE(window->edit(kCtlDetailEdit), nullptr);
    EXPECT_NE(window->button(kCtlDetailButton), nullptr);
    // Typed lookups answer null when the control exists but is of another kind.
    EXPECT_EQ(window->listBox(kCtlLocationCombo), nullptr); // wrong kind
    // Static labels are not reachable by the shared static id.
    EXPECT_EQ(window->control(kIdStatic), nullptr);
    // Dialog units map to pixels by doubling every coordinate.
    EXPECT_EQ(window->mapDialogRect({1, 2, 3, 4}), (Rect{2, 4, 6, 8}));
}

// The filter dialog has no visible flag, so it starts hidden, and it records the marker window as
// its owner.
TEST_F(HeadlessTest, FilterDialogGeometryAndControls) {
    Recorder filterRecorder;
    auto filter =
        platform.createWindow({.templateId = kDlgFilter, .owner = window.get()}, filterRecorder);
    ASSERT_NE(filter, nullptr);
    auto* hf = static_cast<HeadlessWindow*>(filter.get());
    // 239 x 236 units; no menu bar.
    EXPECT_EQ(hf->windowRect(), (Rect{100, 100, 586, 600}));
    EXPECT_EQ(filter->clientRect(), (Rect{0, 0, 478, 472}));
    EXPECT_EQ(filter->title(), "Markers : Filter");
    EXPECT_EQ(filter->menuBar(), nullptr);
    EXPECT_FALSE(filter->isVisible());
    EXPECT_EQ(hf->owner(), window.get());
    ASSERT_EQ(hf->controlCount(), 18);
    // The first control, OK, carries the default style that pressing Enter later activates.
    EXPECT_EQ(hf->controlStateAt(0)->id, kIdOk);
    EXPECT_TRUE(hf->controlStateAt(0)->style & kStyleDefault);
    EXPECT_EQ(hf->controlStateAt(6)->text, "Severity");
    EXPECT_EQ(filter->control(kCtlRuleList)->rect(), (Rect{20, 48, 470, 120}));
    EXPECT_TRUE(hf->controlState(kCtlKindList)->style & kStyleMultipleSel);
    EXPECT_EQ(filter->button(kCtlOverSightCheck)->text(), "OverSight");
    // An unknown template id creates no window.
    EXPECT_EQ(platform.createWindow({.templateId = 4242}, filterRecorder), nullptr);
}

// --- Tool bar and bar layout -------------------------------------------------

TEST_F(HeadlessTest, ToolBarLayoutAndButtons) {
    EXPECT_EQ(window->toolBar(), nullptr);
    // An unknown tool bar id makes no bar. Creating the known one again answers the bar already
    // made.
    EXPECT_EQ(window->createToolBar(4242), nullptr);
    ToolBar* bar = window->createToolBar(kToolBarMarkers);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window->createToolBar(kToolBarMarkers), bar);
    EXPECT_EQ(window->control(kCtlToolBar), bar);
    EXPECT_EQ(bar->rect(), (Rect{0, 0, 502, kHeadlessToolBarHeight}));
    // A visible bar takes its height from the top of the client area, which leaves 28 pixels for
    // it.
    EXPECT_EQ(window->clientRectFreeOfBars(), (Rect{0, 28, 502, 370}));

    const int order[] = {
        kCmdLoad,          kToolBarSeparator,    kCmdSave,        kToolBarSeparator,
        kCmdFirstMarker,   kCmdPreviousMarker,   kCmdNextMarker,  kCmdLastMarker,
        kToolBarSeparator, kCmdPreviousLocation, kCmdNextLocation};
    ASSERT_EQ(bar->buttonCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(bar->buttonCommand(i), order[i]) << i;
    EXPECT_EQ(hw->toolTip(kCmdNextLocation), "Next location");
    // A command with no button has no tool tip, even though it has a menu item.
    EXPECT_EQ(hw->toolTip(kCmdFilter), ""); // no button

    // Every child moves, the bar included; the layout puts the bar back.
    window->offsetChildren(0, 28);
    EXPECT_EQ(bar->rect().top, 28);
    EXPECT_EQ(window->control(kCtlMarkerList)->rect().top, 48);
    window->layoutBars();
    EXPECT_EQ(bar->rect(), (Rect{0, 0, 502, 28}));

    // A hidden bar keeps its height, leaves the client area free and stays put.
    bar->setVisible(false);
    EXPECT_EQ(window->clientRectFreeOfBars(), window->clientRect());
    window->offsetChildren(0, -28);
    window->layoutBars();
    // Layout passes over a hidden bar, so it stays where the offset left it, above the client
    // area.
    EXPECT_EQ(bar->rect(), (Rect{0, -28, 502, 0}));
    // A hidden bar's buttons cannot be clicked.
    EXPECT_FALSE(hw->clickToolButton(kCmdLoad));
    bar->setVisible(true);

    EXPECT_TRUE(bar->setButtonEnabled(kCmdNextLocation, false));
    // Enabling or disabling a command the bar has no button for answers false.
    EXPECT_FALSE(bar->setButtonEnabled(kCmdFilter, false));
    EXPECT_FALSE(bar->isButtonEnabled(kCmdNextLocation));
    // A disabled button neither answers the click nor delivers an event.
    EXPECT_FALSE(hw->clickToolButton(kCmdNextLocation));
    EXPECT_TRUE(hw->clickToolButton(kCmdLoad));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::Command);
    EXPECT_EQ(recorder.events[0].id, kCmdLoad);
}

// --- List box and combo box --------------------------------------------------

TEST_F(HeadlessTest, ListRowsComeFromTheSource) {
    ListBox* list = window->listBox(kCtlMarkerList);
    // A list without a source has no rows.
    EXPECT_EQ(list->count(), 0); // no source: no rows
    Rows rows({"b", "x", "a", "end"});
    list->setSource(&rows);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->rowText(1), "x");
    // A row past the end reads as empty text rather than reaching the source.
    EXPECT_EQ(list->rowText(4), "");
    // The caret starts on row 0 once there are rows, while nothing is selected.
    EXPECT_EQ(list->caret(), 0);
    // Nothing of a row is kept: a changed row reads anew.
    rows.texts[1] = "changed";
    list->rowsChanged(1, 1);
    EXPECT_EQ(list->rowText(1), "changed");

    EXPECT_EQ(list->currentSelection(), -1);
    list->setCurrentSelection(2);
    EXPECT_EQ(list->currentSelection(), 2);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{2});
    rows.insert(*list, 0, "first"); // the selection moves with its row
    EXPECT_EQ(list->currentSelection(), 3);
    rows.remove(*list, 0);
    EXPECT_EQ(list->currentSelection(), 2);
    rows.remove(*list, 2); // the selected row goes: nothing selected
    EXPECT_EQ(list->currentSelection(), -1);
    // Notices past the end of the rows change nothing, and the count still comes from the source.
    list->rowsRemoved(3, 1); // beyond the end: ignored
    list->rowsInserted(9, 1);
    EXPECT_EQ(list->count(), 3);
    // Selecting a row that does not exist clears the selection.
    list->setCurrentSelection(7);
    EXPECT_EQ(list->currentSelection(), -1);
    EXPECT_EQ(recorder.events.size(), 0u); // programmatic changes deliver nothing

    list->setHorizontalExtent(200);
    EXPECT_EQ(list->horizontalExtent(), 200);
    list->setSource(nullptr);
    EXPECT_EQ(list->count(), 0);
    // Without a source there is no row for the caret, so it answers -1.
    EXPECT_EQ(list->caret(), -1);
}

TEST_F(HeadlessTest, AListReadsOnlyTheRowsItDraws) {
    // A million rows: setting the source reads none of them.
    struct Many : RowSource {
        int rowCount() const override { return 1000000; }
        std::string_view rowText(int) const override { return "row"; }
    } many;
    auto* list = static_cast<HeadlessListBox*>(window->listBox(kCtlMarkerList));
    list->setSource(&many);
    EXPECT_EQ(list->count(), 1000000);
    // Counting and selecting are answered from the source's row count alone, and no row text is
    // read until a row is drawn.
    EXPECT_EQ(list->rowsRead(), 0);
    list->setCurrentSelection(999999);
    list->rowsRemoved(500000, 1);
    // Removing a row above the selection only shifts the index, from 999999 to 999998, without
    // reading any text.
    EXPECT_EQ(list->currentSelection(), 999998);
    EXPECT_EQ(list->rowsRead(), 0);
}

TEST_F(HeadlessTest, ListScrollsTheSelectionIntoView) {
    // 86 pixels high: 5 rows of 16 pixels are visible.
    ListBox* list = window->listBox(kCtlMarkerList);
    Rows rows;
    for (int i = 0; i < 20; ++i)
        rows.texts.push_back(std::to_string(i));
    list->setSource(&rows);
    list->setCurrentSelection(12);
    // 86 pixels hold 5 whole rows of 16. Selecting row 12 below the view scrolls so that it is the
    // last visible row: 12 - 5 + 1 = 8.
    EXPECT_EQ(list->topIndex(), 8);
    list->setCurrentSelection(3);
    // A selection above the view becomes the top row.
    EXPECT_EQ(list->topIndex(), 3);
    list->setTopIndex(99);
    // The top index is held to the last row, 19 here.
    EXPECT_EQ(list->topIndex(), 19);
}

TEST_F(HeadlessTest, UserClicksOnAListDeliverSelectionChange) {
    ListBox* list = window->listBox(kCtlMarkerList);
    Rows rows({"one", "two"});
    list->setSource(&rows);
    EXPECT_TRUE(hw->clickRow(kCtlMarkerList, 1));
    EXPECT_EQ(list->currentSelection(), 1);
    // A click on a row that does not exist delivers nothing.
    EXPECT_FALSE(hw->clickRow(kCtlMarkerList, 2)); // no such row
    EXPECT_TRUE(hw->doubleClickRow(kCtlMarkerList, 0));
    // A double click delivers a selection change before the double click itself.
    EXPECT_EQ(recorder.kinds(),
              (std::vector<EventKind>{EventKind::SelectionChange, EventKind::SelectionChange,
                                      EventKind::DoubleClick}));
    for (const Event& e : recorder.events)
        EXPECT_EQ(e.id, kCtlMarkerList);
}

TEST_F(HeadlessTest, MultipleSelectionList) {
    Recorder filterRecorder;
    auto filter =
        platform.createWindow({.templateId = kDlgFilter, .visible = true}, filterRecorder);
    auto* hf = static_cast<HeadlessWindow*>(filter.get());
    ListBox* rules = filter->listBox(kCtlRuleList);
    Rows rows({"R1", "R2", "R3", "R4"});
    rules->setSource(&rows);

    rules->setSelected(1, true);
    rules->setSelected(3, true);
    // In a multiple-selection list each row is selected on its own, so two rows can be selected at
    // once.
    EXPECT_EQ(rules->selectedRows(), (std::vector<int>{1, 3}));
    rows.insert(*rules, 0, "R0"); // the selection moves with its rows
    EXPECT_EQ(rules->selectedRows(), (std::vector<int>{2, 4}));
    rows.remove(*rules, 0);
    // The range 3..0 is the same as 0..3.
    rules->setRangeSelected(3, 0, false); // either order
    EXPECT_TRUE(rules->selectedRows().empty());
    rules->setRangeSelected(0, 99, true); // held to the rows there are
    EXPECT_EQ(rules->selectedRows().size(), 4u);
    // Index -1 stands for every row, so this clears the whole selection.
    rules->setSelected(-1, false);
    EXPECT_TRUE(rules->selectedRows().empty());

    // A click toggles its row and moves the caret, which is what the current
    // selection of a multiple-selection list answers.
    EXPECT_TRUE(hf->clickRow(kCtlRuleList, 2));
    EXPECT_TRUE(rules->isSelected(2));
    EXPECT_EQ(rules->caret(), 2);
    EXPECT_EQ(rules->currentSelection(), 2);
    EXPECT_TRUE(hf->clickRow(kCtlRuleList, 2));
    EXPECT_FALSE(rules->isSelected(2));
    ASSERT_EQ(filterRecorder.events.size(), 2u);
    EXPECT_EQ(filterRecorder.events[1].kind, EventKind::SelectionChange);
    EXPECT_EQ(filterRecorder.events[1].id, kCtlRuleList);

    // setCurrentSelection moves only the caret here.
    rules->setSelected(0, true);
    rules->setCurrentSelection(3);
    EXPECT_EQ(rules->selectedRows(), std::vector<int>{0});
    EXPECT_EQ(rules->caret(), 3);
    // After the caret's row is removed, the caret moves to the new last row rather than pointing
    // past the end.
    rows.remove(*rules, 3); // the caret stays on a row
    EXPECT_EQ(rules->caret(), 2);
}

TEST_F(HeadlessTest, SortedComboKeepsRowsInOrderIgnoringCase) {
    // The combo is built straight from a control state with the sort style, outside any template.
    ControlState state;
    state.id = 1;
    state.kind = ControlKind::ComboBox;
    state.style = kStyleSort;
    HeadlessComboBox combo(*hw, state);
    combo.add("beta");
    combo.add("Alpha");
    combo.add("gamma");
    // "BETA" equals "beta" when case is ignored and is placed after it. The rows become Alpha,
    // beta, BETA, gamma, so its index is 2.
    EXPECT_EQ(combo.add("BETA"), 2); // after its equal
    EXPECT_EQ(combo.rowText(0), "Alpha");
    EXPECT_EQ(combo.rowText(3), "gamma");
}

TEST_F(HeadlessTest, ComboBoxSelection) {
    ComboBox* combo = window->comboBox(kCtlLocationCombo);
    combo->add("Instance U1");
    combo->add("a.v 12");
    // Setting the selection from the program copies the row into the combo's text and delivers no
    // event.
    combo->setCurrentSelection(0);
    EXPECT_EQ(combo->text(), "Instance U1");
    EXPECT_TRUE(recorder.events.empty());
    // Choosing a row as a user does delivers one selection change.
    EXPECT_TRUE(hw->selectComboRow(kCtlLocationCombo, 1));
    EXPECT_EQ(combo->currentSelection(), 1);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::SelectionChange);
    EXPECT_EQ(recorder.events[0].id, kCtlLocationCombo);
    // Clearing removes the rows, the selection and the text.
    combo->clear();
    EXPECT_EQ(combo->currentSelection(), -1);
    EXPECT_EQ(combo->text(), "");
}

// --- Edit fields and buttons -------------------------------------------------

TEST_F(HeadlessTest, EditScrollAndTyping) {
    Edit* detail = window->edit(kCtlDetailEdit);
    detail->setText("one\r\ntwo\r\nthree and more");
    // The first argument moves columns and the second lines. Nine lines down from three lines
    // stops at the last line, index 2.
    detail->lineScroll(5, 9);
    EXPECT_EQ(detail->firstVisibleLine(), 2); // held to the last line
    EXPECT_EQ(hw->controlState(kCtlDetailEdit)->firstVisibleColumn, 5);
    detail->lineScroll(-100, -100);
    EXPECT_EQ(detail->firstVisibleLine(), 0);
    EXPECT_EQ(hw->controlState(kCtlDetailEdit)->firstVisibleColumn, 0);
    detail->lineScroll(1, 1);
    detail->setText("new"); // new text starts at the top
    EXPECT_EQ(detail->firstVisibleLine(), 0);
    detail->setTabStops(16);
    EXPECT_EQ(hw->controlState(kCtlDetailEdit)->tabStops, 16);
    // The detail field is read-only, so typing is refused.
    EXPECT_FALSE(hw->typeText(kCtlDetailEdit, "typed")); // read-only

    Recorder filterRecorder;
    auto filter =
        platform.createWindow({.templateId = kDlgFilter, .visible = true}, filterRecorder);
    auto* hf = static_cast<HeadlessWindow*>(filter.get());
    filter->edit(kCtlMessageEdit)->setTextLimit(3);
    // Typing stops at the text limit: three of the six characters remain.
    EXPECT_TRUE(hf->typeText(kCtlMessageEdit, "abcdef"));
    EXPECT_EQ(filter->edit(kCtlMessageEdit)->text(), "abc");
    filter->edit(kCtlMessageEdit)->setText("abcdef"); // the program is not limited
    EXPECT_EQ(filter->edit(kCtlMessageEdit)->text(), "abcdef");
}

TEST_F(HeadlessTest, ButtonsAndCheckBoxes) {
    Recorder filterRecorder;
    auto filter =
        platform.createWindow({.templateId = kDlgFilter, .visible = true}, filterRecorder);
    auto* hf = static_cast<HeadlessWindow*>(filter.get());
    Button* error = filter->button(kCtlErrorCheck);
    EXPECT_FALSE(error->isChecked());
    EXPECT_TRUE(hf->clickButton(kCtlErrorCheck));
    EXPECT_TRUE(error->isChecked());
    // Setting a check on a push button has no effect.
    filter->button(kIdOk)->setChecked(true); // push buttons have no check
    EXPECT_FALSE(filter->button(kIdOk)->isChecked());

    filter->button(kCtlSelectAll)->setEnabled(false);
    EXPECT_FALSE(hf->clickButton(kCtlSelectAll));
    filter->button(kCtlDeselectAll)->setVisible(false);
    EXPECT_FALSE(hf->clickButton(kCtlDeselectAll));
    // The group box is not a button, so clicking it fails.
    EXPECT_FALSE(hf->clickButton(kCtlObjectTypeGroup)); // no button
    EXPECT_TRUE(hf->pressKey(Key::Enter));              // the default button
    // Escape delivers Cancel even though no control in the checks above was pressed for it.
    EXPECT_TRUE(hf->pressKey(Key::Escape));
    // Only the three actions that succeeded delivered events; the disabled and hidden buttons sent
    // none.
    ASSERT_EQ(filterRecorder.events.size(), 3u);
    EXPECT_EQ(filterRecorder.events[0].id, kCtlErrorCheck);
    EXPECT_EQ(filterRecorder.events[1].id, kIdOk);
    EXPECT_EQ(filterRecorder.events[2].id, kIdCancel);
}

// --- Menus and accelerators --------------------------------------------------

TEST_F(HeadlessTest, MenusByPositionWithInitialStates) {
    Menu* bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->itemCount(), 3);
    EXPECT_EQ(bar->itemText(kMenuPosFile), "&File");
    EXPECT_EQ(bar->itemText(kMenuPosEdit), "&Edit");
    EXPECT_EQ(bar->itemText(kMenuPosView), "&View");
    // Position 3 is past the three pop-ups, so there is no menu there.
    EXPECT_EQ(bar->popup(3), nullptr);

    Menu* file = bar->popup(kMenuPosFile);
    ASSERT_EQ(file->itemCount(), 5);
    EXPECT_EQ(file->itemCommand(2), kCmdSaveAs);
    EXPECT_EQ(file->itemText(2), "&Save As ...\tCtrl+S");
    // A separator answers command 0.
    EXPECT_EQ(file->itemCommand(3), 0); // separator
    EXPECT_EQ(file->itemCommand(4), kCmdClose);
    EXPECT_EQ(file->popup(0), nullptr);

    Menu* edit = bar->popup(kMenuPosEdit);
    // The Undo item starts grayed, as the menu template gives it.
    EXPECT_FALSE(edit->isItemEnabled(kCmdUndo)); // grayed at start
    EXPECT_TRUE(edit->isItemEnabled(kCmdDelete));

    Menu* view = bar->popup(kMenuPosView);
    ASSERT_EQ(view->itemCount(), 12);
    EXPECT_EQ(view->itemText(3), "Last Marker\t F12");
    EXPECT_TRUE(view->isItemChecked(kCmdToolBar));
    EXPECT_FALSE(view->isItemChecked(kCmdDetails));
    EXPECT_TRUE(view->setItemChecked(kCmdDetails, true));
    // Looking up an item from the bar searches its pop-ups, so the check set through the View
    // pop-up is seen here.
    EXPECT_TRUE(bar->isItemChecked(kCmdDetails));       // found from the bar too
    // A pop-up finds only its own items, so Undo in the Edit pop-up is not reached from View.
    EXPECT_FALSE(view->setItemEnabled(kCmdUndo, true)); // not in this pop-up
    EXPECT_FALSE(bar->isItemEnabled(4242));
}

TEST_F(HeadlessTest, AcceleratorsAndMenuChoices) {
    // Without an accelerator table, keys deliver nothing.
    EXPECT_FALSE(hw->pressKey(Key::F9)); // no table loaded yet
    window->setAccelerators(kAccelMarkers);
    EXPECT_EQ(hw->acceleratorTableId(), kAccelMarkers);

    struct Case {
        Key key;
        std::uint32_t modifiers;
        int command;
    };
    const Case cases[] = {
        {Key::F9, kModNone, kCmdFirstMarker},    {Key::F10, kModNone, kCmdPreviousMarker},
        {Key::F11, kModNone, kCmdNextMarker},    {Key::F12, kModNone, kCmdLastMarker},
        {keyForLetter('L'), kModCtrl, kCmdLoad}, {keyForLetter('S'), kModCtrl, kCmdSave},
        {Key::Delete, kModNone, kCmdDelete},
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        EXPECT_TRUE(hw->pressKey(c.key, c.modifiers));
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].id, c.command);
    }
    recorder.events.clear();
    EXPECT_FALSE(hw->pressKey(keyForLetter('S'))); // without Ctrl
    // Ctrl+Z does nothing while "Undo Delete" is grayed.
    EXPECT_FALSE(hw->pressKey(keyForLetter('Z'), kModCtrl));
    EXPECT_FALSE(hw->chooseMenuItem(kCmdUndo));
    EXPECT_TRUE(recorder.events.empty());
    window->menuBar()->setItemEnabled(kCmdUndo, true);
    EXPECT_TRUE(hw->pressKey(keyForLetter('Z'), kModCtrl));
    EXPECT_TRUE(hw->chooseMenuItem(kCmdUndo));
    EXPECT_TRUE(hw->chooseMenuItem(kCmdFilter));
    EXPECT_FALSE(hw->chooseMenuItem(4242));
    // F1 delivers a Help event rather than a command.
    EXPECT_TRUE(hw->pressKey(Key::F1));
    // The four events are Ctrl+Z, the Undo and Filter choices, and F1. The failed presses and
    // choices added none.
    EXPECT_EQ(recorder.kinds(), (std::vector<EventKind>{EventKind::Command, EventKind::Command,
                                                        EventKind::Command, EventKind::Help}));
}

// --- Window states and events ------------------------------------------------

TEST_F(HeadlessTest, ResizeDeliversEventsAndKeepsTheMinimum) {
    // Resizing to the current size delivers no event.
    window->resize(502, 370); // same size: nothing to report
    EXPECT_TRUE(recorder.events.empty());
    window->resize(592, 410);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::Resize);
    EXPECT_EQ(recorder.events[0].sizeKind, SizeKind::Restored);
    EXPECT_EQ(recorder.events[0].clientSize, (Size{592, 410}));
    // The frame is the backend's: the position stays, the frame is added.
    EXPECT_EQ(hw->windowRect(), (Rect{100, 100, 700, 558}));

    window->setMinClientSize({367, 166});
    // The user's drag succeeds but is raised to the minimum client size.
    EXPECT_TRUE(hw->resizeByUser(100, 100));
    EXPECT_EQ(window->clientSize(), (Size{367, 166}));
    window->resize(10, 10); // the program is held to it too
    EXPECT_EQ(window->clientSize(), (Size{367, 166}));

    // A handler that resizes during its own Resize event sees the final size.
    recorder.react = [](Window& w, const Event& e) {
        if (e.kind == EventKind::Resize && w.clientSize().width == 400) w.resize(450, 300);
    };
    window->resize(400, 300);
    EXPECT_EQ(window->clientSize(), (Size{450, 300}));
}

TEST_F(HeadlessTest, ShowHideMinimiseRestore) {
    // show answers whether the window was visible before the call.
    EXPECT_TRUE(window->show(ShowCommand::Hide)); // was visible
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(hw->chooseMenuItem(kCmdLoad)); // a hidden window takes no clicks
    // The window was hidden, so the answer is false. Restore still makes it visible, because the
    // Minimize call below answers true.
    EXPECT_FALSE(window->show(ShowCommand::Restore));
    // Restoring a window that was not minimised sends no size event.
    EXPECT_TRUE(recorder.events.empty()); // not minimised: no size change

    Rect before = hw->windowRect();
    EXPECT_TRUE(window->show(ShowCommand::Minimize));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    // Minimising changes the state, not the stored window rectangle.
    EXPECT_EQ(hw->windowRect(), before);
    // A minimised window takes no close request.
    EXPECT_FALSE(hw->pressClose());
    // The new size is kept but not reported while minimised. The Restored event that follows
    // carries it.
    window->resize(700, 500); // while minimised: no event
    EXPECT_TRUE(window->show(ShowCommand::Restore));
    EXPECT_FALSE(window->isMinimized());
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].sizeKind, SizeKind::Minimized);
    EXPECT_EQ(recorder.events[1].sizeKind, SizeKind::Restored);
    EXPECT_EQ(recorder.events[1].clientSize, (Size{700, 500}));
}

TEST_F(HeadlessTest, ContextMenuDropAndCloseRequests) {
    EXPECT_TRUE(hw->requestContextMenu(kCtlMarkerList));
    // Id 0 stands for the window itself, and the given point is passed on unchanged.
    EXPECT_TRUE(hw->requestContextMenu(0, {5, 6}));
    EXPECT_FALSE(hw->requestContextMenu(4242));
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::ContextMenu);
    EXPECT_EQ(recorder.events[0].id, kCtlMarkerList);
    // The list's centre in client coordinates: (14 + 480) / 2 = 247 and (20 + 106) / 2 = 63.
    EXPECT_EQ(recorder.events[0].point, (Point{247, 63})); // centre of the list, client
    EXPECT_EQ(recorder.events[1].id, 0);
    EXPECT_EQ(recorder.events[1].point, (Point{5, 6}));

    recorder.events.clear();
    // Dropping no files delivers nothing.
    EXPECT_FALSE(hw->dropFiles({}));
    EXPECT_TRUE(hw->dropFiles({"a.mkr", "b.mkr"}));
    window->acceptFiles(false);
    // Once the window stops accepting files, drops fail.
    EXPECT_FALSE(hw->dropFiles({"c.mkr"}));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::DropFiles);
    EXPECT_EQ(recorder.events[0].paths, (std::vector<std::string>{"a.mkr", "b.mkr"}));

    // A handler may destroy its window while handling the event.
    recorder.react = [this](Window&, const Event& e) {
        if (e.kind == EventKind::Close) window.reset();
    };
    EXPECT_TRUE(hw->pressClose());
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(platform.window(kDlgMarkers), nullptr);
}

TEST_F(HeadlessTest, DoubleClickStopsWhenTheFirstClickDestroysTheWindow) {
    Rows rows({"row"});
    window->listBox(kCtlMarkerList)->setSource(&rows);
    // The first click's selection change destroys the window, so the double click that would
    // follow is not delivered.
    recorder.react = [this](Window&, const Event&) { window.reset(); };
    EXPECT_TRUE(hw->doubleClickRow(kCtlMarkerList, 0));
    EXPECT_EQ(recorder.kinds(), std::vector<EventKind>{EventKind::SelectionChange});
}

// --- Modal dialogs -----------------------------------------------------------

// Handles the filter dialog's OK and Cancel as the window logic would.
struct DialogLogic : Recorder {
    DialogLogic() {
        // OK and Cancel end the modal loop with their own id, and a close request ends it as
        // Cancel.
        react = [](Window& w, const Event& e) {
            if (e.kind == EventKind::Command && (e.id == kIdOk || e.id == kIdCancel))
                w.endModal(e.id);
            if (e.kind == EventKind::Close) w.endModal(kIdCancel);
        };
    }
};

TEST_F(HeadlessTest, ScriptedModalDialogDisablesItsOwner) {
    DialogLogic logic;
    auto filter = platform.createWindow({.templateId = kDlgFilter, .owner = window.get()}, logic);
    bool ownerTookAClick = true;
    // The script runs inside runModal while the dialog is shown, and receives the dialog as a
    // driver of user actions.
    platform.scriptModal([&](WindowDriver& dialog) {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        EXPECT_FALSE(hw->isEnabled());
        // The owner is disabled while the dialog runs, so this choice fails and delivers nothing.
        ownerTookAClick = hw->chooseMenuItem(kCmdLoad);
        EXPECT_TRUE(dialog.clickButton(kCtlInfoCheck));
        EXPECT_TRUE(dialog.clickButton(kIdOk));
        // Once OK has ended the loop the dialog takes no more clicks.
        EXPECT_FALSE(dialog.clickButton(kCtlErrorCheck)); // the dialog has ended
    });
    EXPECT_EQ(filter->runModal(), kIdOk);
    EXPECT_FALSE(ownerTookAClick);
    // After the loop the owner is enabled again and the dialog is hidden, but its control states
    // remain.
    EXPECT_TRUE(hw->isEnabled());
    EXPECT_FALSE(filter->isVisible());
    EXPECT_TRUE(filter->button(kCtlInfoCheck)->isChecked());

    // Unscripted, the user closes the dialog at once.
    logic.events.clear();
    // With no script queued the platform sends Close at once, and the logic turns it into Cancel.
    EXPECT_EQ(filter->runModal(), kIdCancel);
    EXPECT_EQ(logic.kinds(), std::vector<EventKind>{EventKind::Close});
}

TEST_F(HeadlessTest, ModalDialogThatIgnoresCloseStillEnds) {
    Recorder ignoring;
    auto filter =
        platform.createWindow({.templateId = kDlgFilter, .owner = window.get()}, ignoring);
    // This handler never ends the loop, yet runModal still returns Cancel and re-enables the
    // owner.
    EXPECT_EQ(filter->runModal(), kIdCancel);
    EXPECT_TRUE(hw->isEnabled());
}

// --- Message boxes, file dialogs, context menus, help ------------------------

TEST_F(HeadlessTest, MessageBoxesAreRecordedAndWrittenAsOneLine) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform.messageBox("No marker selected for deletion."), kIdOk);
    EXPECT_EQ(platform.messageBox("Bad token : Error at line 3\n"), kIdOk);
    EXPECT_EQ(platform.messageBox("two\nlines\r\n"), kIdOk);
    // Each box is written to standard error as one prefixed line: the inner line break becomes a
    // space and trailing line ends are dropped.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Markers: No marker selected for deletion.\n"
              "Markers: Bad token : Error at line 3\n"
              "Markers: two lines\n");
    // The records keep each text exactly as given, line ends included.
    EXPECT_EQ(platform.messages(),
              (std::vector<std::string>{"No marker selected for deletion.",
                                        "Bad token : Error at line 3\n", "two\nlines\r\n"}));
    platform.clearMessages();
    EXPECT_TRUE(platform.messages().empty());
}

TEST_F(HeadlessTest, FileDialogsAnswerWhatWasScripted) {
    FileDialogArgs load{
        .title = "Load Marker File", .initialDirectory = "/work", .filters = markerFileFilters()};
    // With no scripted answer, a file dialog acts as Cancel.
    EXPECT_EQ(platform.openFileName(load), std::nullopt); // Cancel by default
    platform.scriptOpenFile("/tmp/a.mkr");
    // Scripted answers are used in order, and a nullopt answer plays Cancel.
    platform.scriptOpenFile(std::nullopt);
    platform.scriptSaveFile("/tmp/out.mkr");
    EXPECT_EQ(platform.openFileName(load), "/tmp/a.mkr");
    EXPECT_EQ(platform.openFileName(load), std::nullopt);
    EXPECT_EQ(platform.saveFileName({.title = "Save Marker File", .defaultExtension = "mkr"}),
              "/tmp/out.mkr");
    EXPECT_EQ(platform.saveFileName({.title = "Save Marker File"}), std::nullopt);

    const auto& records = platform.fileDialogs();
    // Every call is recorded, including those that were cancelled, so the first save dialog is the
    // fourth record.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_FALSE(records[0].save);
    EXPECT_EQ(records[0].title, "Load Marker File");
    EXPECT_EQ(records[0].initialDirectory, "/work");
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(records[0].filters,
              (Filters{{"Marker Files(*.mkr)", "*.mkr"}, {"All Files", "*.*"}}));
    EXPECT_TRUE(records[3].save);
    EXPECT_EQ(records[3].defaultExtension, "mkr");
}

TEST_F(HeadlessTest, ContextMenuAnswersOnlyEnabledScriptedCommands) {
    const PopupMenuItem items[] = {{kCmdDelete, "Delete Marker", true},
                                   {kCmdUndo, "Undo Marker", false}};
    // With nothing scripted, the menu answers 0 yet is still recorded.
    EXPECT_EQ(window->trackPopupMenu(items, {1, 2}), 0); // nothing chosen
    platform.scriptPopupMenu(kCmdDelete);
    platform.scriptPopupMenu(kCmdUndo); // grayed: cannot be chosen
    platform.scriptPopupMenu(kCmdLoad); // not in the menu
    EXPECT_EQ(window->trackPopupMenu(items, {1, 2}), kCmdDelete);
    // The grayed Undo and the command that is not in the menu both answer 0 and use up their
    // scripted entries.
    EXPECT_EQ(window->trackPopupMenu(items, {1, 2}), 0);
    EXPECT_EQ(window->trackPopupMenu(items, {1, 2}), 0);

    const auto& shown = platform.popupMenus();
    // All four showings are recorded; the one at index 1 is the first that had a scripted answer.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].answer, kCmdDelete);
    EXPECT_EQ(shown[1].point, (Point{1, 2}));
    ASSERT_EQ(shown[1].items.size(), 2u);
    EXPECT_EQ(shown[1].items[1].text, "Undo Marker");
    EXPECT_FALSE(shown[1].items[1].enabled);
}

TEST_F(HeadlessTest, HelpRequestsAreRecorded) {
    // Help answers false until success is scripted, but the failed request is recorded too.
    EXPECT_FALSE(platform.showHelp("", kHelpMarkerWindow));
    platform.scriptHelp(true);
    EXPECT_TRUE(platform.showHelp("C:/help/host.hlp", kHelpFilterDialog));
    ASSERT_EQ(platform.helpRequests().size(), 2u);
    EXPECT_EQ(platform.helpRequests()[1].helpFile, "C:/help/host.hlp");
    EXPECT_EQ(platform.helpRequests()[1].contextId, 134574);
    // Clearing the records also empties the help requests.
    platform.clearRecords();
    EXPECT_TRUE(platform.helpRequests().empty());
}

// --- Fonts, resources and the backend choice ---------------------------------

// Every button of the tool bar has its 16 x 15 picture, the icon is 32 x 32,
// and every character of them is a colour of the palette or transparent.
TEST(Resources, GlyphsCoverTheToolBar) {
    const ToolBarTemplate* bar = findToolBar(kToolBarMarkers);
    ASSERT_NE(bar, nullptr);
    std::size_t buttons = 0;
    for (int command : bar->buttons) {
        // Separators have no picture, so only real buttons are counted against the glyph set.
        if (command == kToolBarSeparator) continue;
        ++buttons;
        const Glyph* g = toolBarGlyph(command);
        ASSERT_NE(g, nullptr) << command;
        EXPECT_EQ(g->width, bar->buttonWidth);
        EXPECT_EQ(g->height, bar->buttonHeight);
    }
    // The glyph set holds exactly one picture for each button.
    EXPECT_EQ(toolBarGlyphs().size(), buttons);
    std::vector<const Glyph*> all;
    for (const Glyph& g : toolBarGlyphs())
        all.push_back(&g);
    all.push_back(&windowIconGlyph());
    EXPECT_EQ(windowIconGlyph().width, 32);
    for (const Glyph* g : all) {
        ASSERT_EQ(g->rows.size(), static_cast<std::size_t>(g->height));
        for (std::string_view row : g->rows) {
            ASSERT_EQ(row.size(), static_cast<std::size_t>(g->width));
            for (char c : row)
                EXPECT_TRUE(c == '.' || glyphColour(c) != 0) << c;
        }
    }
    // '.' maps to 0, the value that marks a transparent pixel.
    EXPECT_EQ(glyphColour('.'), 0u);
}

TEST(Resources, StringsAndLookups) {
    EXPECT_EQ(loadString(kCmdSaveAs), "\nSave As...");
    // The tool tip is the part of the string after its line break.
    EXPECT_EQ(toolTipText(kCmdSaveAs), "Save As...");
    EXPECT_EQ(toolTipText(kCmdClose), "Close");
    EXPECT_EQ(loadString(4242), "");
    EXPECT_EQ(toolTipText(4242), "");
    EXPECT_EQ(stringTable().size(), 15u);
    EXPECT_EQ(findDialog(kDlgMarkers)->menuId, kMenuMarkers);
    EXPECT_EQ(findDialog(kDlgFilter)->menuId, 0);
    EXPECT_EQ(findAccelerators(kAccelMarkers)->entries.size(), 8u);
    EXPECT_EQ(findToolBar(kToolBarMarkers)->buttonWidth, 16);
    EXPECT_EQ(findToolBar(kToolBarMarkers)->buttonHeight, 15);
    EXPECT_EQ(findMenu(4242), nullptr);
}

TEST(Backend, HeadlessIsChosenByTheVariableAndWithoutANativeBackend) {
    ::setenv(kBackendVariable, "headless", 1);
    auto chosen = createPlatform();
    EXPECT_EQ(chosen->name(), "headless");
    EXPECT_NE(asHeadless(chosen.get()), nullptr);
    ::unsetenv(kBackendVariable);
    // Otherwise the build's native backend where it has one (Win32), else headless.
    std::unique_ptr<Platform> native = createNativePlatform();
    // createNativePlatform answers null when the build has no native backend, and the choice then
    // falls back to headless.
    EXPECT_EQ(createPlatform()->name(), native ? native->name() : "headless");
}

} // namespace
} // namespace mkr
