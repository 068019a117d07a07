// The headless backend: windows and the platform. See headless.h.
#include "platform/headless/headless.h"

#include "platform/backends.h"
#include "platform/headless/headless_controls.h"

#include <algorithm>
#include <cstdio>

namespace mkr {
namespace {

// Chooses the concrete control class from the template kind. PushButton and CheckBox share
// HeadlessButton. Static, GroupBox, ToolBar and any kind the switch does not name fall through to
// HeadlessStatic. Tool bars built by createToolBar do not come through here; that method
// constructs HeadlessToolBar directly.
std::unique_ptr<HeadlessControlBase> makeControl(HeadlessWindow& window, ControlState state) {
    switch (state.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
        return std::make_unique<HeadlessButton>(window, std::move(state));
    case ControlKind::ListBox:
        return std::make_unique<HeadlessListBox>(window, std::move(state));
    case ControlKind::ComboBox:
        return std::make_unique<HeadlessComboBox>(window, std::move(state));
    case ControlKind::Edit:
        return std::make_unique<HeadlessEdit>(window, std::move(state));
    case ControlKind::Static:
    case ControlKind::GroupBox:
    case ControlKind::ToolBar:
        break;
    }
    return std::make_unique<HeadlessStatic>(window, std::move(state));
}

// Sets only kind and id; every other Event field keeps its default. An id of 0 is used for events
// that concern the window rather than a control, such as Close, Help or DropFiles.
Event makeEvent(EventKind kind, int id = 0) {
    Event event;
    event.kind = kind;
    event.id = id;
    return event;
}

// Minimised resizes are sent with an empty size; restores carry the current client size.
Event resizeEvent(SizeKind sizeKind, Size clientSize) {
    Event event = makeEvent(EventKind::Resize);
    event.sizeKind = sizeKind;
    event.clientSize = clientSize;
    return event;
}

} // namespace

// ---------------------------------------------------------------------------
// Window

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, const DialogTemplate& dialog,
                               const CreateWindowArgs& args, WindowHandler& handler)
    : platform_(&platform), template_(dialog), handler_(handler),
      owner_(dynamic_cast<HeadlessWindow*>(args.owner)),
      ownerAlive_(owner_ ? owner_->alive_ : nullptr), alive_(std::make_shared<bool>(true)),
      title_(dialog.caption), visible_(args.visible),
      acceptsFiles_((dialog.style & kWinAcceptFiles) != 0) {
    // A menu bar exists only when the template's menu is found. Its presence adds kHeadlessMenuBar
    // to nonClientHeight, so it must be built before rect_ is computed below.
    if (const MenuTemplate* menu = findMenu(dialog.menuId))
        menu_ = std::make_unique<HeadlessMenu>(*menu);
    // Worked example: a 100 x 50 dialog-unit template maps to a 200 x 100 pixel client. With a
    // caption and a menu the frame is 8 x 48, so rect_ becomes {100, 100, 308, 248}.
    Rect client = mapDialogRect({0, 0, dialog.width, dialog.height});
    Size frame = nonClientSize();
    rect_ = {kHeadlessOrigin.x, kHeadlessOrigin.y, kHeadlessOrigin.x + client.width() + frame.width,
             kHeadlessOrigin.y + client.height() + frame.height};
    // Controls are created in template order. That order is what find, controlStateAt and the
    // Enter key search follow.
    for (const ControlTemplate& t : dialog.controls) {
        ControlState state;
        state.id = t.id;
        state.kind = t.kind;
        state.style = t.style;
        state.text = std::string(t.text);
        // Template rectangles are x, y, width, height and are turned into edges before scaling.
        // For example {10, 5, 40, 14} becomes {10, 5, 50, 19} and then {20, 10, 100, 38} pixels.
        state.rect =
            mapDialogRect({t.rect.x, t.rect.y, t.rect.x + t.rect.width, t.rect.y + t.rect.height});
        controls_.push_back(makeControl(*this, std::move(state)));
    }
}

// The flag is cleared first, so that copies held by deliver, runModal or doubleClickRow see the
// destruction. An owner disabled by this window's modal loop gets its earlier state back, but only
// if the owner still lives. platform_ is null once the platform has been destroyed, and then there
// is no list to leave.
HeadlessWindow::~HeadlessWindow() {
    *alive_ = false;
    if (modal_ && owner_ && ownerAlive_ && *ownerAlive_) owner_->enabled_ = ownerWasEnabled_;
    if (platform_) std::erase(platform_->windows_, this);
}

