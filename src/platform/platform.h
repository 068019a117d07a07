// The platform layer: the small set of abstract things that the marker window
// and the filter dialog need from a window system. The window logic is written
// once against this header; each backend (headless, Win32, Qt) only
// translates it to its toolkit. Nothing here names a toolkit type, and
// everything that comes back to the window logic is one of our own enums or a
// command or control id from resources.h. Application data (the resource
// tables, the display-font policy, the marker-file filters) lives with the
// resources and the window logic, not here.
//
// Units: pixels. Control rectangles and points are in the client coordinates
// of their window; the window logic never sees screen positions or frame
// sizes. Window sizes are client sizes: each backend adds its own frame,
// caption and menu bar. mapDialogRect turns template dialog units into
// pixels of the window's font.
//
// Contracts
//
// Threads and the message loop. Everything runs on the host's user-interface
// thread. The library never runs a message loop of its own for a modeless
// window: the host's loop pumps it. A backend makes sure that the host's loop
// delivers the window's keyboard input to it: accelerators (the table given
// to setAccelerators, which takes precedence over the focused control) and
// the dialog keys (Tab and Shift+Tab move the focus in template order, Enter
// runs the default push button, Escape delivers Command kIdCancel when the
// window has a Cancel button, F1 delivers Help). Win32 does this with a
// message hook on the thread (the host's loop does not call
// IsDialogMessage for our window); Qt's event loop does it by itself.
//
// Modal dialogs. runModal runs a nested loop until endModal; meanwhile the
// owner takes no input. The user closing the dialog (close box, Escape)
// delivers Close or Command kIdCancel, and the window logic answers both by
// ending the run with kIdCancel. A nested loop also delivers the host's own
// timers and messages: the host may call the library's exports from there,
// so the window logic must expect the file, the marker window or the whole
// state to change under a modal dialog (see CMkrFilter).
//
// Events and re-entrancy. Events are delivered synchronously, also while the
// window logic itself calls into the platform: a setClientSize that changes
// the size delivers a Resize event before it returns, as native windows do.
// Programmatic changes to controls never deliver events; only the user's
// actions do, and a change of the window's size or minimised state, whoever
// made it. A handler may destroy its window (and itself) while handling an
// event: backends touch neither after the delivery returns. Message boxes,
// file dialogs, context menus and help may run nested loops too: the same
// rule holds for what may change meanwhile.
//
// Lists. A list box keeps no copy of its rows: it asks its RowSource for the
// row count and for the text of a row when it draws it, and the window logic
// tells it when rows were inserted, removed or changed.
#pragma once

#include "resources.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mkr {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Edges: left and top inside, right and bottom just outside.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    Size size() const { return {width(), height()}; }
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A font by face name and size in tenths of a point (100 = 10 points).
struct FontSpec {
    std::string face = {};
    int pointTenths = 0;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// ---------------------------------------------------------------------------
// Events

// What the user's actions deliver, in every backend:
//   - a menu item, tool-bar button, accelerator key, push button or check box:
//     Command with its id (a control delivers its control id);
//   - Enter: Command with the id of the template's default push button, if any;
//     Escape: Command kIdCancel when the window has a Cancel button; F1: Help.
enum class EventKind {
    Command,         // id: the command or control id
    SelectionChange, // id: the list box or combo box whose selection the user changed
    DoubleClick,     // id: the list box in which the user double-clicked a row
    Resize,          // the window's size or minimised state changed; sizeKind, clientSize
    Close,           // the user asked to close the window (close box, system menu)
    ContextMenu,     // id: control under the pointer, 0 for none; point: client position
    DropFiles,       // paths: the files dropped on the window, at least one
    Help,            // the user asked for help (F1)
};

enum class SizeKind { Restored, Minimized, Maximized };

struct Event {
    EventKind kind = EventKind::Command;
    int id = 0;
    SizeKind sizeKind = SizeKind::Restored;
    Size clientSize = {};
    Point point = {};
    std::vector<std::string> paths = {};
};

class Window;

// The window logic's receiver of one window's events. A handler may destroy
// its window (and itself) while handling an event: backends touch neither
// after the delivery returns.
class WindowHandler {
  public:
    virtual ~WindowHandler() = default;
    virtual void onEvent(Window& window, const Event& event) = 0;
};

// ---------------------------------------------------------------------------
// Controls. A window owns its controls; pointers to them stay valid until the
// window is destroyed. Programmatic changes to controls never deliver events;
// only the user's actions do.

class Control {
  public:
    virtual ~Control() = default;

