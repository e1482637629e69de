/*
 * Shows one customer's recent invoices in a popup that opens before the data is there. open()
 * starts the request and the dialog side by side, then hands the reply to showRows() or the error
 * to showFailure(). Those two and showLoading() each empty the same body layout and fill it anew,
 * so one view replaces another inside one card. m_rows holds the list on screen and is empty in
 * the other two views; a currency change redraws from it without a new request. An event filter on
 * the table's viewport keeps the invoice column as wide as the space left.
 */
#include "features/admin/customers/customer_statement_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/customers/customer_readers.h"
#include "features/admin/customers/customers_api.h"
#include "features/admin/customers/customers_palette.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

namespace mirvanto {

namespace {

TilloraLabel *label(const QString &text, TilloraTextStyle style, QWidget *parent,
                    TilloraLabel::ColorRole color = TilloraLabel::onSurface())
{
    auto *l = new TilloraLabel(text, style, color, parent);
    return l;
}

// 160 px wide; below 520 px of window, half the window less 76 px, kept to 128..180 px.
int statWidth(int windowWidth)
{
    if (windowWidth >= 520) return 160;
    // A 500 px window gives 250 - 76 = 174; 400 px gives 124, raised to 128; 519 px gives 259 - 76
    // = 183, lowered to 180.
    return std::clamp(windowWidth / 2 - 76, 128, 180);
}

// One figure of the summary: a small name above a bold value. The box has no parent yet and gets
// one when the layout holding it joins the card's layout. The value label is named after the box,
// such as "statementTotalValue".
QWidget *stat(const QString &name, const QString &value, const QString &objectName, int width)
{
    auto *box = new QFrame;
    box->setObjectName(objectName);
    module_kit::styleBox(box, 8, Qt::transparent, {});
    box->setFixedWidth(width);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    TilloraTextStyle small = AppTextStyles::caption();
    small.weight = 500;
    column->addWidget(label(name, small, box, TilloraLabel::onSurfaceVariant()));
    TilloraTextStyle strong = AppTextStyles::body();
    strong.weight = 600;
    auto *v = label(value, strong, box);
    v->setObjectName(objectName + QStringLiteral("Value"));
    column->addWidget(v);
    return box;
}

} // namespace

CustomerStatementDialog::CustomerStatementDialog(QWidget *context, QString displayName)
    : TilloraDialogShell(context)
    , m_name(std::move(displayName))
{
    setObjectName(QStringLiteral("customerStatementDialog"));
    setCardRadius(10);
    // The limits follow the window: 1000 x 800 gives 860 x 656, while from about 1140 px of width
    // the 980 px cap holds. Below 720 px the card takes the width less 24 px.
    setMaximumCardSize([](const QSize &window) {
        if (window.width() < 720) return QSize(window.width() - 24, int(window.height() * 0.84));
        return QSize(std::min(980, int(window.width() * 0.86)),
                     std::min(720, int(window.height() * 0.82)));
    });
    setFillWidth(true);
    // The card grows from the loading view to the rows once they have come.
    setFollowContent(true);
    // The one layout that lives as long as the card. It has to exist before showLoading(), which
    // empties it first.
    m_body = new QVBoxLayout(card());
    m_body->setContentsMargins(18, 18, 18, 12);
    m_body->setSpacing(10);
    showLoading();
    TilloraCurrencyDisplayScope::watch(this, [this] {
        // While loading and after a failure m_rows is empty, so a currency change leaves those
        // views as they are.
        if (m_rows) showRows(*m_rows);
    });
}

QString CustomerStatementDialog::displayName(const QJsonObject &row)
{
    return customer_readers::text(
        customer_readers::first(row, {"name", "full_name", "customer_name"}));
}

namespace {

// Empties a layout, its nested layouts too, and deletes their widgets (none of them is the
// sender of what shows the dialog's body anew).
void clearLayout(QLayout *layout)
{
    // takeAt() unhooks the item before its widget is deleted, so the layout no longer refers to a
    // dying widget; the loop ends when takeAt(0) returns null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        // For a nested layout `inner` and `item` are the same object. It is emptied before the
        // delete below, since destroying a layout does not destroy the widgets it placed and they
        // would stay on the card.
        if (QLayout *inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

} // namespace

void CustomerStatementDialog::clearBody()
{
    clearLayout(m_body);
}

void CustomerStatementDialog::showLoading()
{
    // Forgets the old list first, or a currency change during the load would put it back in place
    // of the loading panel.
    m_rows.reset();
    clearBody();
    m_body->addWidget(
        new TilloraLoadingPanel(QStringLiteral("Loading customer statement..."), 160, card()));
}

void CustomerStatementDialog::showFailure(const QString &reason)
{
    // As in showLoading(), no rows may be left for a currency change to draw over the failure
    // text.
    m_rows.reset();
    clearBody();
    TilloraTextStyle head = AppTextStyles::subtitle();
    head.weight = 600;
    m_body->addWidget(label(m_name + QStringLiteral(" Latest 50"), head, card()));
    auto *text =
        label(QStringLiteral("Statement failed: ") + reason, AppTextStyles::body(), card());
    text->setObjectName(QStringLiteral("customerStatementFailure"));
    text->setWordWrap(true);
    m_body->addWidget(text);
    auto *close = new TilloraButton(QStringLiteral("Close"), card());
    close->setObjectName(QStringLiteral("customerStatementClose"));
    close->setVariant(TilloraButtonVariant::ghost);
    close->setOnPressed([this] { reject(); });
    m_body->addWidget(close, 0, Qt::AlignRight);
}

// Rebuilds the whole body: title row, four summed figures, then the table or a notice when the
// list is empty. Runs once for the reply and again on each currency change.
void CustomerStatementDialog::showRows(const QList<QJsonObject> &rows)
{
    using namespace customer_readers;
    // On a currency change `rows` refers to the list inside m_rows itself, so m_rows must not be
    // reset in this method while `rows` is still read.
    m_rows = rows;
    clearBody();
    // Read anew at each call, which is what makes a redraw show the amounts in the newly chosen
    // currency.
    const TilloraCurrencyDisplayData money = TilloraCurrencyDisplay::of(parentWidget());
    auto fmt = [&money](Decimal a) { return money.moneyFromBase(a, true); };

    auto *header = new QHBoxLayout;
    TilloraTextStyle head = AppTextStyles::subtitle();
    head.weight = 600;
    auto *title = label(m_name + QStringLiteral(" Statement"), head, card());
    title->setObjectName(QStringLiteral("customerStatementTitle"));
    // One line, a long name cut with an ellipsis on a narrow popup.
    title->setWordWrap(true);
    title->setMaxLines(1);
    header->addWidget(title, 1);
    auto *close = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"), card());
    close->setObjectName(QStringLiteral("customerStatementCloseIcon"));
    close->setGlyphColorOverride(customers_palette::closeIcon());
    // The colour passed above is a value read once, so it is set again through followTheme().
    followTheme(close, [close] { close->setGlyphColorOverride(customers_palette::closeIcon()); });
    close->setOnPressed([this] { reject(); });
    header->addWidget(close);
    m_body->addLayout(header);

    // The sums use the same readers as the cells below, so the figures and the columns agree. They
    // cover the rows passed in, not the customer's whole history.
    Decimal total, paidSum, balanceSum;
    for (const QJsonObject &row : rows) {
        total += totalOrFallback(row);
        paidSum += customerAmount(row.value(QStringLiteral("paid_usd")));
        balanceSum += invoiceBalance(row);
    }
    // The figures wrap onto more rows when the popup is narrow.
    auto *stats = new TilloraFlowLayout(nullptr, 8);
    const int w = statWidth(hostSize().width());
    stats->addWidget(stat(QStringLiteral("Invoices"), QString::number(rows.size()),
                          QStringLiteral("statementInvoices"), w));
    stats->addWidget(
        stat(QStringLiteral("Total"), fmt(total), QStringLiteral("statementTotal"), w));
    stats->addWidget(
        stat(QStringLiteral("Paid"), fmt(paidSum), QStringLiteral("statementPaid"), w));
    stats->addWidget(
        stat(QStringLiteral("Balance"), fmt(balanceSum), QStringLiteral("statementBalance"), w));
    m_body->addLayout(stats);

    if (rows.isEmpty()) {
        auto *none =
            label(QStringLiteral("No sales invoices found."), AppTextStyles::body(), card());
        none->setAlignment(Qt::AlignCenter);
        m_body->addWidget(none, 1);
        // No table is made here. clearBody() has deleted any earlier one, which nulls m_table, so
        // sizeInvoiceColumn() has nothing to do.
        return;
    }
    // The model gets its full size at once and setItem() fills it. The 7 columns have to match
    // `heads`, `cells` and `widths`.
    auto *model = new QStandardItemModel(int(rows.size()), 7, this);
    const QStringList heads{QStringLiteral("NO"),      QStringLiteral("DATE"),
                            QStringLiteral("INVOICE"), QStringLiteral("STATUS"),
                            QStringLiteral("TOTAL"),   QStringLiteral("PAID"),
                            QStringLiteral("BALANCE")};
    model->setHorizontalHeaderLabels(heads);
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows.at(i);
        // The first cell is the place in the list counted from 1, not a number of the invoice.
        const QStringList cells{QString::number(i + 1),
                                rowDate(row),
                                text(first(row, {"invoice_no", "invoice", "sale_no"})),
                                text(first(row, {"payment_status", "status"})),
                                fmt(totalOrFallback(row)),
                                fmt(customerAmount(row.value(QStringLiteral("paid_usd")))),
                                fmt(invoiceBalance(row))};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QStandardItem(cells.at(c));
            item->setEditable(false);
            // Columns 4 to 6 hold amounts and align right so that their digits line up. Moving a
            // column means changing this test as well as the widths.
            item->setTextAlignment(c == 0   ? Qt::AlignCenter
                                   : c >= 4 ? (Qt::AlignRight | Qt::AlignVCenter)
                                            : (Qt::AlignLeft | Qt::AlignVCenter));
            model->setItem(i, c, item);
        }
    }
    auto *table = new QTableView(card());
    table->setObjectName(QStringLiteral("customerStatementTable"));
    table->setModel(model);
    table->verticalHeader()->hide();
    // The 52 px rows and the 46 px header come back in the minimum height below: two rows need 46
    // + 104 + 18 = 168 px, six or more 46 + 312 + 18 = 376 px.
    table->verticalHeader()->setDefaultSectionSize(52);
    table->horizontalHeader()->setFixedHeight(46);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The 0 marks the invoice column, which sizeInvoiceColumn() sets. The other widths are
    // repeated in its `fixed` sum and must change together with it.
    const QList<int> widths{48, 116, 0, 116, 128, 128, 128};
    for (int c = 0; c < widths.size(); ++c)
        if (widths[c] > 0) table->setColumnWidth(c, widths[c]);
    // Both pointers are set before sizeInvoiceColumn() runs, as it does nothing without them. The
    // first sizing uses whatever width the viewport has now; later resizes correct it through the
    // event filter.
    m_table = table;
    m_tableViewport = table->viewport();
    m_tableViewport->installEventFilter(this);
    sizeInvoiceColumn();
    // Up to six rows show without scrolling; the card grows to them once they have come.
    table->setMinimumHeight(46 + 52 * std::clamp(int(model->rowCount()), 1, 6) + 18);
    m_body->addWidget(table, 1);
}

void CustomerStatementDialog::sizeInvoiceColumn()
{
    // The columns keep 820 px between them and scroll sideways in a narrower popup; a wider
    // one gives the rest to "Invoice".
    if (!m_table || !m_tableViewport) return;
    // These add up to 664 px, so the invoice column gets at least 820 - 664 = 156 px, and 236 px
    // in a viewport of 900 px.
    const int fixed = 48 + 116 + 116 + 128 * 3;
    m_table->setColumnWidth(2, std::max(820, m_tableViewport->width()) - fixed);
}

bool CustomerStatementDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Compared with the viewport kept aside: while the table is being destroyed its viewport
    // still sends events, and the table may no longer be asked for anything.
    if (m_tableViewport && watched == m_tableViewport && event->type() == QEvent::Resize)
        sizeInvoiceColumn();
    // Resizes are passed on too, so the shell's own filtering still sees them.
    return TilloraDialogShell::eventFilter(watched, event);
}