int HeadlessWindow::templateId() const {
    return template_.id;
}

// kIdStatic never matches, so static controls sharing that id cannot be addressed. Otherwise the
// first control with the id, in creation order, is returned.
HeadlessControlBase* HeadlessWindow::find(int id) const {
    if (id == kIdStatic) return nullptr;
    for (const auto& c : controls_)
        if (c->state().id == id) return c.get();
    return nullptr;
}

Control* HeadlessWindow::control(int id) {
    HeadlessControlBase* c = find(id);
    return c ? &c->control() : nullptr;
}

// Every control is shifted by the same amount, including a tool bar if one was created.
void HeadlessWindow::offsetChildren(int dx, int dy) {
    for (auto& c : controls_)
        c->state().rect = c->state().rect.offset(dx, dy);
}

Menu* HeadlessWindow::menuBar() {
    return menu_.get();
}

// A second call returns the existing bar whatever id it is given. A new bar spans the client width
// at the top. It is appended to controls_ under kCtlToolBar, so that find and targetCanAct can
// reach it.
ToolBar* HeadlessWindow::createToolBar(int toolBarId) {
    if (toolBar_) return toolBar_;
    const ToolBarTemplate* bar = findToolBar(toolBarId);
    if (!bar) return nullptr;
    ControlState state;
    state.id = kCtlToolBar;
    state.kind = ControlKind::ToolBar;
    state.rect = {0, 0, clientRect().width(), kHeadlessToolBarHeight};
    auto created = std::make_unique<HeadlessToolBar>(*this, std::move(state), *bar);
    toolBar_ = created.get();
    controls_.push_back(std::move(created));
    return toolBar_;
}

ToolBar* HeadlessWindow::toolBar() {
    return toolBar_;
}

// Only a visible tool bar takes space. For example, with a 28-pixel bar the free area's top moves
// down by 28.
Rect HeadlessWindow::clientRectFreeOfBars() const {
    Rect free = clientRect();
    if (toolBar_ && toolBar_->isVisible()) free.top += toolBar_->rect().height();
    return free;
}

// A hidden bar is left as it is. A visible one is stretched to the current client width and keeps
// its height.
void HeadlessWindow::layoutBars() {
    if (!toolBar_ || !toolBar_->isVisible()) return;
    toolBar_->move({0, 0, clientRect().width(), toolBar_->rect().height()});
}

// An id whose table cannot be found is stored as 0 rather than kept.
void HeadlessWindow::setAccelerators(int acceleratorTableId) {
    acceleratorTableId_ = findAccelerators(acceleratorTableId) ? acceleratorTableId : 0;
}

void HeadlessWindow::setIcon(int iconId) {
    iconId_ = iconId;
}
void HeadlessWindow::setFont(const FontSpec& font) {
    font_ = font;
}
void HeadlessWindow::acceptFiles(bool accept) {
    acceptsFiles_ = accept;
}
std::string HeadlessWindow::title() const {
    return title_;
}
void HeadlessWindow::setTitle(std::string_view title) {
    title_ = std::string(title);
}

// Answers the visibility before the call. Restore and Minimize send a Resize only when the
// minimised state actually changes; Hide and Show never send one, and Hide leaves minimized_ as it
// was.
bool HeadlessWindow::show(ShowCommand command) {
    bool wasVisible = visible_;
    switch (command) {
    case ShowCommand::Hide:
        visible_ = false;
        break;
    case ShowCommand::Show:
        visible_ = true;
        break;
    case ShowCommand::Restore:
        visible_ = true;
        if (minimized_) {
            minimized_ = false;
            deliver(resizeEvent(SizeKind::Restored, clientRect().size()));
        }
        break;
    case ShowCommand::Minimize:
        visible_ = true;
        if (!minimized_) {
            minimized_ = true;
            deliver(resizeEvent(SizeKind::Minimized, {}));
        }
        break;
    }
    return wasVisible;
}

bool HeadlessWindow::isVisible() const {
    return visible_;
}
bool HeadlessWindow::isMinimized() const {
    return minimized_;
}
Rect HeadlessWindow::windowRect() const {
    return rect_;
}

