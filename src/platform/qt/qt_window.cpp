// The Qt backend's windows and platform.
#include "glyphs.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_list.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace mkr::qt {
namespace {

// Counts how deeply deliver() calls are nested; the destructor reads it to choose deleteLater over
// an immediate delete while a handler may still be running inside one of the widget's Qt event
// handlers.
int deliveryDepth = 0;
// The number of events handed to any window's handler since the module was loaded, read through
// deliveredEvents(); it only ever grows.
std::uint64_t delivered = 0;

// Only kind and id are set; the other fields keep their defaults, and callers fill sizeKind,
// clientSize, paths or point as the kind needs.
Event makeEvent(EventKind kind, int id = 0) {
    Event e;
    e.kind = kind;
    e.id = id;
    return e;
}

// MulDiv, rounding halves away from zero.
int scale(int value, int numerator, int denominator) {
    // Widening to long long keeps value times numerator from overflowing int before the division.
    // Example: scale(7, 6, 4) has product 42 and half 2, so (42 + 2) / 4 = 11; scale(-7, 6, 4)
    // gives -((42 + 2) / 4) = -11, so negatives round the same way as positives.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

// Push buttons and check boxes share QtButton; static text, group boxes, tool bar entries and any
// kind not listed fall through to QtStatic.
std::unique_ptr<QtControlBase> makeControl(QtWindow& window, const ControlTemplate& t) {
    switch (t.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
        return std::make_unique<QtButton>(window, t);
    case ControlKind::ListBox:
        return std::make_unique<QtListBox>(window, t);
    case ControlKind::ComboBox:
        return std::make_unique<QtComboBox>(window, t);
    case ControlKind::Edit:
        return std::make_unique<QtEdit>(window, t);
    case ControlKind::Static:
    case ControlKind::GroupBox:
    case ControlKind::ToolBar:
        break;
    }
    return std::make_unique<QtStatic>(window, t);
}

// Enter, Escape and Delete are mapped by name, and F1 to F12 by their offset from Key_F1, so
// Key::F1 + 4 becomes Qt::Key_F1 + 4. Every other value passes through unchanged.
Qt::Key qtKey(Key key) {
    switch (key) {
    case Key::Enter:
        return Qt::Key_Return;
    case Key::Escape:
        return Qt::Key_Escape;
    case Key::Delete:
        return Qt::Key_Delete;
    default:
        break;
    }
    int k = static_cast<int>(key);
    if (k >= static_cast<int>(Key::F1) && k <= static_cast<int>(Key::F12))
        return static_cast<Qt::Key>(Qt::Key_F1 + (k - static_cast<int>(Key::F1)));
    return static_cast<Qt::Key>(k); // letters and digits: their character codes
}

} // namespace

std::uint64_t deliveredEvents() {
    return delivered;
}

Qt::Key keyToQt(Key key) {
    return qtKey(key);
}

// Builds the Qt modifiers one bit at a time; bits other than Ctrl, Shift and Alt are dropped, and
// 0 yields no modifiers.
Qt::KeyboardModifiers modifiersToQt(std::uint32_t modifiers) {
    Qt::KeyboardModifiers m;
    if (modifiers & kModCtrl) m |= Qt::ControlModifier;
    if (modifiers & kModShift) m |= Qt::ShiftModifier;
    if (modifiers & kModAlt) m |= Qt::AltModifier;
    return m;
}

// ---------------------------------------------------------------------------
// The top-level widget

QtTopLevel::QtTopLevel(QtWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), window_(window) {
    // Closing this widget must not quit the application, which may be the host's; closing is left
    // to the window logic.
    setAttribute(Qt::WA_QuitOnClose, false);
    setSizeGripEnabled(false);
}

// Qt handles the resize first, then the window re-places its menu bar and client area and may
// report the new size.
void QtTopLevel::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (window_) window_->onTopResized();
}

// Only window state changes (minimize, maximize, restore) are passed on, and only while a window
// is attached.
void QtTopLevel::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (window_ && event->type() == QEvent::WindowStateChange) window_->onStateChanged();
}

void QtTopLevel::closeEvent(QCloseEvent* event) {
    // The window logic decides what the close box does.
    event->ignore();
    // Because the event was ignored first, the widget stays open when the handler does nothing; it
    // goes only if the logic hides or destroys the window.
    if (window_) window_->onCloseBox();
}

