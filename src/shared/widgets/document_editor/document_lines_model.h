#pragma once

#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"
#include "shared/widgets/document_editor/tillora_document_line.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

namespace mirvanto {

// The lines of a document editor as an item model: one row per line, one column per table
// column. It holds exactly the caller's lines and changes only when given new ones.
class DocumentLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        numberColumn = 0,
        nameColumn,
        currencyColumn,
        unitColumn,
        quantityColumn,
        unitPriceColumn,
        discountColumn,
        totalColumn,
        actionsColumn,
        columnCountValue
    };

    // Extra roles: the subtitle of the name cell.
    static constexpr int SubtitleRole = Qt::UserRole + 1;

    explicit DocumentLinesModel(QObject *parent = nullptr);

    const QList<TilloraDocumentLine> &lines() const { return m_lines; }
    const TilloraDocumentLine &line(int row) const { return m_lines.at(row); }
    void setLines(const QList<TilloraDocumentLine> &lines);
    // Counts the changes of the lines: the same count, the same lines.
    quint64 linesRevision() const { return m_revision; }
    const DocumentLineActions &actions() const { return m_actions; }
    void setActions(const DocumentLineActions &actions);

    // The field a cell of a column reports, if any.
    static std::optional<TilloraDocumentLineField> fieldOf(int column);
    static QString headLabel(int column);
    // The fixed width of a column; 0 for the flexible name column.
    static int columnWidth(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<TilloraDocumentLine> m_lines;
    quint64 m_revision = 0;
    DocumentLineActions m_actions;
};

} // namespace mirvanto
