/*
 * Presents a ReportRowsView to assistive tools through Qt's accessibility interfaces.
 * ReportRowsAccessible stands for the widget; it creates a ReportCellAccessible when a cell is
 * first asked for, registers it with QAccessible and keeps its id. A cell's child index is (row +
 * 1) * columns + column, with the header as row -1, so the labels take the first indexes. Texts
 * are read from the model and rectangles from the view at each query, so cells hold only their
 * position. Because that position depends on the table's shape, the ids are dropped when the model
 * changes.
 */
#include "features/admin/reports/report_rows_accessible.h"

#include "features/admin/reports/report_rows_model.h"
#include "features/admin/reports/report_rows_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSet>

namespace mirvanto {

namespace {

// The table to assistive tools: a table of a header row and the rows' cells, its children
// the header labels (first) and then the cells, row by row.
class ReportRowsAccessible;

// One header label or body cell. It has no QObject of its own and reaches everything through the
// view, held by a QPointer that turns null when the view is destroyed; methods that use the view
// test isValid() first.
class ReportCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // `row` -1 is the header.
    ReportCellAccessible(ReportRowsView *view, int row, int column)
        : m_view(view)
        , m_row(row)
        , m_column(column)
    {}

    // Row -1 passes the row test even in a table without rows, so the header labels stay readable
    // in an empty report.
    bool isValid() const override
    {
        return m_view && m_view->model() && m_row < m_view->model()->rowCount() &&
               m_column < m_view->model()->columnCount();
    }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Name and value give the same text; other kinds, such as a description, stay empty.
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        if (m_row < 0) return m_view->model()->labels().value(m_column);
        return m_view->model()->text(m_row, m_column);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid()) return {};
        const QRect r =
            m_row < 0 ? m_view->headerRect(m_column) : m_view->cellRect(m_row, m_column);
        // Assistive tools expect screen coordinates, while the view's rectangles are relative to
        // the widget.
        return QRect(m_view->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) return s;
        // Header labels never take the focus. A body cell has it when it is the view's current
        // cell and the view itself has the keyboard focus.
        if (m_row >= 0) {
            s.focusable = true;
            s.focused = m_view->hasFocus() && m_view->currentRow() == m_row &&
                        m_view->currentColumn() == m_column;
        }
        const QRect r =
            m_row < 0 ? m_view->headerRect(m_column) : m_view->cellRect(m_row, m_column);
        // The visible region leaves out what is scrolled away or clipped by a parent, so a cell
        // counts as visible as soon as any part of it shows.
        s.invisible = !m_view->isVisible() || m_view->visibleRegion().intersected(r).isEmpty();
        s.offscreen = s.invisible;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Only body cells offer the table cell interface, so tools do not get the header's -1 as a
        // row index through it.
        if (t == QAccessible::TableCellInterface && m_row >= 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<ReportRowsView> m_view;
    int m_row;
    int m_column;
};

// The table itself. It owns the cells it has registered and must delete them through QAccessible,
// by id.
class ReportRowsAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ReportRowsAccessible(ReportRowsView *view)
        : QAccessibleWidget(view, QAccessible::Table)
    {}
    // Registered cells live in QAccessible's own store and would outlast the table if they were
    // not removed here.
    ~ReportRowsAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    ReportRowsView *view() const { return static_cast<ReportRowsView *>(widget()); }
    // Rows and columns count as 0 while the view has no model, which makes the table childless
    // instead of failing.
    int rows() const { return view()->model() ? view()->model()->rowCount() : 0; }
    int columns() const { return view()->model() ? view()->model()->columnCount() : 0; }

    // The child of `index`: the header labels, then the cells row by row.
    QAccessibleInterface *cell(int index) const
    {
        const int n = columns();
        // With 3 rows and 4 columns the valid indexes are 0 to 15, the extra 4 being the header.
        if (n == 0 || index < 0 || index >= (rows() + 1) * n) return nullptr;
        const auto found = m_cells.constFind(index);
        if (found != m_cells.cend()) return QAccessible::accessibleInterface(*found);
        // With 4 columns, index 2 becomes row -1, column 2, a label; index 9 becomes row 1, column
        // 1.
        auto *cell = new ReportCellAccessible(view(), index / n - 1, index % n);
        m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    int childCount() const override { return (rows() + 1) * columns(); }
    QAccessibleInterface *child(int index) const override { return cell(index); }
    // Looks only among the cells made so far, since a cell never handed out cannot be asked about.
    // The search goes through all of them.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child) return -1;
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates and is turned into the view's before any rectangle
        // is tested. The header is tried first, then the body.
        const QPoint at = view()->mapFromGlobal(QPoint(x, y));
        for (int c = 0; c < columns(); ++c)
            if (view()->headerRect(c).contains(at)) return cell(c);
        const auto [row, column] = view()->cellAt(at);
        return row < 0 ? nullptr : cell((row + 1) * columns() + column);
    }
    QAccessibleInterface *focusChild() const override
    {
        if (!view()->hasFocus() || view()->currentRow() < 0) return nullptr;
        return cellAt(view()->currentRow(), view()->currentColumn());
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        // The column must be checked as well as the row: with 4 columns, row 0 and column 4 would
        // give index 8, which is the first cell of row 1.
        if (row < 0 || row >= rows() || column < 0 || column >= columns()) return nullptr;
        return cell((row + 1) * columns() + column);
    }
    // The header is the first row of children, so a column number is already its label's index.
    QAccessibleInterface *headerCell(int column) const { return cell(column); }
    // The view has a current cell but offers no selection here: the queries below report none and
    // the requests to select return false.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->labels().value(column) : QString();
    }
    int columnCount() const override { return columns(); }
    QString rowDescription(int) const override { return {}; }
    int rowCount() const override { return rows(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Drops every cell whatever the change was, since a changed column count gives each index
    // another meaning. Cell pointers handed out earlier are invalid afterwards; cell() makes new
    // ones on demand.
    void modelChange(QAccessibleTableModelChangeEvent *) override
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

private:
    // Child index to the id of its registered cell. Mutable because the const cell() fills it.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Defined after ReportRowsAccessible, whose full type the cast needs. The cast relies on
// accessibleReportRows being what supplies the view's interface; another class there would break
// it.
QList<QAccessibleInterface *> ReportCellAccessible::columnHeaderCells() const
{
    auto *table = static_cast<ReportRowsAccessible *>(parent());
    if (!table || !isValid()) return {};
    return {table->headerCell(m_column)};
}

} // namespace

QAccessibleInterface *accessibleReportRows(const QString &key, QObject *object)
{
    // The key is the class name with its namespace, so renaming or moving the view class must be
    // matched here. Null for other classes lets Qt try its other factories.
    if (key == QLatin1String("mirvanto::ReportRowsView") && object && object->isWidgetType())
        return new ReportRowsAccessible(static_cast<ReportRowsView *>(object));
    return nullptr;
}

} // namespace mirvanto
