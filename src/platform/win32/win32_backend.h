// The Win32 backend: the platform interface over native windows. Internal to
// the backend; the window logic sees only platform.h, and tests only driver.h.
//
// Every window is a dialog built in memory from its template in res/ and
// created with CreateDialogIndirectParam; one dialog procedure hands each
// message to the Win32Window of its handle, which turns the user's actions
// into Events. Keys reach the windows from the host's own message loop
// through a WH_GETMESSAGE hook on the thread (accelerators first, then the
// dialog keys); see Win32Platform.
//
// Geometry: control rectangles are the template's edges mapped with
// MapDialogRect; the window's size is its client size plus its real frame
// and menu bar (AdjustWindowRectEx).
//
// Under the test driver (createNativeDriven) message boxes, file dialogs,
// context menus and help do not wait for a user: they are recorded and
// answered from the script, as the headless backend does. Everything else
// is the real control receiving real messages.
#pragma once

#include "platform/driver.h"
#include "platform/scripted_driver.h"

#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mkr::win32 {

class Win32Platform;
class Win32Window;

// --- Resources built from the tables in res/ (win32_resources.cpp)

// The dialog template in memory, as CreateDialogIndirectParam reads it.
std::vector<WORD> buildDialogTemplate(const DialogTemplate& dialog);
HMENU buildMenu(const MenuTemplate& menu);
HACCEL buildAccelerators(const AcceleratorTable& table);
// The tool bar's pictures, one 16 x 15 image per glyph, in glyph order.
HIMAGELIST buildToolBarImages();
// The window's icon at the given size in pixels.
HICON buildWindowIcon(int size);
UINT virtualKey(Key key);
// The module that holds this code (the DLL, or a test program).
HINSTANCE thisModule();
std::wstring widen(std::string_view text);

// --- Controls (win32_controls.cpp)

class Win32ControlBase {
  public:
    Win32ControlBase(Win32Window& window, HWND hwnd, int id, ControlKind kind, std::uint32_t style)
        : window_(window), hwnd_(hwnd), id_(id), kind_(kind), style_(style) {}
    virtual ~Win32ControlBase() = default;
    Win32ControlBase(const Win32ControlBase&) = delete;
    Win32ControlBase& operator=(const Win32ControlBase&) = delete;

    virtual Control& control() = 0;
    // A WM_NOTIFY from this control; answers whether it was handled and
    // sets result.
    virtual bool onNotify(NMHDR*, LRESULT&) { return false; }

    HWND hwnd() const { return hwnd_; }
    int controlId() const { return id_; }
    ControlKind controlKind() const { return kind_; }
    std::uint32_t style() const { return style_; }
    bool hasStyle(std::uint32_t style) const { return (style_ & style) != 0; }
    Win32Window& owner() const { return window_; }
    // The font set through the interface; none while the template's.
    std::optional<FontSpec> fontSpec() const;
    Rect clientRect() const; // in the window's client coordinates
    void placeAt(const Rect& rect);

  protected:
    Win32Window& window_;
    HWND hwnd_;
    int id_;
    ControlKind kind_;
    std::uint32_t style_;
};

template <class Base> class Win32Control : public Base, public Win32ControlBase {
  public:
    using Win32ControlBase::Win32ControlBase;
    Control& control() override { return *this; }
    int id() const override { return id_; }
    ControlKind kind() const override { return kind_; }
    std::string text() const override;
    void setText(std::string_view text) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    Rect rect() const override { return clientRect(); }
    void move(const Rect& rect) override { placeAt(rect); }
    void setFont(const FontSpec& font) override;
};

class Win32Static final : public Win32Control<Control> {
  public:
    using Win32Control::Win32Control;
};

class Win32Button final : public Win32Control<Button> {
  public:
    using Win32Control::Win32Control;
    bool isChecked() const override;
    void setChecked(bool checked) override;
};

class Win32Edit final : public Win32Control<Edit> {
  public:
    using Win32Control::Win32Control;
    void setTabStops(int dialogUnits) override;
    void setTextLimit(int characters) override;
    void lineScroll(int columns, int lines) override;
    int firstVisibleLine() const override;
    int tabStops() const { return tabStops_; }
    int textLimit() const { return textLimit_; }