// A plain F1 is taken before QDialog sees it and becomes a Help event; F1 with any modifier goes
// on to the normal dialog handling.
void QtTopLevel::keyPressEvent(QKeyEvent* event) {
    if (window_ && event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        window_->onHelpKey();
        return;
    }
    // Enter runs the default push button, Escape calls reject().
    QDialog::keyPressEvent(event);
}

// Overriding reject keeps Escape from hiding the dialog by itself; the window decides what happens
// through onEscape.
void QtTopLevel::reject() {
    if (window_) window_->onEscape();
}

// A drag is accepted only when the window takes files and the data carries URLs; otherwise it is
// refused at once.
void QtTopLevel::dragEnterEvent(QDragEnterEvent* event) {
    if (window_ && window_->acceptsFiles() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The same checks are made again at drop time, because acceptFiles can change during a drag.
void QtTopLevel::dropEvent(QDropEvent* event) {
    if (!window_ || !window_->acceptsFiles() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Local files and empty URLs become local paths; any other URL is passed on as its full text.
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.push_back(url.isLocalFile() || url.isEmpty() ? fromQ(url.toLocalFile())
                                                           : fromQ(url.toString()));
    // The drop is accepted before the window logic runs, and an empty URL list sends no event.
    event->acceptProposedAction();
    if (!paths.empty()) window_->onDrop(paths);
}

// ---------------------------------------------------------------------------
// Window

QtWindow::QtWindow(QtPlatform& platform, const DialogTemplate& dialog, const CreateWindowArgs& args,
                   WindowHandler& handler)
    : platform_(&platform), template_(dialog), handler_(handler),
      owner_(dynamic_cast<QtWindow*>(args.owner)), ownerAlive_(owner_ ? owner_->alive_ : nullptr),
      alive_(std::make_shared<bool>(true)), guard_(std::make_unique<QObject>()) {
    // A window with a live owner becomes a Qt child dialog of the owner's top widget and stays
    // above it; an ownerless window is top-level.
    QWidget* parent = owner_ ? owner_->top_.data() : nullptr;
    // CustomizeWindowHint turns off the default decorations, so only what the style asks for
    // appears: a caption, a system menu with a close button, and min/max buttons for resizable
    // windows.
    Qt::WindowFlags flags = (parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if (dialog.style & kWinCaption) flags |= Qt::WindowTitleHint;
    if (dialog.style & kWinSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.style & kWinResizable) flags |= Qt::WindowMinMaxButtonsHint;
    top_ = new QtTopLevel(this, parent, flags);
    top_->setWindowTitle(toQ(dialog.caption));
    top_->setObjectName(QStringLiteral("markers_window_%1").arg(dialog.id));

    // Dialog units: a quarter of the template font's average character
    // width, an eighth of its height, as the native dialogs measure them.
    templateFont_ = fontFor({std::string(dialog.fontFace), dialog.fontPoints * 10});
    top_->setFont(templateFont_);
    QFontMetrics metrics(templateFont_);
    // The 52 letters are measured together. Example: a width of 312 pixels gives 312 / 26 = 12,
    // which is twice the average width, and (12 + 1) / 2 = 6 for baseX_. Taking the max with 1
    // keeps a font that measures nothing from collapsing all scaling to zero.
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = std::max(1, (letters / 26 + 1) / 2);
    // baseY_ is the font's full height; mapDialogRect divides it by 8 for vertical units.
    baseY_ = std::max(1, metrics.height());

    // A menu bar exists only when the template names a menu that is found. setNativeMenuBar(false)
    // keeps it inside the window, so menuBarHeight() measures it.
    if (const MenuTemplate* menu = findMenu(dialog.menuId)) {
        qmenuBar_ = new QMenuBar(top_);
        qmenuBar_->setNativeMenuBar(false);
        // The bar takes the application's menu font, not the template font set on top_.
        qmenuBar_->setFont(QApplication::font(qmenuBar_));
        menu_ = std::make_unique<QtMenu>(*this, *menu, qmenuBar_);
    }
    client_ = new QWidget(top_);
    client_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on the empty client area arrives as a context menu event with id 0. The
    // connection is tied to guard(), so it ends when the destructor resets guard_.
    QObject::connect(client_, &QWidget::customContextMenuRequested, guard(),
                     [this](const QPoint& pos) { onContextMenu(0, client_, pos); });
    QWidget* previous = nullptr;
    // Controls are created and placed in template order. controls_ keeps that order, and find()
    // returns the first control with a given id.
    for (const ControlTemplate& t : dialog.controls) {
        std::unique_ptr<QtControlBase> c = makeControl(*this, t);
        c->place(c->logicalRect());
        c->widget()->show();
        // Tab goes through the controls in template order.
        if (c->widget()->focusPolicy() & Qt::TabFocus) {
            // Only widgets that take Tab focus join the chain, so labels are skipped without
            // breaking it.
            if (previous) QWidget::setTabOrder(previous, c->widget());
            previous = c->widget();
        }
        controls_.push_back(std::move(c));
    }

    // The template's size in dialog units becomes the client size in pixels; setClientSize adds
    // the menu bar height to get the outer size.
    Rect client = mapDialogRect({0, 0, dialog.width, dialog.height});
    setClientSize(client.size());
    // creating_ is still true here, so setClientSize sends no Resize event. lastClient_ records
    // the initial size, and the first real change is compared against it.
    lastClient_ = clientSize();
    acceptFiles((dialog.style & kWinAcceptFiles) != 0);
    // From here on, size changes reach the handler.
    creating_ = false;
    if (args.visible) show(ShowCommand::Show);
}

// Marking the window dead first lets every deliver(), runModal() and closure holding alive_ see
// that it is gone. Exiting the modal loop makes a runModal() that is waiting below return
// kIdCancel.
QtWindow::~QtWindow() {
    *alive_ = false;
    if (modalLoop_) modalLoop_->exit(kIdCancel);
    // A modal run that never ended still counts against its owner's blockedBy_, so the count is
    // released here.
    if (modal_ && !modalEnded_) {
        if (QtWindow* owner = liveOwner()) --owner->blockedBy_;
    }
    detachDialogs();
    // Removing the window from the platform's list keeps window() and detachDialogs from reaching
    // it again.
    if (platform_) std::erase(platform_->windows_, this);
    for (auto& c : controls_)
        if (auto* list = dynamic_cast<QtListBox*>(c.get())) list->setSource(nullptr);
    controls_.clear();
    guard_.reset(); // no signal reaches this window any more
    if (top_) {
        top_->detach();
        top_->hide();
        // Qt may still be inside one of the widget's handlers when the
        // window logic lets the window go during an event.
        if (deliveryDepth > 0)
            top_->deleteLater();
        else
            delete top_.data();
    }
}

// A dialog still open over this window outlives it: it becomes a window of
// its own rather than a child that goes with this one.
void QtWindow::detachDialogs() {
    // platform_ is null once the platform has been destroyed before this window.
    if (!platform_) return;
    for (QtWindow* w : platform_->windows_) {
        if (w == this || w->owner_ != this || !w->top_) continue;
        bool visible = w->top_->isVisible();
        // Passing the current flags keeps the decorations. Qt hides a widget when it is
        // reparented, so a widget that was visible is shown again.
        w->top_->setParent(nullptr, w->top_->windowFlags());
        if (visible) w->top_->show();
    }
}

// The local copy of alive_ survives even if the handler destroys this window. The return value
// tells the caller whether the window still lives and may be used.
bool QtWindow::deliver(const Event& event) {
    std::shared_ptr<bool> alive = alive_;
    ++deliveryDepth;
    ++delivered;
    try {
        handler_.onEvent(*this, event);
    } catch (...) {
        // Nothing thrown by a handler may unwind through Qt.
    }
    --deliveryDepth;
    return *alive;
}

// kIdStatic never matches a control. For any other id, the first control in template order that
// has it is returned, or null.
QtControlBase* QtWindow::find(int id) const {
    if (id == kIdStatic) return nullptr;
    for (const auto& c : controls_)
        if (c->controlId() == id) return c.get();
    return nullptr;
}

Control* QtWindow::control(int id) {
    QtControlBase* c = find(id);
    return c ? &c->control() : nullptr;
}

// The tool bar moves too, because it sits in controls_.
void QtWindow::offsetChildren(int dx, int dy) {
    for (auto& c : controls_)
        c->place(c->logicalRect().offset(dx, dy));
}

// A window has at most one tool bar: a second call returns the first, whatever id is asked for.
// The bar spans the client width at its natural height and joins controls_, so find() and
// offsetChildren see it.
ToolBar* QtWindow::createToolBar(int toolBarId) {
    if (toolBar_) return toolBar_;
    const ToolBarTemplate* bar = findToolBar(toolBarId);
    if (!bar) return nullptr;
    auto created = std::make_unique<QtToolBar>(*this, *bar, client_);
    created->place({0, 0, clientSize().width, created->naturalHeight()});
    created->widget()->show();
    toolBar_ = created.get();
    controls_.push_back(std::move(created));
    return toolBar_;
}

// The const_cast lets this const method reuse the non-const clientRect. A visible tool bar takes
// its height off the top: with a 28-pixel bar, the free area starts at top 28.
Rect QtWindow::clientRectFreeOfBars() const {
    Rect free = const_cast<QtWindow*>(this)->clientRect();
    if (toolBar_ && toolBar_->isVisible()) free.top += toolBar_->rect().height();
    return free;
}

// Stretches the bar to the current client width and keeps its height; a hidden or missing bar is
// left alone.
void QtWindow::layoutBars() {
    if (!toolBar_ || !toolBar_->isVisible()) return;
    toolBar_->place({0, 0, clientSize().width, toolBar_->rect().height()});
}

// Replaces the whole shortcut set: old shortcuts are deleted first, and an unknown table id leaves
// no shortcuts and records 0.
void QtWindow::setAccelerators(int acceleratorTableId) {
    for (QShortcut* s : shortcuts_)
        delete s;
    shortcuts_.clear();
    const AcceleratorTable* table = findAccelerators(acceleratorTableId);
    acceleratorTableId_ = table ? acceleratorTableId : 0;
    if (!table) return;
    for (const Accelerator& a : table->entries) {
        QKeySequence keys(QKeyCombination(modifiersToQt(a.modifiers), keyToQt(a.key)));
        auto* shortcut = new QShortcut(keys, top_);
        // WindowShortcut makes the keys work anywhere in this window, and in no other window.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        int command = a.command;
        // guard() ends the connection when the window goes. A shortcut whose command has no menu
        // item always fires.
        QObject::connect(shortcut, &QShortcut::activated, guard(), [this, command] {
            // A key whose menu item is grayed does nothing.
            if (menu_ && menu_->hasItem(command) && !menu_->isItemEnabled(command)) return;
            deliver(makeEvent(EventKind::Command, command));
        });
        shortcuts_.push_back(shortcut);
    }
}

// Only kIconMarkers sets an icon; any other id is stored and leaves the window's icon unchanged.
void QtWindow::setIcon(int iconId) {
    iconId_ = iconId;
    if (iconId == kIconMarkers) top_->setWindowIcon(QIcon(glyphPixmap(windowIconGlyph())));
}

void QtWindow::acceptFiles(bool accept) {
    acceptsFiles_ = accept;
    top_->setAcceptDrops(accept);
    // Files dropped anywhere on the window go to the window, as they do
    // natively, not to the text fields.
    for (auto& c : controls_)
        c->widget()->setAcceptDrops(false);
}

std::string QtWindow::title() const {
    return fromQ(top_->windowTitle());
}

void QtWindow::setTitle(std::string_view title) {
    top_->setWindowTitle(toQ(title));
}

// Returns whether the window was visible before, whatever the command did. Show and Restore also
// bring the window forward and reapply the minimum size hint, which hintMinimum can set only once
// a native window exists.
bool QtWindow::show(ShowCommand command) {
    bool wasVisible = top_->isVisible();
    switch (command) {
    case ShowCommand::Hide:
        top_->hide();
        break;
    case ShowCommand::Show:
        top_->show();
        hintMinimum();
        raise();
        break;
    case ShowCommand::Restore:
        // Only the minimized bit is cleared, so a maximized window comes back maximized.
        if (top_->isMinimized()) top_->setWindowState(top_->windowState() & ~Qt::WindowMinimized);
        top_->show();
        hintMinimum();
        raise();
        break;
    case ShowCommand::Minimize:
        top_->showMinimized();
        break;
    }
    return wasVisible;
}

// Brings the window to the front where the window system can.
void QtWindow::raise() {
    if (!offscreen()) top_->raise();
}

// The offscreen platform has no window system to raise windows or take size hints.
bool QtWindow::offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool QtWindow::isVisible() const {
    return top_->isVisible();
}

bool QtWindow::isMinimized() const {
    return top_->isMinimized();
}

// The bar's size hint, or 0 without a menu bar; the outer and client heights always differ by this
// amount.
int QtWindow::menuBarHeight() const {
    return qmenuBar_ ? qmenuBar_->sizeHint().height() : 0;
}

// The client height is the top widget's height minus the menu bar, and never below zero.
Size QtWindow::clientSize() const {
    return {top_->width(), std::max(0, top_->height() - menuBarHeight())};
}

// The menu bar goes across the top at its hinted height, and the client area fills the rest.
void QtWindow::layoutTop() {
    int menu = menuBarHeight();
    if (qmenuBar_) qmenuBar_->setGeometry(0, 0, top_->width(), menu);
    client_->setGeometry(0, menu, top_->width(), std::max(0, top_->height() - menu));
}

// Sends Resize only for a real change of client size, and never during construction or while
// minimized. Maximized or restored is read from the widget's state.
void QtWindow::noteSize() {
    if (creating_ || top_->isMinimized()) return;
    Size now = clientSize();
    if (now == lastClient_) return;
    lastClient_ = now;
    Event e = makeEvent(EventKind::Resize);
    e.sizeKind = top_->isMaximized() ? SizeKind::Maximized : SizeKind::Restored;
    e.clientSize = now;
    deliver(e);
}

// A size below the minimum is pushed back. setClientSize clamps it and reports the result itself,
// so noteSize is skipped here. Example: with a minimum of 200x150, a drag to 180x160 is set to
// 200x160.
void QtWindow::onTopResized() {
    layoutTop();
    Size now = clientSize();
    if (!creating_ && !top_->isMinimized() &&
        (now.width < minClient_.width || now.height < minClient_.height)) {
        setClientSize(now); // a drag below the minimum ends at the minimum
        return;
    }
    noteSize();
}

// An unchanged minimized state means only the size or maximize changed, which is handled as a
// plain resize. Minimizing sends Minimized with no size; leaving minimized makes the current size
// the new baseline.
void QtWindow::onStateChanged() {
    bool minimized = top_->isMinimized();
    if (minimized == lastMinimized_) {
        noteSize();
        return;
    }
    lastMinimized_ = minimized;
    Event e = makeEvent(EventKind::Resize);
    if (minimized) {
        e.sizeKind = SizeKind::Minimized;
    } else {
        lastClient_ = clientSize();
        e.sizeKind = top_->isMaximized() ? SizeKind::Maximized : SizeKind::Restored;
        e.clientSize = lastClient_;
    }
    deliver(e);
}

// Clamps to the minimum and to zero. A resizable window is resized; any other window is fixed at
// the size.
void QtWindow::setClientSize(Size size) {
    Size client{std::max({size.width, minClient_.width, 0}),
                std::max({size.height, minClient_.height, 0})};
    QSize outer(client.width, client.height + menuBarHeight());
    if (template_.style & kWinResizable)
        top_->resize(outer);
    else
        top_->setFixedSize(outer); // a dialog frame: only the program sizes it
    // noteSize runs only while the window still lives after the resize and layout.
    std::shared_ptr<bool> alive = alive_;
    layoutTop();
    if (*alive) noteSize();
}

// The minimum is the window logic's: the toolkit's own minimum would grow a
// smaller window at once, where the native window keeps its size until the
// next sizing. The window manager learns it as a hint for the user's drags.
void QtWindow::setMinClientSize(Size size) {
    minClient_ = size;
    hintMinimum();
}

// Hints are set only for resizable windows that have a native window and are not offscreen; the
// outer minimum adds the menu bar height.
void QtWindow::hintMinimum() {
    if (!(template_.style & kWinResizable) || !top_->windowHandle() || offscreen()) return;
    top_->windowHandle()->setMinimumSize(
        QSize(std::max(0, minClient_.width), std::max(0, minClient_.height) + menuBarHeight()));
}

// Left and right are scaled by baseX_/4, top and bottom by baseY_/8. With baseX_ 6 and baseY_ 16,
// {10, 5, 50, 14} becomes {15, 10, 75, 28}.
Rect QtWindow::mapDialogRect(const Rect& d) const {
    return {scale(d.left, baseX_, 4), scale(d.top, baseY_, 8), scale(d.right, baseX_, 4),
            scale(d.bottom, baseY_, 8)};
}

int QtWindow::dluX(int units) const {
    return scale(units, baseX_, 4);
}

// When driven, the scripted answer replaces the menu. Otherwise an item with command 0 becomes a
// separator. The result is the chosen command, or 0 when the menu is dismissed or the window goes
// while the menu is open.
int QtWindow::trackPopupMenu(std::span<const PopupMenuItem> items, Point point) {
    if (platform_ && platform_->driven())
        return platform_->scriptedPopup(templateId(), items, point);
    std::shared_ptr<bool> alive = alive_;
    QMenu menu; // no parent: the window may go while the menu is open
    menu.setFont(QApplication::font(&menu));
    for (const PopupMenuItem& item : items) {
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(toQ(item.text));
        action->setEnabled(item.enabled);
        action->setData(item.command);
    }
    // exec runs a nested event loop; point is relative to the client area.
    QAction* chosen = menu.exec(client_->mapToGlobal(QPoint(point.x, point.y)));
    if (!*alive || !chosen) return 0;
    return chosen->data().toInt();
}

// ownerAlive_ was taken from the owner at construction, so a destroyed owner reads false and
// yields null.
QtWindow* QtWindow::liveOwner() const {
    return ownerAlive_ && *ownerAlive_ ? owner_ : nullptr;
}

Window* QtWindow::owner() const {
    return liveOwner();
}

// blockedBy_ counts the modal windows open over the owner. The result is the one passed to
// endModal, or kIdCancel when the loop ends any other way or the window is destroyed.
int QtWindow::runModal() {
    if (modal_) return kIdCancel; // already running: a second loop would never end
    modal_ = true;
    modalEnded_ = false;
    modalResult_ = kIdCancel;
    QtWindow* owner = liveOwner();
    if (owner) ++owner->blockedBy_;
    // Modal to its owner's window: the owner takes no input meanwhile.
    top_->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    std::shared_ptr<bool> alive = alive_;
    top_->show();
    activate();

    QEventLoop loop;
    modalLoop_ = &loop;
    if (platform_ && platform_->driven()) {
        // What the test's user does runs inside the loop. When the script
        // leaves the dialog open, the user closes it; a window logic that
        // ignores Close is answered with Cancel, so that the loop ends.
        std::function<void(WindowDriver&)> user = platform_->nextModalScript();
        // With zero delay, the script runs only after loop.exec has started; because the loop is
        // the context, the call is dropped if the loop is gone.
        QTimer::singleShot(0, &loop, [this, alive, user] {
            if (user) user(*this);
            if (*alive && !modalEnded_) deliver(makeEvent(EventKind::Close));
            if (*alive && !modalEnded_) endModal(kIdCancel);
        });
    }
    // endModal may already have run during show or activate, so the loop is entered only if it has
    // not.
    if (!modalEnded_) loop.exec(QEventLoop::DialogExec);
    // A window destroyed inside the loop returns at once, without touching its members.
    if (!*alive) return kIdCancel;
    modalLoop_ = nullptr;
    modal_ = false;
    top_->hide();
    top_->setWindowModality(Qt::NonModal);
    // The owner is looked up again because it may have died during the loop; when it is visible,
    // it is activated again.
    if (QtWindow* stillOwner = liveOwner()) {
        --stillOwner->blockedBy_;
        if (stillOwner->top_ && stillOwner->top_->isVisible()) stillOwner->activate();
    }
    return modalResult_;
}

// Hides the window even when no modal run is active; a second call keeps the first result.
void QtWindow::endModal(int result) {
    top_->hide();
    if (!modal_ || modalEnded_) return;
    modalEnded_ = true;
    modalResult_ = result;
    if (modalLoop_) modalLoop_->exit(result);
}

// --- What the top-level widget hands over

void QtWindow::onCloseBox() {
    // Windows without a system menu ignore the close box.
    if (template_.style & kWinSysMenu) deliver(makeEvent(EventKind::Close));
}

// Escape acts like clicking Cancel only when a Cancel control exists and is visible and enabled;
// otherwise nothing happens.
void QtWindow::onEscape() {
    QtControlBase* cancel = find(kIdCancel);
    if (cancel && cancel->ownVisible() && cancel->ownEnabled())
        deliver(makeEvent(EventKind::Command, kIdCancel));
}

void QtWindow::onHelpKey() {
    deliver(makeEvent(EventKind::Help));
}

void QtWindow::onDrop(const std::vector<std::string>& paths) {
    Event e = makeEvent(EventKind::DropFiles);
    e.paths = paths;
    deliver(e);
}

// Points from controls and from the empty area are both converted to client-area coordinates, so
// the handler sees one frame.
void QtWindow::onContextMenu(int id, QWidget* from, QPoint local) {
    QPoint p = from->mapTo(client_, local);
    Event e = makeEvent(EventKind::ContextMenu, id);
    e.point = {p.x(), p.y()};
    deliver(e);
}

// ---------------------------------------------------------------------------
// Platform

QtPlatform::~QtPlatform() {
    // Windows that outlive the platform get a null platform_, which their methods check before
    // using it.
    for (QtWindow* w : windows_)
        w->platform_ = nullptr;
}

// An unknown template id yields null. windows_ keeps creation order, which window() searches from
// the back.
std::unique_ptr<Window> QtPlatform::createWindow(const CreateWindowArgs& args,
                                                 WindowHandler& handler) {
    const DialogTemplate* dialog = findDialog(args.templateId);
    if (!dialog) return nullptr;
    auto window = std::make_unique<QtWindow>(*this, *dialog, args, handler);
    windows_.push_back(window.get());
    return window;
}

// The box has only an OK button and always answers kIdOk; it is parented to the active window.
int QtPlatform::messageBox(std::string_view text) {
    if (driven_) return scriptedMessageBox(text);
    QMessageBox box(QMessageBox::NoIcon, toQ(kMessageCaption), toQ(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return kIdOk;
}

std::optional<std::string> QtPlatform::fileDialog(bool save, const FileDialogArgs& args) {
    if (driven_) return scriptedFileDialog(save, args);
    QFileDialog dialog(QApplication::activeWindow(), toQ(args.title), toQ(args.initialDirectory));
    QStringList filters;
    // Semicolon-separated patterns become Qt's space-separated list, so "*.txt;*.log" gives "Text
    // (*.txt *.log)".
    for (const FileFilter& f : args.filters) {
        // "*.*" means every file on Windows; here a name needs no dot.
        QString pattern = f.pattern == "*.*" ? QStringLiteral("*") : toQ(f.pattern);
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << toQ(f.description) + QStringLiteral(" (") + pattern + QStringLiteral(")");
    }
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt asks for no confirmation before overwriting; the path comes back as chosen.
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!args.defaultExtension.empty()) dialog.setDefaultSuffix(toQ(args.defaultExtension));
    // Cancel or an empty selection gives nullopt; otherwise the first selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return fromQ(dialog.selectedFiles().first());
}

std::optional<std::string> QtPlatform::openFileName(const FileDialogArgs& args) {
    return fileDialog(false, args);
}

std::optional<std::string> QtPlatform::saveFileName(const FileDialogArgs& args) {
    return fileDialog(true, args);
}

// Context numbers belong to the host's help system; a help file of ours is
// opened with the desktop's viewer for its type.
bool QtPlatform::showHelp(std::string_view helpFile, int contextId) {
    if (driven_) return scriptedHelp(helpFile, contextId);
    // An empty path or a missing file returns false before any viewer is asked.
    if (helpFile.empty()) return false;
    QString path = toQ(helpFile);
    if (!QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The search runs from the back, so the newest window made from the template wins.
QtWindow* QtPlatform::window(int templateId) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->templateId() == templateId) return *it;
    return nullptr;
}

} // namespace mkr::qt
