// The Qt backend's controls, list box and menus.
#include "glyphs.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_list.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>
#include <cctype>

namespace mkr::qt {
namespace {

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

Event event(EventKind kind, int id) {
    Event e;
    e.kind = kind;
    e.id = id;
    return e;
}

void setScrollBars(QAbstractScrollArea* area, std::uint32_t style) {
    area->setVerticalScrollBarPolicy((style & kStyleVScroll) ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy((style & kStyleHScroll) ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
    if (!(style & kStyleBorder)) area->setFrameShape(QFrame::NoFrame);
}

QWidget* makeStatic(const ControlTemplate& t, QWidget* parent) {
    if (t.kind == ControlKind::GroupBox) return new QGroupBox(toQ(t.text), parent);
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(toQ(t.text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* makeButton(const ControlTemplate& t, QWidget* parent) {
    if (t.kind == ControlKind::CheckBox) return new QCheckBox(toQ(t.text), parent);
    auto* button = new QPushButton(toQ(t.text), parent);
    // Enter runs the template's default button, whichever has the focus.
    button->setAutoDefault(false);
    button->setDefault((t.style & kStyleDefault) != 0);
    return button;
}

QWidget* makeEdit(const ControlTemplate& t, QWidget* parent) {
    if (!(t.style & kStyleMultiLine)) {
        auto* line = new QLineEdit(parent);
        line->setReadOnly((t.style & kStyleReadOnly) != 0);
        if (!(t.style & kStyleBorder)) line->setFrame(false);
        return line;
    }
    auto* pane = new QPlainTextEdit(parent);
    pane->setReadOnly((t.style & kStyleReadOnly) != 0);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    setScrollBars(pane, t.style);
    return pane;
}

// The text that a multi-line field shows: a line break is "\r\n"; a lone
// carriage return breaks nothing and shows nothing.
QString paneDisplay(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text)
        if (c != '\r') shown.push_back(c);
    return toQ(shown);
}

} // namespace

// ---------------------------------------------------------------------------
// Base

QtControlBase::QtControlBase(QtWindow& window, const ControlTemplate& t, QWidget* widget)
    : window_(window), id_(t.id), kind_(t.kind), style_(t.style), widget_(widget),
      rect_(window.mapDialogRect(
          {t.rect.x, t.rect.y, t.rect.x + t.rect.width, t.rect.y + t.rect.height})) {
    // The widget takes the template font first, so a later setFont on the control overrides it.
    // rect_ was mapped from dialog units with its right and bottom edges computed as x plus width
    // and y plus height.
    widget_->setFont(window.templateFont());
    // Names by control id, for hosts and tools that look at the widgets.
    widget_->setObjectName(QStringLiteral("markers_control_%1").arg(id_));
    // Every control except labels and group boxes reports a right-click to the window. For scroll
    // areas the position Qt gives is relative to the viewport, so the viewport is passed as the
    // widget those coordinates belong to. The connection's context is the window's guard, so the
    // lambda is not called once the guard is destroyed.
    if (t.kind != ControlKind::Static && t.kind != ControlKind::GroupBox) {
        widget_->setContextMenuPolicy(Qt::CustomContextMenu);
        QWidget* from = widget_;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_)) from = area->viewport();
        QtWindow* w = &window;
        int id = id_;
        QObject::connect(widget_, &QWidget::customContextMenuRequested, window.guard(),
                         [w, id, from](const QPoint& pos) { w->onContextMenu(id, from, pos); });
    }
    // Controls with the tab-stop style take focus by Tab and by click; other interactive controls
    // take it only by click, and labels and group boxes keep Qt's default.
    if (t.style & kStyleTabStop)
        widget_->setFocusPolicy(Qt::StrongFocus);
    else if (t.kind != ControlKind::Static && t.kind != ControlKind::GroupBox)
        widget_->setFocusPolicy(Qt::ClickFocus);
}

// Used for the tool bar, which has no template: no style, no template font and an empty rectangle
// until it is placed.
QtControlBase::QtControlBase(QtWindow& window, int id, ControlKind kind, QWidget* widget)
    : window_(window), id_(id), kind_(kind), widget_(widget) {}

// control() is not const, hence the cast. The text comes through the derived control's override,
// so an edit field reports its own line-break form here.
ControlState QtControlBase::state() const {
    ControlState s;
    s.id = id_;
    s.kind = kind_;
    s.style = style_;
    s.text = const_cast<QtControlBase*>(this)->control().text();
    s.rect = rect_;
    s.visible = ownVisible();
    s.enabled = ownEnabled();
    s.font = font_;
    return s;
}

// rect_ keeps the rectangle exactly as given, while the widget gets a width and height of at least
// 0. An inverted rectangle therefore gives an empty widget but is still reported as set.
void QtControlBase::place(const Rect& rect) {
    rect_ = rect;
    widget_->setGeometry(rect.left, rect.top, std::max(0, rect.width()),
                         std::max(0, rect.height()));
}

// The requested spec is kept for state(), while the widget gets whatever face fontFor resolves it
// to.
void QtControlBase::applyFont(const FontSpec& font) {
    font_ = font;
    widget_->setFont(fontFor(font));
}

// isHidden reflects only the widget's own flag, so a control reports visible even while its window
// is not yet shown.
bool QtControlBase::ownVisible() const {
    return !widget_->isHidden();
}

// WA_ForceDisabled is set only by disabling this widget itself, so a control inside a disabled or
// blocked window still reports enabled.
bool QtControlBase::ownEnabled() const {
    return !widget_->testAttribute(Qt::WA_ForceDisabled);
}

// ---------------------------------------------------------------------------
// Statics

QtStatic::QtStatic(QtWindow& window, const ControlTemplate& t)
    : QtControl(window, t, makeStatic(t, window.client())) {}

// A group box's text is its title; any other static is a QLabel.
std::string QtStatic::text() const {
    if (auto* box = qobject_cast<QGroupBox*>(widget_)) return fromQ(box->title());
    return fromQ(static_cast<QLabel*>(widget_)->text());
}

void QtStatic::setText(std::string_view text) {
    if (auto* box = qobject_cast<QGroupBox*>(widget_))
        box->setTitle(toQ(text));
    else
        static_cast<QLabel*>(widget_)->setText(toQ(text));
    // The rectangle is applied again so that a longer text can widen the label past it.
    place(rect_);
}

// A label whose text is wider than its rectangle shows it whole, over the
// empty space to its right, rather than cut; its rectangle stays as set.
void QtStatic::place(const Rect& rect) {
    QtControlBase::place(rect);
    if (auto* label = qobject_cast<QLabel*>(widget_)) {
        // For example, a rectangle 50 wide and a text that needs 80 gives a widget 80 wide, at
        // least as tall as the text needs. rect_ stays 50 wide.
        int wanted = label->sizeHint().width();
        if (wanted > rect.width())
            label->resize(wanted, std::max(rect.height(), label->sizeHint().height()));
    }
}

// ---------------------------------------------------------------------------
// Buttons

QtButton::QtButton(QtWindow& window, const ControlTemplate& t)
    : QtControl(window, t, makeButton(t, window.client())) {
    // clicked is what is connected: it fires for a user's click or toggle but not for setChecked
    // or setText.
    QtWindow* w = &window;
    int id = id_;
    QObject::connect(static_cast<QAbstractButton*>(widget_), &QAbstractButton::clicked,
                     window.guard(), [w, id] { w->deliver(event(EventKind::Command, id)); });
}

std::string QtButton::text() const {
    return fromQ(static_cast<QAbstractButton*>(widget_)->text());
}

void QtButton::setText(std::string_view text) {
    static_cast<QAbstractButton*>(widget_)->setText(toQ(text));
}

// Push buttons always answer unchecked, and setChecked leaves them alone.
bool QtButton::isChecked() const {
    auto* box = qobject_cast<QCheckBox*>(widget_);
    return box && box->isChecked();
}

void QtButton::setChecked(bool checked) {
    if (auto* box = qobject_cast<QCheckBox*>(widget_)) box->setChecked(checked);
}

// For example, a check box 100 pixels wide gives x = 6, and one 8 pixels wide gives x = 4, always
// at half the height.
QPoint QtButton::clickPoint() const {
    // A check box answers clicks on its box and its label: the box is at
    // its left edge.
    if (qobject_cast<QCheckBox*>(widget_))
        return {std::min(6, widget_->width() / 2), widget_->height() / 2};
    return widget_->rect().center();
}

// ---------------------------------------------------------------------------
// Edit fields

QtEdit::QtEdit(QtWindow& window, const ControlTemplate& t)
    : QtControl(window, t, makeEdit(t, window.client())) {
    // Exactly one of these is set, according to the template's multi-line style.
    line_ = qobject_cast<QLineEdit*>(widget_);
    pane_ = qobject_cast<QPlainTextEdit*>(widget_);
}

// A read-only pane answers the text exactly as last set, lone carriage returns included. An
// editable pane answers what it shows, with each "\n" turned into "\r\n": "a\nb" becomes "a\r\nb".
std::string QtEdit::text() const {
    if (line_) return fromQ(line_->text());
    if (readOnly()) return paneText_;
    std::string text = fromQ(pane_->toPlainText());
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// A single-line field shows its start by putting the cursor at 0. A pane keeps the bytes as given,
// shows them without carriage returns and scrolls back to the top-left.
void QtEdit::setText(std::string_view text) {
    if (line_) {
        line_->setText(toQ(text));
        line_->setCursorPosition(0);
        return;
    }
    paneText_ = std::string(text);
    pane_->setPlainText(paneDisplay(text));
    pane_->verticalScrollBar()->setValue(0);
    pane_->horizontalScrollBar()->setValue(0);
}

void QtEdit::setTabStops(int dialogUnits) {
    tabStops_ = dialogUnits;
    applyTabStops();
}

// Only multi-line fields with a positive tab width use it; the width is converted from dialog
// units to pixels by the window.
void QtEdit::applyTabStops() {
    if (pane_ && tabStops_ > 0) pane_->setTabStopDistance(window_.dluX(tabStops_));
}

// A negative limit counts as 0, and 0 means a single-line field takes up to 32767 characters. No
// limit is applied to a pane here.
void QtEdit::setTextLimit(int characters) {
    textLimit_ = std::max(0, characters);
    if (line_) line_->setMaxLength(textLimit_ > 0 ? textLimit_ : 32767);
}

// Kept at least 1 pixel, because state() divides by it.
int QtEdit::columnWidth() const {
    return std::max(1, QFontMetrics(widget_->font()).averageCharWidth());
}

void QtEdit::lineScroll(int columns, int lines) {
    if (!pane_) return;
    // The scroll bars hold the position within the text.
    QScrollBar* v = pane_->verticalScrollBar();
    QScrollBar* h = pane_->horizontalScrollBar();
    // The vertical bar counts lines and the horizontal bar counts pixels, so columns are converted
    // at the average character width. The sums are taken in long long before clamping; for
    // example, value 10 scrolled by -15 lines gives -5, which is clamped to 0.
    long long line = static_cast<long long>(v->value()) + lines;
    long long x =
        static_cast<long long>(h->value()) + static_cast<long long>(columns) * columnWidth();
    v->setValue(static_cast<int>(std::clamp<long long>(line, 0, v->maximum())));
    h->setValue(static_cast<int>(std::clamp<long long>(x, 0, h->maximum())));
}

// A single-line field always answers 0.
int QtEdit::firstVisibleLine() const {
    return pane_ ? pane_->verticalScrollBar()->value() : 0;
}

ControlState QtEdit::state() const {
    ControlState s = QtControlBase::state();
    s.tabStops = tabStops_;
    s.textLimit = textLimit_;
    s.firstVisibleLine = firstVisibleLine();
    // For example, 70 pixels scrolled at an average width of 7 gives column 10.
    s.firstVisibleColumn = pane_ ? pane_->horizontalScrollBar()->value() / columnWidth() : 0;
    return s;
}

// ---------------------------------------------------------------------------
// Combo box: the texts as given are kept with each row.

QtComboBox::QtComboBox(QtWindow& window, const ControlTemplate& t)
    : QtControl(window, t, new QComboBox(window.client())) {
    // Not editable, so it is a drop-down list whose text is always one of its rows.
    combo()->setEditable(false);
    QtWindow* w = &window;
    int id = id_;
    // activated fires only when the user chooses a row, not when setCurrentIndex is called.
    QObject::connect(combo(), &QComboBox::activated, window.guard(),
                     [w, id](int) { w->deliver(event(EventKind::SelectionChange, id)); });
}

QComboBox* QtComboBox::combo() const {
    return static_cast<QComboBox*>(widget_);
}

int QtComboBox::count() const {
    return combo()->count();
}

// With the sort style, the new row goes before the first row that sorts after it, ignoring case.
// For rows "a" and "B", adding "b" lands at row 2, after the equal "B". The raw bytes are stored
// as item data, so rowText answers them unchanged whatever toQ made of them.
int QtComboBox::add(std::string_view text) {
    int row = count();
    if (hasStyle(kStyleSort)) {
        row = 0;
        while (row < count() && !lessIgnoringCase(text, rowText(row)))
            ++row;
    }
    int selected = currentSelection();
    combo()->insertItem(row, toQ(text), QByteArray(text.data(), static_cast<int>(text.size())));
    // A drop-down list selects nothing until it is told to.
    if (selected < 0) combo()->setCurrentIndex(-1);
    return row;
}

void QtComboBox::clear() {
    combo()->clear();
}

std::string QtComboBox::rowText(int row) const {
    // Out-of-range rows, -1 included, answer an empty text.
    if (row < 0 || row >= count()) return std::string();
    QByteArray bytes = combo()->itemData(row).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int QtComboBox::currentSelection() const {
    return combo()->currentIndex();
}

void QtComboBox::setCurrentSelection(int row) {
    // An out-of-range row clears the selection rather than being ignored.
    combo()->setCurrentIndex(row >= 0 && row < count() ? row : -1);
}

// The template's height is that of the dropped list; the closed box is as
// high as the toolkit draws it.
void QtComboBox::place(const Rect& rect) {
    // For example, a template rectangle mapped to 120 pixels high and a box hint of 24 give a
    // rectangle and widget 24 high; the width stays as given.
    int height = combo()->sizeHint().height();
    rect_ = {rect.left, rect.top, rect.right, rect.top + height};
    widget_->setGeometry(rect.left, rect.top, std::max(0, rect.width()), height);
}

// ---------------------------------------------------------------------------
// List box

QVariant QtRowModel::data(const QModelIndex& index, int role) const {
    // The model holds no texts: it reads each row from the source when drawn, and count_ only
    // bounds which rows exist. kRowStateRole carries the row's RowState as an int for the
    // delegate.
    if (!index.isValid() || !source_ || index.row() >= count_) return QVariant();
    if (role == kRowStateRole) return static_cast<int>(source_->rowState(index.row()));
    if (role != Qt::DisplayRole) return QVariant();
    return toQ(source_->rowText(index.row()));
}

std::string QtRowModel::text(int row) const {
    if (!source_ || row < 0 || row >= count_) return std::string();
    return std::string(source_->rowText(row));
}

// A negative count from the source counts as 0.
void QtRowModel::reset() {
    beginResetModel();
    count_ = source_ ? std::max(0, source_->rowCount()) : 0;
    endResetModel();
}

// Rows row to row + n - 1 are announced; insert(3, 2) adds rows 3 and 4. The list box checks the
// bounds before calling this.
void QtRowModel::insert(int row, int n) {
    beginInsertRows(QModelIndex(), row, row + n - 1);
    count_ += n;
    endInsertRows();
}

void QtRowModel::remove(int row, int n) {
    beginRemoveRows(QModelIndex(), row, row + n - 1);
    count_ -= n;
    endRemoveRows();
}

void QtRowModel::changed(int first, int last) {
    // Only the display role is named as changed.
    emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}

QSize QtRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Rows are the wider of the horizontal extent and the viewport. With extent 0 and a viewport
    // 200 wide they are 200 wide; with extent 500 they are 500 wide, which brings the horizontal
    // scroll bar.
    return {std::max(view_.extent(), view_.viewport()->width()), view_.rowHeight()};
}

namespace {
// The text colour of visited and waived rows: the palette's disabled text.
QColor reviewedColour(const QPalette& palette) {
    return palette.color(QPalette::Disabled, QPalette::Text);
}
} // namespace

// Visited and waived rows are both drawn grey; waived rows are also struck out.
void QtRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    auto state = static_cast<RowState>(index.data(QtRowModel::kRowStateRole).toInt());
    if (state == RowState::None) return;
    QColor grey = reviewedColour(option->palette);
    option->palette.setColor(QPalette::Text, grey);
    option->palette.setColor(QPalette::WindowText, grey);
    if (state == RowState::Waived) option->font.setStrikeOut(true);
}

// The row's state is read back from how it would be drawn. A struck-out font means Waived; a text
// colour changed from the view's plain one means Visited.
RowState QtRowDelegate::drawnState(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(&view_);
    QColor plain = option.palette.color(QPalette::Text);
    initStyleOption(&option, index);
    if (option.font.strikeOut()) return RowState::Waived;
    QColor drawn = option.palette.color(QPalette::Text);
    return drawn != plain ? RowState::Visited : RowState::None;
}

// box_ is cleared by detach when the list box goes, so later events stop reaching it.
QtListView::QtListView(QtListBox& box, QWidget* parent) : QListView(parent), box_(&box) {}

// Setting the same extent again does not trigger a new layout.
void QtListView::setExtent(int pixels) {
    if (pixels == extent_) return;
    extent_ = pixels;
    relayout();
}

int QtListView::rowHeight() const {
    return QFontMetrics(font()).height() + 2;
}

// Events are reported only with the notify style, and never once the view is detached.
bool QtListView::notify() const {
    return box_ && box_->hasStyle(kStyleNotify);
}

// A left click selects (or, in a multiple-selection list, toggles) the row
// and reports it; other buttons leave the selection alone, and dragging
// selects nothing, as in a native list box.
void QtListView::mousePressEvent(QMouseEvent* event) {
    // Right and middle presses are swallowed, so they neither select nor move the caret.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // The row is taken before Qt handles the press. A click on empty space reports nothing, while
    // a click on an already selected row still reports.
    QModelIndex index = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
    if (index.isValid() && notify())
        box_->window().deliver(mkr::qt::event(EventKind::SelectionChange, box_->controlId()));
}

void QtListView::mouseMoveEvent(QMouseEvent* event) {
    // Moves with a button held are swallowed so a drag cannot extend the selection; plain hover
    // still reaches Qt.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

// As with presses, only a left double click that lands on a row is reported.
void QtListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseDoubleClickEvent(event);
    if (index.isValid() && notify())
        box_->window().deliver(mkr::qt::event(EventKind::DoubleClick, box_->controlId()));
}

// Keys move the caret, and the selection with it; Space toggles a row of a
// multiple-selection list. A key that changed the selection reports it.
void QtListView::keyPressEvent(QKeyEvent* event) {
    if (!box_) {
        QListView::keyPressEvent(event);
        return;
    }
    if (box_->multiple() && event->matches(QKeySequence::SelectAll)) {
        event->accept(); // a native list of this kind has no Select All key
        return;
    }
    // The selection and caret are compared before and after Qt's handling. In a single-selection
    // list a caret move alone counts as a change; in a multiple-selection list only a changed
    // selection does.
    QItemSelection before = selectionModel()->selection();
    int caret = currentIndex().row();
    QListView::keyPressEvent(event);
    bool changed = selectionModel()->selection() != before ||
                   (!box_->multiple() && currentIndex().row() != caret);
    if (changed && notify())
        box_->window().deliver(mkr::qt::event(EventKind::SelectionChange, box_->controlId()));
}

// Rows are at least as wide as the visible part, which shrinks when a
// scroll bar appears: the rows follow it.
bool QtListView::viewportEvent(QEvent* event) {
    // Rows narrower than the larger of the old and new widths may no longer match the viewport.
    // With extent 300 and a width change from 200 to 180 nothing is redone, since rows stay 300
    // wide. With extent 0 they are laid out again.
    if (event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        int before = resize->oldSize().width();
        int now = resize->size().width();
        if (now != before && extent_ < std::max(before, now)) relayout();
    }
    return QListView::viewportEvent(event);
}

// The view is created with this box before the box is fully built, and view_ reads it back from
// widget_. The model and delegate are parented to the view, so Qt deletes them with it.
QtListBox::QtListBox(QtWindow& window, const ControlTemplate& t)
    : QtControl(window, t, new QtListView(*this, window.client())),
      view_(static_cast<QtListView*>(widget_)), model_(new QtRowModel(view_)) {
    view_->setModel(model_);
    view_->setItemDelegate(new QtRowDelegate(view_, *view_));
    // Uniform sizes let Qt take one row's size hint for all rows.
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(multiple() ? QAbstractItemView::MultiSelection
                                       : QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No eliding: long rows are shown whole and reached through the horizontal extent.
    view_->setTextElideMode(Qt::ElideNone);
    // Scrolling per item keeps the vertical scroll bar's value a row index, which topIndex relies
    // on.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setWordWrap(false);
    setScrollBars(view_, style_);
}

// The view can outlive this box, so it is detached and the model stops reading from the source.
QtListBox::~QtListBox() {
    view_->detach();
    model_->setSource(nullptr);
}

void QtListBox::setSource(const RowSource* source) {
    model_->setSource(source);
    rowsReset();
}

// A reset always scrolls back to the first row.
void QtListBox::rowsReset() {
    model_->reset();
    view_->scrollToTop();
}

void QtListBox::rowsInserted(int row, int n) {
    // Appending at row == count is allowed; with 5 rows, row 5 is accepted and row 6 is ignored,
    // as is any count of 0 or less.
    if (row < 0 || row > count() || n <= 0) return;
    model_->insert(row, n);
}

void QtListBox::rowsRemoved(int row, int n) {
    // Removals must lie wholly within the current rows, or nothing happens.
    if (row < 0 || n <= 0 || row + n > count()) return;
    model_->remove(row, n);
}

void QtListBox::rowsChanged(int first, int last) {
    // Clamped to existing rows: (-3, 100) on 10 rows becomes 0 to 9. On an empty list last is -1,
    // so nothing is announced.
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first <= last) model_->changed(first, last);
}

int QtListBox::count() const {
    return model_->count();
}

std::string QtListBox::rowText(int row) const {
    return model_->text(row);
}

int QtListBox::currentSelection() const {
    // A multiple-selection list answers its caret; a single-selection list answers its selected
    // row or -1.
    if (multiple()) return caret();
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void QtListBox::setCurrentSelection(int row) {
    // In a multiple-selection list this moves only the caret and leaves the selection alone.
    if (multiple()) {
        setCaret(row);
        return;
    }
    if (!inRange(row)) {
        view_->selectionModel()->clearSelection();
        return;
    }
    QModelIndex index = model_->index(row);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(index);
}

bool QtListBox::isSelected(int row) const {
    if (!inRange(row)) return false;
    if (!multiple()) return row == currentSelection();
    return view_->selectionModel()->isSelected(model_->index(row));
}

void QtListBox::setSelected(int row, bool selected) {
    // In a single-selection list, selecting an out-of-range row is ignored. Deselecting -1 or the
    // selected row clears the selection, and deselecting any other row does nothing.
    if (!multiple()) {
        if (selected && inRange(row))
            setCurrentSelection(row);
        else if (!selected && (row == -1 || row == currentSelection()))
            view_->selectionModel()->clearSelection();
        return;
    }
    auto command = selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    // Row -1 means every row of a multiple-selection list.
    if (row == -1) {
        if (count() > 0)
            view_->selectionModel()->select(
                QItemSelection(model_->index(0), model_->index(count() - 1)), command);
    } else if (inRange(row)) {
        view_->selectionModel()->select(model_->index(row), command);
    }
}

void QtListBox::setRangeSelected(int first, int last, bool selected) {
    // The ends may come in either order and are clamped: (7, 2) on 5 rows becomes 2 to 4. A
    // single-selection list selects just the first row, or clears.
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last) return;
    if (!multiple()) {
        setSelected(selected ? first : -1, selected);
        return;
    }
    view_->selectionModel()->select(QItemSelection(model_->index(first), model_->index(last)),
                                    selected ? QItemSelectionModel::Select
                                             : QItemSelectionModel::Deselect);
}

std::vector<int> QtListBox::selectedRows() const {
    std::vector<int> rows;
    if (!multiple()) {
        if (int row = currentSelection(); row >= 0) rows.push_back(row);
        return rows;
    }
    // Selection ranges may overlap, so the rows are sorted and repeats dropped, giving ascending
    // rows once each.
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int QtListBox::caret() const {
    QModelIndex current = view_->currentIndex();
    if (current.isValid()) return current.row();
    // With no current row the caret is row 0, or -1 for an empty list.
    return count() > 0 ? 0 : -1;
}

void QtListBox::setCaret(int row) {
    if (!inRange(row)) return;
    QModelIndex index = model_->index(row);
    // NoUpdate moves the current row without touching the selection; out-of-range rows were
    // ignored above.
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view_->scrollTo(index);
}

int QtListBox::topIndex() const {
    if (count() == 0) return 0;
    // The row at the viewport's top-left corner. When no row is there, the scroll bar's value, a
    // row index in per-item mode, is clamped to the rows.
    QModelIndex top = view_->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row()
                         : std::clamp(view_->verticalScrollBar()->value(), 0, count() - 1);
}

void QtListBox::setTopIndex(int row) {
    if (count() == 0) return;
    // The row is clamped to the list, so -5 shows the first row at the top.
    view_->scrollTo(model_->index(std::clamp(row, 0, count() - 1)),
                    QAbstractItemView::PositionAtTop);
}

int QtListBox::horizontalExtent() const {
    return view_->extent();
}

void QtListBox::setHorizontalExtent(int pixels) {
    // Negative widths count as 0, which makes rows as wide as the viewport.
    view_->setExtent(std::max(0, pixels));
}

// ---------------------------------------------------------------------------
// Tool bar

QPixmap glyphPixmap(const Glyph& glyph) {
    // Pixels outside the glyph's given rows and columns stay transparent; the others take
    // glyphColour of their character.
    QImage image(glyph.width, glyph.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < glyph.height && y < static_cast<int>(glyph.rows.size()); ++y) {
        std::string_view row = glyph.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < glyph.width && x < static_cast<int>(row.size()); ++x)
            image.setPixel(x, y, glyphColour(row[static_cast<std::size_t>(x)]));
    }
    return QPixmap::fromImage(image);
}

QtToolBar::QtToolBar(QtWindow& window, const ToolBarTemplate& bar, QWidget* parent)
    : QtControl(window, kCtlToolBar, ControlKind::ToolBar, new QToolBar(parent)) {
    QToolBar* tb = this->bar();
    tb->setObjectName(QStringLiteral("markers_control_%1").arg(kCtlToolBar));
    tb->setMovable(false);
    tb->setFloatable(false);
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tb->setIconSize(QSize(bar.buttonWidth, bar.buttonHeight));
    // Right-clicks on the tool bar open nothing, and no context menu is reported for it.
    tb->setContextMenuPolicy(Qt::PreventContextMenu);
    QtWindow* w = &window;
    for (int command : bar.buttons) {
        // commands_ and actions_ stay parallel, one entry per template button, with a null action
        // at each separator.
        commands_.push_back(command);
        if (command == kToolBarSeparator) {
            tb->addSeparator();
            actions_.push_back(nullptr);
            continue;
        }
        QIcon icon;
        // A command without a glyph gets an empty icon; its tool tip text is also the action's
        // text.
        if (const Glyph* glyph = toolBarGlyph(command)) icon = QIcon(glyphPixmap(*glyph));
        QAction* action = tb->addAction(icon, toQ(toolTipText(command)));
        action->setToolTip(toQ(toolTipText(command)));
        QObject::connect(action, &QAction::triggered, window.guard(),
                         [w, command] { w->deliver(event(EventKind::Command, command)); });
        actions_.push_back(action);
    }
}

QToolBar* QtToolBar::bar() const {
    return static_cast<QToolBar*>(widget_);
}

int QtToolBar::naturalHeight() const {
    return bar()->sizeHint().height();
}

int QtToolBar::buttonCommand(int index) const {
    // Out-of-range indices answer the separator value.
    if (index < 0 || index >= buttonCount()) return kToolBarSeparator;
    return commands_[static_cast<std::size_t>(index)];
}

QAction* QtToolBar::action(int command) const {
    if (command == kToolBarSeparator) return nullptr;
    // The first button with the command answers.
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i] == command) return actions_[i];
    return nullptr;
}

bool QtToolBar::setButtonEnabled(int command, bool enabled) {
    bool found = false;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        // Every button with the command is changed, not only the first; the separator value never
        // matches.
        if (command != kToolBarSeparator && commands_[i] == command) {
            actions_[i]->setEnabled(enabled);
            found = true;
        }
    }
    return found;
}

