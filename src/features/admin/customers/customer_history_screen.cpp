/*
 * Shows one customer's invoices over a date range, a page at a time, as a table or, when narrow,
 * as a list, and exports the whole range to PDF. The methods change the members (selection, range,
 * rows, page, error, loading flags) and call render(), which redraws the screen from them. At the
 * start the customer list loads and the filter dialog then opens once; applying it takes over its
 * range and fetches page 1. Replies to outdated history loads are dropped by ticket. Coroutines
 * that use the screen after a wait test a QPointer first, since it may have been closed meanwhile.
 */
#include "features/admin/customers/customer_history_screen.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/customers/customer_history_pdf.h"
#include "features/admin/customers/customer_readers.h"
#include "features/admin/customers/customers_api.h"
#include "features/admin/customers/customers_seams.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

namespace mirvanto {

using namespace customer_readers;

namespace {

// It is handed no error, only the fallback text, and is called from inside catch blocks while the
// exception is still being handled. Keep new calls there too.
QString errorText()
{
    return handledFailureText(QStringLiteral("Fetch failed"));
}

// The heading, the filter field, the picker with its local search and the PDF all take the name
// from here, so they agree on it.
QString customerName(const QJsonObject &c)
{
    return text(first(c, {"name", "full_name", "customer_name"}));
}

// The two narrower tests come before the plain "PAID" one, because a text such as "NOT PAID"
// contains that word too and would otherwise show as success.
QColor statusColor(const QString &status)
{
    if (isPartialStatus(status)) return theme_role::warning();
    if (isNotPaidStatus(status)) return theme_role::danger();
    if (status.contains(QStringLiteral("PAID"))) return theme_role::success();
    return OperationsThemeColors::operationsMuted();
}

// The two open states get their colour at 8% opacity, which keeps the text on it readable; other
// rows get the plain surface colour.
QColor rowTint(const QString &status)
{
    if (isNotPaidStatus(status)) {
        QColor c = ThemeController::theme().scheme.error;
        c.setAlphaF(0.08);
        return c;
    }
    if (isPartialStatus(status)) {
        QColor c = theme_role::warning();
        c.setAlphaF(0.08);
        return c;
    }
    return OperationsThemeColors::operationsSurface();
}

// One invoice of the narrow list; a double click opens it.
class HistoryEntry : public QFrame
{
public:
    HistoryEntry(std::function<void()> open, QWidget *parent)
        : QFrame(parent)
        , m_open(std::move(open))
    {}

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_open) m_open();
    }

private:
    std::function<void()> m_open;
};

// The label is made without a parent and gets one when its layout is placed in a widget. The
// colour is written with its alpha, and the transparent background lets the row's tint show
// through.
QLabel *entryLabel(const QString &text, int px, QFont::Weight weight, const QColor &color)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                         .arg(color.name(QColor::HexArgb)));
    return l;
}

} // namespace

CustomerHistoryScreen::CustomerHistoryScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerHistoryScreen"));
    // The range must be set before build(), which ends in render() and prints it. It runs from 30
    // days ago to today, so it covers 31 days with both ends counted.
    m_end = QDate::currentDate();
    m_start = m_end.addDays(-30);
    build();
    TilloraCurrencyDisplayScope::watch(this, [this] { render(); });
    // The narrow list's entries are built in the theme's colours: again after a switch.
    followTheme(this, [this] { render(); });
    // A change of branch makes both the customers and the invoices stale. The history restarts at
    // page 1, because the old page number belongs to the old result. The two loads are started
    // without waiting for each other.
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this, [this] {
        loadCustomers();
        if (m_selected) fetchHistory(1);
    });
    QPointer<CustomerHistoryScreen> self(this);
    // Loading starts from the event loop, after the constructor has returned. With this as the
    // context object the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [self]() -> void {
        if (self) self->loadCustomersThenFilter();
    });
}

// The filter opens by itself once, when the customer list first comes in; a failed list shows
// its failure with Retry instead.
QCoro::Task<> CustomerHistoryScreen::loadCustomersThenFilter()
{
    QPointer<CustomerHistoryScreen> self(this);
    QCoro::Task<> loading = loadCustomers();
    co_await loading;
    // Retry comes through here again, so the flag keeps the filter from opening a second time by
    // itself. It is set before the timer fires, so two loads that finish close together cannot
    // both queue the dialog.
    if (!self || m_customersFailed || m_filterOpened) co_return;
    m_filterOpened = true;
    QTimer::singleShot(0, this, [self] {
        if (self) self->openFilter();
    });
}

