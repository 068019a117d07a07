// The Win32 backend's controls and menus: each call is the native control's
// own message.
#include "platform/win32/win32_backend.h"

#include "glyphs.h"

#include <algorithm>

namespace mkr::win32 {
namespace {

// Every call below goes through the ANSI form of SendMessage, so a text passed by pointer is a
// narrow char string; wide text is written only into the list-view's wide notices, through
// copyOut.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(hwnd, message, wParam, lParam);
}

// Asks for the length first and allocates one more for the terminator; the count the copy answers
// then trims the string, so a text that shrank between the two calls comes back shorter rather
// than padded with zeros. An empty or failing length gives an empty string.
std::string windowText(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    int got = GetWindowTextA(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// Copies text into a buffer of capacity characters, cut to fit, zero-terminated.
void copyOut(std::string_view text, char* buffer, int capacity) {
    // A null buffer or a capacity of zero gets nothing written, not even the terminator; otherwise
    // at most capacity - 1 characters are copied: "abcdef" into capacity 4 gives "abc".
    if (!buffer || capacity <= 0) return;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
}

// The form for LVN_GETDISPINFOW: the text is widened first, so the cut counts wchar_t units of the
// widened text, not bytes of the original.
void copyOut(std::string_view text, wchar_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) return;
    std::wstring wide = widen(text);
    std::size_t n = std::min(wide.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(wide.data(), n, buffer);
    buffer[n] = L'\0';
}

} // namespace

// ---------------------------------------------------------------------------
// Every control

std::optional<FontSpec> Win32ControlBase::fontSpec() const {
    // WM_GETFONT answers the control's current font handle, and the platform's specOf turns that
    // handle back into a spec.
    auto font = reinterpret_cast<HFONT>(send(hwnd_, WM_GETFONT));
    return window_.platform().specOf(font);
}

Rect Win32ControlBase::clientRect() const {
    RECT r{};
    // GetWindowRect answers screen coordinates; mapping the RECT as two POINTs into the dialog
    // gives the rectangle in the window's client coordinates, the same ones placeAt takes.
    GetWindowRect(hwnd_, &r);
    MapWindowPoints(HWND_DESKTOP, window_.handle(), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right, r.bottom};
}

void Win32ControlBase::placeAt(const Rect& rect) {
    // MoveWindow takes a width and a height, not right and bottom edges; TRUE repaints at the new
    // place.
    MoveWindow(hwnd_, rect.left, rect.top, rect.width(), rect.height(), TRUE);
}

template <class Base> std::string Win32Control<Base>::text() const {
    return windowText(hwnd_);
}

template <class Base> void Win32Control<Base>::setText(std::string_view text) {
    SetWindowTextA(hwnd_, std::string(text).c_str());
}

template <class Base> bool Win32Control<Base>::isVisible() const {
    // Reads WS_VISIBLE from the control's own style, so a control reads as visible even while its
    // dialog is hidden.
    return (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

template <class Base> void Win32Control<Base>::setVisible(bool visible) {
    // SW_SHOWNA shows the control without activating it.
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

template <class Base> bool Win32Control<Base>::isEnabled() const {
    return IsWindowEnabled(hwnd_) != 0;
}

template <class Base> void Win32Control<Base>::setEnabled(bool enabled) {
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

template <class Base> void Win32Control<Base>::setFont(const FontSpec& font) {
    HFONT handle = window_.platform().font(font);
    // A spec the platform cannot make leaves the control's font as it was; TRUE redraws with the
    // new font.
    if (handle) send(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
}

// The template's members are defined only in this file, so each Base used by the control classes
// is instantiated here for them to link.
template class Win32Control<Control>;
template class Win32Control<Button>;
template class Win32Control<Edit>;
template class Win32Control<ComboBox>;
template class Win32Control<ListBox>;
template class Win32Control<ToolBar>;

// ---------------------------------------------------------------------------
// Buttons and edit fields

bool Win32Button::isChecked() const {
    // Only check boxes report a check: any other button always reads unchecked, and setChecked
    // leaves it alone.
    return kind_ == ControlKind::CheckBox && send(hwnd_, BM_GETCHECK) == BST_CHECKED;
}

void Win32Button::setChecked(bool checked) {
    if (kind_ == ControlKind::CheckBox)
        send(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

// Negative units are kept as 0. A count of 0 sent to the control gives back its default tab stops;
// a count of 1 puts a stop at every multiple of that distance. The invalidation repaints text laid
// out with the old stops.
void Win32Edit::setTabStops(int dialogUnits) {
    tabStops_ = std::max(dialogUnits, 0);
    UINT stops = static_cast<UINT>(tabStops_);
    send(hwnd_, EM_SETTABSTOPS, stops ? 1 : 0, reinterpret_cast<LPARAM>(&stops));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Edit::setTextLimit(int characters) {
    textLimit_ = std::max(characters, 0);
    // A limit of 0 sends EM_SETLIMITTEXT with 0, which sets the control's default maximum rather
    // than no characters.
    send(hwnd_, EM_SETLIMITTEXT, static_cast<WPARAM>(textLimit_));
}

void Win32Edit::lineScroll(int columns, int lines) {
    // Positive columns scroll right and positive lines scroll down, in characters and lines.
    send(hwnd_, EM_LINESCROLL, static_cast<WPARAM>(columns), lines);
}

int Win32Edit::firstVisibleLine() const {
    return static_cast<int>(send(hwnd_, EM_GETFIRSTVISIBLELINE));
}

// ---------------------------------------------------------------------------
// Combo box

// The native window covers the closed field only; the control's size is
// the one it was given, its drop-down list included, as the template sizes it.
Rect Win32ComboBox::rect() const {
    // The left and top edges are the native window's; the right and bottom come from size_, which
    // stays zero until move has been called.
    Rect at = clientRect();
    return {at.left, at.top, at.left + size_.width, at.top + size_.height};
}

void Win32ComboBox::move(const Rect& rect) {
    // Keeps the full size given, drop-down list included, so rect can answer it even though the
    // closed field's window is shorter.
    size_ = rect.size();
    placeAt(rect);
}

int Win32ComboBox::count() const {
    // CB_GETCOUNT answers CB_ERR (-1) on failure, which reads as zero rows.
    return std::max(0, static_cast<int>(send(hwnd_, CB_GETCOUNT)));
}

int Win32ComboBox::add(std::string_view text) {
    std::string row(text);
    // The copy supplies the terminating zero a string_view lacks; the answer is the new row's
    // index, or negative when the control could not add it.
    return static_cast<int>(send(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str())));
}

void Win32ComboBox::clear() {
    send(hwnd_, CB_RESETCONTENT);
}

std::string Win32ComboBox::rowText(int row) const {
    // Out-of-range rows and rows with no text answer empty; the buffer is one longer than the
    // reported length for the terminator, and the copied count trims it.
    if (row < 0 || row >= count()) return std::string();
    LRESULT n = send(hwnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(row));
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    n = send(hwnd_, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
    return text;
}

int Win32ComboBox::currentSelection() const {
    // CB_GETCURSEL answers -1 when no row is selected, and text() then reads the empty text of row
    // -1.
    return static_cast<int>(send(hwnd_, CB_GETCURSEL));
}

void Win32ComboBox::setCurrentSelection(int row) {
    // Any row outside the list, -1 included, clears the selection.
    send(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(row >= 0 && row < count() ? row : -1));
}

// ---------------------------------------------------------------------------
// The virtual list

Win32VirtualList::Win32VirtualList(Win32Window& window, HWND hwnd, int id, ControlKind kind,
                                   std::uint32_t style)
    : Win32Control(window, hwnd, id, kind, style) {
    // With full-row select a click anywhere across a row selects it; the column starts 100 pixels
    // wide and fitColumn resizes it at once.
    send(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    send(hwnd_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    fitColumn();
}

// The one column is as wide as the horizontal extent, and at least as wide as
// the list, so that a short row is not cut and a long one scrolls sideways.
void Win32VirtualList::fitColumn() {
    // Traced: with extent_ 0, wanted is 12, narrower than any real list, so
    // LVSCW_AUTOSIZE_USEHEADER stretches the column to the client width; with extent_ 500 in a
    // 300-pixel list, wanted is 512 and the list scrolls sideways.
    RECT client{};
    GetClientRect(hwnd_, &client);
    constexpr int kLabelMargins = 12; // the list-view's space around an item's text
    int wanted = extent_ + kLabelMargins;
    send(hwnd_, LVM_SETCOLUMNWIDTH, 0, wanted > client.right ? wanted : LVSCW_AUTOSIZE_USEHEADER);
}

void Win32VirtualList::move(const Rect& rect) {
    placeAt(rect);
    fitColumn();
}

Win32VirtualList::~Win32VirtualList() {
    // The struck-through font is made on demand by custom draw and belongs to this list alone.
    if (struckFont_) DeleteObject(struckFont_);
}

bool Win32VirtualList::onNotify(NMHDR* header, LRESULT& result) {
    switch (header->code) {
    case NM_CUSTOMDRAW: {
        // Rows that the review marked: visited grey, waived grey and struck
        // through; every other row as the control draws it.
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        // The first custom-draw notice covers the whole paint; answering CDRF_NOTIFYITEMDRAW asks
        // the control for a further notice before each row.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
            result = CDRF_NOTIFYITEMDRAW;
            return true;
        }
        if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return false;
        // dwItemSpec is the row's index. A row past the source or drawn with no source counts as
        // None, and the state is recorded for drawnState even when it changes nothing on screen.
        int row = static_cast<int>(draw->nmcd.dwItemSpec);
        RowState state = source_ && inRange(row) ? source_->rowState(row) : RowState::None;
        drawnAs_[row] = state;
        result = CDRF_DODEFAULT;
        if (state == RowState::None) return true;
        // Both marked states share the system's grey text colour.
        draw->clrText = GetSysColor(COLOR_GRAYTEXT);
        if (state == RowState::Waived) {
            // The struck font copies the list's current font, or the stock GUI font when none is
            // set, with lfStrikeOut on; it is made on the first waived row painted and then
            // reused. If reading or creating it fails, the row is drawn grey only.
            if (!struckFont_) {
                LOGFONTA font{};
                auto current = reinterpret_cast<HFONT>(send(hwnd_, WM_GETFONT, 0, 0));
                if (GetObjectA(current ? current : GetStockObject(DEFAULT_GUI_FONT), sizeof font,
                               &font)) {
                    font.lfStrikeOut = TRUE;
                    struckFont_ = CreateFontIndirectA(&font);
                }
            }
            if (struckFont_) {
                SelectObject(draw->nmcd.hdc, struckFont_);
                // CDRF_NEWFONT tells the control that a font was selected into this row's device
                // context.
                result = CDRF_NEWFONT;
            }
        }
        return true;
    }
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
        // Both forms share the layout up to the text pointer's type.
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
        // Only text is supplied; any other parts the mask asks for are left as they came.
        if (info->item.mask & LVIF_TEXT) {
            int row = info->item.iItem;
            std::string_view text;
            // No source or a row outside the count gives an empty text, and only rows actually
            // asked of the source add to rowsRead_.
            if (source_ && row >= 0 && row < count()) {
                text = source_->rowText(row);
                ++rowsRead_;
            }
            if (header->code == LVN_GETDISPINFOA)
                copyOut(text, info->item.pszText, info->item.cchTextMax);
            else
                copyOut(text, reinterpret_cast<NMLVDISPINFOW*>(header)->item.pszText,
                        info->item.cchTextMax);
        }
        result = 0;
        return true;
    }
    case LVN_ITEMCHANGED: {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // Changes other than state are passed on as unhandled.
        if (!(change->uChanged & LVIF_STATE)) return false;
        // The control's own selection and caret, kept up to date from its
        // notices, so that no question ever walks its rows.
        bool selectedNow =
            (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
        bool clearedNow =
            !(change->uNewState & LVIS_SELECTED) && (change->uOldState & LVIS_SELECTED);
        // An iItem of -1 reports a change to every row at once; only a clear of all rows matters
        // there.
        if (change->iItem < 0) {
            if (clearedNow) selection_ = -1;
        } else {
            // The latest row reported selected becomes selection_; a clear resets it only when the
            // cleared row is the one recorded, so a late clear of an older row keeps a newer
            // selection.
            if (change->uNewState & LVIS_SELECTED)
                selection_ = change->iItem;
            else if (clearedNow && change->iItem == selection_)
                selection_ = -1;
            // caret_ follows the focused state; a loss of focus alone leaves caret_ as it was.
            if (change->uNewState & LVIS_FOCUSED) caret_ = change->iItem;
        }
        // The user's choice of a row: a row that becomes selected.
        if (selectedNow && change->iItem >= 0 && !window_.quiet() && hasStyle(kStyleNotify)) {
            Event event;
            event.kind = EventKind::SelectionChange;
            event.id = id_;
            // After the event only the caller's result is written, no member of this list.
            window_.deliver(event);
        }
        result = 0;
        return true;
    }
    case NM_DBLCLK: {
        // Double clicks follow the same rule as selection: no event for a list without
        // kStyleNotify or while quiet.
        if (hasStyle(kStyleNotify) && !window_.quiet()) {
            Event event;
            event.kind = EventKind::DoubleClick;
            event.id = id_;
            window_.deliver(event);
        }
        result = 0;
        return true;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW:
        // -1 answers that no row matches, so typing letters in the list leaves the selection where
        // it is.
        result = -1; // no type-ahead search through a million rows
        return true;
    default:
        return false;
    }
}

void Win32VirtualList::setCount(int n, bool keepView) {
    // With keepView the control keeps its scroll position and does not repaint everything itself;
    // a reset passes 0 so the view starts over. The column is refitted because a vertical scroll
    // bar coming or going changes the client width.
    send(hwnd_, LVM_SETITEMCOUNT, static_cast<WPARAM>(n),
         keepView ? (LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL) : 0);
    fitColumn();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Only the bits in mask change: state 0 with mask LVIS_SELECTED clears the selection and leaves
// the focus alone.
void Win32VirtualList::setState(int row, UINT state, UINT mask) {
    LVITEMA item{};
    item.stateMask = mask;
    item.state = state;
    send(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Row by row, never all rows at once: the list-view walks every row for that.
void Win32VirtualList::select(int selection, int caretRow) {
    // The control's LVN_ITEMCHANGED notices during these steps raise no event but still update
    // selection_ and caret_, which are then set outright at the end.
    Win32Window::QuietScope quiet(window_);
    int n = count();
    // Only the recorded row is cleared, and only while it is still inside the count.
    if (selection_ >= 0 && selection_ != selection && selection_ < n)
        setState(selection_, 0, LVIS_SELECTED);
    // A selection carries the caret with it: select(5, 2) puts both on row 5, so a caret apart
    // from the selection holds only while nothing is selected.
    if (selection >= 0) caretRow = selection;
    // A caret of -1 clears the focus of the row recorded as the caret.
    if (caretRow >= 0)
        setState(caretRow, LVIS_FOCUSED, LVIS_FOCUSED);
    else if (caret_ >= 0 && caret_ < n)
        setState(caret_, 0, LVIS_FOCUSED);
    if (selection >= 0) setState(selection, LVIS_SELECTED, LVIS_SELECTED);
    selection_ = selection;
    caret_ = caretRow;
    // The selection mark is the anchor row of the control's range selection; -1 clears it.
    send(hwnd_, LVM_SETSELECTIONMARK, 0, selection);
}

void Win32VirtualList::setSource(const RowSource* source) {
    source_ = source;
    rowsReset();
}

void Win32VirtualList::rowsReset() {
    // A negative count from the source is taken as zero rows.
    int n = source_ ? std::max(0, source_->rowCount()) : 0;
    // rowsRead_ is zeroed before and after, because setting the count and scrolling can make the
    // control ask for rows during the reset; only reads after it count.
    rowsRead_ = 0;
    drawnAs_.clear();
    {
        Win32Window::QuietScope quiet(window_);
        // The selection is cleared while the old count stands, so its old row can still be
        // addressed; then the new count is set, and the caret goes to row 0 with nothing selected,
        // or nowhere on an empty list.
        select(-1, -1);
        setCount(n, false);
        select(-1, n > 0 ? 0 : -1);
        if (n > 0) send(hwnd_, LVM_ENSUREVISIBLE, 0, FALSE);
    }
    rowsRead_ = 0;
}

// As a list box moves its selection and caret when a string is inserted or
// deleted.
void Win32VirtualList::rowsInserted(int row, int n) {
    // Traced: 10 rows with selection and caret on 4; inserting 2 at row 3 gives 12 rows with both
    // on 6, while inserting at row 5 leaves both on 4. A row equal to the count appends, and a
    // list with no caret gets its caret on row 0.
    int before = count();
    if (row < 0 || row > before || n <= 0) return;
    int selection = currentSelection();
    int caretRow = caret();
    setCount(before + n, true);
    if (selection >= row) selection += n;
    if (caretRow < 0)
        caretRow = 0;
    else if (caretRow >= row && before > 0)
        caretRow += n;
    select(selection, caretRow);
}

void Win32VirtualList::rowsRemoved(int row, int n) {
    int before = count();
    // A range running past the end is ignored whole.
    if (row < 0 || n <= 0 || row + n > before) return;
    int selection = currentSelection();
    int caretRow = caret();
    int after = before - n;
    // Traced on 10 rows, removing 3 at row 2 (rows 2 to 4): a selection on 7 moves to 4 and one on
    // 3 is lost; a caret on 3 goes to row 2, the first row after the gap. Removing rows 8 and 9
    // moves a caret on 9 to min(8, 7) = 7, the last row left.
    if (selection >= row + n)
        selection -= n;
    else if (selection >= row)
        selection = -1;
    if (caretRow >= row + n)
        caretRow -= n;
    else if (caretRow >= row)
        caretRow = std::min(row, after - 1);
    if (after == 0) caretRow = -1;
    setCount(after, true);
    select(selection, caretRow);
}

void Win32VirtualList::rowsChanged(int first, int last) {
    // Redrawing makes the control ask its texts and custom draw again for just those rows; first
    // and last may come in either order.
    send(hwnd_, LVM_REDRAWITEMS, static_cast<WPARAM>(std::min(first, last)), std::max(first, last));
}

int Win32VirtualList::count() const {
    return std::max(0, static_cast<int>(send(hwnd_, LVM_GETITEMCOUNT)));
}

// Read back through the control (LVM_GETITEMTEXT), as a screen reader reads it.
std::string Win32VirtualList::rowText(int row) const {
    // The control copies at most cchTextMax - 1 characters and answers the count copied, so an
    // answer of n + 1 equal to the buffer size means the text may be cut: the buffer is quadrupled
    // and read again, up to 1 << 24 characters. Traced: 1023 characters into 1024 retries with
    // 4096. Each read asks the source through LVN_GETDISPINFO and adds to rowsRead_.
    if (!inRange(row)) return std::string();
    std::string buffer(1024, '\0');
    for (;;) {
        LVITEMA item{};
        item.iSubItem = 0;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        auto n = static_cast<std::size_t>(send(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                               reinterpret_cast<LPARAM>(&item)));
        if (n + 1 < buffer.size() || buffer.size() >= (1u << 24)) {
            buffer.resize(std::min(n, buffer.size()));
            return buffer;
        }
        buffer.assign(buffer.size() * 4, '\0');
    }
}

int Win32VirtualList::currentSelection() const {
    // selection_ can point past the end after the count shrank, so it is checked against the
    // count; -1 stays -1.
    return selection_ < count() ? selection_ : -1;
}

void Win32VirtualList::setCurrentSelection(int row) {
    if (inRange(row)) {
        // Selecting a row also moves the caret onto it and scrolls it into view; any row out of
        // range clears the selection and keeps the caret.
        select(row, row);
        send(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    } else {
        select(-1, caret());
    }
}

bool Win32VirtualList::isSelected(int row) const {
    // Asks the control itself rather than selection_, masked to LVIS_SELECTED.
    return inRange(row) &&
           (send(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED);
}

void Win32VirtualList::setSelected(int row, bool selected) {
    // Deselecting acts only on -1, meaning any row, or on the selected row; deselecting any other
    // row changes nothing, as only one row is ever selected here.
    if (selected && inRange(row))
        setCurrentSelection(row);
    else if (!selected && (row == -1 || row == currentSelection()))
        select(-1, caret());
}

// Traced on 5 rows: (8, 3) becomes 3 to 4 and selects row 3 alone; deselecting clears the
// selection whichever rows the range covers, as long as it overlaps the list.
void Win32VirtualList::setRangeSelected(int first, int last, bool selected) {
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first <= last) setSelected(selected ? first : -1, selected);
}

std::vector<int> Win32VirtualList::selectedRows() const {
    int selection = currentSelection();
    return selection >= 0 ? std::vector<int>{selection} : std::vector<int>{};
}

int Win32VirtualList::caret() const {
    return caret_ < count() ? caret_ : -1;
}

// The requested row is scrolled into view; while a row is selected, select keeps the caret on the
// selection.
void Win32VirtualList::setCaret(int row) {
    if (!inRange(row)) return;
    select(currentSelection(), row);
    send(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int Win32VirtualList::topIndex() const {
    return static_cast<int>(send(hwnd_, LVM_GETTOPINDEX));
}

// LVM_SCROLL in report view takes pixels, so the row distance is multiplied by the top row's
// height: top 10, target 4, height 17 scrolls by -102. When the top row's rectangle cannot be read
// nothing scrolls.
void Win32VirtualList::setTopIndex(int row) {
    int n = count();
    if (n == 0) return;
    row = std::clamp(row, 0, n - 1);
    int top = topIndex();
    RECT r{};
    r.left = LVIR_BOUNDS;
    if (!send(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&r)))
        return;
    int rowHeight = std::max(1, static_cast<int>(r.bottom - r.top));
    send(hwnd_, LVM_SCROLL, 0, static_cast<LPARAM>(row - top) * rowHeight);
}

void Win32VirtualList::setHorizontalExtent(int pixels) {
    // Negative extents are kept as 0.
    extent_ = std::max(pixels, 0);
    fitColumn();
}

// Forces one row to paint now: its old record is dropped, the row is redrawn and UpdateWindow
// paints it at once, so custom draw records it afresh; a row that was not painted reads None.
RowState Win32VirtualList::drawnState(int row) {
    if (!inRange(row)) return RowState::None;
    send(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    drawnAs_.erase(row);
    send(hwnd_, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
    UpdateWindow(hwnd_);
    auto it = drawnAs_.find(row);
    return it == drawnAs_.end() ? RowState::None : it->second;
}

// The point is 8 pixels into the row from its left edge, counted from the client's edge when the
// list is scrolled sideways, at half the row's height.
bool Win32VirtualList::rowPoint(int row, POINT& point) {
    if (!inRange(row)) return false;
    send(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    RECT r{};
    r.left = LVIR_BOUNDS;
    if (!send(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)))
        return false;
    point = {std::max(r.left, 0L) + 8, (r.top + r.bottom) / 2};
    return true;
}

Win32VirtualList* asVirtualList(ListBox* list) {
    // Any other kind of list, a Win32ListBox among them, answers null.
    return dynamic_cast<Win32VirtualList*>(list);
}

// ---------------------------------------------------------------------------
// The filter dialog's list boxes

void Win32ListBox::insertFromSource(int row) {
    // Copied into a std::string for the terminator; with no source the row goes in empty. The row
    // lands at the index given.
    std::string text(source_ ? source_->rowText(row) : std::string_view());
    send(hwnd_, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32ListBox::setSource(const RowSource* source) {
    source_ = source;
    rowsReset();
}

void Win32ListBox::rowsReset() {
    // Drawing is off while the rows are refilled, so a long fill paints once; LB_INITSTORAGE
    // reserves room for n rows of about 32 bytes each. After the reset nothing is selected and the
    // caret is on row 0.
    send(hwnd_, WM_SETREDRAW, FALSE);
    send(hwnd_, LB_RESETCONTENT);
    int n = source_ ? std::max(0, source_->rowCount()) : 0;
    send(hwnd_, LB_INITSTORAGE, static_cast<WPARAM>(n), static_cast<LPARAM>(n) * 32);
    for (int row = 0; row < n; ++row)
        insertFromSource(row);
    if (n > 0) send(hwnd_, LB_SETCARETINDEX, 0, FALSE);
    send(hwnd_, WM_SETREDRAW, TRUE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The new rows go in at row, row + 1 and on, each reading its text from the source at that index,
// so the source must already hold them.
void Win32ListBox::rowsInserted(int row, int n) {
    if (row < 0 || row > count() || n <= 0) return;
    for (int i = 0; i < n; ++i)
        insertFromSource(row + i);
}

void Win32ListBox::rowsRemoved(int row, int n) {
    if (row < 0 || n <= 0 || row + n > count()) return;
    // Deleting at the same index n times removes rows row to row + n - 1 as the later rows move
    // up.
    for (int i = 0; i < n; ++i)
        send(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(row));
}

void Win32ListBox::rowsChanged(int first, int last) {
    if (first > last) std::swap(first, last);
    // A changed row is replaced by a delete and an insert, which drops its selection, so that
    // state is read first and restored.
    for (int row = std::max(first, 0); row <= last && row < count(); ++row) {
        bool selected = isSelected(row);
        send(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(row));
        insertFromSource(row);
        if (selected) setSelected(row, true);
    }
}

int Win32ListBox::count() const {
    return std::max(0, static_cast<int>(send(hwnd_, LB_GETCOUNT)));
}

std::string Win32ListBox::rowText(int row) const {
    if (!inRange(row)) return std::string();
    LRESULT n = send(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(row));
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    n = send(hwnd_, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
    return text;
}

int Win32ListBox::currentSelection() const {
    // In a multiple-selection list box LB_GETCURSEL answers the caret row.
    if (count() == 0) return -1;
    // In a multiple-selection list the answer is the caret row.
    return static_cast<int>(send(hwnd_, multiple() ? LB_GETCARETINDEX : LB_GETCURSEL));
}

void Win32ListBox::setCurrentSelection(int row) {
    // In a multiple-selection list the current row is the caret, so setting it selects nothing.
    if (multiple()) {
        setCaret(row);
        return;
    }
    send(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(inRange(row) ? row : -1));
}

bool Win32ListBox::isSelected(int row) const {
    // LB_GETSEL answers a positive value for a selected row, 0 for one that is not, and LB_ERR for
    // an error.
    return inRange(row) && send(hwnd_, LB_GETSEL, static_cast<WPARAM>(row)) > 0;
}

void Win32ListBox::setSelected(int row, bool selected) {
    // A single-selection list follows the virtual list's rules: deselecting acts only on -1 or on
    // the selected row.
    if (!multiple()) {
        if (selected && inRange(row))
            setCurrentSelection(row);
        else if (!selected && (row == -1 || row == currentSelection()))
            send(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(-1));
        return;
    }
    // LB_SETSEL with -1 applies to every row, so setSelected(-1, false) clears all and
    // setSelected(-1, true) selects all.
    if (row == -1 || inRange(row)) send(hwnd_, LB_SETSEL, selected ? TRUE : FALSE, row);
}

void Win32ListBox::setRangeSelected(int first, int last, bool selected) {
    // Traced on 10 rows: (-2, 3) becomes 0 to 3, and (12, 15) becomes 12 to 9, which selects
    // nothing.
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last) return;
    if (!multiple()) {
        setSelected(selected ? first : -1, selected);
        return;
    }
    // A range given from its last row to its first clears it.
    if (selected)
        send(hwnd_, LB_SELITEMRANGEEX, static_cast<WPARAM>(first), last);
    else
        send(hwnd_, LB_SELITEMRANGEEX, static_cast<WPARAM>(last), first);
}

std::vector<int> Win32ListBox::selectedRows() const {
    if (!multiple()) {
        int selection = currentSelection();
        return selection >= 0 ? std::vector<int>{selection} : std::vector<int>{};
    }
    // The count is asked first and the rows after; the second answer may be smaller and trims the
    // vector, and sorting gives ascending rows whatever order the control answers in.
    int n = static_cast<int>(send(hwnd_, LB_GETSELCOUNT));
    std::vector<int> rows(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) {
        n = static_cast<int>(send(hwnd_, LB_GETSELITEMS, static_cast<WPARAM>(n),
                                  reinterpret_cast<LPARAM>(rows.data())));
        rows.resize(static_cast<std::size_t>(std::max(n, 0)));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int Win32ListBox::caret() const {
    // With no rows the caret reads -1 whatever the control answers.
    if (count() == 0) return -1;
    return static_cast<int>(send(hwnd_, LB_GETCARETINDEX));
}

void Win32ListBox::setCaret(int row) {
    // FALSE scrolls until the caret row is fully visible.
    if (inRange(row)) send(hwnd_, LB_SETCARETINDEX, static_cast<WPARAM>(row), FALSE);
}

int Win32ListBox::topIndex() const {
    return static_cast<int>(send(hwnd_, LB_GETTOPINDEX));
}

void Win32ListBox::setTopIndex(int row) {
    // Clamped to the rows that exist; 0 on an empty list.
    send(hwnd_, LB_SETTOPINDEX, static_cast<WPARAM>(std::clamp(row, 0, std::max(0, count() - 1))));
}

int Win32ListBox::horizontalExtent() const {
    return static_cast<int>(send(hwnd_, LB_GETHORIZONTALEXTENT));
}

void Win32ListBox::setHorizontalExtent(int pixels) {
    send(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(std::max(pixels, 0)));
}

bool Win32ListBox::rowPoint(int row, POINT& point) {
    if (!inRange(row)) return false;
    RECT r{};
    send(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    RECT client{};
    GetClientRect(hwnd_, &client);
    // A row above the top or below the client's bottom is brought in by making it the top row, and
    // its rectangle is read again.
    if (r.top < 0 || r.bottom > client.bottom) {
        send(hwnd_, LB_SETTOPINDEX, static_cast<WPARAM>(row));
        send(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    }
    // The point sits 8 pixels into the row but inside the client area, at half the row's height.
    point = {std::min(r.left + 8, client.right - 1), (r.top + r.bottom) / 2};
    return true;
}

// ---------------------------------------------------------------------------
// Tool bar

Win32ToolBar::Win32ToolBar(Win32Window& window, HWND hwnd, const ToolBarTemplate& bar)
    : Win32Control(window, hwnd, kCtlToolBar, ControlKind::ToolBar, kStyleNone) {
    // TB_BUTTONSTRUCTSIZE comes before any button is added, so the bar reads each TBBUTTON at this
    // size.
    send(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    images_ = buildToolBarImages();
    send(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
    std::span<const Glyph> glyphs = toolBarGlyphs();
    std::vector<TBBUTTON> buttons;
    for (int command : bar.buttons) {
        TBBUTTON b{};
        if (command == kToolBarSeparator) {
            b.fsStyle = BTNS_SEP;
            // For a separator, iBitmap holds its width in pixels.
            b.iBitmap = 6;
        } else {
            // The image index is the glyph's position in toolBarGlyphs, the order
            // buildToolBarImages draws them in; a command with no glyph shows no image.
            auto glyph = std::find_if(glyphs.begin(), glyphs.end(),
                                      [command](const Glyph& g) { return g.command == command; });
            b.iBitmap =
                glyph == glyphs.end() ? I_IMAGENONE : static_cast<int>(glyph - glyphs.begin());
            b.idCommand = command;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = BTNS_BUTTON;
        }
        buttons.push_back(b);
    }
    send(hwnd_, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    // The bar's height is the buttons' height, the high word of TB_GETBUTTONSIZE, plus 6 pixels.
    height_ = HIWORD(send(hwnd_, TB_GETBUTTONSIZE)) + 6;
}

Win32ToolBar::~Win32ToolBar() {
    // The image list is detached while the bar still exists, so the bar holds no list once it is
    // destroyed; the list belongs to this object.
    if (IsWindow(hwnd_)) send(hwnd_, TB_SETIMAGELIST, 0, 0);
    if (images_) ImageList_Destroy(images_);
}

int Win32ToolBar::buttonCount() const {
    return static_cast<int>(send(hwnd_, TB_BUTTONCOUNT));
}

int Win32ToolBar::buttonCommand(int index) const {
    TBBUTTON b{};
    // An index out of range, a button that cannot be read and a separator all read as
    // kToolBarSeparator.
    if (index < 0 || index >= buttonCount() ||
        !send(hwnd_, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b)))
        return kToolBarSeparator;
    return (b.fsStyle & BTNS_SEP) ? kToolBarSeparator : b.idCommand;
}

bool Win32ToolBar::hasButton(int command) const {
    // TB_COMMANDTOINDEX answers -1 for a command the bar does not hold.
    return command != kToolBarSeparator &&
           send(hwnd_, TB_COMMANDTOINDEX, static_cast<WPARAM>(command)) >= 0;
}

bool Win32ToolBar::setButtonEnabled(int command, bool enabled) {
    if (!hasButton(command)) return false;
    send(hwnd_, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELONG(enabled ? TRUE : FALSE, 0));
    return true;
}

bool Win32ToolBar::isButtonEnabled(int command) const {
    return hasButton(command) && send(hwnd_, TB_ISBUTTONENABLED, static_cast<WPARAM>(command)) != 0;
}

// ---------------------------------------------------------------------------
// Menus

int Win32Menu::itemCount() const {
    // GetMenuItemCount answers -1 on failure, which reads as no items.
    return std::max(0, GetMenuItemCount(menu_));
}

Menu* Win32Menu::popup(int position) {
    if (position < 0 || position >= itemCount()) return nullptr;
    HMENU sub = GetSubMenu(menu_, position);
    if (!sub) return nullptr;
    // A submenu's wrapper is made on its first request and kept in popups_ by handle, so repeated
    // calls answer the same pointer for as long as this menu lives.
    auto& wrapper = popups_[sub];
    if (!wrapper) wrapper = std::make_unique<Win32Menu>(sub);
    return wrapper.get();
}

int Win32Menu::itemCommand(int position) const {
    if (position < 0 || position >= itemCount()) return -1;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoA(menu_, static_cast<UINT>(position), TRUE, &info)) return -1;
    // Submenu entries read -1, separators 0 and commands their ID, so a caller can tell the three
    // apart; an item that cannot be read reads -1 too.
    if (info.hSubMenu) return -1;
    if (info.fType & MFT_SEPARATOR) return 0;
    return static_cast<int>(info.wID);
}

std::string Win32Menu::itemText(int position) const {
    if (position < 0 || position >= itemCount()) return std::string();
    char text[256] = {};
    // Texts longer than 255 characters are cut.
    GetMenuStringA(menu_, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

bool Win32Menu::hasItem(int command) const {
    // GetMenuState answers UINT(-1) for a command the menu does not hold; 0 and negative numbers
    // never count as items, since separators read 0.
    return command > 0 && GetMenuState(menu_, static_cast<UINT>(command), MF_BYCOMMAND) != UINT(-1);
}

bool Win32Menu::setItemEnabled(int command, bool enabled) {
    if (!hasItem(command)) return false;
    EnableMenuItem(menu_, static_cast<UINT>(command),
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    return true;
}

bool Win32Menu::isItemEnabled(int command) const {
    // Either the grey or the disabled flag reads as not enabled.
    return hasItem(command) && !(GetMenuState(menu_, static_cast<UINT>(command), MF_BYCOMMAND) &
                                 (MF_GRAYED | MF_DISABLED));
}

bool Win32Menu::setItemChecked(int command, bool checked) {
    if (!hasItem(command)) return false;
    CheckMenuItem(menu_, static_cast<UINT>(command),
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    return true;
}

bool Win32Menu::isItemChecked(int command) const {
    return hasItem(command) &&
           (GetMenuState(menu_, static_cast<UINT>(command), MF_BYCOMMAND) & MF_CHECKED);
}

} // namespace mkr::win32
