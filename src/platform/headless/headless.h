// The headless backend: windows without a screen. It keeps the whole state of
// every window, control, menu and tool bar in memory and computes geometry
// from the templates, so that tests read what a user would see. Message boxes
// never block; file dialogs, context menus, help and modal dialogs answer what
// a test scripted.
//
// This header is for tests: it adds the hooks through which a test acts as
// the user and reads the state. The window logic uses only platform.h.
//
// Geometry (pixels):
//   - dialog units: the template font's base units are taken as 8 x 16
//     pixels, so one horizontal and one vertical dialog unit are 2 pixels each;
//   - every window frame is 4 pixels on each side, the caption 20 pixels high
//     and the menu bar 20 pixels high;
//   - a new window's top-left corner is at screen position (100, 100);
//   - the tool bar is 28 pixels high; a list box row 16 pixels.
#pragma once

#include "platform/platform.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mkr {

inline constexpr int kHeadlessDluX = 2; // pixels per horizontal dialog unit
inline constexpr int kHeadlessDluY = 2; // pixels per vertical dialog unit
inline constexpr int kHeadlessFrame = 4;
inline constexpr int kHeadlessCaption = 20;
inline constexpr int kHeadlessMenuBar = 20;
inline constexpr int kHeadlessToolBarHeight = 28;
inline constexpr int kHeadlessRowHeight = 16;
inline constexpr Point kHeadlessOrigin{100, 100};

class HeadlessPlatform;
class HeadlessControlBase;
class HeadlessMenu;
class HeadlessToolBar;

// What every control shows, readable by tests.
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

class HeadlessWindow final : public Window {
  public:
    HeadlessWindow(HeadlessPlatform& platform, const DialogTemplate& dialog,
                   const CreateWindowArgs& args, WindowHandler& handler);
    ~HeadlessWindow() override;

    // --- Window
    int templateId() const override;
    Control* control(int id) override;
    void offsetChildren(int dx, int dy) override;
    Menu* menuBar() override;
    ToolBar* createToolBar(int toolBarId) override;
    ToolBar* toolBar() override;
    Rect clientRectFreeOfBars() const override;
    void layoutBars() override;
    void setAccelerators(int acceleratorTableId) override;
    void setIcon(int iconId) override;
    void setFont(const FontSpec& font) override;
    void acceptFiles(bool accept) override;
    std::string title() const override;
    void setTitle(std::string_view title) override;
    bool show(ShowCommand command) override;
    bool isVisible() const override;
    bool isMinimized() const override;
    Rect windowRect() const override;
    Rect clientRect() const override;
    void setWindowRect(const Rect& rect) override;
    void setMinTrackSize(Size size) override;
    Rect mapDialogRect(const Rect& dialogUnits) const override;
    int trackPopupMenu(std::span<const PopupMenuItem> items, Point screen) override;
    int runModal() override;
    void endModal(int result) override;

    // --- Acting as the user. Each delivers the events that a native backend
    // would deliver and answers whether the action happened: a user cannot
    // act on a window that is hidden, minimised or disabled (the owner of a
    // running modal dialog), nor on a control that is hidden or disabled,
    // a menu item or tool-bar button that is disabled, or a row that is not
    // there.

    // Delivers a command as the program or the host would, always.
    void sendCommand(int command);
    // The menu item of that command (in any pop-up), when it is enabled.
    bool chooseMenuItem(int command);
    // The tool-bar button of that command, when the bar is shown.
    bool clickToolButton(int command);
    // A key: the accelerator table's command, unless the menu item of that
    // command is disabled; else Enter runs the default push button, Escape
    // the Cancel button (kIdCancel) and F1 asks for help.
    bool pressKey(Key key, std::uint32_t modifiers = kModNone);
    // A push button or check box: an auto check box toggles; then its id is
    // delivered as a command.
    bool clickButton(int controlId);
    // A click on a list box row: a single-selection list selects it, a
    // multiple-selection list toggles it; either moves the caret there. A list
    // with kStyleNotify reports SelectionChange.
    bool clickRow(int listId, int row);
    // clickRow, then DoubleClick (lists with kStyleNotify).
    bool doubleClickRow(int listId, int row);
    // Picks a row of a drop-down list; reports SelectionChange.
    bool selectComboRow(int comboId, int row);
    // Replaces an edit field's text as typing would (held to its text limit;
    // read-only fields refuse).
    bool typeText(int editId, std::string_view text);
    // Drags the frame to a new size (held to the minimum tracking size); the
    // top-left corner stays.
    bool resizeByUser(int width, int height);
    // A right click: ContextMenu with the control under the pointer (0: the
    // window itself) at the centre of that control, or at the given point.
    bool requestContextMenu(int controlId);
    bool requestContextMenu(int controlId, Point screen);
    // Files dropped on the window; only when it accepts them.
    bool dropFiles(std::vector<std::string> paths);
    // The close box.
    bool pressClose();

