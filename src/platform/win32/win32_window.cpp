// The Win32 backend's windows: one dialog procedure for every window, the
// translation of native messages into the window logic's events, and the
// test driver's actions as the messages that a user's input makes.
#include "platform/win32/win32_backend.h"

#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_map>

namespace mkr::win32 {
namespace {

// Runs a modal dialog's scripted user inside its own loop (test driver).
constexpr UINT kMsgRunScript = WM_APP + 0x4D4B;

// Maps each native handle to its window object, so the one dialog procedure can find it. Entries
// are added at WM_INITDIALOG and removed by the destructor or at WM_NCDESTROY, whichever comes
// first. The function-local static is built on first use.
std::unordered_map<HWND, Win32Window*>& handles() {
    static std::unordered_map<HWND, Win32Window*> map;
    return map;
}

// Only the kind and the id are set; every other field of the event keeps its default value.
Event makeEvent(EventKind kind, int id = 0) {
    Event event;
    event.kind = kind;
    event.id = id;
    return event;
}

Rect toRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

// The one dialog procedure: finds the window of the handle and hands it the
// message.
INT_PTR CALLBACK dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG arrives while CreateDialogIndirectParamA is still running, and its lParam is
    // the object that the constructor passed in. Registering the handle here lets every later
    // message find the object, even those sent before the create call returns. Returning TRUE lets
    // the dialog manager set the default focus.
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<Win32Window*>(lParam);
        handles()[hwnd] = window;
        window->attach(hwnd);
        return TRUE;
    }
    // Messages for a handle that is not, or is no longer, in the map get the dialog's default
    // processing.
    Win32Window* window = Win32Window::fromHandle(hwnd);
    if (!window) return FALSE;
    LRESULT result = 0;
    // A false answer from the window means default dialog processing. A true answer means handled,
    // and the value in result becomes the message's reply.
    if (!window->onMessage(message, wParam, lParam, result)) return FALSE;
    // The window may be gone: its logic can close it from any event.
    if (IsWindow(hwnd)) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

// Returns null for a handle that was never registered or has already been removed.
Win32Window* Win32Window::fromHandle(HWND hwnd) {
    auto it = handles().find(hwnd);
    return it == handles().end() ? nullptr : it->second;
}

// Only records the handle. It runs inside the dialog procedure during creation, so hwnd_ is set
// before CreateDialogIndirectParamA returns; the constructor therefore tests hwnd_ rather than
// that call's return value.
void Win32Window::attach(HWND hwnd) {
    hwnd_ = hwnd;
}

// The owner is kept only if it is a Win32Window (dynamic_cast yields null otherwise). Its alive
// flag is shared here so that liveOwner() can later tell whether the owner has been destroyed.
Win32Window::Win32Window(Win32Platform& platform, const DialogTemplate& dialog,
                         const CreateWindowArgs& args, WindowHandler& handler)
    : platform_(&platform), template_(dialog), handler_(handler),
      owner_(dynamic_cast<Win32Window*>(args.owner)),
      ownerAlive_(owner_ ? owner_->alive_ : nullptr), alive_(std::make_shared<bool>(true)) {
    std::vector<WORD> memoryTemplate = buildDialogTemplate(dialog);
    HWND ownerHandle = owner_ ? owner_->hwnd_ : nullptr;
    CreateDialogIndirectParamA(thisModule(),
                               reinterpret_cast<LPCDLGTEMPLATEA>(memoryTemplate.data()),
                               ownerHandle, dialogProcedure, reinterpret_cast<LPARAM>(this));
    // If creation failed, hwnd_ stays null: the object then has no controls and ready_ stays
    // false, so deliver() passes nothing to the logic.
    if (!hwnd_) return;

    // The dialog manager made the controls in template order.
    HWND child = GetWindow(hwnd_, GW_CHILD);
    // Pairs each template entry with the next child in z-order, which relies on the children being
    // created in template order with no other child among them. If there are fewer children than
    // entries, the loop stops early and the remaining entries get no control object.
    for (const ControlTemplate& t : dialog.controls) {
        if (!child) break;
        std::unique_ptr<Win32ControlBase> c;
        switch (t.kind) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
            c = std::make_unique<Win32Button>(*this, child, t.id, t.kind, t.style);
            break;
        // Multiple-selection list boxes become Win32ListBox; single-selection ones become
        // Win32VirtualList.
        case ControlKind::ListBox:
            if (t.style & kStyleMultipleSel)
                c = std::make_unique<Win32ListBox>(*this, child, t.id, t.kind, t.style);
            else
                c = std::make_unique<Win32VirtualList>(*this, child, t.id, t.kind, t.style);
            break;
        case ControlKind::ComboBox:
            c = std::make_unique<Win32ComboBox>(*this, child, t.id, t.kind, t.style);
            break;
        case ControlKind::Edit:
            c = std::make_unique<Win32Edit>(*this, child, t.id, t.kind, t.style);
            break;
        default:
            // Every other kind becomes a Win32Static.
            c = std::make_unique<Win32Static>(*this, child, t.id, t.kind, t.style);
            break;
        }
        // Each control exactly where the template's edges map to.
        c->control().move(
            mapDialogRect({t.rect.x, t.rect.y, t.rect.x + t.rect.width, t.rect.y + t.rect.height}));
        // The move above turns the template's dialog-unit rect into pixels: for example x 10,
        // width 50 becomes left 10 and right 60 before mapDialogRect. Controls are stored in
        // template order, which controlStateAt's indexes follow.
        controls_.push_back(std::move(c));
        child = GetWindow(child, GW_HWNDNEXT);
    }

