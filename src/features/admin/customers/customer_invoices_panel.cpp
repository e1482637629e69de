/*
 * Shows one customer's invoices a page at a time and turns each change of filter, page, page size
 * or branch into a new request. The handlers set the query fields and call fetch(), which stores
 * the reply in m_rows and m_count and ends in render(); render() redraws the table, the stack and
 * the pager from the fields and the display currency. A serial number lets only the newest request
 * write its result, and a failed one keeps the earlier rows. The CSV export runs apart from this
 * path. After a wait, a coroutine must check that the panel still exists before touching it.
 */
#include "features/admin/customers/customer_invoices_panel.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/customers/customer_readers.h"
#include "features/admin/customers/customers_api.h"
#include "features/admin/customers/customers_nav.h"
#include "features/admin/customers/customers_palette.h"
#include "platform/desktop.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_status_pill.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace mirvanto {

using namespace customer_readers;

namespace {

// The button comes back without an action or a place in a layout; the constructor adds both. The
// fixed box size keeps the four pager buttons alike.
TilloraIconButton *pagerButton(const QString &icon, const QString &tooltip, const QString &name,
                               QWidget *parent)
{
    auto *b = new TilloraIconButton(icon, tooltip, parent);
    b->setObjectName(name);
    b->setBoxSize(34);
    return b;
}

void toast(QWidget *context, const QString &text)
{
    showTilloraSnackBar(context, TilloraSnackBar{text, customers_palette::snackBar(), 4, 4000});
}

} // namespace

// Collects everything in locals and returns it together, so a throw part way leaves the panel's
// rows and count as they were; fetch() turns the throw into the failed state. A missing or null
// "count" gives 0 and missing or null "results" give no rows, so an empty object reads as an empty
// page.
std::pair<int, QList<QJsonObject>> CustomerInvoicesPanel::readReply(const QJsonValue &reply)
{
    if (!reply.isObject()) throw std::runtime_error("reply is not an object");
    const QJsonObject o = reply.toObject();
    const QJsonValue count = o.value(QStringLiteral("count"));
    int n = 0;
    if (!count.isNull() && !count.isUndefined()) {
        // JSON numbers arrive as doubles, so a whole number is one that survives the trip through
        // qint64: 41.0 passes, while 41.5 comes back as 41 and throws. A count sent as text throws
        // as well.
        if (!count.isDouble() || count.toDouble() != double(qint64(count.toDouble())))
            throw std::runtime_error("count is not an integer");
        n = int(count.toDouble());
    }
    QList<QJsonObject> rows;
    const QJsonValue results = o.value(QStringLiteral("results"));
    if (!results.isNull() && !results.isUndefined()) {
        if (!results.isArray()) throw std::runtime_error("results is not a list");
        for (const QJsonValue &v : results.toArray()) {
            // One bad entry rejects the whole reply, so a page is not shown with a row silently
            // missing.
            if (!v.isObject()) throw std::runtime_error("a result is not an object");
            rows.append(v.toObject());
        }
    }
    return {n, rows};
}

// Looks for parts of the text in any letter case, so the order of the tests decides the tone. An
// empty text matches none of them and gets the last tone.
QColor CustomerInvoicesPanel::statusTone(const QString &status)
{
    const QString s = status.toUpper();
    // These two come first because "UNPAID" contains "PAID" and "OVERDUE" contains "DUE"; tested
    // later, they would take the paid tone and the due tone.
    if (s.contains(QStringLiteral("UNPAID")) || s.contains(QStringLiteral("OVERDUE")))
        return customers_palette::unpaidTone();
    if (s.contains(QStringLiteral("PAID"))) return customers_palette::paidTone();
    if (s.contains(QStringLiteral("PART")) || s.contains(QStringLiteral("DUE")))
        return customers_palette::dueTone();
    return customers_palette::otherTone();
}