// Worked example: with a caption and a menu this is 8 + 20 + 20 = 48; with neither it is just the
// two frames, 8.
int HeadlessWindow::nonClientHeight() const {
    return 2 * kHeadlessFrame + ((template_.style & kWinCaption) ? kHeadlessCaption : 0) +
           (menu_ ? kHeadlessMenuBar : 0);
}

Size HeadlessWindow::nonClientSize() const {
    return {2 * kHeadlessFrame, nonClientHeight()};
}

// rect_ keeps the restored size even while minimised, so this answers the restored client size;
// each side is clamped at 0.
Size HeadlessWindow::clientSize() const {
    Size frame = nonClientSize();
    return {std::max(0, rect_.width() - frame.width), std::max(0, rect_.height() - frame.height)};
}

// nonClientHeight counts both horizontal frames, so one is taken back off. Example: with rect_ at
// {100, 100, ...}, a caption and a menu, the origin is (104, 144).
Point HeadlessWindow::clientOrigin() const {
    return {rect_.left + kHeadlessFrame, rect_.top + nonClientHeight() - kHeadlessFrame};
}

// The size is raised to the minimum and never goes below 0. Example: {50, -3} with a minimum of
// {80, 0} gives {80, 0}.
Size HeadlessWindow::clampToMinimum(Size size) const {
    return {std::max({size.width, minClient_.width, 0}),
            std::max({size.height, minClient_.height, 0})};
}

// The top-left corner stays fixed; only right and bottom move. A Resize is delivered only when the
// client size actually changes and the window is not minimised. While minimised the restored
// rectangle is updated silently.
void HeadlessWindow::setClientSize(Size size) {
    Size client = clampToMinimum(size);
    Size before = clientSize();
    Size frame = nonClientSize();
    rect_.right = rect_.left + client.width + frame.width;
    rect_.bottom = rect_.top + client.height + frame.height;
    Size after = clientSize();
    if (!minimized_ && after != before) deliver(resizeEvent(SizeKind::Restored, after));
}

void HeadlessWindow::setMinClientSize(Size size) {
    minClient_ = size;
}

// Each edge is scaled on its own axis; no offset is added.
Rect HeadlessWindow::mapDialogRect(const Rect& dialogUnits) const {
    return {dialogUnits.left * kHeadlessDluX, dialogUnits.top * kHeadlessDluY,
            dialogUnits.right * kHeadlessDluX, dialogUnits.bottom * kHeadlessDluY};
}

// The answer is the scripted choice for this window's template. After the platform is gone it is
// 0.
int HeadlessWindow::trackPopupMenu(std::span<const PopupMenuItem> items, Point point) {
    return platform_ ? platform_->scriptedPopup(template_.id, items, point) : 0;
}

// The modal loop is simulated in one pass. The owner is disabled, and the next scripted action, if
// any, plays the user. A close is then forced, and the result is returned. The owner is re-enabled
// only if it still exists.
int HeadlessWindow::runModal() {
    if (modal_) return kIdCancel; // already running: a second loop would never end
    modal_ = true;
    modalEnded_ = false;
    modalResult_ = kIdCancel;
    visible_ = true;
    minimized_ = false;
    if (owner_ && ownerAlive_ && *ownerAlive_) {
        ownerWasEnabled_ = owner_->enabled_;
        owner_->enabled_ = false;
    }

    // The local copy keeps the flag readable even if a handler destroys this window during the
    // script.
    std::shared_ptr<bool> alive = alive_;
    std::function<void(WindowDriver&)> user;
    if (platform_) user = platform_->nextModalScript();
    if (user) user(*this);
    // The user closes a dialog that the script left open; a window logic that
    // ignores Close is answered with Cancel, so that the loop always ends.
    if (*alive && !modalEnded_) deliver(makeEvent(EventKind::Close));
    // The window was destroyed inside the loop; no member may be touched, so Cancel is answered
    // directly.
    if (!*alive) return kIdCancel;
    if (!modalEnded_) endModal(kIdCancel);

    modal_ = false;
    visible_ = false;
    if (owner_ && ownerAlive_ && *ownerAlive_) owner_->enabled_ = ownerWasEnabled_;
    return modalResult_;
}