// Creates the widgets once and leaves their changing content to render(), which comes last because
// it uses nearly all of them.
void CustomerHistoryScreen::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    m_bar = new QBoxLayout(QBoxLayout::LeftToRight);
    m_bar->setSpacing(8);
    auto *bar = m_bar;
    auto *texts = new QVBoxLayout;
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("customerHistoryName"));
    QFont f = m_name->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    m_name->setFont(f);
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("customerHistoryRange"));
    texts->addWidget(m_name);
    texts->addWidget(m_range);
    bar->addLayout(texts, 1);
    m_export = new TilloraButton(QStringLiteral("Export PDF"), this);
    m_export->setObjectName(QStringLiteral("customerHistoryExport"));
    m_export->setIconName(QStringLiteral("download"));
    m_export->setButtonHeight(40);
    m_export->setOnPressed([this] { exportPdf(); });
    auto *filter = new TilloraButton(QStringLiteral("Filter"), this);
    filter->setObjectName(QStringLiteral("customerHistoryFilter"));
    filter->setIconName(QStringLiteral("filter_alt"));
    filter->setButtonHeight(40);
    filter->setOnPressed([this] { openFilter(); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_export);
    buttons->addWidget(filter);
    bar->addLayout(buttons);
    column->addLayout(bar);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("customerHistoryError"));
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setWordWrap(true);
    module_kit::themedSheet(m_banner, [] {
        return QStringLiteral(
                   "QLabel{color:%1;border:1px solid %2;border-radius:8px;padding:10px;}")
            .arg(theme_role::dangerText().name(), theme_role::dangerBorder().name());
    });
    column->addWidget(m_banner);

    // The order in which pages are added matters: render() picks the message (0), the loading
    // panel (1), the table (2) and the list (3) by index. The two failure panels after them are
    // picked by pointer.
    m_body = new QStackedWidget(this);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("customerHistoryMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    module_kit::themedSheet(m_message, [] {
        return QStringLiteral(
                   "QLabel{color:%1;border:1px solid %2;border-radius:8px;padding:16px;}")
            .arg(OperationsThemeColors::operationsMuted().name(),
                 OperationsThemeColors::operationsBorder().name());
    });
    auto *messageHolder = new QWidget;
    auto *mh = new QVBoxLayout(messageHolder);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->addWidget(m_message);
    mh->addStretch(1);
    m_body->addWidget(messageHolder);
    m_body->addWidget(
        new TilloraLoadingPanel(QStringLiteral("Loading customer statement..."), 160));
    m_model = new QStandardItemModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("customerHistoryTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->setMinimumSectionSize(0);
    m_table->horizontalHeader()->setFixedHeight(46);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // The table's row number can be used on m_rows because render() fills the model from it in the
    // same order.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_rows.size()) openInvoice(m_rows.at(index.row()));
    });
    m_body->addWidget(m_table);
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("customerHistoryList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->addWidget(m_list);
    m_failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load the statement"));
    m_failure->setObjectName(QStringLiteral("customerHistoryFailure"));
    // fetchHistory() stores the page before it sends the request, so m_page is the page that
    // failed and Retry asks for that one.
    m_failure->setOnRetry([this] { fetchHistory(m_page); });
    m_body->addWidget(m_failure);
    m_customersFailure = new TilloraLoadFailurePanel(QStringLiteral("Could not load customers"));
    m_customersFailure->setObjectName(QStringLiteral("customerHistoryCustomersFailure"));
    m_customersFailure->setOnRetry([this] { loadCustomersThenFilter(); });
    m_body->addWidget(m_customersFailure);
    column->addWidget(m_body, 1);

    m_pager = new QWidget(this);
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    m_pagerText = new QLabel(m_pager);
    m_pagerText->setObjectName(QStringLiteral("customerHistoryPagerText"));
    pager->addWidget(m_pagerText, 1);
    m_prev = new TilloraButton(QStringLiteral("<"), m_pager);
    m_prev->setObjectName(QStringLiteral("customerHistoryPrevious"));
    m_prev->setVariant(TilloraButtonVariant::outline);
    // Neither pager button checks its bounds here; render() enables them only when there is a page
    // to go to and no load is running.
    m_prev->setOnPressed([this] { fetchHistory(m_page - 1); });
    m_next = new TilloraButton(QStringLiteral(">"), m_pager);
    m_next->setObjectName(QStringLiteral("customerHistoryNext"));
    m_next->setVariant(TilloraButtonVariant::outline);
    m_next->setOnPressed([this] { fetchHistory(m_page + 1); });
    pager->addWidget(m_prev);
    pager->addWidget(m_next);
    column->addWidget(m_pager);
    render();
}

// The C locale gives English month names under any system language. The same text goes into the
// PDF as its date range.
QString CustomerHistoryScreen::rangeLabel() const
{
    const QLocale c = QLocale::c();
    return c.toString(m_start, QStringLiteral("MMM d, yyyy")) + QStringLiteral(" - ") +
           c.toString(m_end, QStringLiteral("MMM d, yyyy"));
}