    // The bar is destroyed along with the window; Win32Menu only wraps its handle.
    if (const MenuTemplate* menu = findMenu(dialog.menuId)) {
        HMENU bar = buildMenu(*menu);
        SetMenu(hwnd_, bar);
        menu_ = std::make_unique<Win32Menu>(bar);
    }
    // The template's size is the client size, whatever the frame and menu.
    Rect client = mapDialogRect({0, 0, dialog.width, dialog.height});
    // Unowned windows are moved to 100,100 on the screen; owned ones keep the position the dialog
    // manager gave them. The client rect above is the template's size converted from dialog units.
    if (!owner_)
        SetWindowPos(hwnd_, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Runs after SetMenu so that outerSize() counts the menu bar in the frame.
    applyClientSize(client.size());
    // Seeds the size that clientSize() reports while the window is minimised.
    restoredClient_ = clientSize();
    // Set last, so the WM_SIZE and other messages caused during construction reach no window
    // logic.
    ready_ = true;
    if (args.visible) ShowWindow(hwnd_, SW_SHOW);
}

// Clearing the shared flag first lets every caller holding a copy (deliver, runModal, clickAt) see
// that the object is gone once the logic returns. If the window dies inside a running modal loop,
// the owner gets back its earlier enabled state here, because runModal returns early without
// restoring it.
Win32Window::~Win32Window() {
    *alive_ = false;
    if (modal_ && !modalEnded_ && liveOwner() && owner_->hwnd_)
        EnableWindow(owner_->hwnd_, ownerWasEnabled_ ? TRUE : FALSE);
    // std::erase removes every occurrence of this window from the platform's list.
    if (platform_) std::erase(platform_->windows_, this);
    if (hwnd_) {
        HWND hwnd = hwnd_;
        // The handle leaves the map before DestroyWindow, so the messages sent during destruction
        // find no object and get default processing.
        handles().erase(hwnd);
        hwnd_ = nullptr;
        DestroyWindow(hwnd); // its menu and controls with it
    }
    // Control objects are released only after their native windows are gone.
    controls_.clear();
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

// ---------------------------------------------------------------------------
// Messages

bool Win32Window::deliver(const Event& event) {
    // Before construction has finished, or once the handle is gone, nothing reaches the logic, and
    // the window counts as still alive.
    if (!ready_ || !hwnd_) return true;
    // Counts each delivered event; pressKey compares these counts to learn whether a key had any
    // effect.
    if (platform_) platform_->countEvent();
    // The copy keeps the flag alive even if the handler deletes this window. A false return tells
    // the caller that it must not touch any member.
    std::shared_ptr<bool> alive = alive_;
    handler_.onEvent(*this, event);
    return *alive;
}

Win32ControlBase* Win32Window::find(int id) const {
    // Controls bearing kIdStatic are never found by id, so they cannot be the target of driver
    // actions or control().
    if (id == kIdStatic) return nullptr;
    // Linear search; if two controls share an id, the first one in the list wins.
    for (const auto& c : controls_)
        if (c->controlId() == id) return c.get();
    return nullptr;
}

// Maps the sender of a WM_COMMAND or WM_NOTIFY to its control object.
Win32ControlBase* Win32Window::findByHandle(HWND hwnd) const {
    for (const auto& c : controls_)
        if (c->hwnd() == hwnd) return c.get();
    return nullptr;
}

// True only for an item that exists in the menu bar and is grayed; no menu or no such item gives
// false.
bool Win32Window::hasMenuItemDisabled(int command) const {
    return menu_ && menu_->hasItem(command) && !menu_->isItemEnabled(command);
}

bool Win32Window::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    // For control notifications lParam is the control's handle; for menus and accelerators it is
    // zero, and the code is 0 for a menu or 1 for an accelerator.
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        auto from = reinterpret_cast<HWND>(lParam);
        if (from) {
            Win32ControlBase* c = findByHandle(from);
            // A notification from a child not in controls_ gets default processing.
            if (!c) return false;
            switch (c->controlKind()) {
            case ControlKind::ToolBar:
                // For the tool bar, the id is the pressed button's command, not the bar's control
                // id.
                deliver(makeEvent(EventKind::Command, id));
                break;
            case ControlKind::ComboBox:
                // While quiet() is true, selection and double-click notifications reach no logic;
                // button and tool-bar clicks still do.
                if (code == CBN_SELCHANGE && !quiet())
                    deliver(makeEvent(EventKind::SelectionChange, c->controlId()));
                break;
            case ControlKind::ListBox:
                if (code == LBN_SELCHANGE && !quiet())
                    deliver(makeEvent(EventKind::SelectionChange, c->controlId()));
                else if (code == LBN_DBLCLK && !quiet())
                    deliver(makeEvent(EventKind::DoubleClick, c->controlId()));
                break;
            case ControlKind::PushButton:
            case ControlKind::CheckBox:
                // Check boxes report a click as a Command with their own control id, just as push
                // buttons do.
                if (code == BN_CLICKED) deliver(makeEvent(EventKind::Command, c->controlId()));
                break;
            default:
                break;
            }
            // Every notification from a known control counts as handled, so none of them gets
            // default processing.
            return true;
        }
        // The dialog manager answers Enter and Escape with IDOK and IDCANCEL
        // also when the window has no such button: nothing happens then.
        if ((id == IDOK || id == IDCANCEL) && !find(id)) return true;
        // An accelerator whose menu item is grayed does nothing.
        if (code == 1 && hasMenuItemDisabled(id)) return true;
        // A menu choice, or an accelerator whose item is enabled or absent from the menu bar,
        // becomes a Command with that id.
        deliver(makeEvent(EventKind::Command, id));
        return true;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // The tip control may ask in either the ANSI or the wide form, so both are answered.
        if (header->code == TTN_GETDISPINFOA || header->code == TTN_GETDISPINFOW) {
            // A tool-bar button's tip: the text after the line break of the
            // string that bears its command id.
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
            UINT_PTR id = header->idFrom;
            // With TTF_IDISHWND, idFrom holds a window handle; its control id stands in for the
            // command.
            if (info->uFlags & TTF_IDISHWND)
                id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
            // Id 0 means no command to look up: default processing.
            if (id == 0) return false;
            // Kept in a member so that the pointer handed back stays valid after this returns,
            // until the next request replaces it.
            tipText_ = std::string(toolTipText(static_cast<int>(id)));
            if (header->code == TTN_GETDISPINFOA) {
                info->lpszText = tipText_.data();
                info->hinst = nullptr;
            } else {
                auto* wide = reinterpret_cast<NMTTDISPINFOW*>(header);
                std::wstring text = widen(tipText_);
                // The wide form is copied into the fixed szText buffer, truncated to leave room
                // for the terminator: for an 80-character buffer and a 100-character tip, 79
                // characters and a zero.
                std::size_t n = std::min<std::size_t>(text.size(), std::size(wide->szText) - 1);
                std::copy_n(text.data(), n, wide->szText);
                wide->szText[n] = L'\0';
                wide->lpszText = wide->szText;
                wide->hinst = nullptr;
            }
            return true;
        }
        // Any other notification goes to its control, which sets the reply itself.
        if (Win32ControlBase* c = findByHandle(header->hwndFrom))
            return c->onNotify(header, result);
        return false;
    }
    case WM_SIZE: {
        Event event = makeEvent(EventKind::Resize);
        // Any wParam other than minimised or maximised counts as Restored.
        event.sizeKind = wParam == SIZE_MINIMIZED   ? SizeKind::Minimized
                         : wParam == SIZE_MAXIMIZED ? SizeKind::Maximized
                                                    : SizeKind::Restored;
        // The low and high words of lParam carry the new client width and height.
        event.clientSize = {LOWORD(lParam), HIWORD(lParam)};
        // Minimised sizes are not kept, so clientSize() while iconic reports the last real size.
        if (event.sizeKind != SizeKind::Minimized) restoredClient_ = event.clientSize;
        deliver(event);
        return true;
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Applies only once a minimum has been set. The minimum client size is turned into an
        // outer size with the current styles and menu; if only the height is set, the minimum
        // width becomes just the frame's width.
        if (minClient_.width > 0 || minClient_.height > 0) {
            Size outer = outerSize(minClient_);
            info->ptMinTrackSize = {outer.width, outer.height};
        }
        return true;
    }
    case WM_EXITSIZEMOVE:
        // The whole window, redrawn at once after the user's move or resize.
        RedrawWindow(hwnd_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return true;
    // Only the event is sent: whether the window closes is left to the logic.
    case WM_CLOSE:
        deliver(makeEvent(EventKind::Close));
        return true;
    case WM_CONTEXTMENU: {
        // wParam is the window under the right click. The loop walks up its parents until it
        // reaches a known control or the dialog itself; if none is found, the id 0 stands for the
        // window.
        auto under = reinterpret_cast<HWND>(wParam);
        Win32ControlBase* c = nullptr;
        for (HWND h = under; h && h != hwnd_ && !c; h = GetParent(h))
            c = findByHandle(h);
        Event event = makeEvent(EventKind::ContextMenu, c ? c->controlId() : 0);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (p.x == -1 && p.y == -1) { // from the keyboard: the control's centre
            // Example: a rect of 10,20,110,60 gives the point 60,40.
            Rect r = c ? c->clientRect() : clientRect();
            event.point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        } else {
            // A mouse click comes in screen coordinates and is turned into this window's client
            // coordinates.
            ScreenToClient(hwnd_, &p);
            event.point = {p.x, p.y};
        }
        deliver(event);
        return true;
    }
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        Event event = makeEvent(EventKind::DropFiles);
        // The index 0xFFFFFFFF asks for the number of files.
        UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The first call returns the name's length without its terminator; the buffer gets one
            // more place, and the string is then cut to the count actually copied.
            UINT n = DragQueryFileA(drop, i, nullptr, 0);
            std::string path(n + 1, '\0');
            n = DragQueryFileA(drop, i, path.data(), n + 1);
            path.resize(n);
            event.paths.push_back(std::move(path));
        }
        // The drop handle is freed here whoever created it, including dropFiles(). A drop with no
        // names sends no event.
        DragFinish(drop);
        if (!event.paths.empty()) deliver(event);
        return true;
    }
    case WM_SETFONT:
        // The window's own font (the dialog keeps only its template's).
        windowFont_ = reinterpret_cast<HFONT>(wParam);
        // Returning false lets the dialog's default processing handle the message as well.
        return false;
    case WM_GETFONT:
        // Without a font of its own, the window leaves the answer to the default processing.
        if (!windowFont_) return false;
        result = reinterpret_cast<LRESULT>(windowFont_);
        return true;
    case WM_HELP:
        deliver(makeEvent(EventKind::Help));
        // The reply TRUE tells the sender that help was handled.
        result = TRUE;
        return true;
    case WM_NCDESTROY:
        // Destroyed with its owner: the object stays until the logic drops it.
        handles().erase(hwnd_);
        // The object outlives its handle; every method that tests hwnd_ then does nothing.
        hwnd_ = nullptr;
        // Marks a running modal loop as over, so runModal leaves it with kIdCancel unless endModal
        // already stored a result.
        if (modal_) modalEnded_ = true;
        return false;
    case kMsgRunScript:
        // Posted by runModal when the platform is driven, so the script runs inside the modal
        // loop.
        runScript();
        return true;
    default:
        return false;
    }
}

