// The headless backend's controls and menus.
#include "platform/headless/headless_controls.h"

#include <algorithm>
#include <cctype>

namespace mkr {
namespace {

// Letter case ignored, as sorted native lists compare.
bool lessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Edit

void HeadlessEdit::setText(std::string_view text) {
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
    state().firstVisibleLine = static_cast<int>(std::clamp<long long>(line, 0, lineCount - 1));
    state().firstVisibleColumn = static_cast<int>(std::clamp<long long>(column, 0, longest));
}

void HeadlessEdit::type(std::string_view text) {
    int limit = state().textLimit;
    if (limit > 0 && text.size() > static_cast<std::size_t>(limit)) text = text.substr(0, limit);
    setText(text);
}

// ---------------------------------------------------------------------------
// Rows shared by list boxes and combo boxes

template <class Base> int HeadlessItems<Base>::add(std::string_view text) {
    int row = count();
    if (this->hasStyle(kStyleSort)) {
        // The first row that sorts after text.
        std::size_t low = 0, high = rows_.size();
        while (low < high) {
            std::size_t mid = low + (high - low) / 2;
            if (lessIgnoringCase(text, rows_[mid].text))
                high = mid;
            else
                low = mid + 1;
        }
        row = static_cast<int>(low);
    }
    return insert(row, text);
}

template <class Base> int HeadlessItems<Base>::insert(int row, std::string_view text) {
    if (row == -1) row = count();
    if (row < 0 || row > count()) return -1;
    rows_.insert(static_cast<std::size_t>(row), Row{std::string(text), false});
    if (selection_ >= row) ++selection_;
    if (caret_ < 0)
        caret_ = 0;
    else if (caret_ >= row && count() > 1)
        ++caret_;
    return row;
}

template <class Base> bool HeadlessItems<Base>::remove(int row) {
    if (!inRange(row)) return false;
    rows_.erase(static_cast<std::size_t>(row));
    if (selection_ == row)
        selection_ = -1;
    else if (selection_ > row)
        --selection_;
    if (caret_ > row || caret_ >= count()) --caret_;
    if (top_ > row || top_ >= count()) top_ = std::max(0, top_ - 1);
    return true;
}

template <class Base> void HeadlessItems<Base>::clear() {
    rows_.clear();
    selection_ = -1;
    caret_ = -1;
    top_ = 0;
}

template <class Base> void HeadlessItems<Base>::setCurrentSelection(int row) {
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

template <class Base> int HeadlessItems<Base>::visibleRows() const {
    return std::max(1, this->state().rect.height() / kHeadlessRowHeight);
}

template <class Base> void HeadlessItems<Base>::scrollIntoView(int row) {
    if (row < top_)
        top_ = row;
    else if (row >= top_ + visibleRows())
        top_ = row - visibleRows() + 1;
}

template class HeadlessItems<ListBox>;
template class HeadlessItems<ComboBox>;

// ---------------------------------------------------------------------------
// List box

bool HeadlessListBox::isSelected(int row) const {
    if (!inRange(row)) return false;
    return multiple() ? rows_[static_cast<std::size_t>(row)].selected : row == selection_;
}

void HeadlessListBox::setSelected(int row, bool selected) {
    if (!multiple()) {
        if (selected && inRange(row))
            setCurrentSelection(row);
        else if (!selected && (row == -1 || row == selection_))
            selection_ = -1;
        return;
    }
    if (row == -1) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i].selected = selected;
    } else if (inRange(row)) {
        rows_[static_cast<std::size_t>(row)].selected = selected;
    }
}

void HeadlessListBox::setRangeSelected(int first, int last, bool selected) {
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (!multiple()) {
        if (first <= last) setSelected(selected ? first : -1, selected);
        return;
    }
    for (int row = first; row <= last; ++row)
        rows_[static_cast<std::size_t>(row)].selected = selected;
}

std::vector<int> HeadlessListBox::selectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < count(); ++row)
        if (isSelected(row)) rows.push_back(row);
    return rows;
}

void HeadlessListBox::setCaret(int row) {
    if (inRange(row)) {
        caret_ = row;
        scrollIntoView(row);
    }
}

void HeadlessListBox::setTopIndex(int row) {
    top_ = std::clamp(row, 0, std::max(0, count() - 1));
}

void HeadlessListBox::click(int row) {
    if (multiple()) {
        Row& r = rows_[static_cast<std::size_t>(row)];
        r.selected = !r.selected;
        setCaret(row);
    } else {
        setCurrentSelection(row);
    }
}

// ---------------------------------------------------------------------------
// Tool bar

HeadlessToolBar::HeadlessToolBar(HeadlessWindow& window, ControlState state,
                                 const ToolBarTemplate& bar)
    : HeadlessControl(window, std::move(state)) {
    for (int command : bar.buttons)
        buttons_.push_back({command, true});
}

int HeadlessToolBar::buttonCommand(int index) const {
    if (index < 0 || index >= buttonCount()) return kToolBarSeparator;
    return buttons_[static_cast<std::size_t>(index)].command;
}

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
    if (command <= 0) return nullptr; // separators and pop-ups are no commands
    for (const Item& item : items_) {
        if (item.command == command) return &item;
        if (item.popup)
            if (const Item* found = item.popup->findItem(command)) return found;
    }
    return nullptr;
}

HeadlessMenu::Item* HeadlessMenu::findItem(int command) {
    return const_cast<Item*>(static_cast<const HeadlessMenu*>(this)->findItem(command));
}

bool HeadlessMenu::setItemEnabled(int command, bool enabled) {
    Item* item = findItem(command);
    if (item) item->enabled = enabled;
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
