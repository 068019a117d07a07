// The headless backend's controls and menus: plain state in memory. Internal
// to the backend; tests read them through the platform interface and
// ControlState.
#pragma once

#include "platform/headless/headless.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mkr {

// What every headless control shares: its state and its window.
class HeadlessControlBase {
  public:
    HeadlessControlBase(HeadlessWindow& window, ControlState state)
        : window_(window), state_(std::move(state)) {}
    virtual ~HeadlessControlBase() = default;

    virtual Control& control() = 0;

    ControlState& state() { return state_; }
    const ControlState& state() const { return state_; }
    HeadlessWindow& window() const { return window_; }
    bool hasStyle(std::uint32_t style) const { return (state_.style & style) != 0; }

  private:
    HeadlessWindow& window_;
    ControlState state_;
};

// The Control part of the interface over the shared state.
template <class Base> class HeadlessControl : public Base, public HeadlessControlBase {
  public:
    using HeadlessControlBase::HeadlessControlBase;

    Control& control() override { return *this; }

    int id() const override { return state().id; }
    ControlKind kind() const override { return state().kind; }
    std::string text() const override { return state().text; }
    void setText(std::string_view text) override { state().text = std::string(text); }
    bool isVisible() const override { return state().visible; }
    void setVisible(bool visible) override { state().visible = visible; }
    bool isEnabled() const override { return state().enabled; }
    void setEnabled(bool enabled) override { state().enabled = enabled; }
    Rect rect() const override { return state().rect; }
    void move(const Rect& rect) override { state().rect = rect; }
    void setFont(const FontSpec& font) override { state().font = font; }
};

// Labels and group boxes.
class HeadlessStatic final : public HeadlessControl<Control> {
  public:
    using HeadlessControl::HeadlessControl;
};

class HeadlessButton final : public HeadlessControl<Button> {
  public:
    using HeadlessControl::HeadlessControl;
    bool isChecked() const override { return checked_; }
    void setChecked(bool checked) override {
        checked_ = checked && state().kind == ControlKind::CheckBox;
    }

  private:
    bool checked_ = false;
};

class HeadlessEdit final : public HeadlessControl<Edit> {
  public:
    using HeadlessControl::HeadlessControl;
    void setText(std::string_view text) override;
    void setTabStops(int dialogUnits) override { state().tabStops = dialogUnits; }
    void setTextLimit(int characters) override {
        state().textLimit = characters < 0 ? 0 : characters;
    }
    void lineScroll(int columns, int lines) override;
    int firstVisibleLine() const override { return state().firstVisibleLine; }
    // What the user's typing leaves: the text held to the limit.
    void type(std::string_view text);
};

// A list box over its row source. It keeps the row count as of the last
// notice, the selection and caret, the top row and, in a multiple-selection
// list, one flag per row; never the rows' texts.
class HeadlessListBox final : public HeadlessControl<ListBox> {
  public:
    using HeadlessControl::HeadlessControl;

    std::string text() const override { return std::string(); }
    void setText(std::string_view) override {}

    void setSource(const RowSource* source) override;
    void rowsReset() override;
    void rowsInserted(int row, int count) override;
    void rowsRemoved(int row, int count) override;
    void rowsChanged(int first, int last) override;
    int count() const override { return count_; }
    std::string rowText(int row) const override;
    // The state the list would draw for a row (None beyond the rows).
    RowState rowState(int row) const {
        return inRange(row) && source_ ? source_->rowState(row) : RowState::None;
    }

    int currentSelection() const override { return multiple() ? caret_ : selection_; }
    void setCurrentSelection(int row) override;
    bool isSelected(int row) const override;
    void setSelected(int row, bool selected) override;
    void setRangeSelected(int first, int last, bool selected) override;
    std::vector<int> selectedRows() const override;
    int caret() const override { return caret_; }
    void setCaret(int row) override;
    int topIndex() const override { return top_; }
    void setTopIndex(int row) override;
    int horizontalExtent() const override { return extent_; }
    void setHorizontalExtent(int pixels) override { extent_ = pixels < 0 ? 0 : pixels; }

    // A user's click on a row (in range): select or toggle it, move the caret.
    void click(int row);
    // The rows the list has read from its source since the last reset: a
    // list draws only what is visible, so this stays small however long the
    // list is.
    int rowsRead() const { return rowsRead_; }

  private:
    bool inRange(int row) const { return row >= 0 && row < count_; }
    bool multiple() const { return hasStyle(kStyleMultipleSel); }
    void scrollIntoView(int row);
    int visibleRows() const;

    const RowSource* source_ = nullptr;
    int count_ = 0;
    std::vector<bool> selected_; // multiple-selection lists only
    int selection_ = -1;         // single-selection lists
    int caret_ = -1;
    int top_ = 0;
    int extent_ = 0;
    mutable int rowsRead_ = 0;
};

// A combo box holds its few rows itself.
class HeadlessComboBox final : public HeadlessControl<ComboBox> {
  public:
    using HeadlessControl::HeadlessControl;

    std::string text() const override { return rowText(selection_); }
    void setText(std::string_view) override {}
    int count() const override { return static_cast<int>(rows_.size()); }
    int add(std::string_view text) override;
    void clear() override;
    std::string rowText(int row) const override {
        return row >= 0 && row < count() ? rows_[static_cast<std::size_t>(row)] : std::string();
    }
    int currentSelection() const override { return selection_; }
    void setCurrentSelection(int row) override {
        selection_ = row >= 0 && row < count() ? row : -1;
    }

  private:
    std::vector<std::string> rows_;
    int selection_ = -1;
};

class HeadlessToolBar final : public HeadlessControl<ToolBar> {
  public:
    HeadlessToolBar(HeadlessWindow& window, ControlState state, const ToolBarTemplate& bar);

    std::string text() const override { return std::string(); }
    void setText(std::string_view) override {}
    int buttonCount() const override { return static_cast<int>(buttons_.size()); }
    int buttonCommand(int index) const override;
    bool setButtonEnabled(int command, bool enabled) override;
    bool isButtonEnabled(int command) const override;

    bool hasButton(int command) const;

  private:
    struct ButtonState {
        int command;
        bool enabled;
    };
    std::vector<ButtonState> buttons_;
};

class HeadlessMenu final : public Menu {
  public:
    HeadlessMenu() = default;
    explicit HeadlessMenu(const MenuTemplate& menu);
    explicit HeadlessMenu(const PopupTemplate& popup);

    int itemCount() const override { return static_cast<int>(items_.size()); }
    Menu* popup(int position) override;
    int itemCommand(int position) const override;
    std::string itemText(int position) const override;
    bool setItemEnabled(int command, bool enabled) override;
    bool isItemEnabled(int command) const override;
    bool setItemChecked(int command, bool checked) override;
    bool isItemChecked(int command) const override;

    // Whether an item of this command exists here or below.
    bool hasItem(int command) const { return findItem(command) != nullptr; }

  private:
    struct Item {
        int command = 0; // 0: separator; -1: pop-up
        std::string text;
        bool enabled = true;
        bool checked = false;
        std::unique_ptr<HeadlessMenu> popup;
    };
    Item* findItem(int command);
    const Item* findItem(int command) const;

    std::vector<Item> items_;
};

} // namespace mkr