bool Win32Window::preTranslate(MSG& message) {
    // A disabled window, such as the owner of a running modal dialog, takes no accelerators or
    // keys.
    if (!hwnd_ || !IsWindowEnabled(hwnd_)) return false;
    std::shared_ptr<bool> alive = alive_;
    // The accelerator's command may destroy the window, so the flag and the handle are checked
    // before going on.
    if (accelerators_ && TranslateAcceleratorA(hwnd_, accelerators_, &message)) return true;
    if (!*alive || !hwnd_) return true;
    // F1 with no Ctrl, Shift or Alt held (the high bit of GetKeyState means the key is down)
    // becomes WM_HELP, carrying the focused control's handle and id, and so a Help event.
    if (message.message == WM_KEYDOWN && message.wParam == VK_F1 &&
        !(GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_SHIFT) & 0x8000) &&
        !(GetKeyState(VK_MENU) & 0x8000)) {
        HELPINFO info{};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = message.hwnd;
        info.iCtrlId = GetDlgCtrlID(message.hwnd);
        GetCursorPos(&info.MousePos);
        SendMessageA(hwnd_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return true;
    }
    // The rest goes through the dialog manager's keyboard handling: Tab, Enter, Escape and
    // mnemonics.
    return IsDialogMessageA(hwnd_, &message) != 0;
}