// The window is hidden on every call, even outside a modal loop. Only the first result of a loop
// is kept; later calls are ignored until the next runModal.
void HeadlessWindow::endModal(int result) {
    visible_ = false;
    if (!modal_ || modalEnded_) return;
    modalEnded_ = true;
    modalResult_ = result;
}

// --- Acting as the user

bool HeadlessWindow::deliver(const Event& event) {
    // The copy outlives this object if the handler deletes the window, so the answer stays
    // readable.
    std::shared_ptr<bool> alive = alive_;
    handler_.onEvent(*this, event);
    return *alive;
}

// Hidden, minimised or disabled windows refuse every user action. The owner of a running modal
// dialog is disabled, for example.
bool HeadlessWindow::userCanAct() const {
    return visible_ && !minimized_ && enabled_;
}

// The control must exist and be both visible and enabled, on top of the window accepting input.
bool HeadlessWindow::targetCanAct(int id) const {
    const HeadlessControlBase* c = find(id);
    return userCanAct() && c && c->state().visible && c->state().enabled;
}

// Unlike the other actions, a command is delivered without any visibility, enabled or menu check.
void HeadlessWindow::sendCommand(int command) {
    deliver(makeEvent(EventKind::Command, command));
}

// isItemEnabled is false for commands the menu does not hold, so unknown commands are refused too.
bool HeadlessWindow::chooseMenuItem(int command) {
    if (!userCanAct() || !menu_ || !menu_->isItemEnabled(command)) return false;
    deliver(makeEvent(EventKind::Command, command));
    return true;
}

// The tool bar control itself must be able to act, and the command must be an enabled button on
// it.
bool HeadlessWindow::clickToolButton(int command) {
    if (!toolBar_ || !targetCanAct(kCtlToolBar) || !toolBar_->hasButton(command) ||
        !toolBar_->isButtonEnabled(command))
        return false;
    deliver(makeEvent(EventKind::Command, command));
    return true;
}

// Accelerators come first. The first entry whose key and modifiers match exactly wins, even when
// the command has no menu item. Only unmodified keys then fall back to the dialog defaults.
bool HeadlessWindow::pressKey(Key key, std::uint32_t modifiers) {
    if (!userCanAct()) return false;
    if (const AcceleratorTable* table = findAccelerators(acceleratorTableId_)) {
        for (const Accelerator& a : table->entries) {
            if (a.key != key || a.modifiers != modifiers) continue;
            // A key whose menu item is disabled does nothing.
            if (menu_ && menu_->hasItem(a.command) && !menu_->isItemEnabled(a.command))
                return false;
            deliver(makeEvent(EventKind::Command, a.command));
            return true;
        }
    }
    // Past this point a key with any modifier has no meaning.
    if (modifiers != kModNone) return false;
    switch (key) {
    case Key::Enter:
        // Enter triggers the first visible, enabled push button with kStyleDefault, in creation
        // order. Without such a button nothing happens.
        for (const auto& c : controls_) {
            const ControlState& s = c->state();
            if (s.kind == ControlKind::PushButton && (s.style & kStyleDefault) && s.visible &&
                s.enabled) {
                deliver(makeEvent(EventKind::Command, s.id));
                return true;
            }
        }
        return false;
    case Key::Escape:
        // Escape needs a control with id kIdCancel that can act; a dialog without one ignores the
        // key.
        if (!targetCanAct(kIdCancel)) return false;
        deliver(makeEvent(EventKind::Command, kIdCancel));
        return true;
    case Key::F1:
        deliver(makeEvent(EventKind::Help));
        return true;
    default:
        return false;
    }
}

// The checkbox is toggled before the Command is delivered, so the handler reads the new state. A
// checkbox without kStyleAutoCheck is left for the handler to change.
bool HeadlessWindow::clickButton(int controlId) {
    if (!targetCanAct(controlId)) return false;
    HeadlessControlBase* c = find(controlId);
    auto* b = dynamic_cast<HeadlessButton*>(c);
    if (!b) return false;
    if (c->state().kind == ControlKind::CheckBox && c->hasStyle(kStyleAutoCheck))
        b->setChecked(!b->isChecked());
    deliver(makeEvent(EventKind::Command, controlId));
    return true;
}