CustomerInvoicesPanel::CustomerInvoicesPanel(QJsonObject customer, QWidget *parent)
    : QWidget(parent)
    , m_customer(std::move(customer))
{
    setObjectName(QStringLiteral("customerInvoicesPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    const QString name = text(first(m_customer, {"name", "full_name"}), QStringLiteral("Customer"));
    auto *heading = new QLabel(QStringLiteral("Invoices \u2014 ") + name, this);
    heading->setObjectName(QStringLiteral("customerInvoicesHeading"));
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    module_kit::elide(heading);
    m_heading = heading;
    m_unpaid = new QCheckBox(QStringLiteral("Only Unpaid"), this);
    m_unpaid->setObjectName(QStringLiteral("customerInvoicesOnlyUnpaid"));
    // Ticked before the signal is connected, so this does not start a request. It has to agree
    // with the initial m_onlyUnpaid, which is true.
    m_unpaid->setChecked(true);
    connect(m_unpaid, &QCheckBox::toggled, this, [this](bool on) { setOnlyUnpaid(on); });
    // A menu button: the tune icon, "Page size" and a drop-down arrow; its entries set the page
    // size.
    m_sizes = new TilloraButton(QStringLiteral("Page size \u25BE"), this);
    m_sizes->setObjectName(QStringLiteral("customerInvoicesPageSize"));
    m_sizes->setToolTip(QStringLiteral("Rows per page"));
    m_sizes->setVariant(TilloraButtonVariant::outline);
    m_sizes->setIconName(QStringLiteral("tune"));
    m_sizes->setButtonHeight(40);
    // The menu is built anew at each press, so its tick follows the page size in force at that
    // moment.
    m_sizes->setOnPressed([this] {
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("customerInvoicesPageSizeMenu"));
        // Without this, closed menus would pile up as children of the panel for as long as it
        // lives.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (int size : {10, 20, 30, 50}) {
            QAction *entry = menu->addAction(QStringLiteral("%1 / page").arg(size), this,
                                             [this, size] { setPageSize(size); });
            entry->setCheckable(true);
            entry->setChecked(size == m_pageSize);
        }
        menu->popup(m_sizes->mapToGlobal(QPoint(0, m_sizes->height())));
    });
    auto *exportButton = new TilloraButton(QStringLiteral("Export CSV"), this);
    exportButton->setObjectName(QStringLiteral("customerInvoicesExport"));
    exportButton->setVariant(TilloraButtonVariant::outline);
    exportButton->setIconName(QStringLiteral("download"));
    exportButton->setOnPressed([this] { exportCsv(); });
    m_export = exportButton;
    m_toolbar = new QGridLayout;
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_toolbar);
    placeToolbar();

    // The order of adding matters: render() finds the loading panel at index 0 and the empty label
    // at index 1, but the table and the failure panel by pointer.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new TilloraLoadingPanel(QStringLiteral("Loading customer invoices..."), 160));
    auto *none = new QLabel(QStringLiteral("No invoices found."));
    none->setObjectName(QStringLiteral("customerInvoicesEmpty"));
    none->setAlignment(Qt::AlignCenter);
    m_body->addWidget(none);
    m_model = new QStandardItemModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("customerInvoicesTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(44);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setMinimumWidth(0);
    // With both bars always shown, a change of column widths does not show or hide a bar, so
    // stretchTable() does not itself resize the viewport and get called again.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport is watched rather than the table, because its width is the one stretchTable()
    // fills.
    m_table->viewport()->installEventFilter(this);
    // Handles clicks that reach the last cell itself rather than the "Open" button over it. The
    // model is filled in the order of m_rows, so the row number picks the invoice; sorting the
    // model would break that link.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || index.column() != 8 || index.row() >= m_rows.size()) return;
        const auto sale = intOrNull(m_rows.at(index.row()).value(QStringLiteral("id")));
        if (sale) CustomersNav::go(CustomersNav::kSaleEditor, {{QStringLiteral("saleId"), *sale}});
    });
    m_body->addWidget(m_table);
    // A failed load with no rows to keep: the reason and Retry, not "No invoices found.".
    m_failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load invoices"), 160);
    m_failure->setObjectName(QStringLiteral("customerInvoicesError"));
    m_failure->setOnRetry([this] { fetch(); });
    m_body->addWidget(m_failure);
    column->addWidget(m_body, 1);

    m_pager = new QWidget(this);
    auto *pager = new QHBoxLayout(m_pager);
    pager->addStretch(1);
    m_pagerText = new QLabel(m_pager);
    m_pagerText->setObjectName(QStringLiteral("customerInvoicesPagerText"));
    pager->addWidget(m_pagerText);
    m_first = pagerButton(QStringLiteral("first_page"), QStringLiteral("First"),
                          QStringLiteral("customerInvoicesFirst"), m_pager);
    m_prev = pagerButton(QStringLiteral("chevron_left"), QStringLiteral("Prev"),
                         QStringLiteral("customerInvoicesPrev"), m_pager);
    m_next = pagerButton(QStringLiteral("chevron_right"), QStringLiteral("Next"),
                         QStringLiteral("customerInvoicesNext"), m_pager);
    m_last = pagerButton(QStringLiteral("last_page"), QStringLiteral("Last"),
                         QStringLiteral("customerInvoicesLast"), m_pager);
    m_first->setOnPressed([this] { goToPage(1); });
    m_prev->setOnPressed([this] { goToPage(m_page - 1); });
    m_next->setOnPressed([this] { goToPage(m_page + 1); });
    m_last->setOnPressed([this] { goToPage(pages()); });
    m_pageText = new QLabel(m_pager);
    m_pageText->setObjectName(QStringLiteral("customerInvoicesPageText"));
    pager->addWidget(m_first);
    pager->addWidget(m_prev);
    pager->addWidget(m_pageText);
    pager->addWidget(m_next);
    pager->addWidget(m_last);
    column->addWidget(m_pager);

    // Amounts are kept as received and converted while drawing, so a new display currency needs a
    // redraw but no request. This is registered only now because render() uses the stack, the
    // table and the pager built above.
    TilloraCurrencyDisplayScope::watch(this, [this] { render(); });
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this, [this] {
        m_page = 1;
        fetch();
    });
    QPointer<CustomerInvoicesPanel> self(this);
    // The first request waits for the event loop, so the constructor has returned before fetch()
    // runs.
    QTimer::singleShot(0, this, [self] {
        if (self) self->fetch();
    });
    // Gives the table its headings and the pager its state ahead of the first request; with a
    // count of 0 the pager is hidden.
    render();
}