  private:
    int tabStops_ = 0;
    int textLimit_ = 0;
};

class Win32ComboBox final : public Win32Control<ComboBox> {
  public:
    using Win32Control::Win32Control;
    std::string text() const override { return rowText(currentSelection()); }
    void setText(std::string_view) override {}
    Rect rect() const override;
    void move(const Rect& rect) override;
    int count() const override;
    int add(std::string_view text) override;
    void clear() override;
    std::string rowText(int row) const override;
    int currentSelection() const override;
    void setCurrentSelection(int row) override;

  private:
    Size size_;
};

// The marker list: a single-column list-view in owner-data mode. It holds
// the row count, the selection and the caret; the rows' texts come from the
// RowSource when the control asks for them (LVN_GETDISPINFO), so a million
// rows cost nothing until they are drawn, and screen readers read them as
// they read any list-view item.
class Win32VirtualList final : public Win32Control<ListBox> {
  public:
    Win32VirtualList(Win32Window& window, HWND hwnd, int id, ControlKind kind, std::uint32_t style);
    ~Win32VirtualList() override;
    std::string text() const override { return std::string(); }
    void setText(std::string_view) override {}
    void move(const Rect& rect) override;
    bool onNotify(NMHDR* header, LRESULT& result) override;

    void setSource(const RowSource* source) override;
    void rowsReset() override;
    void rowsInserted(int row, int count) override;
    void rowsRemoved(int row, int count) override;
    void rowsChanged(int first, int last) override;
    int count() const override;
    std::string rowText(int row) const override;
    int currentSelection() const override;
    void setCurrentSelection(int row) override;
    bool isSelected(int row) const override;
    void setSelected(int row, bool selected) override;
    void setRangeSelected(int first, int last, bool selected) override;
    std::vector<int> selectedRows() const override;
    int caret() const override;
    void setCaret(int row) override;
    int topIndex() const override;
    void setTopIndex(int row) override;
    int horizontalExtent() const override { return extent_; }
    void setHorizontalExtent(int pixels) override;

    // The rows the control asked its source for (LVN_GETDISPINFO) since the
    // last reset: what drawing and reading the list cost.
    long long rowsRead() const { return rowsRead_; }
    // How a row was drawn the last time the control painted it (custom draw:
    // visited rows grey, waived rows grey and struck through); the row is
    // scrolled into view and painted first.
    RowState drawnState(int row);
    // Where a click on a row lands, in the list's own client coordinates,
    // after scrolling the row into view; false when it is not there.
    bool rowPoint(int row, POINT& point);

  private:
    bool inRange(int row) const { return row >= 0 && row < count(); }
    void setCount(int count, bool keepView);
    void select(int selection, int caret); // quietly
    void setState(int row, UINT state, UINT mask);
    void fitColumn();

    const RowSource* source_ = nullptr;
    HFONT struckFont_ = nullptr;                // the list's font, struck through
    std::unordered_map<int, RowState> drawnAs_; // rows as last painted
    int selection_ = -1;                        // as the control's notices tell
    int caret_ = -1;
    int extent_ = 0;
    long long rowsRead_ = 0;
    std::string textBuffer_;
};

// The filter dialog's lists: native multiple-selection list boxes. Their
// few rows (rule names, object kinds) are copied into the control, which
// then toggles and notifies as a list box does.
class Win32ListBox final : public Win32Control<ListBox> {
  public:
    using Win32Control::Win32Control;
    std::string text() const override { return std::string(); }
    void setText(std::string_view) override {}

    void setSource(const RowSource* source) override;
    void rowsReset() override;
    void rowsInserted(int row, int count) override;
    void rowsRemoved(int row, int count) override;
    void rowsChanged(int first, int last) override;
    int count() const override;
    std::string rowText(int row) const override;
    int currentSelection() const override;
    void setCurrentSelection(int row) override;
    bool isSelected(int row) const override;
    void setSelected(int row, bool selected) override;
    void setRangeSelected(int first, int last, bool selected) override;
    std::vector<int> selectedRows() const override;
    int caret() const override;
    void setCaret(int row) override;
    int topIndex() const override;
    void setTopIndex(int row) override;
    int horizontalExtent() const override;
    void setHorizontalExtent(int pixels) override;