bool QtToolBar::isButtonEnabled(int command) const {
    QAction* a = action(command);
    return a && a->isEnabled();
}

// ---------------------------------------------------------------------------
// Menus

QtMenu::QtMenu(QtWindow& window, const MenuTemplate& menu, QMenuBar* bar) {
    // Each pop-up of the bar becomes an item with command -1 whose action opens the pop-up. Its
    // own QtMenu holds the pop-up's items, and the bar items have no holding menu.
    for (const PopupTemplate& popup : menu.popups) {
        Item item;
        item.command = -1;
        item.text = std::string(popup.text);
        QMenu* qmenu = bar->addMenu(toQ(popup.text));
        item.action = qmenu->menuAction();
        item.popup = std::make_unique<QtMenu>(window, popup, qmenu);
        items_.push_back(std::move(item));
    }
}

QtMenu::QtMenu(QtWindow& window, const PopupTemplate& popup, QMenu* menu) {
    QtWindow* w = &window;
    for (const MenuItemTemplate& t : popup.items) {
        Item item;
        item.command = t.command;
        item.text = std::string(t.text);
        item.menu = menu;
        // Command 0 is a separator: it keeps the default state and never reaches showState's
        // effects.
        if (t.command == 0) {
            item.action = menu->addSeparator();
        } else {
            item.enabled = (t.state & kMenuGrayed) == 0;
            item.checked = (t.state & kMenuChecked) != 0;
            // The text after a tab is the key's name, shown right-aligned.
            item.action = menu->addAction(toQ(t.text));
            item.action->setObjectName(QStringLiteral("markers_command_%1").arg(t.command));
            int command = t.command;
            // The chosen item is looked up from the window's menu bar, which searches all pop-ups.
            // Its stored check state is shown again before the command is delivered.
            QObject::connect(item.action, &QAction::triggered, window.guard(), [w, command] {
                // Qt turns a checked item's mark off when it is chosen; the
                // mark is the window logic's to change.
                if (auto* bar = static_cast<QtMenu*>(w->menuBar()))
                    if (Item* chosen = bar->findItem(command)) bar->showState(*chosen);
                w->deliver(event(EventKind::Command, command));
            });
        }
        showState(item);
        items_.push_back(std::move(item));
    }
}