// Rounds up without floating point: at 20 a page, 40 invoices give 39 / 20 + 1 = 2 pages and 41
// give 40 / 20 + 1 = 3. An empty result still has one page, so the pager can read "1 / 1".
int CustomerInvoicesPanel::pages() const
{
    return m_count == 0 ? 1 : (m_count - 1) / m_pageSize + 1;
}

// The page goes back to 1 because the filter changes how many invoices there are, and the old page
// may be past the new end.
void CustomerInvoicesPanel::setOnlyUnpaid(bool on)
{
    m_onlyUnpaid = on;
    m_page = 1;
    fetch();
}

// A page number means nothing under another size: page 5 at 10 a page holds invoices 41 to 50,
// which at 50 a page are on page 1.
void CustomerInvoicesPanel::setPageSize(int size)
{
    m_pageSize = size;
    m_page = 1;
    fetch();
}

// The limit comes from the last count received: with 41 invoices at 20 a page, 0 becomes 1 and 9
// becomes 3. pages() gives 1 for an empty result, so the upper bound std::clamp gets is not below
// the lower. Asking for the current page loads it again.
void CustomerInvoicesPanel::goToPage(int page)
{
    m_page = std::clamp(page, 1, pages());
    fetch();
}

// Runs inside the caller up to the co_await and goes on when the reply arrives. The handlers in
// this class drop the returned task and the coroutine still runs to its end, so failures have to
// be dealt with here.
QCoro::Task<> CustomerInvoicesPanel::fetch()
{
    QPointer<CustomerInvoicesPanel> self(this);
    // Marks this request as the newest. If Next is pressed twice, the requests may hold 2 and 3;
    // the reply to 2 then finds m_serial at 3 and is dropped, whichever arrives first.
    const int serial = ++m_serial;
    m_loading = true;
    render();
    try {
        const auto customerId = intOrNull(m_customer.value(QStringLiteral("id")));
        // Thrown inside the try so that a customer without a usable id ends in the same failed
        // state as a request that went wrong.
        if (!customerId) throw std::runtime_error("no customer");
        QCoro::Task<QJsonValue> request = CustomersApi::invoices(
            *customerId, {{QStringLiteral("only_unpaid"),
                           m_onlyUnpaid ? QStringLiteral("1") : QStringLiteral("0")},
                          {QStringLiteral("page"), QString::number(m_page)},
                          {QStringLiteral("page_size"), QString::number(m_pageSize)}});
        const QJsonValue reply = co_await request;
        // The pointer is tested first, since m_serial cannot be read from a destroyed panel. An
        // overtaken request also leaves m_loading alone: clearing it is up to the newer one.
        if (!self || serial != m_serial) co_return;
        const auto [count, rows] = readReply(reply);
        m_count = count;
        m_rows = rows;
        m_failed = false;
    } catch (...) {
        if (!self || serial != m_serial) co_return;
        // m_rows and m_count are left as they are, so earlier rows come back into view and the
        // failure panel appears only when there are none. The toast reports the failure in both
        // cases.
        m_failed = true;
        m_failure->setMessage(
            tilloraErrorMessage(std::current_exception(), QStringLiteral("Request failed")));
        toast(this, QStringLiteral("Fetch invoices failed"));
    }
    m_loading = false;
    render();
}