// Redraws everything from the members, so whoever changes one calls this afterwards. In the choice
// of the body the first case that fits wins: no customer, loading, failed without rows, empty, and
// last the rows. When a page fails while earlier rows are still held, those rows stay and the
// banner above them shows the error.
void CustomerHistoryScreen::render()
{
    m_name->setText(m_selected ? customerName(*m_selected) : QStringLiteral("Select customer"));
    m_range->setText(rangeLabel());
    m_banner->setText(m_error.value_or(QString()));
    // Besides a customer and rows on show, the button needs both loads and exports to be idle,
    // which is what keeps a second export from starting while one runs.
    m_export->setEnabled(m_selected && !m_rows.isEmpty() && !m_loading && !m_exporting);
    m_export->setLoading(m_exporting);
    // loadCustomers() keeps the old list when a reload fails. In that case a customer can still be
    // picked, so the hint stays and the error goes to the banner instead.
    if (!m_selected && m_customersFailed && m_customers.isEmpty()) {
        // Without the list no customer can be picked: the failure with Retry, not the hint.
        m_customersFailure->setMessage(m_error.value_or(QString()));
        if (m_customersLoading)
            m_body->setCurrentIndex(1);
        else
            m_body->setCurrentWidget(m_customersFailure);
    } else if (!m_selected) {
        m_message->setText(QStringLiteral("Select a customer and date range to load history."));
        m_body->setCurrentIndex(0);
    } else if (m_loading) {
        m_body->setCurrentIndex(1);
    } else if (m_rows.isEmpty() && m_error) {
        // A failed page is not an empty range: the failure with Retry in place of the rows.
        m_failure->setMessage(*m_error);
        m_body->setCurrentWidget(m_failure);
    } else if (m_rows.isEmpty()) {
        m_message->setText(QStringLiteral("No history found for this date range."));
        m_body->setCurrentIndex(0);
    } else {
        m_body->setCurrentIndex(isNarrow() ? 3 : 2);
    }
    // A failure panel already says what failed; the banner says it only above other content.
    const QWidget *shown = m_body->currentWidget();
    m_banner->setVisible(m_error && shown != m_failure && shown != m_customersFailure);
    // The 24 is the two side margins of 12 set on the column in build(), so the limit is compared
    // with the width the bar really has.
    m_bar->setDirection(width() - 24 < kNarrowBarWidth ? QBoxLayout::TopToBottom
                                                       : QBoxLayout::LeftToRight);
    const TilloraCurrencyDisplayData money = TilloraCurrencyDisplay::of(this);
    // The formatter refers to the local money object, so it may be used only while render() runs;
    // renderList() calls it directly and does not keep it.
    auto fmt = [&money](Decimal a) { return money.moneyFromBase(a, true); };
    // Clearing the model drops its headings and columns along with the rows, so the labels, their
    // alignment and the column widths all have to be set again below.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(
        {"INVOICE", "CUSTOMER", "DATE", "DUE DATE", "TOTAL", "PAID", "BALANCE", "STATUS"});
    // The amounts sit right, the status centred, the rest left: heads and cells alike.
    auto alignmentOf = [](int column) {
        return (column >= 4 && column <= 6 ? Qt::AlignRight
                : column == 7              ? Qt::AlignHCenter
                                           : Qt::AlignLeft) |
               Qt::AlignVCenter;
    };
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_model->horizontalHeaderItem(c)->setTextAlignment(alignmentOf(c));
    const QColor primary = ThemeController::palette().primary;
    for (const QJsonObject &row : m_rows) {
        const QString status = invoiceStatus(row);
        const Decimal balance = invoiceBalance(row);
        // The order must match the heading labels above. The alignment and the special colours
        // below go by column number: 4 to 6 are the amounts, 6 is the balance, 7 the status.
        const QStringList cells{invoiceNo(row),
                                rowCustomerName(row, m_selected.value_or(QJsonObject())),
                                rowDate(row),
                                dueDate(row),
                                fmt(customer_readers::total(row)),
                                fmt(paid(row)),
                                fmt(balance),
                                status};
        QList<QStandardItem *> items;
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QStandardItem(cells.at(c));
            item->setToolTip(QStringLiteral("Double click to open invoice"));
            item->setBackground(rowTint(status));
            item->setTextAlignment(alignmentOf(c));
            if (c == 7) item->setForeground(statusColor(status));
            if (c == 6 && balance.isPositive()) {
                item->setForeground(primary);
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            items.append(item);
        }
        m_model->appendRow(items);
    }
    // This has to follow the refill, because the sections it sizes were removed with the old model
    // content.
    fitTableColumns();

    renderList(fmt);

    // Adding the page size less one rounds the division up: if a page held 20, 41 invoices would
    // give (41 + 19) / 20 = 3 pages. The clamp turns an empty result into page 1 of 1.
    const int pages = std::clamp((m_total + kPageSize - 1) / kPageSize, 1, 999999);
    m_pager->setVisible(m_total > kPageSize);
    // The first row shown, counted from 1. If a page held 20, page 3 would start at 60 - 19 = 41,
    // and with 41 invoices in all the text would read 41 to 41 of 41. An empty result reads 0 to
    // 0.
    const int firstRow = m_total == 0 ? 0 : m_page * kPageSize - (kPageSize - 1);
    m_pagerText->setText(QStringLiteral("Showing %1 to %2 of %3 history   %4 / %5")
                             .arg(firstRow)
                             .arg(std::min(m_total, m_page * kPageSize))
                             .arg(m_total)
                             .arg(m_page)
                             .arg(pages));
    m_prev->setEnabled(m_page >= 2 && !m_loading);
    m_next->setEnabled(m_page < pages && !m_loading);
}