    virtual int id() const = 0;
    virtual ControlKind kind() const = 0;

    // The label of a static, button or group box, the text of an edit field,
    // the selected row of a combo box; empty for list boxes and the tool bar.
    // setText changes labels and edit fields; lists and the tool bar ignore it.
    virtual std::string text() const = 0;
    virtual void setText(std::string_view text) = 0;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

    virtual Rect rect() const = 0; // client coordinates of the window
    virtual void move(const Rect& rect) = 0;

    virtual void setFont(const FontSpec& font) = 0;
};

// How a list box marks a row beside its text (the marker list of a review).
// None draws the row as ever. Each backend draws the others in its own way,
// told apart from each other and from None: Qt draws a visited row's text
// grey, a waived row's grey and struck through.
enum class RowState : std::uint8_t {
    None,
    Visited, // the user has seen it
    Waived,  // the user waived it (with a reason)
};

// Where a list box gets its rows: the window logic's model. The list asks for
// the count when it is told that rows changed, and for a row's text (and
// state) when it draws or measures that row; the text must stay valid until
// the next call into the source or the next change notice. A row whose state
// changes is told with rowsChanged.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual std::string_view rowText(int row) const = 0;
    virtual RowState rowState(int row) const {
        (void)row;
        return RowState::None;
    }
};

// A list box over a RowSource. Rows are numbered from 0. The list keeps the
// selection, the caret and the top row, and moves them with the rows it is
// told about, as a native list box moves them when a string is inserted or
// deleted. It keeps at most a few bits per row (the selection flags of a
// multiple-selection list), never the rows' texts.
class ListBox : public Control {
  public:
    // Sets the source (null: no rows) and reads it anew, as rowsReset does.
    virtual void setSource(const RowSource* source) = 0;
    // Notices from the window logic, after it changed its model. rowsReset:
    // every row may have changed; no row is selected, the caret and the top
    // row go back to the start.
    virtual void rowsReset() = 0;
    virtual void rowsInserted(int row, int count) = 0;
    virtual void rowsRemoved(int row, int count) = 0;
    virtual void rowsChanged(int first, int last) = 0;

    // The row count as of the last notice, and a row's text from the source
    // (empty when there is no such row).
    virtual int count() const = 0;
    virtual std::string rowText(int row) const = 0;

    // The selected row, -1 for none. In a multiple-selection list box this is
    // the caret row (the row that has the focus), as the native lists answer.
    virtual int currentSelection() const = 0;
    // Selects one row; -1 or a row beyond the end leaves no row selected.
    // Scrolls the row into view. In a multiple-selection list box it only
    // moves the caret (use setSelected there).
    virtual void setCurrentSelection(int row) = 0;

    // Multiple selection (kStyleMultipleSel). On a single-selection list these
    // act on the one selected row.
    virtual bool isSelected(int row) const = 0;
    virtual void setSelected(int row, bool selected) = 0; // row -1: every row
    // Selects or clears rows first to last (both included, in either order).
    virtual void setRangeSelected(int first, int last, bool selected) = 0;
    virtual std::vector<int> selectedRows() const = 0; // ascending

    virtual int caret() const = 0; // -1 in an empty list
    virtual void setCaret(int row) = 0;

    virtual int topIndex() const = 0; // first visible row
    virtual void setTopIndex(int row) = 0;

    // The width in pixels over which the list scrolls sideways.
    virtual int horizontalExtent() const = 0;
    virtual void setHorizontalExtent(int pixels) = 0;
};