void QtMenu::showState(Item& item) {
    // Separators and pop-ups are skipped. An item is checkable only while checked, so unchecked
    // items show no check mark space at all.
    if (!item.action || item.command <= 0) return;
    item.action->setEnabled(item.enabled);
    item.action->setCheckable(item.checked);
    item.action->setChecked(item.checked);
}

Menu* QtMenu::popup(int position) {
    // Items that are not pop-ups, and positions out of range, answer null.
    if (position < 0 || position >= itemCount()) return nullptr;
    return items_[static_cast<std::size_t>(position)].popup.get();
}

int QtMenu::itemCommand(int position) const {
    if (position < 0 || position >= itemCount()) return -1;
    return items_[static_cast<std::size_t>(position)].command;
}

std::string QtMenu::itemText(int position) const {
    if (position < 0 || position >= itemCount()) return std::string();
    return items_[static_cast<std::size_t>(position)].text;
}

const QtMenu::Item* QtMenu::findItem(int command) const {
    // The search is depth-first through pop-ups and answers the first match. Commands 0 and below
    // are never found, so separators and pop-ups cannot be changed by command.
    if (command <= 0) return nullptr;
    for (const Item& item : items_) {
        if (item.command == command) return &item;
        if (item.popup)
            if (const Item* found = item.popup->findItem(command)) return found;
    }
    return nullptr;
}