    // --- Reading state beyond the interface
    int controlCount() const; // template controls, then the tool bar
    const ControlState* controlStateAt(int index) const;
    const ControlState* controlState(int id) const; // kIdStatic: null
    Point clientOrigin() const;                     // screen position of the client area
    std::optional<FontSpec> font() const;
    int iconId() const;
    int acceleratorTableId() const;
    Size minTrackSize() const;
    bool acceptsFiles() const;
    bool isEnabled() const;
    bool isModal() const;
    Window* owner() const;
    // The tool tip that the tool bar shows for a button; empty when there is
    // no such button.
    std::string toolTip(int command) const;

  private:
    friend class HeadlessPlatform;
    friend class HeadlessControlBase;

    HeadlessControlBase* find(int id) const;
    bool userCanAct() const;
    bool targetCanAct(int id) const;
    // Hands an event to the handler; answers whether the window still exists.
    bool deliver(const Event& event);
    int nonClientHeight() const;
    Size clampToMinimum(Size size) const;

    HeadlessPlatform* platform_;
    const DialogTemplate& template_;
    WindowHandler& handler_;
    HeadlessWindow* owner_;
    std::shared_ptr<bool> ownerAlive_;
    std::shared_ptr<bool> alive_;
    std::vector<std::unique_ptr<HeadlessControlBase>> controls_;
    std::unique_ptr<HeadlessMenu> menu_;
    HeadlessToolBar* toolBar_ = nullptr;
    std::string title_;
    Rect rect_; // restored rectangle, screen coordinates
    bool visible_ = false;
    bool minimized_ = false;
    bool enabled_ = true;
    bool acceptsFiles_ = false;
    Size minTrack_;
    int iconId_ = 0;
    int acceleratorTableId_ = 0;
    std::optional<FontSpec> font_;
    bool modal_ = false;
    bool ownerWasEnabled_ = true;
    bool modalEnded_ = false;
    int modalResult_ = 0;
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
    Point point;
    std::vector<Item> items;
    int answer = 0;
};

struct HelpRecord {
    std::string helpFile;
    int contextId = 0;
};

class HeadlessPlatform final : public Platform {
  public:
    HeadlessPlatform() = default;
    ~HeadlessPlatform() override;
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    // --- Platform
    std::string_view name() const override;
    std::unique_ptr<Window> createWindow(const CreateWindowArgs& args,
                                         WindowHandler& handler) override;
    // Records the text and writes "Markers: TEXT" as one line to standard
    // error (a trailing line feed dropped, other line breaks as blanks).
    int messageBox(std::string_view text) override;
    std::optional<std::string> openFileName(const FileDialogArgs& args) override;
    std::optional<std::string> saveFileName(const FileDialogArgs& args) override;
    bool showHelp(std::string_view helpFile, int contextId) override;

    // --- Scripted answers, each used once, in order. Without one, a file
    // dialog answers Cancel, a context menu 0, help false, and a modal dialog
    // is closed by the user at once.
    void scriptOpenFile(std::optional<std::string> path);
    void scriptSaveFile(std::optional<std::string> path);
    // The command the user picks from the next context menu (0: none). A
    // command that the menu lacks or shows disabled answers 0.
    void scriptPopupMenu(int command);
    void scriptHelp(bool opened);
    // What the user does in the next modal dialog, while it runs. When the
    // script leaves the dialog running, the user closes it (Close, then Cancel
    // if the window logic does not end it).
    void scriptModal(std::function<void(HeadlessWindow&)> user);

    // --- Records
    const std::vector<std::string>& messages() const;
    void clearMessages();
    const std::vector<FileDialogRecord>& fileDialogs() const;
    const std::vector<PopupMenuRecord>& popupMenus() const;
    const std::vector<HelpRecord>& helpRequests() const;
    void clearRecords(); // messages and the other records

    // --- Windows
    // The newest live window built from that template; null when none.
    HeadlessWindow* window(int templateId) const;
    const std::vector<HeadlessWindow*>& windows() const;

  private:
    friend class HeadlessWindow;
    int nextPopupAnswer();
    std::function<void(HeadlessWindow&)> nextModalScript();
    std::optional<std::string> fileDialog(bool save, const FileDialogArgs& args);

    std::vector<HeadlessWindow*> windows_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::deque<int> popupAnswers_;
    std::deque<bool> helpAnswers_;
    std::deque<std::function<void(HeadlessWindow&)>> modalScripts_;
    std::vector<std::string> messages_;
    std::vector<FileDialogRecord> fileDialogs_;
    std::vector<PopupMenuRecord> popupMenus_;
    std::vector<HelpRecord> helpRequests_;
};

std::unique_ptr<HeadlessPlatform> createHeadlessPlatform();

// The headless backend behind a Platform, or null when it is another one.
HeadlessPlatform* asHeadless(Platform* platform);

} // namespace mkr
