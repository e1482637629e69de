/*
 * Presents document lines to Qt views as a table and reports changes as narrowly as it can.
 * setLines() compares the new list with the held one and answers with a reset, an append, a
 * changed range of rows or nothing; setActions() signals only when the available actions differ.
 * Cell texts are produced on demand in data(), while labels, widths and fields depend on the
 * column alone. The revision goes up only when the held lines really change.
 */
#include "shared/widgets/document_editor/document_lines_model.h"

namespace mirvanto {

DocumentLinesModel::DocumentLinesModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void DocumentLinesModel::setLines(const QList<TilloraDocumentLine> &lines)
{
    // Only what differs is reported, so the views repaint only those rows: a redraw mostly
    // changes one line or none, and a scan or a pick appends one. Any other change of the
    // number of lines resets the model.
    const qsizetype kept = m_lines.size();
    if (lines.size() < kept) {
        beginResetModel();
        m_lines = lines;
        ++m_revision;
        endResetModel();
        return;
    }
    // Equal rows are trimmed from both ends of the part the two lists share. With A B C D held and
    // A X C Y given, first stops at 1 and last at 3, so C is reported along with its neighbours.
    qsizetype first = 0;
    while (first < kept && lines[first] == m_lines[first])
        ++first;
    qsizetype last = kept - 1;
    while (last > first && lines[last] == m_lines[last])
        --last;
    // False when each held row is unchanged. That includes an empty model, where last is -1 and
    // must not be used.
    const bool changed = first < kept;
    if (lines.size() > kept) {
        // New rows are announced at the end wherever they were put in: A B becoming X A B inserts
        // row 2 and reports rows 0 and 1 as changed. The call has to precede the assignment,
        // because rowCount() reads m_lines.
        beginInsertRows({}, int(kept), int(lines.size()) - 1);
        m_lines = lines;
        ++m_revision;
        endInsertRows();
    } else if (changed) {
        m_lines = lines;
        ++m_revision;
    }
    // Comes after endInsertRows(), when the row count is settled again.
    if (changed) Q_EMIT dataChanged(index(int(first), 0), index(int(last), columnCountValue - 1));
}

void DocumentLinesModel::setActions(const DocumentLineActions &actions)
{
    // The callbacks are new on every redraw; the rows look different only when what a tap
    // does changes.
    const bool same = actions.readOnly == m_actions.readOnly &&
                      actions.lineCurrencyOptions == m_actions.lineCurrencyOptions &&
                      bool(actions.onEditLine) == bool(m_actions.onEditLine) &&
                      bool(actions.onEditLineField) == bool(m_actions.onEditLineField) &&
                      bool(actions.onRemoveLine) == bool(m_actions.onRemoveLine) &&
                      bool(actions.onChangeLineCurrency) == bool(m_actions.onChangeLineCurrency);
    // Stored even when nothing is signalled, or a tap would run the callbacks of an earlier
    // redraw.
    m_actions = actions;
    if (!same && !m_lines.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_lines.size()) - 1, columnCountValue - 1));
}

std::optional<TilloraDocumentLineField> DocumentLinesModel::fieldOf(int column)
{
    switch (column) {
    case currencyColumn:
        return TilloraDocumentLineField::currency;
    case unitColumn:
        return TilloraDocumentLineField::unit;
    case quantityColumn:
        return TilloraDocumentLineField::quantity;
    case unitPriceColumn:
        return TilloraDocumentLineField::unitPrice;
    case totalColumn:
        return TilloraDocumentLineField::total;
    default:
        return std::nullopt;
    }
}

QString DocumentLinesModel::headLabel(int column)
{
    switch (column) {
    case numberColumn:
        return QStringLiteral("#");
    case nameColumn:
        return QStringLiteral("Product / Service");
    case currencyColumn:
        return QStringLiteral("Currency");
    case unitColumn:
        return QStringLiteral("UOM");
    case quantityColumn:
        return QStringLiteral("Qty");
    case unitPriceColumn:
        return QStringLiteral("Unit Price");
    case discountColumn:
        return QStringLiteral("Discount");
    case totalColumn:
        return QStringLiteral("Total");
    default:
        return QString();
    }
}

// The fixed widths add up to 640, so with all columns shown a table 850 wide has 210 left for the
// name. An unknown column also gives 0.
int DocumentLinesModel::columnWidth(int column)
{
    switch (column) {
    case numberColumn:
        return 40;
    case currencyColumn:
        return 96;
    case unitColumn:
        return 76;
    case quantityColumn:
        return 56;
    case unitPriceColumn:
        return 112;
    case discountColumn:
        return 92;
    case totalColumn:
        return 116;
    case actionsColumn:
        return 52;
    default:
        return 0;
    }
}

int DocumentLinesModel::rowCount(const QModelIndex &parent) const
{
    // In a table only the root has children, so a valid parent, which is a cell, has to report
    // none.
    return parent.isValid() ? 0 : int(m_lines.size());
}

int DocumentLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCountValue;
}

QVariant DocumentLinesModel::data(const QModelIndex &index, int role) const
{
    // An index kept from before the list shrank can lie past the end, where at() must not be
    // called.
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    const TilloraDocumentLine &line = m_lines.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case numberColumn:
            return QString::number(index.row() + 1);
        case nameColumn:
            return line.name;
        case currencyColumn:
            return currencyLabel(line.currency);
        case unitColumn:
            return line.unitText;
        case quantityColumn:
            return line.quantityText;
        case unitPriceColumn:
            return line.unitPriceText;
        case discountColumn: {
            // A missing discount and one of blanks only both show a dash; any other text is shown
            // untrimmed.
            const QString discount = line.discountText.value_or(QString());
            return discount.trimmed().isEmpty() ? QStringLiteral("-") : discount;
        }
        case totalColumn:
            return line.totalText;
        default:
            return QString();
        }
    }
    if (role == SubtitleRole && index.column() == nameColumn) return line.subtitle.trimmed();
    if (role == Qt::ToolTipRole) {
        // The tips follow the current actions, so a cell offers one only while its action is
        // available. A line with an empty currency label has none even when there is a currency
        // menu.
        if (index.column() == actionsColumn && m_actions.canRemove())
            return QStringLiteral("Remove item");
        if (index.column() == currencyColumn && m_actions.currencyMenu() &&
            !currencyLabel(line.currency).isEmpty())
            return QStringLiteral("Select line currency");
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == totalColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == actionsColumn) return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant DocumentLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headLabel(section);
    return {};
}

Qt::ItemFlags DocumentLinesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without the selectable and editable flags, views offer neither selection nor editing in
    // place.
    return Qt::ItemIsEnabled;
}

} // namespace mirvanto
