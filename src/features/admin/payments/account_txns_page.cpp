/*
 * Shows one account's transactions in a sheet, with tabs for direction, a date range, paging and a
 * printed statement. A change of tab or range, a refresh or a retry leads to fetch(true), which
 * empties the list and loads anew, while loadMore appends the following page. Loaded rows go into
 * m_rows for the statement and into the model for the view, and render() then brings the widgets
 * in line with the fields. Loads may overlap, so a reply counts only while its ticket is current.
 * Code that resumes after a wait checks that the page still exists before touching it.
 */
#include "features/admin/payments/account_txns_page.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/account_statement_pdf.h"
#include "features/admin/payments/account_txn_rows.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/payments/payments_label.h"
#include "features/admin/payments/payments_list_states.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>

namespace mirvanto {

namespace {

// One transaction: the direction arrow, the path, the reference and time, the signed amount.
class TxnRowDelegate : public PaymentsRowDelegate
{
public:
    explicit TxnRowDelegate(QObject *parent)
        : PaymentsRowDelegate(60, parent)
    {}

protected:
    // The amount is measured before the title and subtitle are laid out, because they get the
    // width it leaves and are elided to fit.
    void paintRow(QPainter *p, const QRect &r, const QModelIndex &index) const override
    {
        const QString amount = index.data(AccountTxnsModel::AmountRole).toString();
        const QColor color = index.data(AccountTxnsModel::ColorRole).value<QColor>();
        // Whatever doesn't start with "+" gets the outgoing arrow, the "—" of a row without a sign
        // included.
        const bool in = amount.startsWith(QLatin1Char('+'));
        p->setFont(TilloraIcons::font(22));
        p->setPen(color);
        p->drawText(QRect(r.left() + 12, r.top(), 28, r.height()), Qt::AlignCenter,
                    TilloraIcons::glyph(in ? QStringLiteral("call_received")
                                           : QStringLiteral("call_made")));
        QFont amountFont;
        amountFont.setPixelSize(12);
        amountFont.setBold(true);
        const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + 8;
        p->setFont(amountFont);
        p->drawText(QRect(r.right() - 12 - amountWidth, r.top(), amountWidth, r.height()),
                    Qt::AlignRight | Qt::AlignVCenter, amount);
        const int left = r.left() + 52;
        // The texts end 12 pixels before the amount's box. In a row from 0 to 399 with an amount
        // 88 wide, they run from 52 for 235 pixels, to 287, and the amount's box starts at 299.
        const int textWidth = r.right() - 24 - amountWidth - left;
        QFont title;
        title.setPixelSize(14);
        title.setWeight(QFont::Medium);
        p->setFont(title);
        p->setPen(OperationsThemeColors::operationsText());
        p->drawText(
            QRect(left, r.top() + 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(title).elidedText(index.data(AccountTxnsModel::TitleRole).toString(),
                                           Qt::ElideRight, textWidth));
        QFont sub;
        sub.setPixelSize(11);
        p->setFont(sub);
        p->setPen(OperationsThemeColors::operationsMuted());
        p->drawText(
            QRect(left, r.top() + 32, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(sub).elidedText(index.data(AccountTxnsModel::SubtitleRole).toString(),
                                         Qt::ElideRight, textWidth));
    }
};

} // namespace

// ---- Model --------------------------------------------------------------------------------

AccountTxnsModel::AccountTxnsModel(std::optional<qint64> accountId, QObject *parent)
    : QAbstractListModel(parent)
    , m_accountId(accountId)
{}

// The texts are worked out once, when a row enters the model, so painting only looks them up. The
// colour isn't stored; data() derives it from the amount when asked.
AccountTxnsModel::Line AccountTxnsModel::lineOf(const QJsonObject &row) const
{
    return Line{account_txns::fromName(row) + QStringLiteral(" -> ") + account_txns::toName(row),
                account_txns::subtitleOf(row),
                account_txns::amountLineForAccount(row, m_accountId)};
}

void AccountTxnsModel::setRows(const QList<QJsonObject> &rows)
{
    // The reset pair tells attached views that their old indexes are void, so the lines may only
    // be replaced between the two calls.
    beginResetModel();
    m_lines.clear();
    for (const QJsonObject &row : rows)
        m_lines.append(lineOf(row));
    endResetModel();
}

void AccountTxnsModel::appendRows(const QList<QJsonObject> &rows)
{
    // An empty page has to leave here: with 5 lines and no new rows the range below would run from
    // 5 to 4, which Qt doesn't accept.
    if (rows.isEmpty()) return;
    // Both ends are inclusive and counted before the append: 3 rows added to 5 lines are announced
    // as 5 to 7.
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + rows.size() - 1));
    for (const QJsonObject &row : rows)
        m_lines.append(lineOf(row));
    endInsertRows();
}

int AccountTxnsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so an actual item reports no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant AccountTxnsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    const Line &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return line.title;
    case SubtitleRole:
        return line.subtitle;
    case AmountRole:
        return line.amount;
    case ColorRole:
        return account_txns::amountColor(line.amount);
    default:
        return {};
    }
}

