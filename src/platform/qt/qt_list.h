// The list box of the Qt backend: a QListView with uniform rows over a model
// that reads the window logic's RowSource. The model keeps the row count as
// of the last notice and nothing of the rows: Qt asks for a row's text only
// when it paints that row, and for the size of the first row only (uniform
// rows), which the delegate answers from the font and the horizontal extent
// without reading any text. So a list of a million rows costs a few bytes
// per row (the view's row positions), however long the rows are.
#pragma once

#include "platform/qt/qt_backend.h"

#include <QListView>
#include <QStyledItemDelegate>

namespace mkr::qt {

class QtRowModel final : public QAbstractListModel {
  public:
    explicit QtRowModel(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : count_;
    }
    QVariant data(const QModelIndex& index, int role) const override;
    // The role that answers a row's RowState (as an int).
    static constexpr int kRowStateRole = Qt::UserRole + 1;

    const RowSource* source() const { return source_; }
    void setSource(const RowSource* source) { source_ = source; }
    int count() const { return count_; }
    void reset();
    void insert(int row, int count);
    void remove(int row, int count);
    void changed(int first, int last);
    std::string text(int row) const;

  private:
    const RowSource* source_ = nullptr;
    int count_ = 0;
};

// Every row as high as the font's line and as wide as the horizontal extent
// (at least the visible width), so that the list scrolls sideways over the
// extent that the window logic set.
class QtRowDelegate final : public QStyledItemDelegate {
  public:
    QtRowDelegate(QObject* parent, const QtListView& view)
        : QStyledItemDelegate(parent), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The state a row is drawn with, read back from the style option that
    // painting uses: struck through for Waived, grey text for Visited.
    RowState drawnState(const QModelIndex& index) const;

  protected:
    // A row's state: Visited grey, Waived grey and struck through.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    const QtListView& view_;
};

class QtListView final : public QListView {
  public:
    QtListView(QtListBox& box, QWidget* parent);

    int extent() const { return extent_; }
    void setExtent(int pixels);
    // The rows' height in pixels.
    int rowHeight() const;
    // Lays the rows out again (the row size changed).
    void relayout() { scheduleDelayedItemsLayout(); }
    void detach() { box_ = nullptr; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    bool notify() const;
    // What a user's key may change: the caret and the selection at it.
    std::pair<int, bool> keyState() const;

    QtListBox* box_;
    int extent_ = 0;
};

} // namespace mkr::qt