// Measures the body and not the window, since that is the space the table or list gets.
bool CustomerHistoryScreen::isNarrow() const
{
    return m_body->width() < kListBelowWidth;
}

void CustomerHistoryScreen::fitTableColumns()
{
    // Fixed columns around a Customer column that takes the rest; the table never gets
    // narrower than kTableMinWidth and scrolls sideways inside a narrower body instead.
    static constexpr std::array<int, 8> widths{130, 0, 116, 132, 132, 132, 132, 116};
    const int fixed = std::accumulate(widths.begin(), widths.end(), 0);
    QHeaderView *head = m_table->horizontalHeader();
    // The header may not have its eight sections at this moment, and sizing a section that does
    // not exist is not allowed, so there is nothing to do until render() has set the labels.
    if (head->count() != int(widths.size())) return;
    for (int c = 0; c < int(widths.size()); ++c) {
        head->setSectionResizeMode(c, QHeaderView::Fixed);
        if (widths[c] > 0) m_table->setColumnWidth(c, widths[c]);
    }
    // The fixed columns add up to 890. A viewport of 1200 therefore gives the customer 310, as
    // long as kTableMinWidth is not above 1200; in a narrower viewport the minimum takes its place
    // and the table scrolls.
    m_table->setColumnWidth(1, std::max(kTableMinWidth, m_table->viewport()->width()) - fixed);
}

// The columns follow every change of size, but the full render() runs only when the body or the
// bar crosses its limit. It rebuilds all rows, which would be wasteful at each step of a window
// drag.
void CustomerHistoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTableColumns();
    const bool narrow = isNarrow();
    const bool narrowBar = width() - 24 < kNarrowBarWidth;
    if (narrow == m_renderedNarrow && narrowBar == m_renderedNarrowBar) return;
    render();
}