// ---- Page ---------------------------------------------------------------------------------

AccountTxnsPage::AccountTxnsPage(QJsonObject account, QWidget *parent)
    : QWidget(parent)
    , m_account(std::move(account))
{
    setObjectName(QStringLiteral("accountTxnsPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *appBar = new QWidget(this);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(18, 12, 12, 4);
    auto *titleLabel = paymentsLabel(title(), 17, 700, module_kit::text, appBar);
    titleLabel->setObjectName(QStringLiteral("accountTxnsTitle"));
    barRow->addWidget(titleLabel, 1);
    // The callbacks below hold this guarded pointer, which turns null when the page is destroyed,
    // so a late call does nothing.
    QPointer self(this);
    m_pdf = new TilloraIconButton(
        QStringLiteral("picture_as_pdf"), QStringLiteral("Export PDF (Statement)"),
        [self] {
            if (self) self->exportPdf();
        },
        appBar);
    m_pdf->setObjectName(QStringLiteral("accountTxnsPdfButton"));
    barRow->addWidget(m_pdf);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"),
        [self] {
            if (self) Q_EMIT self->closeRequested();
        },
        appBar);
    close->setObjectName(QStringLiteral("accountTxnsClose"));
    barRow->addWidget(close);
    column->addWidget(appBar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("accountTxnsTabs"));
    m_tabs->addTab(QStringLiteral("All"));
    m_tabs->addTab(QStringLiteral("Incoming"));
    m_tabs->addTab(QStringLiteral("Outgoing"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // Connected after the tabs are added, because QTabBar selects its first tab by itself and
    // signals it. Connected earlier, that signal would start a fetch while m_model and the buttons
    // are still null.
    connect(m_tabs, &QTabBar::currentChanged, this, [self] {
        if (self) self->fetch(true);
    });
    column->addWidget(m_tabs);

    auto *toolbar = new QWidget(this);
    auto *toolRow = new QHBoxLayout(toolbar);
    toolRow->setContentsMargins(16, 8, 12, 8);
    m_rangeButton = toolbarButton(
        rangeLabel(),
        [self] {
            if (self) self->pickRange();
        },
        TilloraButtonVariant::outline, QStringLiteral("date_range"),
        QStringLiteral("accountTxnsRange"));
    toolRow->addWidget(m_rangeButton);
    m_clearButton = toolbarButton(
        QStringLiteral("Clear"),
        [self] {
            if (self) self->clearRange();
        },
        TilloraButtonVariant::outline, QStringLiteral("clear"),
        QStringLiteral("accountTxnsClearRange"));
    // In a narrow sheet the range's label gives way; "Clear" keeps its word.
    m_clearButton->setSizePolicy(QSizePolicy::Fixed, m_clearButton->sizePolicy().verticalPolicy());
    toolRow->addWidget(m_clearButton);
    toolRow->addStretch(1);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [self] {
            if (self) self->fetch(true);
        },
        toolbar);
    refresh->setObjectName(QStringLiteral("accountTxnsRefresh"));
    toolRow->addWidget(refresh);
    column->addWidget(toolbar);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    module_kit::themedSheet(divider, [] {
        return QStringLiteral("color: %1;").arg(module_kit::border().name(QColor::HexArgb));
    });
    column->addWidget(divider);

    m_pages = paymentsListPages(
        this, QStringLiteral("Loading account transactions..."),
        QStringLiteral("Could not load account transactions"), QStringLiteral("accountTxns"),
        [self] {
            if (self) self->fetch(true);
        },
        QStringLiteral("No transactions found"), 0);
    QVBoxLayout *listColumn = m_pages.column;
    // The account id is fixed in the model here, since it decides which sign a transfer gets.
    m_model = new AccountTxnsModel(accId(), this);
    m_list = paymentsListView(m_pages.list, QStringLiteral("accountTxnsList"), m_model);
    m_list->setItemDelegate(new TxnRowDelegate(m_list));
    TilloraPullRefresh::install(
        m_list,
        [self] {
            if (self) self->fetch(true);
        },
        [self] { return self && self->m_loading; });
    listColumn->addWidget(m_list, 1);
    m_endLabel = paymentsLabel(QStringLiteral("End of transactions"), 12, 400, module_kit::muted,
                               m_pages.list);
    m_endLabel->setObjectName(QStringLiteral("accountTxnsEnd"));
    m_endLabel->setAlignment(Qt::AlignCenter);
    m_endLabel->setFixedHeight(56);
    listColumn->addWidget(m_endLabel);
    m_loadMore = addLoadMore(listColumn, QStringLiteral("accountTxnsLoadMore"), [self] {
        if (self) self->loadMore();
    });
    listColumn->addSpacing(8);
    column->addWidget(m_pages.states.stack, 1);

    // This needs the widgets above to exist. m_loading starts out true, so the page opens in its
    // loading state, not as an empty list.
    render();
    // The first load waits for the event loop, so the constructor and its caller finish first.
    // With the page as the timer's context, nothing fires if it is destroyed before then.
    QTimer::singleShot(0, this, [self] {
        if (self) self->fetch(true);
    });
}

QString AccountTxnsPage::accName() const
{
    return lenient::toString(m_account.value(QStringLiteral("name")));
}

QString AccountTxnsPage::accCcy() const
{
    return TilloraMoneyAccounts::currencyCode(m_account);
}

std::optional<qint64> AccountTxnsPage::accId() const
{
    return payments::idValue(m_account.value(QStringLiteral("id")));
}

QString AccountTxnsPage::title() const
{
    // An account named "Cash" in USD gives "Cash (USD)".
    return accName() + QStringLiteral(" (") + accCcy() + QStringLiteral(")");
}

int AccountTxnsPage::tab() const
{
    return m_tabs->currentIndex();
}

void AccountTxnsPage::setTab(int tab)
{
    // The load comes from the currentChanged connection made in the constructor, so setting the
    // tab that is already current loads nothing.
    m_tabs->setCurrentIndex(tab);
}

QString AccountTxnsPage::rangeLabel() const
{
    return statementRangeText(m_rangeStart, m_rangeEnd);
}

void AccountTxnsPage::setRange(std::optional<QDate> start, std::optional<QDate> end)
{
    // Both ends are stored before the one fetch, so no request goes out with a half-changed range.
    m_rangeStart = start;
    m_rangeEnd = end;
    fetch(true);
}

// With `reset` the list is emptied and paging starts over; without it the cursor's current page is
// added to what is there. Callers may drop the returned task: the coroutine starts at once and
// carries on by itself.
QCoro::Task<> AccountTxnsPage::fetch(bool reset)
{
    QPointer self(this);
    // Marks this load. If a newer one starts during the wait, say after a quick change from All to
    // Outgoing, this one leaves without touching the rows, the cursor or m_loading, which by then
    // belong to the newer load.
    const int ticket = m_loads.next();
    if (reset) {
        // Emptied before the wait, so rows of the former tab or range are neither shown nor
        // exported while the new ones load.
        m_rows.clear();
        m_model->setRows({});
        m_paging.restart();
    }
    // Set before the coroutine first waits, so a loadMore() in the meantime turns back.
    m_loading = true;
    m_errorText.clear();
    render();
    // Tab and page are copied now because both can change during the wait; the reply must be
    // filtered and counted by the values it was asked with.
    const int tabIndex = tab();
    const int page = m_paging.page;
    // "All" asks for this account's transactions on either side; the other tabs for one side.
    std::optional<qint64> from;
    std::optional<qint64> to;
    std::optional<qint64> either;
    if (tabIndex == Incoming) to = accId();
    if (tabIndex == Outgoing) from = accId();
    if (tabIndex == All) either = accId();
    try {
        QCoro::Task<HttpResponse> call =
            m_api.listTxns(m_rangeStart, m_rangeEnd, from, page, to, either);
        const HttpResponse reply = co_await std::move(call);
        // `self` has to be tested first, since m_loads is a member and is gone with the page.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        QList<QJsonObject> kept;
        const auto id = accId();
        for (const QJsonObject &row : read.rows) {
            if (tabIndex == All) {
                const auto fromId = payments::idValue(row.value(QStringLiteral("from_account")));
                const auto toId = payments::idValue(row.value(QStringLiteral("to_account")));
                // The id is tested first because two empty optionals compare equal. For account 7,
                // a row from 7 with no receiving side is kept, and one from 3 to 5 is dropped.
                if (!id || (fromId != id && toId != id)) continue;
            }
            kept.append(row);
        }
        m_rows.append(kept);
        // The same filtered list goes to m_rows and to the model, which keeps the two matching row
        // by row.
        m_model->appendRows(kept);
        // Tells the cursor whether another page follows; render() picks between the load-more
        // button and the end label by it.
        m_paging.read(page, read.hasNext);
    } catch (...) {
        // A failure of an overtaken load is dropped just like its reply, so it can't put an error
        // over the newer load.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_errorText = failureOwnText(std::current_exception());
    }
    // Success and failure both arrive here; the overtaken loads have already left.
    m_loading = false;
    render();
}

QCoro::Task<> AccountTxnsPage::loadMore()
{
    // The order matters: while a load is running, advance() isn't called, so the cursor doesn't
    // move without a fetch to follow it.
    if (m_loading || !m_paging.advance()) co_return;
    QCoro::Task<> call = fetch(false);
    co_await std::move(call);
}

QCoro::Task<> AccountTxnsPage::pickRange()
{
    QPointer self(this);
    const QDate today = QDate::currentDate();
    // The picker reaches from 1 January three years back to 1 January next year: in 2025, from
    // 2022-01-01 to 2026-01-01.
    const QDate first(today.year() - 3, 1, 1);
    const QDate last(today.year() + 1, 1, 1);
    // An open start is offered as the first of this month and an open end as today: on 14 May with
    // no range set, 1 May to 14 May.
    TilloraDateRange initial{m_rangeStart.value_or(QDate(today.year(), today.month(), 1)),
                             m_rangeEnd.value_or(today)};
    QCoro::Task<std::optional<TilloraDateRangeResult>> picker =
        showTilloraDateRangePickerResult(this, first, initial, last);
    const auto result = co_await std::move(picker);
    // Without a result the present range and list stay as they are.
    if (!self || !result) co_return;
    // Clearing is an answer of its own and is handled before the range is looked at.
    if (result->cleared) {
        clearRange();
        co_return;
    }
    if (!result->range) co_return;
    setRange(result->range->start, result->range->end);
}

void AccountTxnsPage::clearRange()
{
    // Both sides are opened before the load, which then asks without dates.
    m_rangeStart.reset();
    m_rangeEnd.reset();
    fetch(true);
}

QCoro::Task<> AccountTxnsPage::exportPdf()
{
    // The button is disabled for an empty list too, but this method is public and can be called
    // without it.
    if (m_rows.isEmpty()) co_return;
    AccountStatementInput input;
    input.account = m_account;
    // The statement gets its own copy of the rows, so a fetch that clears m_rows during printing
    // doesn't change it. Pages not yet loaded are not in it.
    input.rows = m_rows;
    input.rangeStart = m_rangeStart;
    input.rangeEnd = m_rangeEnd;
    input.businessName = statementBusinessName(m_account);
    input.exportedAt = QDateTime::currentDateTime();
    QCoro::Task<> print = printAccountStatement(this, std::move(input));
    co_await std::move(print);
}

// Derives the widgets' state from the fields and changes none of them, so it can be called again
// after a change to the rows, the range, the cursor or the loading and error state.
void AccountTxnsPage::render()
{
    m_pdf->setEnabled(!m_rows.isEmpty());
    m_rangeButton->setLabel(rangeLabel());
    // The whole range also where a narrow sheet cuts the label.
    m_rangeButton->setToolTip(rangeLabel());
    // One set end is enough for a range that can be cleared.
    m_clearButton->setVisible(m_rangeStart || m_rangeEnd);
    // An empty error text means no failure and is passed on as no value.
    showPaymentsListState(m_pages, m_loading, !m_rows.isEmpty(),
                          m_errorText.isEmpty() ? std::nullopt : std::optional(m_errorText));
    // The end label and the load-more button are opposites: exactly one of them is set visible,
    // depending on whether the cursor has a next page.
    m_endLabel->setVisible(!m_paging.next);
    m_loadMore->setVisible(m_paging.next.has_value());
    m_loadMore->setLoading(m_loading);
}

QCoro::Task<> showAccountTxnsSheet(QWidget *context, QJsonObject account)
{
    auto *sheet = new TilloraDialogShell(context);
    sheet->setObjectName(QStringLiteral("accountTxnsSheet"));
    sheet->setCardRadius(16);
    sheet->setFillWidth(true);
    // A sheet that rises from the window's bottom edge and may take its whole height.
    sheet->setBottomGap(12);
    sheet->setMaximumCardSize([](const QSize &window) {
        // A window of 800 by 600 allows a card of 776 by 576; one 1400 wide stops at 980.
        return QSize(qMin(window.width() - 24, 980), window.height() - 24);
    });
    auto *layout = new QVBoxLayout(sheet->card());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new AccountTxnsPage(std::move(account), sheet->card());
    page->setMinimumHeight(480);
    layout->addWidget(page);
    // The page only asks to be closed; rejecting the dialog is what ends the wait below. Connected
    // before the dialog is awaited, so the close button works from the start.
    QObject::connect(page, &AccountTxnsPage::closeRequested, sheet, &QDialog::reject);
    // The dialog's result code isn't used; callers learn only that the sheet has closed.
    QCoro::Task<int> closing = awaitDialog(sheet);
    co_await std::move(closing);
}

} // namespace mirvanto
