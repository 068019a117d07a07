// The Qt backend: the platform interface and the test driver over Qt Widgets.
// Internal to the module libmarkers_qt.so; the library reaches it only
// through qt_module.h.
//
// Each window is a top-level QDialog: a QMenuBar along its top (never a
// native menu bar, so that the client area is the same everywhere) and a
// client widget below it in which every control, the tool bar included, is
// placed by the window logic in client pixels. No Qt layout moves anything.
// Dialog units come from the template font's metrics, as on Windows.
//
// What the user does reaches the window logic through Qt's own signals and
// event handlers that only user input triggers (clicked, activated,
// triggered, a shortcut's activated, the list view's mouse and key
// handlers), so that the program's changes to controls never deliver
// events.
#pragma once

#include "platform/driver.h"
#include "platform/scripted_driver.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;
class QPixmap;
class QPlainTextEdit;
class QShortcut;
class QToolBar;

namespace mkr {
struct Glyph;
}

namespace mkr::qt {

class QtPlatform;
class QtWindow;

// Texts: the library's 8-bit texts are read as UTF-8, and as Latin-1 when
// they are not valid UTF-8, so that no byte is lost from view.
QString toQ(std::string_view text);
std::string fromQ(const QString& text);

// The Qt font for a requested face and size: "MS Sans Serif" is the
// application's own sans-serif face, "MS Gothic" a Japanese face when one is
// installed (else the application's face, quietly).
QFont fontFor(const FontSpec& spec);

// A picture of res/glyphs.h as a pixmap.
QPixmap glyphPixmap(const Glyph& glyph);

Qt::Key keyToQt(Key key);
Qt::KeyboardModifiers modifiersToQt(std::uint32_t modifiers);

// ---------------------------------------------------------------------------
// Controls

class QtControlBase {
  public:
    QtControlBase(QtWindow& window, const ControlTemplate& t, QWidget* widget);
    QtControlBase(QtWindow& window, int id, ControlKind kind, QWidget* widget);
    virtual ~QtControlBase() = default;

    virtual Control& control() = 0;
    // The control's state as a test reads it.
    virtual ControlState state() const;
    // Places the widget at the rectangle (client pixels).
    virtual void place(const Rect& rect);

    QWidget* widget() const { return widget_; }
    QtWindow& window() const { return window_; }
    int controlId() const { return id_; }
    ControlKind controlKind() const { return kind_; }
    std::uint32_t style() const { return style_; }
    bool hasStyle(std::uint32_t s) const { return (style_ & s) != 0; }
    const Rect& logicalRect() const { return rect_; }
    void applyFont(const FontSpec& font);
    const std::optional<FontSpec>& requestedFont() const { return font_; }
    bool ownVisible() const;
    bool ownEnabled() const;

  protected:
    QtWindow& window_;
    int id_;
    ControlKind kind_;
    std::uint32_t style_ = 0;
    QWidget* widget_;
    Rect rect_;
    std::optional<FontSpec> font_;
};

template <class Base> class QtControl : public Base, public QtControlBase {
  public:
    using QtControlBase::QtControlBase;
    Control& control() override { return *this; }
    int id() const override { return id_; }
    ControlKind kind() const override { return kind_; }
    std::string text() const override { return std::string(); }
    void setText(std::string_view) override {}
    bool isVisible() const override { return ownVisible(); }
    void setVisible(bool visible) override { widget_->setVisible(visible); }
    bool isEnabled() const override { return ownEnabled(); }
    void setEnabled(bool enabled) override { widget_->setEnabled(enabled); }
    Rect rect() const override { return rect_; }
    void move(const Rect& rect) override { place(rect); }
    void setFont(const FontSpec& font) override { applyFont(font); }
};

// Labels and group boxes.
class QtStatic final : public QtControl<Control> {
  public:
    QtStatic(QtWindow& window, const ControlTemplate& t);
    std::string text() const override;
    void setText(std::string_view text) override;
    void place(const Rect& rect) override;
};

class QtButton final : public QtControl<Button> {
  public:
    QtButton(QtWindow& window, const ControlTemplate& t);
    std::string text() const override;
    void setText(std::string_view text) override;
    bool isChecked() const override;
    void setChecked(bool checked) override;
    // Where a user clicks it.
    QPoint clickPoint() const;
};

class QtEdit final : public QtControl<Edit> {
  public:
    QtEdit(QtWindow& window, const ControlTemplate& t);
    std::string text() const override;
    void setText(std::string_view text) override;
    void setTabStops(int dialogUnits) override;
    void setTextLimit(int characters) override;
    void lineScroll(int columns, int lines) override;
    int firstVisibleLine() const override;
    ControlState state() const override;
    void applyTabStops();

