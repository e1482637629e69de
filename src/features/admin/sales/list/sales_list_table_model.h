#pragma once

#include "features/admin/sales/list/sales_list_figures.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QJsonObject>
#include <QList>

namespace mirvanto {

// The invoices of the page shown, one row each, in the ten columns of the invoice table. Texts
// are computed when a cell is drawn; the row's figures come from the list's context.
class SalesListTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Customer,
        InvoiceNo,
        Date,
        Total,
        Paid,
        Balance,
        CreatedUser,
        Items,
        Status,
        Actions,
        ColumnCount
    };
    enum Role {
        RowRole = Qt::UserRole + 1, // the invoice row (QJsonObject)
        SecondLineRole,             // the phone under the name; "Draft Pay ..." under PAID
        InitialsRole,
        AvatarUrlRole,
        StatusRole, // the upper-cased status
        ToneRole,   // the status tone, the balance colour
        BalancePositiveRole,
        TotalTextRole,   // mobile entry: the total
        BalanceTextRole, // mobile entry: "Balance ..."
        MetaLineRole,    // mobile entry: number and date
        ByLineRole,      // mobile entry: "By ..." or empty
    };

    explicit SalesListTableModel(QObject *parent = nullptr);

    void setPage(QList<QJsonObject> rows, const InvoiceFigureContext *figures,
                 const TilloraCurrencyDisplayData &display, const QColor &accent);
    const QList<QJsonObject> &rows() const { return m_rows; }

    // Relative widths of the columns.
    static double columnWeight(int column);
    static QString heading(int column, const TilloraCurrencyDisplayData &display);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QJsonObject> m_rows;
    const InvoiceFigureContext *m_figures = nullptr;
    TilloraCurrencyDisplayData m_display;
    QColor m_accent;
};

} // namespace mirvanto
