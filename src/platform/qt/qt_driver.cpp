// The Qt backend's test driver: the user's actions go through Qt's own event
// paths (QTest's mouse and key events, menus opened and clicked, the close
// event, drag and drop events), so that what the tests see proves the
// wiring between the toolkit and the window logic.
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_list.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>

namespace mkr::qt {

namespace {

Event makeEvent(EventKind kind, int id = 0) {
    Event e;
    e.kind = kind;
    e.id = id;
    return e;
}

} // namespace

// A user can act only while the top-level widget exists, is shown, is not minimized and the window
// counts as enabled.
bool QtWindow::userCanAct() const {
    return top_ && top_->isVisible() && !top_->isMinimized() && isEnabled();
}

// On top of userCanAct, the control must exist under this id and its own visible and enabled flags
// must be set.
bool QtWindow::targetCanAct(int id) const {
    const QtControlBase* c = find(id);
    return userCanAct() && c && c->ownVisible() && c->ownEnabled();
}

// Any nonzero blockedBy_ disables the window, whatever Qt's own enabled flag says.
bool QtWindow::isEnabled() const {
    return blockedBy_ == 0 && top_ && top_->isEnabled();
}

// Keys reach the active window: the driver makes this one active first, as
// the user's click on it would.
void QtWindow::activate() {
    // Returning early when this window is already active skips the wait below.
    if (!top_ || QApplication::activeWindow() == top_) return;
    top_->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Before Qt 6.5 the active window is set directly; later versions instead wait up to 1000 ms
    // for activation and ignore whether it came.
    QApplication::setActiveWindow(top_);
#else
    (void)QTest::qWaitForWindowActive(top_, 1000);
#endif
}

// Unlike the methods below, no Qt event path is used: the Command event goes straight to deliver
// with the command as its id.
void QtWindow::sendCommand(int command) {
    deliver(makeEvent(EventKind::Command, command));
}

bool QtWindow::chooseMenuItem(int command) {
    // A disabled or unknown item cannot be clicked by a user, so nothing is opened and false is
    // returned.
    if (!userCanAct() || !menu_ || !menu_->isItemEnabled(command)) return false;
    auto [action, menu] = menu_->actionOf(command);
    if (!action || !menu) return false;
    // The local copy of alive_ outlives the window if the click's handler destroys it, so *alive
    // can still be read afterwards.
    std::shared_ptr<bool> alive = alive_;
    std::uint64_t before = deliveredEvents();
    // The user opens the pop-up and clicks the item.
    activate();
    menu->popup(client_->mapToGlobal(QPoint(0, 0)));
    // actionGeometry is in the menu's own coordinates, which is what mouseClick on the menu
    // expects.
    QRect where = menu->actionGeometry(action);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, where.center());
    // The menu is touched only if the window survived, and hidden only if the click left it open.
    if (*alive && menu->isVisible()) menu->hide();
    // Success means the click delivered at least one event: a counter of 7 before and 8 after
    // gives true.
    return deliveredEvents() != before;
}

bool QtWindow::clickToolButton(int command) {
    if (!toolBar_ || !targetCanAct(kCtlToolBar) || !toolBar_->isButtonEnabled(command))
        return false;
    // widgetForAction yields the tool button the bar made for the action, or null when the action
    // is not in the bar.
    QWidget* button = toolBar_->bar()->widgetForAction(toolBar_->action(command));
    if (!button) return false;
    std::uint64_t before = deliveredEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    return deliveredEvents() != before;
}

bool QtWindow::pressKey(Key key, std::uint32_t modifiers) {
    if (!userCanAct()) return false;
    activate();
    QWidget* target = QApplication::focusWidget();
    // Keys go to the focused widget only when it belongs to this window; otherwise the top-level
    // widget takes them.
    if (!target || target->window() != top_) target = top_;
    std::uint64_t before = deliveredEvents();
    QTest::keyClick(target, keyToQt(key), modifiersToQt(modifiers));
    return deliveredEvents() != before;
}

bool QtWindow::clickButton(int controlId) {
    if (!targetCanAct(controlId)) return false;
    // An id that names a control of another kind fails the cast and yields false.
    auto* button = dynamic_cast<QtButton*>(find(controlId));
    if (!button) return false;
    std::uint64_t before = deliveredEvents();
    QTest::mouseClick(button->widget(), Qt::LeftButton, Qt::NoModifier, button->clickPoint());
    return deliveredEvents() != before;
}