void CustomerInvoicesPanel::render()
{
    // Loading wins over rows, so the earlier table is out of sight while a request runs.
    if (m_loading)
        m_body->setCurrentIndex(0);
    else if (!m_rows.isEmpty())
        m_body->setCurrentWidget(m_table);
    else
        m_body->setCurrentWidget(m_failed ? static_cast<QWidget *>(m_failure) : m_body->widget(1));
    const TilloraCurrencyDisplayData money = TilloraCurrencyDisplay::of(this);
    // clear() drops the headings and columns together with the rows, which is why labels and
    // column widths are set again on each call. The reset also makes the view discard the widgets
    // laid over the old cells.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("Invoice#"), QStringLiteral("Date"),
                                        QStringLiteral("Due"), money.columnLabel("Grand"),
                                        money.columnLabel("Paid"), money.columnLabel("Balance"),
                                        QStringLiteral("Status"), QString(), QString()});
    for (const QJsonObject &row : m_rows) {
        auto plain = [](const QJsonValue &v) {
            return v.isNull() || v.isUndefined() ? QStringLiteral("\u2014") : lenient::toString(v);
        };
        auto amount = [&money](const QJsonValue &v) {
            // The false keeps commas in a text amount, where customerAmount() would strip them by
            // default. The stored amount is in the base currency and is converted only here.
            return money.moneyFromBase(customerAmount(v, false), true);
        };
        const QJsonValue statusValue = first(row, {"payment_status", "status"});
        const QString status = plain(statusValue);
        // Nine items for nine headings; appendRow() hands them over to the model. The last three
        // have no text: widgets cover columns 6 and 8, and 7 stays blank.
        QList<QStandardItem *> items{
            new QStandardItem(lenient::toString(first(row, {"invoice_no", "id"}))),
            new QStandardItem(plain(row.value(QStringLiteral("issue_date")))),
            new QStandardItem(plain(row.value(QStringLiteral("due_date")))),
            new QStandardItem(amount(row.value(QStringLiteral("grand_total_usd")))),
            new QStandardItem(amount(row.value(QStringLiteral("amount_paid_usd")))),
            new QStandardItem(amount(row.value(QStringLiteral("balance_usd")))),
            new QStandardItem(QString()),
            new QStandardItem(QString()),
            new QStandardItem(QString())};
        for (int c = 3; c <= 5; ++c)
            items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A row without a status shows the dash but is matched as empty text.
        const QColor tone = statusTone(statusValue.isUndefined() ? QString() : status);
        // The chip below shows the status; the cell keeps it for sorting and reading aloud.
        items[6]->setData(status, Qt::AccessibleTextRole);
        items[6]->setToolTip(status);
        m_model->appendRow(items);
        // The status in its chip and "Open" as a button, over the cells that hold their text.
        const int r = m_model->rowCount() - 1;
        auto *chipCell = new QWidget;
        auto *chipRow = new QHBoxLayout(chipCell);
        chipRow->setContentsMargins(4, 0, 4, 0);
        QLabel *chip = module_kit::statusPill(QStringLiteral("customerInvoicesStatusChip"), status,
                                              tone, true, chipCell);
        // Keeps the layout from squeezing the chip below the width of its text.
        chip->setMinimumWidth(chip->sizeHint().width());
        chipRow->addWidget(chip);
        chipRow->addStretch(1);
        m_table->setIndexWidget(m_model->index(r, 6), chipCell);
        const auto sale = intOrNull(row.value(QStringLiteral("id")));
        auto *open = new TilloraButton(QStringLiteral("Open"));
        open->setObjectName(QStringLiteral("customerInvoicesOpen"));
        open->setVariant(TilloraButtonVariant::ghost);
        open->setButtonHeight(32);
        open->setEnabled(sale.has_value());
        // The id is captured by value, so a press does not depend on m_rows, which a later reply
        // replaces.
        open->setOnPressed([sale] {
            if (sale)
                CustomersNav::go(CustomersNav::kSaleEditor, {{QStringLiteral("saleId"), *sale}});
        });
        m_table->setIndexWidget(m_model->index(r, 8), open);
    }
    // The money headings carry the display currency: room for "Balance (SLSH)"; the status
    // column for a chip such as "PARTIALLY PAID".
    for (int c = 3; c <= 5; ++c)
        m_table->setColumnWidth(c, 136);
    m_table->setColumnWidth(6, 140);
    // Has to follow the widths set above, as the last column gets what the others leave.
    stretchTable();
    // At 20 a page, 20 invoices hide the pager and 21 show it.
    m_pager->setVisible(m_pageSize < m_count);
    m_pagerText->setText(QStringLiteral("%1 / page \u2014 %2 total").arg(m_pageSize).arg(m_count));
    m_pageText->setText(QStringLiteral("%1 / %2").arg(m_page).arg(pages()));
    m_first->setEnabled(m_page >= 2);
    m_prev->setEnabled(m_page >= 2);
    m_next->setEnabled(m_page < pages());
    m_last->setEnabled(m_page < pages());
}