// A drop-down list of a few rows that it holds itself. Rows are numbered from
// 0; a combo box with the kStyleSort style keeps its rows in sorted order
// (letter case ignored), any other keeps the order in which they were added.
class ComboBox : public Control {
  public:
    virtual int count() const = 0;
    // Adds a row at the end (or at its sorted place); answers its row.
    virtual int add(std::string_view text) = 0;
    virtual void clear() = 0;
    // The text of a row; empty when there is no such row.
    virtual std::string rowText(int row) const = 0;
    // The selected row, -1 for none.
    virtual int currentSelection() const = 0;
    // Selects one row; -1 or a row beyond the end leaves no row selected.
    virtual void setCurrentSelection(int row) = 0;
};

class Edit : public Control {
  public:
    // Tab stops every `dialogUnits` template units (multi-line fields).
    virtual void setTabStops(int dialogUnits) = 0;
    // Most characters the user can type; setText is not limited.
    virtual void setTextLimit(int characters) = 0;
    // Scrolls by whole columns and lines (negative: towards the start); the
    // scroll position never goes before the first line or column. setText
    // scrolls back to the start.
    virtual void lineScroll(int columns, int lines) = 0;
    virtual int firstVisibleLine() const = 0;
};

// Push buttons and check boxes.
class Button : public Control {
  public:
    virtual bool isChecked() const = 0; // always false for a push button
    virtual void setChecked(bool checked) = 0;
};

// The tool bar: a child control (id kCtlToolBar) with a row of buttons, each
// of which delivers its command id. Its height is rect().height(), also while
// it is hidden. Its buttons show the tool-tip text of their command.
class ToolBar : public Control {
  public:
    virtual int buttonCount() const = 0;            // separators included
    virtual int buttonCommand(int index) const = 0; // kToolBarSeparator for a separator
    virtual bool setButtonEnabled(int command, bool enabled) = 0; // false: no such button
    virtual bool isButtonEnabled(int command) const = 0;
};

// A menu bar or one of its pop-up menus. Items are found by position, and
// commands by id in this menu and every pop-up below it. A disabled item is
// shown grayed, and an accelerator for a command whose menu item is disabled
// does nothing.
class Menu {
  public:
    virtual ~Menu() = default;

    virtual int itemCount() const = 0;
    virtual Menu* popup(int position) = 0; // null when that item is no pop-up
    // The command of an item: 0 for a separator, -1 for a pop-up or no item.
    virtual int itemCommand(int position) const = 0;
    virtual std::string itemText(int position) const = 0;

    virtual bool setItemEnabled(int command, bool enabled) = 0; // false: no such item
    virtual bool isItemEnabled(int command) const = 0;
    virtual bool setItemChecked(int command, bool checked) = 0;
    virtual bool isItemChecked(int command) const = 0;
};

// One item of a context menu; command 0 makes a separator.
struct PopupMenuItem {
    int command = 0;
    std::string_view text = {};
    bool enabled = true;
};

enum class ShowCommand {
    Hide,     // hide the window
    Show,     // show it as it is
    Restore,  // show it, and bring it back from minimised
    Minimize, // minimise it
};

// ---------------------------------------------------------------------------
// Windows

// A top-level window built from a dialog template: its caption, controls,
// menu and style. Destroying the object destroys the window.
class Window {
  public:
    virtual ~Window() = default;

    virtual int templateId() const = 0;

    // Controls by id (kIdStatic addresses nothing); null when there is none of
    // that id or kind.
    virtual Control* control(int id) = 0;
    ListBox* listBox(int id) { return dynamic_cast<ListBox*>(control(id)); }
    ComboBox* comboBox(int id) { return dynamic_cast<ComboBox*>(control(id)); }
    Edit* edit(int id) { return dynamic_cast<Edit*>(control(id)); }
    Button* button(int id) { return dynamic_cast<Button*>(control(id)); }

    // Moves every child control, the tool bar included, by (dx, dy).
    virtual void offsetChildren(int dx, int dy) = 0;

    // The window's menu bar; null when its template has none.
    virtual Menu* menuBar() = 0;

    // Creates the tool bar of the given resource as a visible child (id
    // kCtlToolBar) along the top edge of the client area; a second call
    // answers the existing bar. Null when there is no such resource.
    virtual ToolBar* createToolBar(int toolBarId) = 0;
    virtual ToolBar* toolBar() = 0; // null before createToolBar
    // The bar layout: the client area that the visible control bars leave
    // free, without moving anything, and the placing of the visible bars
    // (the tool bar along the top edge, as wide as the client area).
    virtual Rect clientRectFreeOfBars() const = 0;
    virtual void layoutBars() = 0;