bool QtWindow::clickRow(int listId, int row) {
    if (!targetCanAct(listId)) return false;
    auto* list = dynamic_cast<QtListBox*>(find(listId));
    if (!list || !list->inRange(row)) return false;
    QtListView* view = list->view();
    QModelIndex index = view->model()->index(row, 0);
    // The user scrolls the row into view, then clicks it.
    view->scrollTo(index);
    QRect r = view->visualRect(index);
    // Halving the smaller of row and viewport width keeps the point visible on rows wider than the
    // view: left 0, width 2000, viewport 300 gives x 150.
    QPoint at(r.left() + std::min(r.width(), view->viewport()->width()) / 2, r.center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // True only means the click was sent; it is not checked whether an event was delivered.
    return true;
}

bool QtWindow::doubleClickRow(int listId, int row) {
    std::shared_ptr<bool> alive = alive_;
    if (!clickRow(listId, row)) return false;
    // If the first click destroyed the window, the call still counts as done and nothing more is
    // touched.
    if (!*alive) return true;
    auto* list = dynamic_cast<QtListBox*>(find(listId));
    // The click's handler may have removed rows, so the range is checked again.
    if (!list || !list->inRange(row)) return true;
    QtListView* view = list->view();
    QRect r = view->visualRect(view->model()->index(row, 0));
    QPointF at(r.left() + std::min(r.width(), view->viewport()->width()) / 2, r.center().y());
    QPointF global = view->viewport()->mapToGlobal(at);
    // With clickRow's press and release this completes Qt's press, release, double-click, release
    // order.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &twice);
    if (!*alive) return true;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    return true;
}

bool QtWindow::selectComboRow(int comboId, int row) {
    if (!targetCanAct(comboId)) return false;
    auto* combo = dynamic_cast<QtComboBox*>(find(comboId));
    if (!combo || row < 0 || row >= combo->count()) return false;
    // The user drops the list down, moves to the row and presses Enter.
    QComboBox* box = combo->combo();
    std::shared_ptr<bool> alive = alive_;
    std::uint64_t before = deliveredEvents();
    // The list is dropped down, the row made current, and Enter then commits it as the user's
    // choice.
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // The popup is hidden only if the window survived and Enter left the popup open.
    if (*alive && box->view()->isVisible()) box->hidePopup();
    return deliveredEvents() != before;
}

bool QtWindow::typeText(int editId, std::string_view text) {
    if (!targetCanAct(editId)) return false;
    auto* edit = dynamic_cast<QtEdit*>(find(editId));
    if (!edit || edit->readOnly() || !edit->line()) return false;
    QLineEdit* line = edit->line();
    line->setFocus();
    // Select all plus Backspace erases the old text, so the typed text replaces it; empty text
    // leaves the field empty.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, toQ(text));
    return true;
}

bool QtWindow::resizeByUser(int clientWidth, int clientHeight) {
    // Only windows with the resizable style can be resized by the user.
    if (!userCanAct() || !(template_.style & kWinResizable)) return false;
    // What the frame's drag ends in: a new size for the top-level window,
    // held to its minimum by the toolkit.
    Size client{std::max({clientWidth, minClient_.width, 0}),
                std::max({clientHeight, minClient_.height, 0})};
    // The top-level height adds the menu bar's height to the client height.
    top_->resize(client.width, client.height + menuBarHeight());
    return true;
}

bool QtWindow::requestContextMenu(int controlId) {
    // Id 0 stands for the client area itself.
    Rect r = clientRect();
    if (controlId != 0) {
        const QtControlBase* c = find(controlId);
        if (!c) return false;
        r = c->logicalRect();
    }
    // The centre uses integer division: left 10 and right 21 give x 15.
    return requestContextMenu(controlId, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

bool QtWindow::requestContextMenu(int controlId, Point point) {
    if (!userCanAct()) return false;
    QWidget* target = client_;
    if (controlId != 0) {
        const QtControlBase* c = find(controlId);
        if (!c || !c->ownVisible()) return false;
        target = c->widget();
        // Scroll areas take mouse events on their viewport, so the event is sent there.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
    }
    // The point is given in client coordinates and mapped into the target's.
    QPoint local = target->mapFrom(client_, QPoint(point.x, point.y));
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    // True means the event was sent, not that any menu opened.
    return true;
}

bool QtWindow::dropFiles(std::vector<std::string> paths) {
    if (!userCanAct() || !acceptsFiles_ || paths.empty()) return false;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << (path.empty() ? QUrl() : QUrl::fromLocalFile(toQ(path)));
    QMimeData data;
    data.setUrls(urls);
    QPoint at = top_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top_, &enter);
    // As in Qt's drag protocol, the drop follows only when the enter event was accepted.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top_, &drop);
    return true;
}

bool QtWindow::pressClose() {
    // Only windows with the system-menu style have a close the user can press.
    if (!userCanAct() || !(template_.style & kWinSysMenu)) return false;
    std::uint64_t before = deliveredEvents();
    top_->close();
    return deliveredEvents() != before;
}

std::optional<ControlState> QtWindow::controlStateAt(int index) const {
    if (index < 0 || index >= controlCount()) return std::nullopt;
    // Indexes follow the order of controls_, checked against controlCount first.
    return controls_[static_cast<std::size_t>(index)]->state();
}

std::optional<ControlState> QtWindow::controlState(int id) const {
    const QtControlBase* c = find(id);
    return c ? std::optional<ControlState>(c->state()) : std::nullopt;
}

std::string QtWindow::toolTip(int command) const {
    QAction* action = toolBar_ ? toolBar_->action(command) : nullptr;
    // With no toolbar or no action for the command, the tip is an empty string.
    return action ? fromQ(action->toolTip()) : std::string();
}

RowState QtWindow::rowState(int listId, int row) const {
    auto* list = dynamic_cast<QtListBox*>(find(listId));
    if (!list || !list->inRange(row)) return RowState::None;
    QtListView* view = list->view();
    auto* delegate = dynamic_cast<QtRowDelegate*>(view->itemDelegate());
    // The state is read back from the delegate's drawing; a view with another delegate yields
    // None.
    return delegate ? delegate->drawnState(view->model()->index(row, 0)) : RowState::None;
}

} // namespace mkr::qt