// Builds the whole list anew in a fresh holder, also while the table is the one on show, so that
// either is ready when the width changes. It first records the two width states it was drawn for,
// which resizeEvent() compares with the current ones.
void CustomerHistoryScreen::renderList(const std::function<QString(Decimal)> &fmt)
{
    m_renderedNarrow = isNarrow();
    m_renderedNarrowBar = width() - 24 < kNarrowBarWidth;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("customerHistoryListRows"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor text = OperationsThemeColors::operationsText();
    const QColor muted = OperationsThemeColors::operationsMuted();
    const QColor primary = ThemeController::palette().primary;
    QPointer<CustomerHistoryScreen> self(this);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QJsonObject row = m_rows.at(i);
        const QString status = invoiceStatus(row);
        const Decimal balance = invoiceBalance(row);
        // The entry keeps its own copy of the row, so it opens the invoice it shows whatever
        // m_rows holds by then.
        auto *entry = new HistoryEntry(
            [self, row] {
                if (self) self->openInvoice(row);
            },
            holder);
        entry->setObjectName(QStringLiteral("customerHistoryEntry"));
        // Without this Qt would not paint the palette's window colour, and the tint set next would
        // not show.
        entry->setAutoFillBackground(true);
        QPalette tint = entry->palette();
        tint.setColor(QPalette::Window, rowTint(status));
        entry->setPalette(tint);
        auto *line = new QHBoxLayout(entry);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        auto *badge = entryLabel(QString::number(i + 1), 12, QFont::ExtraBold, primary);
        badge->setFixedSize(42, 42);
        badge->setAlignment(Qt::AlignCenter);
        QColor ring = primary;
        ring.setAlphaF(0.12);
        // This replaces the style sheet that entryLabel() set. A radius of 21, half the side of
        // 42, makes the badge round.
        badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:21px;")
                                 .arg(primary.name(), ring.name(QColor::HexArgb)));
        line->addWidget(badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(entryLabel(invoiceNo(row), 14, QFont::Bold, text));
        texts->addWidget(entryLabel(rowCustomerName(row, m_selected.value_or(QJsonObject())), 13,
                                    QFont::Normal, text));
        texts->addWidget(entryLabel(rowDate(row) + QStringLiteral(" - ") + dueDate(row), 12,
                                    QFont::Normal, muted));
        texts->addWidget(entryLabel(status, 12, QFont::Medium, statusColor(status)));
        // Ignoring the labels' wished width lets long texts be cut instead of widening the entry,
        // which matters because the list has no horizontal scroll bar. The cast holds only while
        // this layout contains nothing but labels.
        for (int t = 0; t < texts->count(); ++t) {
            auto *label = static_cast<QLabel *>(texts->itemAt(t)->widget());
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        line->addLayout(texts, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(2);
        auto *amount =
            entryLabel(fmt(balance), 14, QFont::Bold, balance.isPositive() ? primary : muted);
        amount->setObjectName(QStringLiteral("customerHistoryEntryBalance"));
        amount->setAlignment(Qt::AlignRight);
        amount->setMaximumWidth(96);
        auto *caption = entryLabel(QStringLiteral("Balance"), 12, QFont::Normal, muted);
        caption->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        right->addWidget(caption);
        right->addStretch(1);
        line->addLayout(right);
        column->addWidget(entry);
        // Dividers go between entries, so the last one gets none.
        if (i + 1 < m_rows.size()) {
            auto *divider = new QFrame(holder);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;margin:0 16px;")
                                       .arg(OperationsThemeColors::operationsBorder().name()));
            column->addWidget(divider);
        }
    }
    column->addStretch(1);
    m_list->setWidget(holder); // the previous rows go with their holder
}

// Loads the list that the filter's picker offers. It shares m_error with fetchHistory() and clears
// it at the start. On failure the earlier customers stay in place and m_customersFailed is set,
// which render() and loadCustomersThenFilter() both read.
QCoro::Task<> CustomerHistoryScreen::loadCustomers()
{
    QPointer<CustomerHistoryScreen> self(this);
    m_customersLoading = true;
    m_error.reset();
    render();
    try {
        QCoro::Task<CustomersApi::MiniList> loading = CustomersApi::allMini();
        const CustomersApi::MiniList list = co_await loading;
        if (!self) co_return;
        m_customers = list.rows;
        // Tells the picker whether searching the loaded rows is enough or the server has to be
        // asked.
        m_customersComplete = list.complete;
        m_customersFailed = false;
    } catch (...) {
        if (!self) co_return;
        m_error = errorText();
        m_customersFailed = true;
    }
    m_customersLoading = false;
    render();
}

// Drops the previous customer's rows, which would otherwise stand under the new name. It loads
// nothing itself: in the filter dialog the fetch comes with Apply.
void CustomerHistoryScreen::selectCustomer(const QJsonObject &customer)
{
    m_selected = customer;
    m_rows.clear();
    m_total = 0;
    m_page = 1;
    render();
}

void CustomerHistoryScreen::setRange(QDate start, QDate end)
{
    m_start = start;
    m_end = end;
    render();
}

// Returns to the state of a newly opened screen, with no customer and the last 30 days. The loaded
// customer list is kept.
void CustomerHistoryScreen::resetFilters()
{
    m_selected.reset();
    m_end = QDate::currentDate();
    m_start = m_end.addDays(-30);
    m_rows.clear();
    m_total = 0;
    m_page = 1;
    m_error.reset();
    render();
}

// Used by both the paged view and the export, so the two ask for the same invoices and differ only
// in page and page size. With only_unpaid sent as 0 the paid invoices are asked for as well.
QList<QPair<QString, QString>> CustomerHistoryScreen::rangeQuery(int page, int pageSize,
                                                                 QDate start, QDate end)
{
    return {{QStringLiteral("only_unpaid"), QStringLiteral("0")},
            {QStringLiteral("page"), QString::number(page)},
            {QStringLiteral("page_size"), QString::number(pageSize)},
            {QStringLiteral("date_from"), start.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("date_to"), end.toString(QStringLiteral("yyyy-MM-dd"))}};
}

// A reply without settings leaves the last known ones in place. The code and symbol kept here are
// what the PDF export prints.
void CustomerHistoryScreen::applySettings(const std::optional<QJsonObject> &settings)
{
    if (!settings) return;
    const TilloraBusinessCurrencySettings s = TilloraBusinessCurrencySettings::fromMap(*settings);
    m_baseCode = s.baseCurrency;
    m_baseSymbol = s.baseCurrencySymbol;
}

// Loads one page for the selected customer and range, and does nothing without a customer or a
// readable id. The rows already held stay until the reply replaces them, and they also survive a
// failure, so callers that change what is asked for clear them first.
QCoro::Task<> CustomerHistoryScreen::fetchHistory(int page)
{
    if (!m_selected) co_return;
    const auto id = customer_readers::id(*m_selected);
    if (!id) co_return;
    QPointer<CustomerHistoryScreen> self(this);
    // Marks this load as the newest. If page 2 is asked for and then page 3, the late reply or
    // failure for page 2 finds its ticket outdated and returns. It leaves m_loading alone, since
    // that flag now belongs to the newer load.
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    m_page = page;
    render();
    try {
        QCoro::Task<QJsonValue> request =
            CustomersApi::invoices(*id, rangeQuery(page, kPageSize, m_start, m_end));
        const QJsonValue reply = co_await request;
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const InvoicePage read = readInvoicePage(reply);
        applySettings(read.currencySettings);
        m_rows = read.rows;
        m_total = read.total;
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = errorText();
    }
    m_loading = false;
    render();
}

namespace {

// Every row of a customer's range for the export, with the last currency settings a page gave.
// It holds nothing of the screen, which may be closed while the pages come in.
struct ExportRows
{
    QList<QJsonObject> rows;
    std::optional<QJsonObject> currencySettings;
};

// Reads page after page until the reply reports no next page, a page is empty, or the reported
// total is reached. The empty page is a stop of its own, so a reply that keeps promising more
// cannot keep the loop going.
QCoro::Task<ExportRows> readExportRows(qint64 customerId, QDate start, QDate end)
{
    ExportRows out;
    for (int page = 1;; ++page) {
        // Tested before the request: with a limit of 3 pages the third is still read and needing a
        // fourth throws. Throwing gives up the rows read so far, so no shortened statement can
        // pass for a full one.
        if (page > CustomerHistoryScreen::kMaxExportPages)
            throw UserFacingError(
                QStringLiteral("The statement has more than %1 invoices: it was cut there and "
                               "not exported.")
                    .arg(QLocale::c().toString(CustomerHistoryScreen::kMaxExportPages *
                                               CustomerHistoryScreen::kExportPageSize)));
        QCoro::Task<QJsonValue> request = CustomersApi::invoices(
            customerId, CustomerHistoryScreen::rangeQuery(
                            page, CustomerHistoryScreen::kExportPageSize, start, end));
        const QJsonValue reply = co_await request;
        InvoicePage read = readInvoicePage(reply);
        // A later page's settings replace earlier ones, while a page without any leaves them as
        // they are.
        if (read.currencySettings) out.currencySettings = std::move(read.currencySettings);
        out.rows.append(read.rows);
        if (!read.hasNext || read.rows.isEmpty() || out.rows.size() >= read.total) break;
    }
    co_return out;
}

} // namespace

QCoro::Task<QList<QJsonObject>> CustomerHistoryScreen::loadAllRows()
{
    const auto id = m_selected ? customer_readers::id(*m_selected) : std::nullopt;
    if (!id) co_return QList<QJsonObject>();
    QPointer<CustomerHistoryScreen> self(this);
    // The id and dates are copied into the reading at its start, so a filter changed while pages
    // come in does not mix two ranges.
    QCoro::Task<ExportRows> reading = readExportRows(*id, m_start, m_end);
    ExportRows read = co_await reading;
    // The settings need the screen, but the rows are returned either way; the caller does its own
    // check.
    if (self) self->applySettings(read.currencySettings);
    co_return std::move(read.rows);
}

// Reads the whole range afresh instead of using the page on show, adds up the totals and hands
// everything to CustomerHistoryPdf. If the screen is closed during the reading nothing is written;
// if it is closed later the file is still finished and only the notice is left out.
QCoro::Task<> CustomerHistoryScreen::exportPdf()
{
    QPointer<CustomerHistoryScreen> self(this);
    if (!m_selected) {
        showTilloraSnackBar(
            this, tilloraSnackBar(QStringLiteral("Select a customer before exporting PDF."), true));
        co_return;
    }
    // Setting the flag and drawing at once disables the button before the first wait.
    m_exporting = true;
    render();
    try {
        QCoro::Task<QList<QJsonObject>> loading = loadAllRows();
        const QList<QJsonObject> rows = co_await loading;
        if (!self) co_return;
        if (rows.isEmpty()) {
            showTilloraSnackBar(
                this, tilloraSnackBar(QStringLiteral("No history is available to export as PDF.")));
        } else {
            CustomerHistoryPdfInput input;
            input.currencyCode = m_baseCode;
            input.currencyLabel = m_baseSymbol;
            input.customerName = customerName(*m_selected);
            input.rangeLabel = rangeLabel();
            input.invoiceCount = int(rows.size());
            input.rows = rows;
            // The sums use the same readers as the PDF's TOTAL, PAID and BALANCE columns, so the
            // totals match the rows printed above them.
            for (const QJsonObject &row : rows) {
                input.total += totalOrFallback(row);
                input.paid += paid(row);
                input.balance += invoiceBalance(row);
            }
            QCoro::Task<QString> exporting = CustomerHistoryPdf::exportPdf(input);
            const QString path = co_await exporting;
            if (self)
                showTilloraSnackBar(self, tilloraSnackBar(QStringLiteral("PDF saved to ") + path));
        }
    } catch (const HttpFailure &) {
        // A failed request gets the same wording as a failed page load, without the prefix that
        // the handler below puts before other errors.
        if (self) showTilloraSnackBar(self, tilloraSnackBar(errorText(), true));
    } catch (const std::exception &e) {
        if (self)
            showTilloraSnackBar(self, tilloraSnackBar(QStringLiteral("PDF export failed: ") +
                                                          tilloraErrorMessage(e, QString()),
                                                      true));
    }
    // Success, an empty range and both handled failures all meet here, so the export button is
    // freed in one place.
    if (!self) co_return;
    m_exporting = false;
    render();
}

// Takes the row by value, because the rows may be replaced while the dialog is open. A row without
// a sale id or a user without the right to it gets a notice, and no dialog is made.
QCoro::Task<> CustomerHistoryScreen::openInvoice(QJsonObject row)
{
    const auto sale = saleId(row);
    if (!sale) {
        showTilloraSnackBar(this, tilloraSnackBar(QStringLiteral("Invoice id was not found.")));
        co_return;
    }
    // The editor opens only for users who may open that invoice; no scope grants nothing.
    if (!SalesAccessScope::of(this)->canOpenRoute(QStringLiteral("/sale-editor"), *sale)) {
        showTilloraSnackBar(
            this,
            tilloraSnackBar(QStringLiteral("You do not have permission to open invoices."), true));
        co_return;
    }
    QPointer<CustomerHistoryScreen> self(this);
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("customerHistoryInvoiceDialog"));
    dialog->setFillWidth(true);
    // Below 700 wide the dialog fills the window. Above that it takes 88% of the width up to 1180:
    // a window of 1000 gives 880, while 1400 would give 1232 and is held to 1180.
    dialog->setMaximumCardSize([](const QSize &window) {
        if (window.width() < 700) return window;
        return QSize(std::min(1180, int(window.width() * 0.88)), window.height() - 40);
    });
    auto *column = new QVBoxLayout(dialog->card());
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(14, 8, 8, 8);
    const QString number = invoiceNo(row);
    head->addWidget(
        new QLabel(number == QStringLiteral("-") ? QStringLiteral("Invoice Editor") : number), 1);
    auto *close = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"));
    close->setOnPressed([dialog] { dialog->reject(); });
    head->addWidget(close);
    column->addLayout(head);
    SaleEditorRequest params;
    params.saleId = *sale;
    QWidget *editor = CustomersSeams::saleEditor(params, dialog->card());
    editor->setObjectName(QStringLiteral("customerHistorySaleEditor"));
    column->addWidget(editor, 1);
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await closing;
    // The invoice may have been changed in the editor, so the same page is read again however the
    // dialog was closed.
    if (self && self->m_selected) self->fetchHistory(self->m_page);
}

