/*
 * Fills a bottom sheet with a date range field, a supplier box and two buttons, and keeps the
 * outcome in m_from, m_to and m_supplierId. The constructor seeds these from its arguments, and
 * the handlers overwrite them while the user edits, before "Apply filters" is pressed. They
 * therefore count as a choice only once the dialog has been accepted. apply() and
 * resetToThisMonth() both end in accept(), while placeAtBottom() sets the position on show and
 * again after the host resizes.
 */
#include "features/admin/purchases/purchase_filters_sheet.h"

#include "features/admin/purchases/purchase_form_fields.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QComboBox>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {
constexpr int kSheetWidth = 560;
constexpr int kSheetMargin = 12;
} // namespace

// With today in June 2025 the lists get 2020-01-01 to 2026-12-31 and the dashboard 2020-01-01 to
// 2027-01-01. The dashboard's start is fixed, while the lists' start moves on each year.
QPair<QDate, QDate> PurchaseFiltersSheet::calendarBounds(Calendar calendar, const QDate &today)
{
    const int year = today.year();
    if (calendar == Calendar::dashboard) return {QDate(2020, 1, 1), QDate(year + 2, 1, 1)};
    return {QDate(year - 5, 1, 1), QDate(year + 1, 12, 31)};
}

PurchaseFiltersSheet::PurchaseFiltersSheet(QWidget *context, QDate from, QDate to,
                                           std::optional<qint64> supplierId,
                                           const QList<PurchaseIdLabel> &suppliers,
                                           Calendar calendar)
    : TilloraTitledDialog(context,
                          [] {
                              TilloraTitledDialog::Options o;
                              o.title = QStringLiteral("Purchase filters");
                              o.icon = QStringLiteral("filter_list");
                              // A sheet at most 560 wide, 12 from the window's edges.
                              o.maxWidth = kSheetWidth - 32;
                              o.insetPadding = kSheetMargin;
                              o.closeButton = true;
                              o.content = new QWidget;
                              return o;
                          }())
    , m_from(from)
    , m_to(to)
    , m_supplierId(supplierId)
    , m_bounds(calendarBounds(calendar))
{
    setObjectName(QStringLiteral("purchaseFiltersSheet"));
    // The dialog fits itself when the window changes size; the sheet then goes back down.
    connect(this, &TilloraDialogShell::hostResized, this, [this] {
        // The zero timer waits for the event loop, so the dialog's own refit runs first and the
        // card has its new size. By then the sheet may be closed, hence the visibility check.
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) placeAtBottom();
        });
    });
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_range = new TilloraDateRangeField(QStringLiteral("Date Range"));
    m_range->setObjectName(QStringLiteral("purchaseFiltersRange"));
    m_range->setBounds(m_bounds.first, m_bounds.second);
    m_range->setValue(TilloraDateRange{from, to});
    // Connected after setValue(), so filling the field does not write back to the members.
    connect(m_range, &TilloraDateRangeField::rangeChanged, this, [this](const TilloraDateRange &r) {
        m_from = r.start;
        m_to = r.end;
    });
    // Clearing the range is a full reset: it also drops the supplier and closes the sheet.
    m_range->setOnCleared([this] { resetToThisMonth(); });
    column->addWidget(m_range);
    m_supplier = new QComboBox(content());
    m_supplier->setObjectName(QStringLiteral("purchaseFiltersSupplier"));
    styleTilloraInput(m_supplier);
    // The invalid QVariant marks "no supplier"; the handler below tests isValid(), so even an id
    // of 0 would count as a supplier.
    m_supplier->addItem(QStringLiteral("All suppliers"), QVariant());
    for (const PurchaseIdLabel &s : suppliers)
        m_supplier->addItem(s.label.isEmpty() ? QStringLiteral("-") : s.label, s.id);
    // findData() gives -1 for an id that is not listed, and max() turns that into row 0.
    if (supplierId) m_supplier->setCurrentIndex(std::max(0, m_supplier->findData(*supplierId)));
    // activated fires on a user's choice only, not on the setCurrentIndex() above.
    connect(m_supplier, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_supplier->itemData(index);
        m_supplierId = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
    });
    column->addWidget(purchase_form::labelled(QStringLiteral("Supplier"), m_supplier, content()));
    auto *apply = new TilloraButton(
        QStringLiteral("Apply filters"), [this] { this->apply(); }, TilloraButtonVariant::primary,
        QStringLiteral("filter_list"), content());
    apply->setObjectName(QStringLiteral("purchaseFiltersApply"));
    apply->setExpanded(true);
    apply->setButtonHeight(44);
    column->addWidget(apply);
    auto *reset = new TilloraButton(
        QStringLiteral("Reset to this month"), [this] { resetToThisMonth(); },
        TilloraButtonVariant::ghost, QStringLiteral("clear"), content());
    reset->setObjectName(QStringLiteral("purchaseFiltersReset"));
    reset->setExpanded(true);
    reset->setButtonHeight(44);
    column->addWidget(reset);
}

void PurchaseFiltersSheet::showEvent(QShowEvent *event)
{
    TilloraTitledDialog::showEvent(event);
    placeAtBottom();
}

// Moves the dialog so that its card, not its own frame, meets the window's bottom edge less the
// margin. For a window at (100, 50) of 1000 x 800 and a card at (20, 20) of 560 x 400, it moves to
// (300, 418), and the card ends at 838, 12 above 850.
void PurchaseFiltersSheet::placeAtBottom()
{
    const QWidget *host = hostWindow();
    if (!host) return;
    const QRect window(host->mapToGlobal(QPoint(0, 0)), host->size());
    const QRect sheet = card()->geometry();
    move(window.center().x() - sheet.center().x(),
         window.y() + window.height() - kSheetMargin - (sheet.y() + sheet.height()));
}

void PurchaseFiltersSheet::apply()
{
    accept();
}

// Sets the members directly and leaves the widgets alone, since the sheet closes at once.
// daysInMonth() handles leap years: any day in February 2024 gives the 1st to the 29th.
void PurchaseFiltersSheet::resetToThisMonth(const QDate &today)
{
    m_supplierId.reset();
    m_from = QDate(today.year(), today.month(), 1);
    m_to = QDate(today.year(), today.month(), today.daysInMonth());
    accept();
}

} // namespace mirvanto
