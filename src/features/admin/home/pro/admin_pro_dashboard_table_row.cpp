/*
 * Exposes the painted cells of a TableRow to accessibility clients and builds rows from plain
 * lists. The first row constructed installs a factory through ensureAccessible, and Qt then gets a
 * TableRowAccessible from it for a row. That object makes a TableCellAccessible when a child is
 * asked for, registers it with Qt and keeps its id for later calls. Cells read text and position
 * from the live row, so they hold no copies that could go stale.
 */
#include "features/admin/home/pro/admin_pro_dashboard_table_row.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/home/pro/admin_pro_dashboard_parts.h"
#include "shared/ui/tillora_kit_style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextLine>
#include <QToolTip>
#include <QWindow>

#include <cmath>

namespace mirvanto::pro_dashboard_parts {

// A cell of a table row: a static text with its rect on screen.
class TableCellAccessible : public QAccessibleInterface
{
public:
    TableCellAccessible(TableRow *row, qsizetype index)
        : m_row(row)
        , m_index(index)
    {}

    // The QPointer turns null once the row is destroyed, so a client still holding this cell finds
    // it invalid instead of reaching a dead widget.
    bool isValid() const override { return m_row && m_index < m_row->textCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_row && m_row->window() ? m_row->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_row ? QAccessible::queryAccessibleInterface(m_row.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return m_row && t == QAccessible::Name ? m_row->textOf(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_row) return {};
        const QRect cell = m_row->textRect(m_index);
        return QRect(m_row->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_row || !m_row->isVisible();
        s.readOnly = true;
        return s;
    }

private:
    QPointer<TableRow> m_row;
    // Counts only cells with a text: in a row of a dot followed by two texts, index 0 is the row's
    // cell 1.
    qsizetype m_index;
};

// The row with its cells as its children.
class TableRowAccessible : public QAccessibleWidget
{
public:
    explicit TableRowAccessible(TableRow *row)
        : QAccessibleWidget(row, QAccessible::Row)
    {}
    // The cells have no QObject whose end would remove them from Qt's registry, so the row's
    // interface deletes those it registered.
    ~TableRowAccessible() override
    {
        for (const QAccessible::Id id : m_cellIds)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(row()->textCount()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount()) return nullptr;
        // An id of 0 marks a cell not made yet.
        if (m_cellIds.size() < childCount()) m_cellIds.resize(childCount(), 0);
        QAccessible::Id &id = m_cellIds[index];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new TableCellAccessible(row(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because child() returns the same registered interface each
        // time; the search also makes the cells it passes.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint at = row()->mapFromGlobal(QPoint(x, y));
        // A point over a dot, a margin or the spacing between cells matches no text and gives
        // null.
        for (int i = 0; i < childCount(); ++i)
            if (row()->textRect(i).contains(at)) return child(i);
        return nullptr;
    }

private:
    TableRow *row() const { return static_cast<TableRow *>(widget()); }
    mutable QList<QAccessible::Id> m_cellIds;
};

void TableRow::ensureAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            // TableRow has no Q_OBJECT, so its class name reads as QWidget and only a dynamic_cast
            // tells it apart. Null leaves other objects to the remaining factories.
            if (auto *row = dynamic_cast<TableRow *>(object)) return new TableRowAccessible(row);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

QWidget *tableRow(QWidget *parent, const QStringList &cells, const QList<int> &shares, bool head,
                  const QList<QColor> &colors, const QList<bool> &endAligned)
{
    QList<TableRow::Cell> row;
    row.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        TableRow::Cell cell;
        cell.text = cells[i];
        // Past the end of a short list this is an invalid colour, which the TableRow constructor
        // replaces with the form's.
        cell.color = colors.value(i);
        cell.endAligned = endAligned.value(i);
        row.push_back(cell);
    }
    // A missing share counts as 1: three cells with shares 3 and 2 in a body row 316 wide lose 16
    // to spacing and get 150, 100 and 50.
    auto *widget = new TableRow(std::move(row), shares,
                                head ? TableRow::headForm() : TableRow::bodyForm(), parent);
    widget->setObjectName(head ? QStringLiteral("proTableHead") : QStringLiteral("proTableRow"));
    return widget;
}

} // namespace mirvanto::pro_dashboard_parts
