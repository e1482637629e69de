/*
 * Shows a modal search list of invoices and keeps the row the user taps. Opening the dialog,
 * pressing Enter in the search field and clicking the search button each start fetch(), which
 * loads rows into m_rows. rebuild() then turns m_loading and m_rows into widgets, so both must be
 * set before it runs. A tap goes through pick(), which stores the row and closes the dialog;
 * closing it any other way leaves picked() empty.
 */
#include "features/admin/sales/returns/pick_sale_invoice_dialog.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/returns/sales_returns_api.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_table_cell.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

PickSaleInvoiceDialog::PickSaleInvoiceDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pickSaleInvoiceDialog"));
    setWindowTitle(QStringLiteral("Pick Sale Invoice"));
    setModal(true);
    resize(560, 560);
    auto *col = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Pick Sale Invoice"), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    top->addWidget(title, 1);
    top->addWidget(new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, this));
    col->addLayout(top);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickSaleSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search invoice / customer"));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { fetch(); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(new TilloraIconButton(
        QStringLiteral("search"), QStringLiteral("Search"), [this] { fetch(); }, this));
    col->addLayout(searchRow);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_list);
    col->addWidget(scroll, 1);
    rebuild();
    fetch();
}

QCoro::Task<> PickSaleInvoiceDialog::fetch()
{
    // The dialog may be destroyed while the request is waited for. This guard lives in the
    // coroutine, so it can be tested afterwards without touching a member.
    QPointer<PickSaleInvoiceDialog> self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    rebuild();
    QList<QJsonObject> rows;
    try {
        auto request =
            SalesReturnsApi::listApprovedInvoices(std::nullopt, QString(), m_search->text());
        rows = co_await request;
    } catch (...) {
        rows.clear();
    }
    // A reply overtaken by a newer search stops here and leaves m_loading alone, because the newer
    // fetch() still owns it.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    m_rows = rows;
    m_loading = false;
    rebuild();
}

void PickSaleInvoiceDialog::pick(const QJsonObject &row)
{
    // Stored before accept(), so the row is already there when the caller learns that the dialog
    // closed.
    m_picked = row;
    accept();
}

void PickSaleInvoiceDialog::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The trailing stretch has no widget, hence the null test.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    if (m_loading) {
        auto *bar = new QProgressBar(m_list);
        // A range of 0 to 0 makes the bar a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        m_listLayout->addWidget(bar);
        m_listLayout->addStretch(1);
        return;
    }
    const TilloraCurrencyDisplayData display =
        TilloraCurrencyDisplay::of(parentWidget() ? parentWidget() : this);
    QPointer<PickSaleInvoiceDialog> self(this);
    for (const QJsonObject &row : m_rows) {
        const QString no = lenient::toTrimmedString(row.value(QStringLiteral("invoice_no")));
        const QString customer =
            lenient::toTrimmedString(row.value(QStringLiteral("customer_name")));
        // The label is rich text, so each value is escaped or a "<" in a customer name would be
        // read as markup. A row with id 42 and no invoice number is titled "INV#42".
        auto *text = new QLabel(
            QStringLiteral("<b>%1</b><br>Customer: %2 - Total: %3")
                .arg((no.isEmpty() ? QStringLiteral("INV#") +
                                         lenient::textForm(row.value(QStringLiteral("id")))
                                   : no)
                         .toHtmlEscaped(),
                     (customer.isEmpty() ? QStringLiteral("-") : customer).toHtmlEscaped(),
                     display
                         .moneyFromBase(TilloraAmount(row.value(QStringLiteral("grand_total_usd"))),
                                        true)
                         .toHtmlEscaped()));
        text->setTextFormat(Qt::RichText);
        TilloraTableCell::Options tap;
        // The row is captured by value, so the tap does not depend on m_rows, which a later search
        // replaces.
        tap.onTap = [self, row] {
            if (self) self->pick(row);
        };
        tap.minHeight = 48;
        auto *cell = new TilloraTableCell(text, tap, m_list);
        cell->setObjectName(QStringLiteral("pickSaleRow"));
        m_listLayout->addWidget(cell);
    }
    m_listLayout->addStretch(1);
}

} // namespace mirvanto