    QLineEdit* line() const { return line_; }
    bool readOnly() const { return hasStyle(kStyleReadOnly); }

  private:
    int columnWidth() const;
    QLineEdit* line_ = nullptr;      // single-line fields
    QPlainTextEdit* pane_ = nullptr; // multi-line fields
    std::string paneText_;           // the multi-line text as set
    int tabStops_ = 0;
    int textLimit_ = 0;
};

class QtComboBox final : public QtControl<ComboBox> {
  public:
    QtComboBox(QtWindow& window, const ControlTemplate& t);
    std::string text() const override { return rowText(currentSelection()); }
    int count() const override;
    int add(std::string_view text) override;
    void clear() override;
    std::string rowText(int row) const override;
    int currentSelection() const override;
    void setCurrentSelection(int row) override;
    void place(const Rect& rect) override;
    QComboBox* combo() const;
};

class QtListView;
class QtRowModel;

class QtListBox final : public QtControl<ListBox> {
  public:
    QtListBox(QtWindow& window, const ControlTemplate& t);
    ~QtListBox() override;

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

    QtListView* view() const { return view_; }
    bool multiple() const { return hasStyle(kStyleMultipleSel); }
    bool inRange(int row) const { return row >= 0 && row < count(); }

  private:
    QtListView* view_;
    QtRowModel* model_;
};

class QtToolBar final : public QtControl<ToolBar> {
  public:
    QtToolBar(QtWindow& window, const ToolBarTemplate& bar, QWidget* parent);
    int buttonCount() const override { return static_cast<int>(commands_.size()); }
    int buttonCommand(int index) const override;
    bool setButtonEnabled(int command, bool enabled) override;
    bool isButtonEnabled(int command) const override;
    QAction* action(int command) const;
    QToolBar* bar() const;
    int naturalHeight() const;

  private:
    std::vector<int> commands_;
    std::vector<QAction*> actions_; // null for separators
};

// A menu bar or pop-up: the state is kept here, each item's QAction shows it.
class QtMenu final : public Menu {
  public:
    QtMenu(QtWindow& window, const MenuTemplate& menu, QMenuBar* bar);
    QtMenu(QtWindow& window, const PopupTemplate& popup, QMenu* menu);

    int itemCount() const override { return static_cast<int>(items_.size()); }
    Menu* popup(int position) override;
    int itemCommand(int position) const override;
    std::string itemText(int position) const override;
    bool setItemEnabled(int command, bool enabled) override;
    bool isItemEnabled(int command) const override;
    bool setItemChecked(int command, bool checked) override;
    bool isItemChecked(int command) const override;

    bool hasItem(int command) const { return findItem(command) != nullptr; }
    // The item's action and the pop-up that shows it; nulls when none.
    std::pair<QAction*, QMenu*> actionOf(int command) const;

  private:
    struct Item {
        int command = 0; // 0: separator; -1: pop-up
        std::string text;
        bool enabled = true;
        bool checked = false;
        QAction* action = nullptr;
        QMenu* menu = nullptr; // the pop-up that holds the item
        std::unique_ptr<QtMenu> popup;
    };
    void showState(Item& item);
    const Item* findItem(int command) const;
    Item* findItem(int command);

    std::vector<Item> items_;
};

// ---------------------------------------------------------------------------
// Windows

// The top-level widget of a window; it hands what it receives to its
// QtWindow, until the window lets go of it.
class QtTopLevel final : public QDialog {
  public:
    QtTopLevel(QtWindow* window, QWidget* parent, Qt::WindowFlags flags);
    void detach() { window_ = nullptr; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  public:
    void reject() override; // Escape
    void accept() override {}
    void done(int) override {}

  private:
    QtWindow* window_;
};

class QtWindow final : public Window, public WindowDriver {
  public:
    QtWindow(QtPlatform& platform, const DialogTemplate& dialog, const CreateWindowArgs& args,
             WindowHandler& handler);
    ~QtWindow() override;