// The row is selected whatever the style; only the SelectionChange notification depends on
// kStyleNotify.
bool HeadlessWindow::clickRow(int listId, int row) {
    if (!targetCanAct(listId)) return false;
    HeadlessControlBase* c = find(listId);
    auto* list = dynamic_cast<HeadlessListBox*>(c);
    if (!list || row < 0 || row >= list->count()) return false;
    list->click(row);
    if (c->hasStyle(kStyleNotify)) deliver(makeEvent(EventKind::SelectionChange, listId));
    return true;
}

// The first click's handler may destroy the window. In that case the call still counts as done,
// and nothing more is touched.
bool HeadlessWindow::doubleClickRow(int listId, int row) {
    std::shared_ptr<bool> alive = alive_;
    if (!clickRow(listId, row)) return false;
    if (!*alive) return true;
    // The control is looked up again instead of reusing an earlier pointer. DoubleClick, like the
    // click, is sent only to lists with kStyleNotify.
    HeadlessControlBase* c = find(listId);
    if (c && c->hasStyle(kStyleNotify)) deliver(makeEvent(EventKind::DoubleClick, listId));
    return true;
}

// Unlike clickRow, SelectionChange is always delivered; no style is required.
bool HeadlessWindow::selectComboRow(int comboId, int row) {
    if (!targetCanAct(comboId)) return false;
    auto* combo = dynamic_cast<HeadlessComboBox*>(find(comboId));
    if (!combo || row < 0 || row >= combo->count()) return false;
    combo->setCurrentSelection(row);
    deliver(makeEvent(EventKind::SelectionChange, comboId));
    return true;
}

// The whole text is replaced, truncated to the control's limit, and no event is delivered.
// Read-only edits refuse typing.
bool HeadlessWindow::typeText(int editId, std::string_view text) {
    if (!targetCanAct(editId)) return false;
    HeadlessControlBase* c = find(editId);
    auto* edit = dynamic_cast<HeadlessEdit*>(c);
    if (!edit || c->hasStyle(kStyleReadOnly)) return false;
    edit->type(text);
    return true;
}

// Only windows whose template has kWinResizable accept a drag. The size then passes through the
// minimum clamp in setClientSize.
bool HeadlessWindow::resizeByUser(int clientWidth, int clientHeight) {
    if (!userCanAct() || !(template_.style & kWinResizable)) return false;
    setClientSize({clientWidth, clientHeight});
    return true;
}