// ---------------------------------------------------------------------------
// Window

int Win32Window::templateId() const {
    // The id of the template this window was built from.
    return template_.id;
}

Control* Win32Window::control(int id) {
    Win32ControlBase* c = find(id);
    return c ? &c->control() : nullptr;
}

void Win32Window::offsetChildren(int dx, int dy) {
    // Moves every child, including the tool bar, by dx and dy. GetWindowRect gives screen
    // coordinates, and MapWindowPoints turns the rect's two corners into client coordinates.
    // Children are moved without redrawing, and the whole window is invalidated once at the end.
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

Menu* Win32Window::menuBar() {
    return menu_.get();
}

ToolBar* Win32Window::createToolBar(int toolBarId) {
    // A window has at most one tool bar: later calls return it whatever id they pass. Null is
    // returned if the template is unknown, the window is gone or creation fails.
    if (toolBar_) return toolBar_;
    const ToolBarTemplate* bar = findToolBar(toolBarId);
    if (!bar || !hwnd_) return nullptr;
    HWND handle = CreateWindowExA(0, TOOLBARCLASSNAMEA, "",
                                  WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                                      CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
                                  0, 0, 0, 0, hwnd_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCtlToolBar)),
                                  thisModule(), nullptr);
    if (!handle) return nullptr;
    // Kept in controls_ so that findByHandle routes its commands (the ToolBar case) and
    // notifications, and find(kCtlToolBar) reaches it.
    auto created = std::make_unique<Win32ToolBar>(*this, handle, *bar);
    toolBar_ = created.get();
    controls_.push_back(std::move(created));
    // CCS_NORESIZE and CCS_NOPARENTALIGN leave the placement to this code: full client width at
    // the top, at the bar's own height.
    MoveWindow(handle, 0, 0, clientSize().width, toolBar_->barHeight(), TRUE);
    return toolBar_;
}

ToolBar* Win32Window::toolBar() {
    return toolBar_;
}

Rect Win32Window::clientRectFreeOfBars() const {
    // The client area below a visible tool bar.
    Rect free = clientRect();
    if (toolBar_ && toolBar_->isVisible()) free.top += toolBar_->rect().height();
    return free;
}

void Win32Window::layoutBars() {
    // Keeps a visible bar as wide as the client area; a hidden one is left as it is.
    if (!toolBar_ || !toolBar_->isVisible()) return;
    MoveWindow(toolBar_->hwnd(), 0, 0, clientSize().width, toolBar_->rect().height(), TRUE);
}

void Win32Window::setAccelerators(int acceleratorTableId) {
    const AcceleratorTable* table = findAccelerators(acceleratorTableId);
    // The old table is destroyed even if the new id is unknown. The id is then recorded only on
    // success and is 0 otherwise.
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    accelerators_ = table ? buildAccelerators(*table) : nullptr;
    acceleratorTableId_ = accelerators_ ? acceleratorTableId : 0;
}

void Win32Window::setIcon(int iconId) {
    // Only kIconMarkers is supported; any other id is ignored.
    if (iconId != kIconMarkers || !hwnd_) return;
    // Both icons are built once, at the system's big and small sizes, and destroyed with the
    // window.
    if (!bigIcon_) bigIcon_ = buildWindowIcon(GetSystemMetrics(SM_CXICON));
    if (!smallIcon_) smallIcon_ = buildWindowIcon(GetSystemMetrics(SM_CXSMICON));
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    iconId_ = iconId;
}

void Win32Window::setFont(const FontSpec& font) {
    // Nothing happens if the platform has no handle for the spec. The message reaches onMessage,
    // which records windowFont_.
    if (HFONT handle = platform_->font(font))
        SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
}

void Win32Window::acceptFiles(bool accept) {
    DragAcceptFiles(hwnd_, accept ? TRUE : FALSE);
}

std::string Win32Window::title() const {
    // Titles longer than 511 characters come back truncated.
    char text[512] = {};
    GetWindowTextA(hwnd_, text, sizeof text);
    return text;
}

void Win32Window::setTitle(std::string_view title) {
    SetWindowTextA(hwnd_, std::string(title).c_str());
}

bool Win32Window::show(ShowCommand command) {
    // Returns the visibility from before the command, not after it.
    bool wasVisible = isVisible();
    if (!hwnd_) return wasVisible;
    switch (command) {
    case ShowCommand::Hide:
        ShowWindow(hwnd_, SW_HIDE);
        break;
    case ShowCommand::Show:
        ShowWindow(hwnd_, SW_SHOW);
        break;
    case ShowCommand::Restore:
        // SW_RESTORE is used only when the window is minimised, so a maximised window stays
        // maximised.
        ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
        break;
    case ShowCommand::Minimize:
        ShowWindow(hwnd_, SW_MINIMIZE);
        break;
    }
    return wasVisible;
}

bool Win32Window::isVisible() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}