QtMenu::Item* QtMenu::findItem(int command) {
    return const_cast<Item*>(static_cast<const QtMenu*>(this)->findItem(command));
}

// Answers the item's action together with the pop-up that holds it, or two nulls when the command
// is not found.
std::pair<QAction*, QMenu*> QtMenu::actionOf(int command) const {
    const Item* item = findItem(command);
    return item ? std::pair<QAction*, QMenu*>{item->action, item->menu}
                : std::pair<QAction*, QMenu*>{nullptr, nullptr};
}

bool QtMenu::setItemEnabled(int command, bool enabled) {
    // Only items with a positive command are found, and each of those has an action.
    Item* item = findItem(command);
    if (!item) return false;
    item->enabled = enabled;
    // The item's pop-up menu holds the action: its state is shown there.
    item->action->setEnabled(enabled);
    return true;
}

bool QtMenu::isItemEnabled(int command) const {
    const Item* item = findItem(command);
    return item && item->enabled;
}

bool QtMenu::setItemChecked(int command, bool checked) {
    Item* item = findItem(command);
    if (!item) return false;
    item->checked = checked;
    // As in showState, being checkable follows the checked state, so unchecking also removes the
    // mark.
    item->action->setCheckable(checked);
    item->action->setChecked(checked);
    return true;
}

bool QtMenu::isItemChecked(int command) const {
    const Item* item = findItem(command);
    return item && item->checked;
}

} // namespace mkr::qt
