#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class QListView;
class QStackedLayout;
class QTableView;

namespace mirvanto {

class InventoryRowsModel;

// The rows of an inventory list page: a striped table with a fixed heading row when the view
// is wide, bordered cards one under another when it is narrow. Columns whose minimum table
// width is not met are hidden; the others share the width by their stretch (fixed columns keep
// theirs), and the table scrolls sideways when even that does not fit. With content widths,
// each column is instead as wide as its heading and its widest cell (up to its maximum): the
// table scrolls sideways when they do not fit, and shares what is left by stretch when they do.
class InventoryRowsView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Cards below this width.
        int narrowBelow = 760;
        int rowHeight = 52;
        int headerHeight = 46;
        // Grow to show every row (inside a page that scrolls as a whole) instead of
        // scrolling inside.
        bool fitHeight = true;
        // Least width of a stretching column before the table scrolls sideways.
        int minStretchWidth = 90;
        // Columns as wide as their content rather than shares of the view.
        bool contentWidths = false;
    };

    explicit InventoryRowsView(InventoryRowsModel *model, Options options,
                               QWidget *parent = nullptr);

    bool isNarrow() const;
    // Decides narrow or wide from outside (by the page's width) instead of the view's own.
    void setNarrow(std::optional<bool> narrow);
    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    InventoryRowsModel *model() const { return m_model; }
    // Whether the column of the model is shown in the wide table.
    bool isColumnShown(int column) const;
    // The text of a cell as the wide table draws it: cut with an ellipsis when its column is
    // too narrow for it.
    QString shownText(int row, int column) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void applyLook();
    void fitToRows();
    // The width a column's heading needs to show its whole title.
    int headingWidth(int column) const;
    // The width a column's widest cell asks for, measured when first asked after a change of
    // rows or look.
    int contentWidth(int column);

    InventoryRowsModel *m_model = nullptr;
    Options m_options;
    QStackedLayout *m_stack = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    bool m_laying = false;
    QList<int> m_contentWidths;                       // -1: not measured yet
    QHash<QString, QHash<QString, int>> m_textWidths; // font key -> text -> advance

    std::optional<bool> m_narrow;
};

} // namespace mirvanto