bool Win32Window::isMinimized() const {
    return hwnd_ && IsIconic(hwnd_);
}

Size Win32Window::clientSize() const {
    if (!hwnd_) return {};
    // GetClientRect gives no useful size while the window is iconic, so the last restored size is
    // reported instead.
    if (IsIconic(hwnd_)) return restoredClient_;
    RECT r{};
    GetClientRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

Size Win32Window::outerSize(Size client) const {
    // AdjustWindowRectEx adds the frame, the caption and a one-line menu bar. Without a handle the
    // client size comes back unchanged.
    RECT r{0, 0, client.width, client.height};
    if (hwnd_)
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)),
                           menu_ ? TRUE : FALSE,
                           static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

void Win32Window::applyClientSize(Size size) {
    Size outer = outerSize(size);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps onto a second line takes more than the frame
    // computation allowed for: correct once by what is missing.
    if (!hwnd_ || IsIconic(hwnd_)) return;
    // Example: 300 was asked for and 281 is got, at the right width; the outer height then grows
    // by 19.
    Size got = clientSize();
    if (got.height != size.height && got.width == size.width)
        SetWindowPos(hwnd_, nullptr, 0, 0, outer.width, outer.height + (size.height - got.height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::setClientSize(Size size) {
    if (!hwnd_) return;
    // Clamped to the minimum and to zero: -5 by 100 with a minimum of 200 by 0 becomes 200 by 100.
    size = {std::max({size.width, minClient_.width, 0}),
            std::max({size.height, minClient_.height, 0})};
    if (IsIconic(hwnd_)) {
        // Minimised: the size it will be restored to.
        WINDOWPLACEMENT placement{};
        // The normal-position rect keeps its top-left corner and gets the new outer size.
        // restoredClient_ is set by hand because no WM_SIZE with that size arrives until the
        // window is restored.
        placement.length = sizeof placement;
        GetWindowPlacement(hwnd_, &placement);
        Size outer = outerSize(size);
        placement.rcNormalPosition.right = placement.rcNormalPosition.left + outer.width;
        placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + outer.height;
        SetWindowPlacement(hwnd_, &placement);
        restoredClient_ = size;
        return;
    }
    applyClientSize(size);
}

void Win32Window::setMinClientSize(Size size) {
    minClient_ = size;
}

// Dialog units are converted to pixels by the window's dialog font; without a handle they come
// back unchanged.
Rect Win32Window::mapDialogRect(const Rect& dialogUnits) const {
    RECT r{dialogUnits.left, dialogUnits.top, dialogUnits.right, dialogUnits.bottom};
    if (hwnd_) MapDialogRect(hwnd_, &r);
    return toRect(r);
}

int Win32Window::trackPopupMenu(std::span<const PopupMenuItem> items, Point point) {
    // When driven, the script picks the answer and no native menu appears.
    if (platform_->driven()) return platform_->scriptedPopup(template_.id, items, point);
    HMENU menu = CreatePopupMenu();
    for (const PopupMenuItem& item : items) {
        // A command of 0 stands for a separator.
        if (item.command == 0)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(menu, MF_STRING | (item.enabled ? 0 : MF_GRAYED),
                        static_cast<UINT_PTR>(item.command), std::string(item.text).c_str());
    }
    POINT p{point.x, point.y};
    ClientToScreen(hwnd_, &p);
    // With TPM_RETURNCMD and TPM_NONOTIFY, the choice comes back only as the return value (0 if
    // the menu is dismissed); no WM_COMMAND is sent.
    int command = static_cast<int>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    return command;
}

int Win32Window::runModal() {
    // Already modal, or no window: Cancel at once.
    if (modal_ || !hwnd_) return kIdCancel; // a second loop would never end
    modal_ = true;
    modalEnded_ = false;
    modalResult_ = kIdCancel;
    Win32Window* ownerWindow = liveOwner();
    HWND ownerHandle = ownerWindow ? ownerWindow->hwnd_ : nullptr;
    if (ownerHandle) {
        // The owner's earlier state is restored exactly, so an owner that was already disabled by
        // an outer modal stays disabled.
        ownerWasEnabled_ = IsWindowEnabled(ownerHandle) != 0;
        EnableWindow(ownerHandle, FALSE);
    }
    ShowWindow(hwnd_, SW_SHOW);
    // The script runs from inside this loop once the posted message is dispatched.
    if (platform_->driven()) {
        script_ = platform_->nextModalScript();
        PostMessageA(hwnd_, kMsgRunScript, 0, 0);
    }
    std::shared_ptr<bool> alive = alive_;
    MSG msg;
    // The loop ends when the object is destroyed, the handle is gone (WM_NCDESTROY), or endModal
    // has run.
    while (*alive && hwnd_ && !modalEnded_) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // A GetMessage error also ends the loop.
        if (got == -1) break;
        if (got == 0) { // the host is quitting: leave the loop, and its loop the message
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // If the object was destroyed, no member may be touched; the destructor has already restored
    // the owner.
    if (!*alive) return kIdCancel;
    if ((ownerWindow = liveOwner()) && ownerWindow->hwnd_)
        EnableWindow(ownerWindow->hwnd_, ownerWasEnabled_ ? TRUE : FALSE);
    // The dialog is hidden, not destroyed, so it can be run again.
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    modal_ = false;
    bool ended = modalEnded_;
    modalEnded_ = false;
    // A loop left by WM_QUIT or an error gives Cancel. One ended by WM_NCDESTROY gives
    // modalResult_, which stays kIdCancel unless endModal ran first.
    return ended ? modalResult_ : kIdCancel;
}

void Win32Window::endModal(int result) {
    // Outside a running loop, or after the loop has ended, this only hides the window; the first
    // result stored is kept.
    if (!modal_ || modalEnded_) {
        if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    modalEnded_ = true;
    modalResult_ = result;
    // GetMessageA would otherwise wait for the next input before the loop rechecks its condition.
    if (hwnd_) PostMessageA(hwnd_, WM_NULL, 0, 0); // wakes the loop
}

void Win32Window::runScript() {
    std::shared_ptr<bool> alive = alive_;
    // Moved out before it runs, so that a modal dialog the script opens can take its own script;
    // the alive copy covers a script that closes this window.
    std::function<void(WindowDriver&)> user = std::move(script_);
    script_ = nullptr;
    if (user) user(*this);
    // The user closes a dialog that the script left open; a window logic
    // that ignores Close is answered with Cancel, so that the loop ends.
    if (*alive && modal_ && !modalEnded_) deliver(makeEvent(EventKind::Close));
    // A window logic that ignores Close is answered with Cancel, so the loop can end.
    if (*alive && modal_ && !modalEnded_) endModal(kIdCancel);
}

// ---------------------------------------------------------------------------
// The test driver: the user's actions as the messages their input makes

void Win32Window::pump() {
    // What the host's loop does: the thread's hook sees each message first.
    MSG msg;
    // Drains the whole queue, including messages the handlers post as they run.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is posted again, so that the host's loop still sees it.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool Win32Window::userCanAct() const {
    // A window that is hidden, minimised or disabled, for example by a modal child, cannot be
    // acted on.
    return hwnd_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_) && IsWindowEnabled(hwnd_);
}

bool Win32Window::targetCanAct(int id) const {
    const Win32ControlBase* c = find(id);
    // The control must exist, carry WS_VISIBLE in its own style and be enabled, inside a window
    // the user can act on.
    return userCanAct() && c && (GetWindowLongA(c->hwnd(), GWL_STYLE) & WS_VISIBLE) &&
           IsWindowEnabled(c->hwnd());
}

void Win32Window::focusInside() {
    HWND focus = GetFocus();
    // Focus that is already inside the window is left where it is; otherwise the window is
    // activated and the first tab stop, or the window itself, takes the focus.
    if (focus && (focus == hwnd_ || IsChild(hwnd_, focus))) return;
    SetActiveWindow(hwnd_);
    HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    SetFocus(first ? first : hwnd_);
}

bool Win32Window::clickAt(HWND target, POINT point, bool twice) {
    // Returns false if the window was destroyed by the click. The second press of a double click
    // is sent only if both the object and the target survived the first.
    std::shared_ptr<bool> alive = alive_;
    LPARAM at = MAKELPARAM(point.x, point.y);
    // The release waits in the queue, where a control that tracks the
    // mouse after the press finds it.
    PostMessageA(target, WM_LBUTTONUP, 0, at);
    SendMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    pump();
    if (twice && *alive && IsWindow(target)) {
        PostMessageA(target, WM_LBUTTONUP, 0, at);
        SendMessageA(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        pump();
    }
    return *alive;
}

void Win32Window::sendCommand(int command) {
    // Sent with no checks, with code 0 as if from a menu.
    if (hwnd_) SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

bool Win32Window::chooseMenuItem(int command) {
    // Only an enabled item of the menu bar is chosen; the command then reaches onMessage as a menu
    // choice.
    if (!userCanAct() || !menu_ || !menu_->isItemEnabled(command)) return false;
    SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
}

bool Win32Window::clickToolButton(int command) {
    // The tool bar must be visible and enabled, and the button must exist and be enabled.
    if (!toolBar_ || !targetCanAct(kCtlToolBar) || !toolBar_->hasButton(command) ||
        !toolBar_->isButtonEnabled(command))
        return false;
    RECT r{};
    // TB_GETRECT takes the button's command id and fills in its rect in the bar's client
    // coordinates, whose centre is then clicked.
    SendMessageA(toolBar_->hwnd(), TB_GETRECT, static_cast<WPARAM>(command),
                 reinterpret_cast<LPARAM>(&r));
    clickAt(toolBar_->hwnd(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, false);
    return true;
}

bool Win32Window::pressKey(Key key, std::uint32_t modifiers) {
    // Without a window the user can act on, or without a platform, no key is pressed.
    if (!userCanAct() || !platform_) return false;
    focusInside();
    // The key goes to the focused control, or to the window if the focus lies elsewhere.
    HWND target = GetFocus();
    if (!target || (target != hwnd_ && !IsChild(hwnd_, target))) target = hwnd_;
    // The modifiers held down while the key is pressed.
    BYTE saved[256] = {}, held[256] = {};
    // The faked modifier state lets GetKeyState in the handlers, in the F1 test and in accelerator
    // translation see the requested keys. The real state is restored after the pump.
    GetKeyboardState(saved);
    std::copy(std::begin(saved), std::end(saved), std::begin(held));
    // Both the generic and the left-hand key codes are set, for handlers that test either of them.
    auto hold = [&](int vk, bool down) { held[vk] = down ? 0x80 : 0; };
    hold(VK_CONTROL, modifiers & kModCtrl);
    hold(VK_LCONTROL, modifiers & kModCtrl);
    hold(VK_SHIFT, modifiers & kModShift);
    hold(VK_LSHIFT, modifiers & kModShift);
    hold(VK_MENU, modifiers & kModAlt);
    hold(VK_LMENU, modifiers & kModAlt);
    SetKeyboardState(held);
    Win32Platform& platform = *platform_;
    // The event count before the press; it is compared after the pump.
    unsigned long long before = platform.eventCount();
    UINT vk = virtualKey(key);
    // The scan code goes into bits 16 to 23 of lParam, and the repeat count of 1 into its low
    // word.
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16;
    bool alt = modifiers & kModAlt;
    // Alt turns the key into a system key and sets bit 29, the context code. The key-up message
    // also sets bits 30 and 31, previous state and transition. Both are posted, so that pump()
    // dispatches them as the host's loop would.
    PostMessageA(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, scan | 1 | (alt ? 1 << 29 : 0));
    PostMessageA(target, alt ? WM_SYSKEYUP : WM_KEYUP, vk,
                 scan | 1 | static_cast<LPARAM>(0xC0000000) | (alt ? 1 << 29 : 0));
    // The return value is true only if the logic got at least one event during the pump.
    pump();
    SetKeyboardState(saved);
    // It happened when the window logic got an event from it.
    return platform.eventCount() != before;
}

bool Win32Window::clickButton(int controlId) {
    // Only visible, enabled push buttons and check boxes can be clicked.
    if (!targetCanAct(controlId)) return false;
    Win32ControlBase* c = find(controlId);
    if (!c ||
        (c->controlKind() != ControlKind::PushButton && c->controlKind() != ControlKind::CheckBox))
        return false;
    std::shared_ptr<bool> alive = alive_;
    // BM_CLICK makes the button send its parent BN_CLICKED, which becomes a Command event. The
    // pump is skipped if the click destroyed the window.
    SendMessageA(c->hwnd(), BM_CLICK, 0, 0);
    if (*alive) pump();
    return true;
}

bool Win32Window::clickRowOf(int listId, int row, bool twice) {
    // Only virtual lists and list boxes have rows; the click fails where the list gives no point
    // for the row.
    if (!targetCanAct(listId)) return false;
    Win32ControlBase* c = find(listId);
    POINT p{};
    if (auto* list = dynamic_cast<Win32VirtualList*>(c)) {
        if (!list->rowPoint(row, p)) return false;
    } else if (auto* box = dynamic_cast<Win32ListBox*>(c)) {
        if (!box->rowPoint(row, p)) return false;
    } else {
        return false;
    }
    clickAt(c->hwnd(), p, twice);
    return true;
}

bool Win32Window::clickRow(int listId, int row) {
    return clickRowOf(listId, row, false);
}

bool Win32Window::doubleClickRow(int listId, int row) {
    return clickRowOf(listId, row, true);
}

bool Win32Window::selectComboRow(int comboId, int row) {
    if (!targetCanAct(comboId)) return false;
    auto* combo = dynamic_cast<Win32ComboBox*>(find(comboId));
    // Rows outside 0 to count-1 are refused.
    if (!combo || row < 0 || row >= combo->count()) return false;
    // The user's pick in the drop-down list: the selection, then the
    // notification that the combo box sends its parent for it.
    SendMessageA(combo->hwnd(), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // CB_SETCURSEL sends no notification itself, so the WM_COMMAND a user's pick would cause is
    // sent by hand; it becomes SelectionChange unless quiet() holds.
    SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->hwnd()));
    return true;
}

bool Win32Window::typeText(int editId, std::string_view text) {
    if (!targetCanAct(editId)) return false;
    // Only visible, enabled edits without the read-only style take text.
    auto* edit = dynamic_cast<Win32Edit*>(find(editId));
    if (!edit || edit->hasStyle(kStyleReadOnly)) return false;
    HWND h = edit->hwnd();
    SetFocus(h);
    // The old text is selected and cleared first, so the typed text replaces it.
    SendMessageA(h, EM_SETSEL, 0, -1);
    SendMessageA(h, WM_CLEAR, 0, 0);
    // Typed one character at a time: the field holds them to its limit.
    for (char c : text)
        SendMessageA(h, WM_CHAR, static_cast<unsigned char>(c), 1);
    return true;
}

bool Win32Window::resizeByUser(int clientWidth, int clientHeight) {
    // Only a window with a sizing frame, in a state the user can act on, can be resized.
    if (!userCanAct() || !(GetWindowLongA(hwnd_, GWL_STYLE) & WS_THICKFRAME)) return false;
    std::shared_ptr<bool> alive = alive_;
    SendMessageA(hwnd_, WM_ENTERSIZEMOVE, 0, 0);
    // The frame is dragged no smaller than the window's minimum tracking size.
    MINMAXINFO limits{};
    // onMessage fills the limits only when a minimum has been set; otherwise they stay zero and
    // the requested size is not clamped.
    SendMessageA(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    Size outer = outerSize({clientWidth, clientHeight});
    // Example: a requested outer width of 200 against a minimum tracking width of 300 gives 300.
    outer.width = std::max<int>(outer.width, limits.ptMinTrackSize.x);
    outer.height = std::max<int>(outer.height, limits.ptMinTrackSize.y);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The closing message, and with it the redraw, comes only if the window survived the WM_SIZE.
    if (*alive && hwnd_) SendMessageA(hwnd_, WM_EXITSIZEMOVE, 0, 0);
    return true;
}

bool Win32Window::requestContextMenu(int controlId) {
    // A control id of 0 stands for the window itself; the click lands at the centre of the chosen
    // rect.
    Rect r = clientRect();
    if (controlId != 0) {
        const Win32ControlBase* c = find(controlId);
        if (!c) return false;
        r = c->clientRect();
    }
    return requestContextMenu(controlId, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

bool Win32Window::requestContextMenu(int controlId, Point point) {
    // A control must exist and carry WS_VISIBLE in its own style.
    if (!userCanAct()) return false;
    HWND under = hwnd_;
    if (controlId != 0) {
        const Win32ControlBase* c = find(controlId);
        if (!c || !(GetWindowLongA(c->hwnd(), GWL_STYLE) & WS_VISIBLE)) return false;
        under = c->hwnd();
    }
    POINT p{point.x, point.y};
    // The point is given in client coordinates and turned into screen coordinates, which is what
    // the real message carries.
    ClientToScreen(hwnd_, &p);
    // What a control's default processing hands its parent on a right click.
    SendMessageA(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(under), MAKELPARAM(p.x, p.y));
    return true;
}

bool Win32Window::dropFiles(std::vector<std::string> paths) {
    // Only a window with WS_EX_ACCEPTFILES takes a drop, and an empty list is refused.
    if (!userCanAct() || !acceptsFiles() || paths.empty()) return false;
    // The shell's drop: a DROPFILES block of zero-terminated names.
    std::string names;
    // Empty paths are skipped. The list ends with one more zero, so it is double-terminated.
    for (const std::string& path : paths)
        if (!path.empty()) names += path + '\0';
    // If every path was empty, true comes back and no message is sent.
    if (names.empty()) return true; // nothing with a name was dropped
    names += '\0';
    // GHND gives moveable, zero-filled memory. WM_DROPFILES handling frees it through DragFinish.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    if (!block) return false;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is the offset of the names from the block's start; they follow the header directly,
    // as ANSI text, since fWide is FALSE.
    drop->pFiles = sizeof(DROPFILES);
    // The drop point is the centre of the client area.
    drop->pt = {clientSize().width / 2, clientSize().height / 2};
    drop->fNC = FALSE;
    drop->fWide = FALSE;
    std::copy(names.begin(), names.end(), reinterpret_cast<char*>(drop + 1));
    GlobalUnlock(block);
    SendMessageA(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    return true;
}

bool Win32Window::pressClose() {
    // Only a window with a system menu, and so a close box, can be closed this way.
    if (!userCanAct() || !(GetWindowLongA(hwnd_, GWL_STYLE) & WS_SYSMENU)) return false;
    // The default processing of SC_CLOSE sends WM_CLOSE, which becomes a Close event.
    SendMessageA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

// --- Readings

std::optional<ControlState> Win32Window::stateOf(const Win32ControlBase& c) const {
    // The const_cast is needed because control() is not const. Only edits fill in tab stops, text
    // limit and first visible line.
    ControlState s;
    auto& control = const_cast<Win32ControlBase&>(c).control();
    s.id = c.controlId();
    s.kind = c.controlKind();
    s.style = c.style();
    s.text = control.text();
    s.rect = control.rect();
    s.visible = control.isVisible();
    s.enabled = control.isEnabled();
    s.font = c.fontSpec();
    if (auto* edit = dynamic_cast<const Win32Edit*>(&c)) {
        s.tabStops = edit->tabStops();
        s.textLimit = edit->textLimit();
        s.firstVisibleLine = edit->firstVisibleLine();
    }
    return s;
}

int Win32Window::controlCount() const {
    return static_cast<int>(controls_.size());
}

std::optional<ControlState> Win32Window::controlStateAt(int index) const {
    // Indexes follow controls_: template order, then the tool bar if one was created.
    if (index < 0 || index >= controlCount()) return std::nullopt;
    return stateOf(*controls_[static_cast<std::size_t>(index)]);
}

// How the list drew the row (its custom draw records it), not what the
// source says.
RowState Win32Window::rowState(int listId, int row) const {
    // Lists of other kinds, and unknown ids, give RowState::None.
    auto* list = dynamic_cast<Win32VirtualList*>(find(listId));
    return list ? list->drawnState(row) : RowState::None;
}

std::optional<ControlState> Win32Window::controlState(int id) const {
    const Win32ControlBase* c = find(id);
    return c ? stateOf(*c) : std::nullopt;
}

std::optional<FontSpec> Win32Window::font() const {
    if (!hwnd_ || !platform_) return std::nullopt;
    // WM_GETFONT answers with the window's own font if one was set, or otherwise with the dialog's
    // default answer.
    return platform_->specOf(reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
}

int Win32Window::iconId() const {
    // The id counts only while a big icon is actually set on the window.
    return hwnd_ && SendMessageA(hwnd_, WM_GETICON, ICON_BIG, 0) ? iconId_ : 0;
}

int Win32Window::acceleratorTableId() const {
    return acceleratorTableId_;
}

Size Win32Window::minClientSize() const {
    // As the frame asks for it, less the frame.
    if (!hwnd_) return minClient_;
    // The minimum tracking size, less the frame of an empty client area.
    MINMAXINFO limits{};
    SendMessageA(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    Size frame = outerSize({0, 0});
    return {static_cast<int>(limits.ptMinTrackSize.x) - frame.width,
            static_cast<int>(limits.ptMinTrackSize.y) - frame.height};
}

bool Win32Window::acceptsFiles() const {
    return hwnd_ && (GetWindowLongA(hwnd_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

bool Win32Window::isEnabled() const {
    return hwnd_ && IsWindowEnabled(hwnd_);
}

bool Win32Window::isModal() const {
    return modal_ && !modalEnded_;
}

Window* Win32Window::owner() const {
    return liveOwner();
}

Win32Window* Win32Window::liveOwner() const {
    // Null when there is no owner or once the owner has been destroyed.
    return ownerAlive_ && *ownerAlive_ ? owner_ : nullptr;
}

std::string Win32Window::toolTip(int command) const {
    // No tool bar, or no such button: an empty string.
    if (!toolBar_ || !toolBar_->hasButton(command)) return std::string();
    // The question the tool bar's tip control asks the window.
    NMTTDISPINFOA info{};
    // The request is built as the bar's tip control would send it and goes through onMessage's
    // tool-tip branch, which sets lpszText to the window's stored text for the ANSI form.
    info.hdr.hwndFrom =
        reinterpret_cast<HWND>(SendMessageA(toolBar_->hwnd(), TB_GETTOOLTIPS, 0, 0));
    info.hdr.idFrom = static_cast<UINT_PTR>(command);
    info.hdr.code = TTN_GETDISPINFOA;
    SendMessageA(hwnd_, WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
    // The branch answers with lpszText; szText is read only if no pointer was set.
    if (info.lpszText) return info.lpszText;
    return info.szText;
}

} // namespace mkr::win32