// The point is the centre of the control, or of the client rectangle when the id is 0. Example: a
// control at {20, 10, 100, 38} gives (60, 24). An unknown id is refused.
bool HeadlessWindow::requestContextMenu(int controlId) {
    Rect r = clientRect();
    if (controlId != 0) {
        const HeadlessControlBase* c = find(controlId);
        if (!c) return false;
        r = c->state().rect;
    }
    return requestContextMenu(controlId, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// An id of 0 means the window itself. Any other id must name a visible control, though unlike
// clicks it need not be enabled.
bool HeadlessWindow::requestContextMenu(int controlId, Point point) {
    if (!userCanAct()) return false;
    if (controlId != 0) {
        const HeadlessControlBase* c = find(controlId);
        if (!c || !c->state().visible) return false;
    }
    Event event = makeEvent(EventKind::ContextMenu, controlId);
    event.point = point;
    deliver(event);
    return true;
}

// An empty list is refused, as is a window that does not accept files.
bool HeadlessWindow::dropFiles(std::vector<std::string> paths) {
    if (!userCanAct() || !acceptsFiles_ || paths.empty()) return false;
    Event event = makeEvent(EventKind::DropFiles);
    event.paths = std::move(paths);
    deliver(event);
    return true;
}

// Only windows whose template has kWinSysMenu offer a close box.
bool HeadlessWindow::pressClose() {
    if (!userCanAct() || !(template_.style & kWinSysMenu)) return false;
    deliver(makeEvent(EventKind::Close));
    return true;
}

// --- Reading state

int HeadlessWindow::controlCount() const {
    return static_cast<int>(controls_.size());
}

// The index follows creation order, and a tool bar created later comes after the template
// controls. A copy is returned.
std::optional<ControlState> HeadlessWindow::controlStateAt(int index) const {
    if (index < 0 || index >= controlCount()) return std::nullopt;
    return controls_[static_cast<std::size_t>(index)]->state();
}

// Same lookup as state, but a copy, so it stays valid after the window goes away.
std::optional<ControlState> HeadlessWindow::controlState(int id) const {
    const ControlState* s = state(id);
    return s ? std::optional<ControlState>(*s) : std::nullopt;
}

// Points into the control itself, so the state is only valid while the window lives.
const ControlState* HeadlessWindow::state(int id) const {
    const HeadlessControlBase* c = find(id);
    return c ? &c->state() : nullptr;
}

std::optional<FontSpec> HeadlessWindow::font() const {
    return font_;
}
int HeadlessWindow::iconId() const {
    return iconId_;
}
int HeadlessWindow::acceleratorTableId() const {
    return acceleratorTableId_;
}
Size HeadlessWindow::minClientSize() const {
    return minClient_;
}
bool HeadlessWindow::acceptsFiles() const {
    return acceptsFiles_;
}
bool HeadlessWindow::isEnabled() const {
    return enabled_;
}
// This turns false as soon as endModal has run, even before runModal has returned.
bool HeadlessWindow::isModal() const {
    return modal_ && !modalEnded_;
}
// owner_ is never cleared; the shared flag tells whether it still exists.
Window* HeadlessWindow::owner() const {
    return ownerAlive_ && *ownerAlive_ ? owner_ : nullptr;
}

// Commands without a button on the tool bar have no tip, even if toolTipText would know one.
std::string HeadlessWindow::toolTip(int command) const {
    if (!toolBar_ || !toolBar_->hasButton(command)) return std::string();
    return std::string(toolTipText(command));
}

// Unknown ids and controls that are not list boxes answer RowState::None.
RowState HeadlessWindow::rowState(int listId, int row) const {
    auto* list = dynamic_cast<HeadlessListBox*>(find(listId));
    return list ? list->rowState(row) : RowState::None;
}

// ---------------------------------------------------------------------------
// Platform

HeadlessPlatform::~HeadlessPlatform() {
    // Windows that outlive their platform answer as if nothing was scripted.
    for (HeadlessWindow* w : windows_)
        w->platform_ = nullptr;
}

std::string_view HeadlessPlatform::name() const {
    return "headless";
}

// An unknown template gives null. Each created window is recorded, so window() can find it; its
// destructor removes it again.
std::unique_ptr<Window> HeadlessPlatform::createWindow(const CreateWindowArgs& args,
                                                       WindowHandler& handler) {
    const DialogTemplate* dialog = findDialog(args.templateId);
    if (!dialog) return nullptr;
    auto window = std::make_unique<HeadlessWindow>(*this, *dialog, args, handler);
    windows_.push_back(window.get());
    return window;
}

// Nothing is shown; the answer comes from the script, and the text is kept in ScriptedDriver's
// record.
int HeadlessPlatform::messageBox(std::string_view text) {
    return scriptedMessageBox(text);
}

// false selects the open dialog; saveFileName passes true.
std::optional<std::string> HeadlessPlatform::openFileName(const FileDialogArgs& args) {
    return scriptedFileDialog(false, args);
}

std::optional<std::string> HeadlessPlatform::saveFileName(const FileDialogArgs& args) {
    return scriptedFileDialog(true, args);
}

bool HeadlessPlatform::showHelp(std::string_view helpFile, int contextId) {
    return scriptedHelp(helpFile, contextId);
}

// The search runs from the back, so the most recently created window from that template wins.
HeadlessWindow* HeadlessPlatform::window(int templateId) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->templateId() == templateId) return *it;
    return nullptr;
}

const std::vector<HeadlessWindow*>& HeadlessPlatform::windows() const {
    return windows_;
}

std::unique_ptr<HeadlessPlatform> createHeadlessPlatform() {
    return std::make_unique<HeadlessPlatform>();
}

HeadlessPlatform* asHeadless(Platform* platform) {
    return dynamic_cast<HeadlessPlatform*>(platform);
}

std::unique_ptr<Platform> createHeadlessBackend() {
    return createHeadlessPlatform();
}

// Both members refer to the same object: the driver pointer stays valid only while the platform it
// came from is owned.
DrivenPlatform createHeadlessDriven() {
    auto platform = createHeadlessPlatform();
    PlatformDriver* driver = platform.get();
    return {std::move(platform), driver};
}

} // namespace mkr
