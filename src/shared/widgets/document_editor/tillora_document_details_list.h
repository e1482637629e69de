#pragma once

#include "shared/widgets/document_editor/tillora_document_detail_row.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace mirvanto {

// Label and value rows of a side section (totals, payment state, FX rates): 4 px apart, or
// 8 px, a 1 px divider and 8 px after a row with `dividerAfter` (never after the last row).
class TilloraDocumentDetailsList : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDocumentDetailsList(const QList<TilloraDocumentDetail> &rows = {},
                                        QWidget *parent = nullptr);

    const QList<TilloraDocumentDetail> &rows() const { return m_rows; }
    // Redraws the list from new rows (the caller's totals changed).
    void setRows(const QList<TilloraDocumentDetail> &rows);

    QList<TilloraDocumentDetailRow *> rowWidgets() const;
    // The dividers drawn, top to bottom.
    QList<QWidget *> dividers() const;

private:
    QVBoxLayout *m_column = nullptr;
    QList<TilloraDocumentDetail> m_rows;
    QList<QWidget *> m_items;
};

} // namespace mirvanto