    bool rowPoint(int row, POINT& point);

  private:
    bool multiple() const { return hasStyle(kStyleMultipleSel); }
    bool inRange(int row) const { return row >= 0 && row < count(); }
    void insertFromSource(int row);
    const RowSource* source_ = nullptr;
};

class Win32ToolBar final : public Win32Control<ToolBar> {
  public:
    Win32ToolBar(Win32Window& window, HWND hwnd, const ToolBarTemplate& bar);
    ~Win32ToolBar() override;
    std::string text() const override { return std::string(); }
    void setText(std::string_view) override {}
    int buttonCount() const override;
    int buttonCommand(int index) const override;
    bool setButtonEnabled(int command, bool enabled) override;
    bool isButtonEnabled(int command) const override;
    bool hasButton(int command) const;
    int barHeight() const { return height_; }

  private:
    HIMAGELIST images_ = nullptr;
    int height_ = 0;
};

class Win32Menu final : public Menu {
  public:
    explicit Win32Menu(HMENU menu) : menu_(menu) {}
    int itemCount() const override;
    Menu* popup(int position) override;
    int itemCommand(int position) const override;
    std::string itemText(int position) const override;
    bool setItemEnabled(int command, bool enabled) override;
    bool isItemEnabled(int command) const override;
    bool setItemChecked(int command, bool checked) override;
    bool isItemChecked(int command) const override;
    bool hasItem(int command) const;
    HMENU handle() const { return menu_; }

  private:
    HMENU menu_;
    std::map<HMENU, std::unique_ptr<Win32Menu>> popups_;
};

// --- Windows (win32_window.cpp)