// Runs the filter dialog and then loads the first page. Its two choices take effect at different
// times: a picked customer is set on the screen at once through selectCustomer(), while the dates
// wait in pending until Apply. Closing the dialog therefore keeps a new customer but not a new
// range.
QCoro::Task<> CustomerHistoryScreen::openFilter()
{
    // Laid out as the supplier statement's filter: a titled card, muted captions, the
    // customer as a select field that opens a search, the range field and the three actions.
    QPointer<CustomerHistoryScreen> self(this);
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("customerHistoryFilterDialog"));
    dialog->setFillWidth(true);
    dialog->setFollowContent(true); // the error line grows the card instead of squeezing it
    dialog->setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(460, window.width() - 32), window.height() - 48);
    });
    QWidget *card = dialog->card();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(new TilloraIcon(QStringLiteral("filter_list"), 20, false, card));
    head->addWidget(module_kit::label(QStringLiteral("History Filter"), 16, 600, {}, card), 1);
    auto *closeIcon = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [dialog] { dialog->reject(); }, card);
    closeIcon->setObjectName(QStringLiteral("customerHistoryFilterCloseIcon"));
    head->addWidget(closeIcon);
    column->addLayout(head);

    column->addWidget(
        module_kit::label(QStringLiteral("Customer"), 12, 600, module_kit::muted, card));
    TilloraSelectField::Options select;
    select.prefixIcon = new TilloraIcon(QStringLiteral("person"), 18);
    auto *customer = new TilloraSelectField(select, card);
    customer->setObjectName(QStringLiteral("customerHistoryFilterCustomer"));
    customer->setFixedHeight(50);
    // The field does not follow m_selected by itself, so this runs again after each pick and after
    // Clear.
    const auto showCustomer = [this, customer] {
        if (m_selected)
            customer->setValue(customerName(*m_selected));
        else
            customer->setValue(QStringLiteral("Select customer"), true);
        customer->setLoading(m_customersLoading);
    };
    showCustomer();
    column->addWidget(customer);

    column->addWidget(
        module_kit::label(QStringLiteral("Date Range"), 12, 600, module_kit::muted, card));
    // Shared, because the range field, the Clear button and the closing handler each hold it and
    // must see the same dates.
    auto pending = std::make_shared<TilloraDateRange>(TilloraDateRange{m_start, m_end});
    auto *range =
        new TilloraDateRangeField(QString(), QStringLiteral("Select date range"), *pending, card);
    range->setObjectName(QStringLiteral("customerHistoryFilterRange"));
    range->setMinimumHeight(range->sizeHint().height());
    connect(range, &TilloraDateRangeField::rangeChanged, dialog,
            [pending](const TilloraDateRange &r) { *pending = r; });
    column->addWidget(range);

    auto *error = module_kit::label(QString(), 12, 400, theme_role::danger, card);
    error->setObjectName(QStringLiteral("customerHistoryFilterError"));
    error->hide();
    column->addWidget(error);

    QPointer<QWidget> weakDialog(dialog);
    customer->setOnTap([this, self, weakDialog, error, showCustomer]() {
        // The coroutine is a lambda without captures that gets all it needs as arguments.
        // Arguments are copied into the coroutine's own frame, whereas captures would vanish with
        // this temporary lambda at the first wait.
        [](CustomerHistoryScreen *screen, QPointer<CustomerHistoryScreen> self,
           QPointer<QWidget> dialog, QLabel *error, std::function<void()> show) -> QCoro::Task<> {
            // Copies, so the loader can go on answering searches without touching the screen.
            const QList<QJsonObject> customers = screen->m_customers;
            const bool complete = screen->m_customersComplete;
            AsyncPickerLoader loader =
                [customers,
                 complete](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
                const QString q = query.value_or(QString()).trimmed();
                // The list loaded at opening is not every customer: a search asks the server,
                // so no customer is out of reach.
                if (!complete && !q.isEmpty()) {
                    QCoro::Task<QList<QJsonObject>> asked = CustomersApi::searchMini(q);
                    co_return co_await asked;
                }
                // An empty search lists all loaded customers; otherwise the name must contain the
                // text, whatever its case.
                QList<QJsonObject> out;
                for (const QJsonObject &c : customers)
                    if (q.isEmpty() || customerName(c).contains(q, Qt::CaseInsensitive)) out << c;
                co_return out;
            };
            QCoro::Task<std::optional<QJsonObject>> picking = showAsyncSearchPicker(
                dialog, QStringLiteral("person_search"),
                [](const QJsonObject &row) { return customerName(row); }, loader,
                QStringLiteral("Select Customer"));
            const std::optional<QJsonObject> picked = co_await std::move(picking);
            // Both must still exist: the pick goes to the screen, and the error line and the field
            // belong to the dialog. A cancelled picker changes no customer.
            if (!self || !dialog) co_return;
            if (picked) self->selectCustomer(*picked);
            error->hide();
            show();
        }(this, self, weakDialog, error, showCustomer);
    });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // The screen is reset first, because pending and the range field then take their dates from
    // it. The reset applies at once, even if the dialog is closed without Apply.
    auto *clear = new TilloraButton(
        QStringLiteral("Clear"),
        [this, range, pending, error, showCustomer] {
            resetFilters();
            *pending = TilloraDateRange{m_start, m_end};
            range->setValue(*pending);
            error->hide();
            showCustomer();
        },
        TilloraButtonVariant::outline, QStringLiteral("refresh"), card);
    clear->setObjectName(QStringLiteral("customerHistoryFilterClear"));
    auto *close = new TilloraButton(
        QStringLiteral("Close"), [dialog] { dialog->reject(); }, TilloraButtonVariant::outline,
        QString(), card);
    close->setObjectName(QStringLiteral("customerHistoryFilterClose"));
    // Apply only accepts the dialog; the loading follows below once the wait ends. Without a
    // customer there is nothing to load, so the dialog stays open with an error line.
    auto *apply = new TilloraButton(
        QStringLiteral("Apply Filter"),
        [this, dialog, error] {
            if (!m_selected) {
                error->setText(QStringLiteral("Select a customer to load history."));
                error->show();
                return;
            }
            dialog->accept();
        },
        TilloraButtonVariant::primary, QStringLiteral("filter_list"), card);
    apply->setObjectName(QStringLiteral("customerHistoryFilterApply"));
    for (TilloraButton *b : {clear, close, apply}) {
        b->setButtonHeight(40);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The dates move to the screen only on acceptance, so any other way of closing leaves the old
    // range.
    QCoro::Task<int> closing = awaitDialog(dialog, [this, pending](QDialog *, int code) {
        if (code == QDialog::Accepted) {
            m_start = pending->start;
            m_end = pending->end;
        }
    });
    const int result = co_await closing;
    if (!self || result != QDialog::Accepted) co_return;
    // The old rows go before the fetch so they cannot appear under the new range. With none left,
    // a failure shows the panel with Retry instead of a banner over outdated rows.
    m_rows.clear();
    m_total = 0;
    m_page = 1;
    m_error.reset();
    QCoro::Task<> fetching = fetchHistory(1);
    co_await fetching;
}

} // namespace mirvanto
