// The headless backend's controls and menus.
#include "platform/headless/headless_controls.h"

#include <algorithm>
#include <cctype>

namespace mkr {
namespace {

// Letter case ignored, as sorted native lists compare.
bool lessIgnoringCase(std::string_view a, std::string_view b) {
    // Characters go through unsigned char because tolower is undefined for negative values other
    // than EOF. A prefix sorts first: "ab" comes before "ABC".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Edit

void HeadlessEdit::setText(std::string_view text) {
    // New text scrolls the view back to the first line and column.
    state().text = std::string(text);
    state().firstVisibleLine = 0;
    state().firstVisibleColumn = 0;
}

void HeadlessEdit::lineScroll(int columns, int lines) {
    // The text's line count and its longest line bound the scroll position.
    int lineCount = 1;
    int longest = 0;
    int length = 0;
    for (char c : state().text) {
        if (c == '\n') {
            ++lineCount;
            longest = std::max(longest, length);
            length = 0;
        } else if (c != '\r') {
            ++length;
        }
    }
    longest = std::max(longest, length);
    // Widened so that extreme counts cannot overflow.
    long long line = static_cast<long long>(state().firstVisibleLine) + lines;
    long long column = static_cast<long long>(state().firstVisibleColumn) + columns;
    // lineCount is at least 1, so the range 0..lineCount-1 is never empty.
    state().firstVisibleLine = static_cast<int>(std::clamp<long long>(line, 0, lineCount - 1));
    state().firstVisibleColumn = static_cast<int>(std::clamp<long long>(column, 0, longest));
}

// The limit counts bytes, and only a positive limit truncates. Example: with a limit of 3, "hello"
// becomes "hel".
void HeadlessEdit::type(std::string_view text) {
    int limit = state().textLimit;
    if (limit > 0 && text.size() > static_cast<std::size_t>(limit)) text = text.substr(0, limit);
    setText(text);
}

// ---------------------------------------------------------------------------
// List box

void HeadlessListBox::setSource(const RowSource* source) {
    // Any change of source resets every selection, caret and scroll position.
    source_ = source;
    rowsReset();
}

// A negative row count is treated as 0. The per-row selection flags exist only in
// multiple-selection mode and stay empty otherwise. The caret starts on the first row when there
// is one.
void HeadlessListBox::rowsReset() {
    count_ = source_ ? std::max(0, source_->rowCount()) : 0;
    selected_.assign(multiple() ? static_cast<std::size_t>(count_) : 0, false);
    selection_ = -1;
    caret_ = count_ > 0 ? 0 : -1;
    top_ = 0;
    rowsRead_ = 0;
}

// As a native list box moves its selection, caret and top row when a string
// is inserted before or deleted at a row.
void HeadlessListBox::rowsInserted(int row, int n) {
    // row may equal count_, which appends. Example: with the selection on 2, inserting 3 rows at 1
    // moves it to 5. The caret moves only if the list was not empty before; a missing caret
    // becomes 0.
    if (row < 0 || row > count_ || n <= 0) return;
    count_ += n;
    if (multiple()) selected_.insert(selected_.begin() + row, static_cast<std::size_t>(n), false);
    if (selection_ >= row) selection_ += n;
    if (caret_ < 0)
        caret_ = 0;
    else if (caret_ >= row && count_ > n)
        caret_ += n;
}

void HeadlessListBox::rowsRemoved(int row, int n) {
    // The removed range must lie wholly inside the list, or nothing changes.
    if (row < 0 || n <= 0 || row + n > count_) return;
    count_ -= n;
    if (multiple()) selected_.erase(selected_.begin() + row, selected_.begin() + row + n);
    // Each step walks the selection one row closer. If it lies inside the removed range it reaches
    // row and is cleared. Example: removing 2 rows at 1 clears a selection on 2, and moves a
    // selection on 4 to 2.
    for (int i = 0; i < n; ++i) {
        if (selection_ == row)
            selection_ = -1;
        else if (selection_ > row)
            --selection_;
    }
    // The caret and top row move back for rows removed before them and are pulled inside the new
    // count. Example: with count 5, removing rows 3..4 takes a caret on 4 to 2.
    for (int i = 0; i < n; ++i) {
        if (caret_ > row || caret_ >= count_) --caret_;
        if (top_ > row || top_ >= count_) top_ = std::max(0, top_ - 1);
    }
    if (count_ == 0) caret_ = -1;
}

void HeadlessListBox::rowsChanged(int, int) {
    // Nothing is kept of a row's text: it is read again when drawn.
}

// Each successful read increments rowsReadRows_ counts via rowsRead_; out-of-range rows and a
// missing source return empty text without counting.
std::string HeadlessListBox::rowText(int row) const {
    if (!inRange(row) || !source_) return std::string();
    ++rowsRead_;
    return std::string(source_->rowText(row));
}

// In multiple-selection mode only the caret and scroll move; the per-row flags stay as they were.
// In single mode an out-of-range row, such as -1, clears the selection without moving the caret.
void HeadlessListBox::setCurrentSelection(int row) {
    if (multiple()) {
        if (inRange(row)) {
            caret_ = row;
            scrollIntoView(row);
        }
        return;
    }
    selection_ = inRange(row) ? row : -1;
    if (selection_ >= 0) {
        caret_ = selection_;
        scrollIntoView(selection_);
    }
}

int HeadlessListBox::visibleRows() const {
    // At least one row, even for a control shorter than a row. Example: 100 pixels high shows 6
    // rows.
    return std::max(1, state().rect.height() / kHeadlessRowHeight);
}

// Scrolls as little as possible. Example: with top 0 and 6 visible rows, row 9 makes the top 4.
void HeadlessListBox::scrollIntoView(int row) {
    if (row < top_)
        top_ = row;
    else if (row >= top_ + visibleRows())
        top_ = row - visibleRows() + 1;
}

bool HeadlessListBox::isSelected(int row) const {
    if (!inRange(row)) return false;
    return multiple() ? selected_[static_cast<std::size_t>(row)] : row == selection_;
}

// Row -1 addresses every row in multiple mode. In single mode, -1 with false clears the selection,
// while -1 with true does nothing.
void HeadlessListBox::setSelected(int row, bool selected) {
    if (!multiple()) {
        if (selected && inRange(row))
            setCurrentSelection(row);
        else if (!selected && (row == -1 || row == selection_))
            selection_ = -1;
        return;
    }
    if (row == -1)
        std::fill(selected_.begin(), selected_.end(), selected);
    else if (inRange(row))
        selected_[static_cast<std::size_t>(row)] = selected;
}

void HeadlessListBox::setRangeSelected(int first, int last, bool selected) {
    // The endpoints are put in order and clipped to the list. Example: (7, 2) on 5 rows becomes
    // 2..4. In single mode only the first row is selected, or the selection is cleared.
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count_ - 1);
    if (!multiple()) {
        if (first <= last) setSelected(selected ? first : -1, selected);
        return;
    }
    for (int row = first; row <= last; ++row)
        selected_[static_cast<std::size_t>(row)] = selected;
}

// Rows are returned in ascending order.
std::vector<int> HeadlessListBox::selectedRows() const {
    std::vector<int> rows;
    if (!multiple()) {
        if (selection_ >= 0) rows.push_back(selection_);
        return rows;
    }
    for (int row = 0; row < count_; ++row)
        if (selected_[static_cast<std::size_t>(row)]) rows.push_back(row);
    return rows;
}

void HeadlessListBox::setCaret(int row) {
    if (inRange(row)) {
        caret_ = row;
        scrollIntoView(row);
    }
}

void HeadlessListBox::setTopIndex(int row) {
    // An empty list keeps the top at 0.
    top_ = std::clamp(row, 0, std::max(0, count_ - 1));
}

// The row is not checked here; clickRow verifies the range before calling. In multiple mode a
// click toggles the row.
void HeadlessListBox::click(int row) {
    if (multiple()) {
        selected_[static_cast<std::size_t>(row)] = !selected_[static_cast<std::size_t>(row)];
        setCaret(row);
    } else {
        setCurrentSelection(row);
    }
}

// ---------------------------------------------------------------------------
// Combo box

int HeadlessComboBox::add(std::string_view text) {
    auto at = rows_.end();
    // Sorted combos insert after every row that compares equal ignoring case, so equal texts keep
    // the order they were added in. Example: adding "banana" to {"apple", "Cherry"} lands at 1.
    if (hasStyle(kStyleSort)) {
        // The first row that sorts after text.
        at = std::upper_bound(
            rows_.begin(), rows_.end(), text,
            [](std::string_view a, const std::string& b) { return lessIgnoringCase(a, b); });
    }
    int row = static_cast<int>(at - rows_.begin());
    rows_.insert(at, std::string(text));
    // A selection at or after the new row shifts down so it keeps naming the same text.
    if (selection_ >= row) ++selection_;
    return row;
}

void HeadlessComboBox::clear() {
    rows_.clear();
    selection_ = -1;
}

// ---------------------------------------------------------------------------
// Tool bar

HeadlessToolBar::HeadlessToolBar(HeadlessWindow& window, ControlState state,
                                 const ToolBarTemplate& bar)
    : HeadlessControl(window, std::move(state)) {
    // Every button starts enabled, in template order.
    for (int command : bar.buttons)
        buttons_.push_back({command, true});
}

int HeadlessToolBar::buttonCommand(int index) const {
    // Out-of-range indices answer the separator marker rather than failing.
    if (index < 0 || index >= buttonCount()) return kToolBarSeparator;
    return buttons_[static_cast<std::size_t>(index)].command;
}

// Every button with that command is changed, so duplicates stay in step; the separator marker
// never matches.
bool HeadlessToolBar::setButtonEnabled(int command, bool enabled) {
    bool found = false;
    for (ButtonState& b : buttons_) {
        if (command != kToolBarSeparator && b.command == command) {
            b.enabled = enabled;
            found = true;
        }
    }
    return found;
}

bool HeadlessToolBar::isButtonEnabled(int command) const {
    // The first matching button decides; unknown commands answer false.
    for (const ButtonState& b : buttons_)
        if (command != kToolBarSeparator && b.command == command) return b.enabled;
    return false;
}

bool HeadlessToolBar::hasButton(int command) const {
    return command != kToolBarSeparator &&
           std::any_of(buttons_.begin(), buttons_.end(),
                       [command](const ButtonState& b) { return b.command == command; });
}

// ---------------------------------------------------------------------------
// Menu

HeadlessMenu::HeadlessMenu(const MenuTemplate& menu) {
    // Top-level entries are pop-up headers with command -1, which findItem never matches.
    for (const PopupTemplate& popup : menu.popups) {
        Item item;
        item.command = -1;
        item.text = std::string(popup.text);
        item.popup = std::make_unique<HeadlessMenu>(popup);
        items_.push_back(std::move(item));
    }
}

HeadlessMenu::HeadlessMenu(const PopupTemplate& popup) {
    for (const MenuItemTemplate& t : popup.items) {
        Item item;
        item.command = t.command;
        item.text = std::string(t.text);
        // An item is enabled unless its template is grayed.
        item.enabled = (t.state & kMenuGrayed) == 0;
        item.checked = (t.state & kMenuChecked) != 0;
        items_.push_back(std::move(item));
    }
}

Menu* HeadlessMenu::popup(int position) {
    if (position < 0 || position >= itemCount()) return nullptr;
    return items_[static_cast<std::size_t>(position)].popup.get();
}

int HeadlessMenu::itemCommand(int position) const {
    if (position < 0 || position >= itemCount()) return -1;
    return items_[static_cast<std::size_t>(position)].command;
}

std::string HeadlessMenu::itemText(int position) const {
    if (position < 0 || position >= itemCount()) return std::string();
    return items_[static_cast<std::size_t>(position)].text;
}

const HeadlessMenu::Item* HeadlessMenu::findItem(int command) const {
    // The search is depth-first in menu order, and the first match wins.
    if (command <= 0) return nullptr; // separators and pop-ups are no commands
    for (const Item& item : items_) {
        if (item.command == command) return &item;
        if (item.popup)
            if (const Item* found = item.popup->findItem(command)) return found;
    }
    return nullptr;
}

HeadlessMenu::Item* HeadlessMenu::findItem(int command) {
    // Forwards to the const search; casting the constness away is allowed because this object is
    // not const.
    return const_cast<Item*>(static_cast<const HeadlessMenu*>(this)->findItem(command));
}

bool HeadlessMenu::setItemEnabled(int command, bool enabled) {
    Item* item = findItem(command);
    if (item) item->enabled = enabled;
    // Answers whether the command exists, not whether its state changed.
    return item != nullptr;
}

bool HeadlessMenu::isItemEnabled(int command) const {
    const Item* item = findItem(command);
    return item && item->enabled;
}

bool HeadlessMenu::setItemChecked(int command, bool checked) {
    Item* item = findItem(command);
    if (item) item->checked = checked;
    return item != nullptr;
}

bool HeadlessMenu::isItemChecked(int command) const {
    const Item* item = findItem(command);
    return item && item->checked;
}

} // namespace mkr