    // --- Window
    int templateId() const override { return template_.id; }
    Control* control(int id) override;
    void offsetChildren(int dx, int dy) override;
    Menu* menuBar() override { return menu_.get(); }
    ToolBar* createToolBar(int toolBarId) override;
    ToolBar* toolBar() override { return toolBar_; }
    Rect clientRectFreeOfBars() const override;
    void layoutBars() override;
    void setAccelerators(int acceleratorTableId) override;
    void setIcon(int iconId) override;
    void setFont(const FontSpec& font) override { font_ = font; }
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
    int controlCount() const override { return static_cast<int>(controls_.size()); }
    std::optional<ControlState> controlStateAt(int index) const override;
    std::optional<ControlState> controlState(int id) const override;
    std::optional<FontSpec> font() const override { return font_; }
    int iconId() const override { return iconId_; }
    int acceleratorTableId() const override { return acceleratorTableId_; }
    Size minClientSize() const override { return minClient_; }
    bool acceptsFiles() const override { return acceptsFiles_; }
    bool isEnabled() const override;
    bool isModal() const override { return modal_ && !modalEnded_; }
    Window* owner() const override;
    std::string toolTip(int command) const override;
    RowState rowState(int listId, int row) const override;

    using Window::clientRect;
    using Window::comboBox;
    using Window::listBox;

    // --- For the controls and the top-level widget
    // Hands an event to the handler; answers whether the window still exists.
    bool deliver(const Event& event);
    void onTopResized();
    void onStateChanged();
    void onCloseBox();
    void onEscape();
    void onHelpKey();
    void onDrop(const std::vector<std::string>& paths);
    void onContextMenu(int id, QWidget* from, QPoint local);
    QWidget* client() const { return client_; }
    QtTopLevel* top() const { return top_; }
    QObject* guard() const { return guard_.get(); }
    const QFont& templateFont() const { return templateFont_; }
    int dluX(int units) const;
    bool creating() const { return creating_; }
    QtPlatform* platform() const { return platform_; }

  private:
    friend class QtPlatform;
    QtControlBase* find(int id) const;
    bool userCanAct() const;
    bool targetCanAct(int id) const;
    int menuBarHeight() const;
    void layoutTop();
    void noteSize();
    QtWindow* liveOwner() const;
    void activate();
    void raise();
    // Drawn without a screen: no window manager to hint or raise.
    static bool offscreen();
    void hintMinimum();
    void detachDialogs();

    QtPlatform* platform_;
    const DialogTemplate& template_;
    WindowHandler& handler_;
    QtWindow* owner_;
    std::shared_ptr<bool> ownerAlive_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<QObject> guard_; // context of every connection to this window
    QPointer<QtTopLevel> top_;
    QMenuBar* qmenuBar_ = nullptr;
    QWidget* client_ = nullptr;
    QFont templateFont_;
    int baseX_ = 8; // dialog base units of the template font, pixels
    int baseY_ = 16;
    std::vector<std::unique_ptr<QtControlBase>> controls_;
    std::unique_ptr<QtMenu> menu_;
    QtToolBar* toolBar_ = nullptr;
    std::vector<QShortcut*> shortcuts_;
    Size minClient_;
    Size lastClient_;
    bool lastMinimized_ = false;
    bool creating_ = true;
    int iconId_ = 0;
    int acceleratorTableId_ = 0;
    std::optional<FontSpec> font_;
    bool acceptsFiles_ = false;
    int blockedBy_ = 0; // modal dialogs running over this window
    bool modal_ = false;
    bool modalEnded_ = false;
    int modalResult_ = 0;
    QEventLoop* modalLoop_ = nullptr;
};

class QtPlatform final : public Platform, public ScriptedDriver {
  public:
    explicit QtPlatform(bool driven) : driven_(driven) {}
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    // --- Platform
    std::string_view name() const override { return "qt"; }
    std::unique_ptr<Window> createWindow(const CreateWindowArgs& args,
                                         WindowHandler& handler) override;
    int messageBox(std::string_view text) override;
    std::optional<std::string> openFileName(const FileDialogArgs& args) override;
    std::optional<std::string> saveFileName(const FileDialogArgs& args) override;
    bool showHelp(std::string_view helpFile, int contextId) override;

    // --- PlatformDriver (the scripts and records are ScriptedDriver's)
    QtWindow* window(int templateId) override;

    bool driven() const { return driven_; }

  private:
    friend class QtWindow;
    std::optional<std::string> fileDialog(bool save, const FileDialogArgs& args);

    bool driven_;
    std::vector<QtWindow*> windows_;
};

// The count of events delivered to any window so far: the driver tells by it
// whether a key or click reached the window logic.
std::uint64_t deliveredEvents();

} // namespace mkr::qt
