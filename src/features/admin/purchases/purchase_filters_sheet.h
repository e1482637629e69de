#pragma once

#include "features/admin/purchases/purchases_api.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QDate>
#include <QPair>

#include <optional>

class QComboBox;

namespace mirvanto {

class TilloraDateRangeField;

// The filter sheet of the purchase lists and the dashboard: a working date range and supplier;
// "Apply filters" closes with both, "Reset to this month" with no supplier and this month. It
// rises from the bottom centre of the window, over a dimmed window.
class PurchaseFiltersSheet : public TilloraTitledDialog
{
    Q_OBJECT
public:
    // The dates its calendar offers: for the lists from 1 January five years back to the end of
    // next year, for the dashboard from 1 January 2020 to 1 January of the year after next.
    enum class Calendar { lists, dashboard };
    static QPair<QDate, QDate> calendarBounds(Calendar calendar,
                                              const QDate &today = QDate::currentDate());

    PurchaseFiltersSheet(QWidget *context, QDate from, QDate to, std::optional<qint64> supplierId,
                         const QList<PurchaseIdLabel> &suppliers,
                         Calendar calendar = Calendar::lists);

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    std::optional<qint64> supplierId() const { return m_supplierId; }
    QComboBox *supplierBox() const { return m_supplier; }
    TilloraDateRangeField *rangeField() const { return m_range; }
    QPair<QDate, QDate> rangeBounds() const { return m_bounds; }

    void apply();
    void resetToThisMonth(const QDate &today = QDate::currentDate());

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeAtBottom();

    QDate m_from;
    QDate m_to;
    std::optional<qint64> m_supplierId;
    QPair<QDate, QDate> m_bounds;
    QComboBox *m_supplier = nullptr;
    TilloraDateRangeField *m_range = nullptr;
};

} // namespace mirvanto