// Exports by customer and filter only; page and page size are not passed on. The filter is read
// before the first wait, so ticking the box during the download does not change this file. Without
// a usable id it ends quietly.
QCoro::Task<> CustomerInvoicesPanel::exportCsv()
{
    QPointer<CustomerInvoicesPanel> self(this);
    const auto customerId = intOrNull(m_customer.value(QStringLiteral("id")));
    if (!customerId) co_return;
    try {
        QCoro::Task<QByteArray> download = CustomersApi::exportInvoices(*customerId, m_onlyUnpaid);
        const QByteArray bytes = co_await download;
        // Nothing of the panel is used between the two waits, so the file is saved even if the
        // panel was closed during the download; only the toast and the opening of the file are
        // then left out.
        QCoro::Task<QString> saving =
            saveBytes(bytes, QStringLiteral("customer_%1_invoices.csv").arg(*customerId));
        const QString path = co_await saving;
        if (!self) co_return;
        toast(self, QStringLiteral("CSV saved to ") + path);
        openLocalFile(path);
    } catch (...) {
        if (!self) co_return;
        toast(self,
              QStringLiteral("Export failed: ") +
                  tilloraErrorMessage(std::current_exception(), QStringLiteral("Unknown error")));
    }
}

void CustomerInvoicesPanel::placeToolbar()
{
    // Below 620 px the heading stands on its own line with the controls under it; from 620 px
    // they share one row, the heading taking the free width.
    const bool narrow = width() < 620;
    // Resizing that stays on one side of 620 px ends here. The optional starts empty and equals
    // neither value, so the constructor's call does lay the controls out.
    if (m_toolbarNarrow == narrow) return;
    m_toolbarNarrow = narrow;
    for (QWidget *w : {static_cast<QWidget *>(m_heading), static_cast<QWidget *>(m_unpaid),
                       static_cast<QWidget *>(m_sizes), static_cast<QWidget *>(m_export)})
        m_toolbar->removeWidget(w);
    // A grid keeps its column stretches after its widgets are removed, so those of the other
    // arrangement have to be cleared.
    for (int c = 0; c < 5; ++c)
        m_toolbar->setColumnStretch(c, 0);
    m_toolbar->setHorizontalSpacing(8);
    m_toolbar->setVerticalSpacing(8);
    if (narrow) {
        m_toolbar->addWidget(m_heading, 0, 0, 1, 4);
        m_toolbar->addWidget(m_unpaid, 1, 0);
        m_toolbar->addWidget(m_sizes, 1, 1);
        m_toolbar->addWidget(m_export, 1, 2);
        // Column 3 holds no control of its own and takes the spare width, which keeps the three
        // controls together on the left.
        m_toolbar->setColumnStretch(3, 1);
    } else {
        m_toolbar->addWidget(m_heading, 0, 0);
        m_toolbar->addWidget(m_unpaid, 0, 1);
        m_toolbar->addWidget(m_sizes, 0, 3);
        m_toolbar->addWidget(m_export, 0, 4);
        m_toolbar->setColumnStretch(0, 1);
        // Column 2 is empty; it shares the spare width with the heading and pushes the last two
        // buttons to the right edge.
        m_toolbar->setColumnStretch(2, 1);
    }
}

void CustomerInvoicesPanel::stretchTable()
{
    // At least 900 px of columns; a wider card gives the extra to the last column.
    const int columns = m_model->columnCount();
    // The model has no columns until the first render(), and a viewport resize can come before it.
    if (columns == 0) return;
    int used = 0;
    for (int c = 0; c < columns - 1; ++c)
        used += m_table->columnWidth(c);
    const int total = std::max(900, m_table->viewport()->width());
    // If the other columns use 700 px in a 1000 px viewport, the last gets 300. If they use 850 in
    // a 600 px viewport, the total is 900 and 50 would be left, so the minimum of 80 applies and
    // the table scrolls.
    m_table->setColumnWidth(columns - 1, std::max(80, total - used));
}

void CustomerInvoicesPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeToolbar();
}

// Only listens: the event goes on to the base class, so the viewport still handles its own resize.
bool CustomerInvoicesPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_table && watched == m_table->viewport())
        stretchTable();
    return QWidget::eventFilter(watched, event);
}

} // namespace mirvanto