INT_PTR CALLBACK dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class Win32Window final : public Window, public WindowDriver {
  public:
    Win32Window(Win32Platform& platform, const DialogTemplate& dialog, const CreateWindowArgs& args,
                WindowHandler& handler);
    ~Win32Window() override;
    HWND handle() const { return hwnd_; }
    static Win32Window* fromHandle(HWND hwnd);
    // Binds the handle while the dialog is being created (WM_INITDIALOG).
    void attach(HWND hwnd);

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
    Size clientSize() const override;
    void setClientSize(Size size) override;
    void setMinClientSize(Size size) override;
    Rect mapDialogRect(const Rect& dialogUnits) const override;
    int trackPopupMenu(std::span<const PopupMenuItem> items, Point point) override;
    int runModal() override;
    void endModal(int result) override;

    // --- WindowDriver
    Window& window() override { return *this; }
    void sendCommand(int command) override;
    bool chooseMenuItem(int command) override;
    bool clickToolButton(int command) override;
    bool pressKey(Key key, std::uint32_t modifiers = kModNone) override;
    bool clickButton(int controlId) override;
    bool clickRow(int listId, int row) override;
    bool doubleClickRow(int listId, int row) override;
    bool selectComboRow(int comboId, int row) override;
    bool typeText(int editId, std::string_view text) override;
    bool resizeByUser(int clientWidth, int clientHeight) override;
    bool requestContextMenu(int controlId) override;
    bool requestContextMenu(int controlId, Point point) override;
    bool dropFiles(std::vector<std::string> paths) override;
    bool pressClose() override;
    int controlCount() const override;
    std::optional<ControlState> controlStateAt(int index) const override;
    std::optional<ControlState> controlState(int id) const override;
    std::optional<FontSpec> font() const override;
    int iconId() const override;
    int acceleratorTableId() const override;
    Size minClientSize() const override;
    bool acceptsFiles() const override;
    bool isEnabled() const override;
    bool isModal() const override;
    Window* owner() const override;
    std::string toolTip(int command) const override;
    RowState rowState(int listId, int row) const override;

    using Window::clientRect;
    using Window::comboBox;
    using Window::listBox;

    // The dialog procedure's part: answers whether the message was handled.
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // From the thread's message hook: accelerators, F1 and the dialog keys
    // of a key message for this window. True: the message was used up.
    bool preTranslate(MSG& message);
    // Programmatic changes made inside a QuietScope deliver no events.
    struct QuietScope {
        explicit QuietScope(Win32Window& w) : window(w) { ++window.quiet_; }
        ~QuietScope() { --window.quiet_; }
        Win32Window& window;
    };
    Win32Platform& platform() const { return *platform_; }
    // Hands an event to the window logic (none before the window is
    // complete); answers whether the window still exists afterwards.
    bool deliver(const Event& event);
    bool quiet() const { return quiet_ > 0; }
    // The outer window size for a client size, by the real frame and menu.
    Size outerSize(Size client) const;

  private:
    friend class Win32Platform;
    Win32ControlBase* find(int id) const;
    Win32ControlBase* findByHandle(HWND hwnd) const;
    bool userCanAct() const;
    bool targetCanAct(int id) const;
    void runScript();
    void pump();
    void focusInside();
    bool hasMenuItemDisabled(int command) const;
    std::optional<ControlState> stateOf(const Win32ControlBase& c) const;
    void applyClientSize(Size size);
    Win32Window* liveOwner() const;
    bool clickAt(HWND target, POINT point, bool twice);
    // A click (twice: a double click) on a row of a list, scrolled into view.
    bool clickRowOf(int listId, int row, bool twice);

    Win32Platform* platform_;
    const DialogTemplate& template_;
    WindowHandler& handler_;
    Win32Window* owner_;
    std::shared_ptr<bool> ownerAlive_;
    std::shared_ptr<bool> alive_;
    HWND hwnd_ = nullptr;
    bool ready_ = false; // events are delivered once creation is complete
    std::vector<std::unique_ptr<Win32ControlBase>> controls_;
    std::unique_ptr<Win32Menu> menu_;
    Win32ToolBar* toolBar_ = nullptr;
    HACCEL accelerators_ = nullptr;
    int acceleratorTableId_ = 0;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    int iconId_ = 0;
    HFONT windowFont_ = nullptr;
    Size minClient_;
    Size restoredClient_;
    int quiet_ = 0;
    std::string tipText_;
    // Modal runs.
    bool modal_ = false;
    bool modalEnded_ = false;
    int modalResult_ = kIdCancel;
    bool ownerWasEnabled_ = true;
    std::function<void(WindowDriver&)> script_;
};

// --- The platform (win32_platform.cpp)

class Win32Platform final : public Platform, public ScriptedDriver {
  public:
    explicit Win32Platform(bool driven);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    bool driven() const { return driven_; }

    // --- Platform
    std::string_view name() const override { return "win32"; }
    std::unique_ptr<Window> createWindow(const CreateWindowArgs& args,
                                         WindowHandler& handler) override;
    int messageBox(std::string_view text) override;
    std::optional<std::string> openFileName(const FileDialogArgs& args) override;
    std::optional<std::string> saveFileName(const FileDialogArgs& args) override;
    bool showHelp(std::string_view helpFile, int contextId) override;

    // --- PlatformDriver (the scripts and records are ScriptedDriver's)
    WindowDriver* window(int templateId) override;

    // A font for a spec, made once and kept while the platform lives.
    HFONT font(const FontSpec& spec);
    std::optional<FontSpec> specOf(HFONT font) const;
    // Events handed to any window's logic so far: the driver's key presses
    // answer whether one was delivered.
    unsigned long long eventCount() const { return events_; }
    void countEvent() { ++events_; }

  private:
    friend class Win32Window;
    std::optional<std::string> fileDialog(bool save, const FileDialogArgs& args);

    bool driven_;
    std::vector<Win32Window*> windows_;
    std::vector<std::pair<FontSpec, HFONT>> fonts_;
    unsigned long long events_ = 0;
};

// The platform that made a window's list, for the list's own readings.
Win32VirtualList* asVirtualList(ListBox* list);

} // namespace mkr::win32
