// The headless backend: windows without a screen. It keeps the whole state of
// every window, control, menu and tool bar in memory and computes geometry
// from the templates, so that tests read what a user would see. Message boxes
// never block; file dialogs, context menus, help and modal dialogs answer what
// a test scripted.
//
// Tests drive it through the backend-neutral driver (driver.h), which it
// implements; this header adds a few readings of its own (screen positions).
// The window logic uses only platform.h.
//
// Geometry (pixels):
//   - dialog units: the template font's base units are taken as 8 x 16
//     pixels, so one horizontal and one vertical dialog unit are 2 pixels each;
//   - every window frame is 4 pixels on each side, the caption 20 pixels high
//     and the menu bar 20 pixels high;
//   - a new window's top-left corner is at screen position (100, 100);
//   - the tool bar is 28 pixels high; a list box row 16 pixels.
#pragma once

#include "platform/driver.h"
#include "platform/scripted_driver.h"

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

class HeadlessWindow final : public Window, public WindowDriver {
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

    // Both bases answer these; one definition serves both.
    using Window::clientRect;
    using Window::comboBox;
    using Window::listBox;

    // --- Readings of the headless backend's own
    // The window's rectangle with its frame, in screen coordinates (while
    // minimised: where it will be restored to), and the screen position of
    // the client area.
    Rect windowRect() const;
    Point clientOrigin() const;
    // The state of a control, in place (null when there is none).
    const ControlState* state(int id) const;

  private:
    friend class HeadlessPlatform;
    friend class HeadlessControlBase;

    HeadlessControlBase* find(int id) const;
    bool userCanAct() const;
    bool targetCanAct(int id) const;
    // Hands an event to the handler; answers whether the window still exists.
    bool deliver(const Event& event);
    int nonClientHeight() const;
    Size nonClientSize() const;
    Size clampToMinimum(Size clientSize) const;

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
    Size minClient_;
    int iconId_ = 0;
    int acceleratorTableId_ = 0;
    std::optional<FontSpec> font_;
    bool modal_ = false;
    bool ownerWasEnabled_ = true;
    bool modalEnded_ = false;
    int modalResult_ = 0;
};

class HeadlessPlatform final : public Platform, public ScriptedDriver {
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

    // --- PlatformDriver (the scripts and records are ScriptedDriver's)
    // The newest live window built from that template; null when none.
    HeadlessWindow* window(int templateId) override;
    const std::vector<HeadlessWindow*>& windows() const;

  private:
    friend class HeadlessWindow;
    std::vector<HeadlessWindow*> windows_;
};

std::unique_ptr<HeadlessPlatform> createHeadlessPlatform();

// The headless backend behind a Platform, or null when it is another one.
HeadlessPlatform* asHeadless(Platform* platform);

} // namespace mkr
