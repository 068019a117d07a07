// The test driver: what a test does as the user and reads of what the user
// sees, the same for every backend. Each backend implements it over its own
// windows (the headless backend over its state in memory; a native backend by
// sending its toolkit the events a user's input would make), so that one set
// of window and dialog tests runs on every backend. The window logic never
// includes this header.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mkr {

// What a control shows, as a test reads it.
struct ControlState {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::uint32_t style = 0; // ControlStyle bits of its template
    std::string text;        // labels and edit fields
    Rect rect;               // client coordinates
    bool visible = true;
    bool enabled = true;
    std::optional<FontSpec> font; // none: the template font
    // Edit fields only.
    int tabStops = 0;  // dialog units; 0: the default
    int textLimit = 0; // characters the user can type; 0: no limit
    int firstVisibleLine = 0;
    int firstVisibleColumn = 0;
};

// One window, driven as its user would. Each action delivers the events that
// the backend's toolkit delivers for it and answers whether the action
// happened: a user cannot act on a window that is hidden, minimised or
// disabled (the owner of a running modal dialog), nor on a control that is
// hidden or disabled, a menu item or tool-bar button that is disabled, or a
// row that is not there.
class WindowDriver {
  public:
    virtual ~WindowDriver() = default;

    // The window itself, for the readings of the platform interface.
    virtual Window& window() = 0;

    // --- Acting as the user
    // Delivers a command as the program or the host would, always.
    virtual void sendCommand(int command) = 0;
    // The menu item of that command (in any pop-up), when it is enabled.
    virtual bool chooseMenuItem(int command) = 0;
    // The tool-bar button of that command, when the bar is shown.
    virtual bool clickToolButton(int command) = 0;
    // A key: the accelerator table's command, unless the menu item of that
    // command is disabled; else Enter runs the default push button, Escape
    // the Cancel button (kIdCancel) and F1 asks for help.
    virtual bool pressKey(Key key, std::uint32_t modifiers = kModNone) = 0;
    // A push button or check box: an auto check box toggles; then its id is
    // delivered as a command.
    virtual bool clickButton(int controlId) = 0;
    // A click on a list box row: a single-selection list selects it, a
    // multiple-selection list toggles it; either moves the caret there. A list
    // with kStyleNotify reports SelectionChange.
    virtual bool clickRow(int listId, int row) = 0;
    // clickRow, then DoubleClick (lists with kStyleNotify).
    virtual bool doubleClickRow(int listId, int row) = 0;
    // Picks a row of a drop-down list; reports SelectionChange.
    virtual bool selectComboRow(int comboId, int row) = 0;
    // Replaces an edit field's text as typing would (held to its text limit;
    // read-only fields refuse).
    virtual bool typeText(int editId, std::string_view text) = 0;
    // Drags the frame so that the client area gets this size (held to the
    // minimum size); the top-left corner stays.
    virtual bool resizeByUser(int clientWidth, int clientHeight) = 0;
    // A right click: ContextMenu with the control under the pointer (0: the
    // window itself) at the centre of that control, or at the given client
    // point.
    virtual bool requestContextMenu(int controlId) = 0;
    virtual bool requestContextMenu(int controlId, Point point) = 0;
    // Files dropped on the window; only when it accepts them.
    virtual bool dropFiles(std::vector<std::string> paths) = 0;
    // The close box.
    virtual bool pressClose() = 0;

    // --- Reading state beyond the interface
    virtual int controlCount() const = 0; // template controls, then the tool bar
    virtual std::optional<ControlState> controlStateAt(int index) const = 0;
    virtual std::optional<ControlState> controlState(int id) const = 0; // kIdStatic: none
    virtual std::optional<FontSpec> font() const = 0;
    virtual int iconId() const = 0;
    virtual int acceleratorTableId() const = 0;
    virtual Size minClientSize() const = 0;
    virtual bool acceptsFiles() const = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isModal() const = 0;
    virtual Window* owner() const = 0;
    // The tool tip that the tool bar shows for a button; empty when there is
    // no such button.
    virtual std::string toolTip(int command) const = 0;
    // How a list box draws a row's state (RowState::None when there is no
    // such list or row), read from what the backend draws, not from the
    // source.
    virtual RowState rowState(int listId, int row) const = 0;

    // Shortcuts into the window.
    bool isVisible() { return window().isVisible(); }
    Size clientSize() { return window().clientSize(); }
    ListBox* listBox(int id) { return window().listBox(id); }
    ComboBox* comboBox(int id) { return window().comboBox(id); }
    Menu* menuBar() { return window().menuBar(); }
    ToolBar* toolBar() { return window().toolBar(); }
};

// What a file dialog was asked.
struct FileDialogRecord {
    bool save = false;
    std::string title;
    std::string initialDirectory;
    std::string defaultExtension;
    std::vector<std::pair<std::string, std::string>> filters; // description, pattern
};

// A context menu that was shown.
struct PopupMenuRecord {
    struct Item {
        int command = 0;
        std::string text;
        bool enabled = true;
    };
    int windowTemplateId = 0;
    Point point; // client coordinates
    std::vector<Item> items;
    int answer = 0;
};

struct HelpRecord {
    std::string helpFile;
    int contextId = 0;
};

// The platform under test: scripted answers for what would wait for the user
// (message boxes never wait), records of what was asked, and the windows.
class PlatformDriver {
  public:
    virtual ~PlatformDriver() = default;

    // --- Scripted answers, each used once, in order. Without one, a file
    // dialog answers Cancel, a context menu 0, help false, and a modal dialog
    // is closed by the user at once.
    virtual void scriptOpenFile(std::optional<std::string> path) = 0;
    virtual void scriptSaveFile(std::optional<std::string> path) = 0;
    // The command the user picks from the next context menu (0: none). A
    // command that the menu lacks or shows disabled answers 0.
    virtual void scriptPopupMenu(int command) = 0;
    virtual void scriptHelp(bool opened) = 0;
    // What the user does in the next modal dialog, while it runs. When the
    // script leaves the dialog running, the user closes it (Close, then
    // Cancel if the window logic does not end it).
    virtual void scriptModal(std::function<void(WindowDriver&)> user) = 0;

    // --- Records
    virtual const std::vector<std::string>& messages() const = 0;
    virtual void clearMessages() = 0;
    virtual const std::vector<FileDialogRecord>& fileDialogs() const = 0;
    virtual const std::vector<PopupMenuRecord>& popupMenus() const = 0;
    virtual const std::vector<HelpRecord>& helpRequests() const = 0;
    virtual void clearRecords() = 0; // messages and the other records

    // --- Windows
    // The newest live window built from that template; null when none.
    virtual WindowDriver* window(int templateId) = 0;
};

// A platform with its driver, for tests: the backend that MARKERS_UI names
// ("headless" when unset; a build without that backend fails the test).
struct DrivenPlatform {
    std::unique_ptr<Platform> platform;
    PlatformDriver* driver = nullptr; // owned by platform
};
DrivenPlatform createDrivenPlatform();
DrivenPlatform createDrivenPlatform(std::string_view backend);

} // namespace mkr