// Runs until the dialog is closed, so a caller awaiting it resumes after that. The row is taken by
// value because the coroutine outlives the call that started it.
QCoro::Task<> CustomerStatementDialog::open(QWidget *context, QJsonObject row)
{
    const auto id = customer_readers::id(row);
    if (!id) co_return;
    QPointer<QWidget> guard(context);
    auto *dialog = new CustomerStatementDialog(context, displayName(row));
    QPointer<CustomerStatementDialog> view(dialog);
    // Not awaited yet: a QCoro task starts when it is called, so the request is under way while
    // the dialog opens. CustomersApi::invoices() also uses page_size to cut the reply to 50 rows.
    QCoro::Task<QJsonValue> request =
        CustomersApi::invoices(*id, {{QStringLiteral("only_unpaid"), QStringLiteral("0")},
                                     {QStringLiteral("page"), QStringLiteral("1")},
                                     {QStringLiteral("page_size"), QStringLiteral("50")}});
    QCoro::Task<int> closing = awaitDialog(dialog);
    try {
        const QJsonValue reply = co_await request;
        // The dialog may be closed and deleted while the request runs; the reply is then dropped.
        if (view) {
            QList<QJsonObject> rows;
            // The reply is either an object with the list under "results" or the bare list itself.
            const QJsonValue list =
                reply.isObject() ? reply.toObject().value(QStringLiteral("results")) : reply;
            if (list.isArray()) rows = lenient::objectsOf(list.toArray());
            view->showRows(rows);
        }
    } catch (...) {
        // An error while reading or drawing the rows ends here as well, not just a failed request.
        // current_exception() has to be called inside this handler.
        if (view)
            view->showFailure(
                tilloraErrorMessage(std::current_exception(), QStringLiteral("Unknown error")));
    }
    // Outside the try statement, since C++ forbids co_await in a catch handler; both outcomes then
    // wait here for the user to close the dialog.
    co_await closing;
}

} // namespace mirvanto