    // Keys of this accelerator table now run their commands.
    virtual void setAccelerators(int acceleratorTableId) = 0;
    virtual void setIcon(int iconId) = 0;
    virtual void setFont(const FontSpec& font) = 0;
    virtual void acceptFiles(bool accept) = 0;

    virtual std::string title() const = 0;
    virtual void setTitle(std::string_view title) = 0;

    // Answers whether the window was visible before the call.
    virtual bool show(ShowCommand command) = 0;
    virtual bool isVisible() const = 0; // true also while minimised
    virtual bool isMinimized() const = 0;

    // The client area: its size, and the rectangle (left and top 0). While
    // minimised, the size it will be restored to.
    virtual Size clientSize() const = 0;
    Rect clientRect() const {
        Size size = clientSize();
        return {0, 0, size.width, size.height};
    }
    // Sizes the client area (the backend adds its frame); the window's
    // position is the backend's. Every size, set here or by the user, is held
    // to at least the minimum size.
    virtual void setClientSize(Size size) = 0;
    // The smallest client size that the user or the program can give the
    // window. Set it before a resize that depends on it.
    virtual void setMinClientSize(Size size) = 0;

    // Template dialog units to pixels (each edge mapped).
    virtual Rect mapDialogRect(const Rect& dialogUnits) const = 0;

    // Shows a context menu at a client position and waits for the user;
    // answers the chosen command, or 0 when the user chose nothing. Disabled
    // items cannot be chosen.
    virtual int trackPopupMenu(std::span<const PopupMenuItem> items, Point point) = 0;

    // Shows the window modally: its owner is disabled until endModal, and the
    // call answers the value given to endModal. The user closing the window
    // delivers Close (for a dialog, the window logic answers it like Cancel).
    virtual int runModal() = 0;
    // Ends the modal run with a result; on a window that is not running
    // modally it only hides the window.
    virtual void endModal(int result) = 0;

    // Convenience: sets the client size.
    void resize(int width, int height) { setClientSize({width, height}); }
};

struct CreateWindowArgs {
    int templateId = 0;
    Window* owner = nullptr; // null: no owner
    bool visible = false;
};

// ---------------------------------------------------------------------------
// The platform

struct FileDialogArgs {
    std::string_view title = {};
    std::string_view initialDirectory = {}; // empty: the platform's choice
    std::string_view defaultExtension = {}; // without the dot; empty: none
    std::span<const FileFilter> filters = {};
};

class Platform {
  public:
    virtual ~Platform() = default;

    // "headless", "win32" or "qt".
    virtual std::string_view name() const = 0;

    // Creates a window from a dialog template; null when the template is
    // unknown. No event is delivered while it is being created. Every window
    // must be destroyed before its platform.
    virtual std::unique_ptr<Window> createWindow(const CreateWindowArgs& args,
                                                 WindowHandler& handler) = 0;

    // A modal message box owned by the active window: caption "Markers", the
    // text, one OK button. Answers the button pressed (kIdOk).
    virtual int messageBox(std::string_view text) = 0;

    // The open and save file dialogs. They answer the chosen path, or nothing
    // on Cancel. Neither changes the process's current directory; the save
    // dialog replaces an existing file without asking.
    virtual std::optional<std::string> openFileName(const FileDialogArgs& args) = 0;
    virtual std::optional<std::string> saveFileName(const FileDialogArgs& args) = 0;

    // Opens the help file on a context number; an empty helpFile means the
    // host application's own help file. Answers whether help was opened.
    virtual bool showHelp(std::string_view helpFile, int contextId) = 0;
};

// The platform for this process. MARKERS_UI=headless selects the headless
// backend; otherwise the build's native backend is used when it finds a
// display, and the headless backend when it does not or when the build has
// none.
std::unique_ptr<Platform> createPlatform();

inline constexpr const char* kBackendVariable = "MARKERS_UI";

} // namespace mkr
