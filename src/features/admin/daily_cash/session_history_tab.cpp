/*
 * Shows the daily cash sessions as a report tab with filters, a column choice, a details dialog
 * and PDF export. Two requests fill the state, one for the list and one for the open session, and
 * each applies its outcome only while the tab exists and its ticket is current. The content is
 * derived from the members: a new list, filter, table view, currency display or theme leads to
 * rebuild, which picks one kind of content and constructs it afresh. The filter is applied on
 * reading, so the loaded list stays whole while totals, rows and export draw on the same filtered
 * view.
 */
#include "features/admin/daily_cash/session_history_tab.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/theme/theme_controller.h"
#include "features/admin/daily_cash/daily_cash_tables.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/daily_cash/session_history_pdf.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_field.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>

namespace mirvanto {

using namespace daily_cash_ui;
using namespace session_history;

namespace {

const ReportTableLook kTableLook{.lightCells = true};

// Reads the theme at the moment of the call, so anything coloured with the result has to be built
// again after a theme switch. Zero is neither success nor danger and comes out muted.
QColor diffColor(Decimal difference)
{
    const MirvantoSemantic &s = ThemeController::semantic();
    if (difference.isPositive()) return s.success;
    if (difference.isNegative()) return s.danger;
    return OperationsThemeColors::operationsMuted();
}

// Upper and lower case count as the same, so "open" and "OPEN" look alike. A status that is
// neither open nor closed gets the primary colour.
QColor statusColor(const QString &status)
{
    const QString up = status.toUpper();
    if (up == QStringLiteral("OPEN")) return ThemeController::semantic().success;
    if (up == QStringLiteral("CLOSED")) return OperationsThemeColors::operationsMuted();
    return ThemeController::palette().primary;
}

// Works on a copy and replaces the alpha outright instead of multiplying it: 0.08 gives an 8
// percent wash whatever alpha the colour had.
QColor tint(const QColor &c, double alpha)
{
    QColor t = c;
    t.setAlphaF(alpha);
    return t;
}

// These columns hold amounts and are aligned right. A new amount column needs its key added here,
// or its cells will sit on the left.
bool numericKey(const QString &key)
{
    return key == QStringLiteral("opening") || key == QStringLiteral("expected") ||
           key == QStringLiteral("closing") || key == QStringLiteral("diff");
}

// The item is returned without an owner. QTableWidget takes ownership in setItem, so each item
// must go into exactly one cell.
QTableWidgetItem *item(const QString &text, const QColor &color, bool numeric)
{
    auto *it = new QTableWidgetItem(text);
    it->setForeground(color);
    it->setTextAlignment(numeric ? Qt::AlignRight | Qt::AlignVCenter
                                 : Qt::AlignLeft | Qt::AlignVCenter);
    return it;
}

} // namespace

SessionHistoryTab::SessionHistoryTab(QWidget *parent)
    : DailyCashReportPage(parent)
    , m_view(defaultTableView())
{
    setObjectName(QStringLiteral("sessionHistoryTab"));
    // The tab opens on the current month, so sessions outside it are loaded but stay out of view
    // until the filter is changed.
    const auto [from, to] = thisMonth(QDateTime::currentDateTime());
    m_filter.from = from;
    m_filter.to = to;
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] {
        // F5 does nothing during a load or while the failure panel is up; that panel offers its
        // own retry.
        if (!m_loading && !m_error) refresh();
    });
    // Totals and their captions depend on the currency display, so figures already built go stale
    // when it changes.
    TilloraCurrencyDisplayScope::watch(this, [this] { rebuild(); });
    // The summary's figures and the rows are built in the theme's colours: again after a switch.
    followTheme(this, [this] { rebuild(); });
    rebuild();
    QPointer self(this);
    // Runs when control is back in the event loop, after the constructor has returned. Neither
    // coroutine is awaited, so both requests are under way together and may finish in either
    // order; each writes its own members.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->allowed()) return;
        self->fetchSessionsHistory();
        self->fetchCurrentOpenSession();
    });
}

// Every column switched on, in the order of columns(). It is both the starting view and the
// default handed to the settings dialog.
DailyCashTableView SessionHistoryTab::defaultTableView()
{
    DailyCashTableView v;
    for (const Column &c : columns())
        v.columns.append({c.key, true});
    return v;
}

// Asked afresh on each call and not stored, so rebuild and refresh each make their own check.
bool SessionHistoryTab::allowed() const
{
    return SalesAccessScope::of(this)->canDailyCashSessions();
}

void SessionHistoryTab::setFilter(const Filter &filter)
{
    m_filter = filter;
    rebuild();
}

// The scale is clamped here, on the one path by which a new view is taken over, so the layouts can
// multiply by it without checking.
void SessionHistoryTab::setTableView(const DailyCashTableView &view)
{
    m_view = view;
    m_view.fontScale = DailyCashTableView::clampScale(view.fontScale);
    rebuild();
}

// Filters anew on each call and leaves m_sessions untouched, so widening the filter needs no new
// request.
QList<DailyCashSessionHistory> SessionHistoryTab::inView() const
{
    return session_history::inView(m_sessions, m_filter);
}

Totals SessionHistoryTab::totals() const
{
    return totalsOf(inView());
}

// The loading flag goes along with the session because an empty m_current alone cannot tell a
// request still running from a reply with no open session.
QString SessionHistoryTab::openSessionLabel() const
{
    return session_history::openSessionLabel(m_currentLoading, m_current);
}

QString SessionHistoryTab::summaryCurrencyLabel() const
{
    // The totals are the business's base figures, converted with automatic exchange; until the
    // business's currency is known they name none.
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplay::of(this);
    if (!data.loaded) return QString();
    return data.displayCurrencyLabel();
}

// Until the currency data is loaded and automatic exchange is on, the amount is formatted as it
// stands. Otherwise the absolute amount is converted, and a wanted sign is put in front of the
// finished text: with showSign, -50 becomes "-" followed by the money text for 50. Zero gets no
// sign.
QString SessionHistoryTab::formatSessionTotal(Decimal amount, bool showSign) const
{
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplay::of(this);
    if (!(data.loaded && data.autoExchange)) return formatAmount(amount, showSign);
    const QString money = data.money(TilloraAmount(formatAmount(amount.abs())), data.baseCurrency);
    if (!showSign || amount.isZero()) return money;
    return (amount.isPositive() ? QStringLiteral("+") : QStringLiteral("-")) + money;
}

// The outcome is gathered in locals, which live in the coroutine's frame and outlast the tab if it
// is destroyed during the wait. Members are written only after the checks that follow the request.
QCoro::Task<> SessionHistoryTab::fetchSessionsHistory()
{
    QPointer self(this);
    // If a second load starts while this one waits, this ticket is no longer current and the
    // second load's outcome wins, whichever reply arrives first.
    const int ticket = m_historyLoads.next();
    m_loading = true;
    m_error.reset();
    rebuild();
    std::optional<QString> error;
    std::optional<QList<DailyCashSessionHistory>> rows;
    try {
        QCoro::Task<HttpResponse> request =
            ApiClient::scoped(QString()).get(QStringLiteral("sessions/"));
        const HttpResponse reply = co_await request;
        if (reply.status() != 200) {
            error = QStringLiteral("Could not load sessions history.");
        } else if (!reply.json().isArray()) {
            error = QStringLiteral("No data found for sessions.");
        } else {
            QList<DailyCashSessionHistory> read;
            // Taken once, so all sessions of the reply are read against the same moment.
            const QDateTime now = QDateTime::currentDateTime();
            for (const QJsonValue &v : reply.json().toArray()) {
                // One entry that is not an object rejects the whole reply. rows is still unset at
                // this point, so a partly read list never reaches m_sessions.
                if (!v.isObject())
                    throw UserFacingError(QStringLiteral("Unexpected session data."));
                read << DailyCashSessionHistory::fromJson(v.toObject(), now);
            }
            rows = read;
        }
    } catch (const HttpFailure &failure) {
        // A response with a bad status gets the same text as the status check above; other
        // failures add their own message to tell what went wrong.
        if (failure.hasResponse() && failure.kind() == HttpFailure::Kind::BadResponse)
            error = QStringLiteral("Could not load sessions history.");
        else
            error = QStringLiteral("Connection failed: ") + failure.message();
    } catch (const std::exception &e) {
        error = QStringLiteral("Connection failed: ") + QString::fromUtf8(e.what());
    }
    // A superseded load must leave m_loading alone as well, because the newer load is the one that
    // clears it.
    if (!self || !m_historyLoads.isCurrent(ticket)) co_return;
    // After a failure the earlier list is kept, but rebuild looks at m_error first and shows the
    // failure panel instead.
    if (rows) m_sessions = *rows;
    m_error = error;
    m_loading = false;
    rebuild();
}

// An exception, another status or a reply that is not an object all count as no open session, and
// no message is shown. No rebuild follows, since neither layout prints the open session; exportPdf
// picks it up through openSessionLabel.
QCoro::Task<> SessionHistoryTab::fetchCurrentOpenSession()
{
    QPointer self(this);
    const int ticket = m_currentLoads.next();
    m_currentLoading = true;
    std::optional<DailyCashSessionHistory> current;
    try {
        QCoro::Task<HttpResponse> request =
            ApiClient::scoped(QString()).get(QStringLiteral("sessions/current/"));
        const HttpResponse reply = co_await request;
        if (reply.status() == 200 && reply.json().isObject())
            current = DailyCashSessionHistory::fromJson(reply.json().toObject());
    } catch (...) {
        current.reset();
    }
    if (!self || !m_currentLoads.isCurrent(ticket)) co_return;
    m_current = current;
    m_currentLoading = false;
}

// The second request starts only after the first has finished. The tab is checked in between
// because it may have been destroyed during the wait, and the next call would run on it.
QCoro::Task<> SessionHistoryTab::refresh()
{
    QPointer self(this);
    if (!allowed()) co_return;
    QCoro::Task<> history = fetchSessionsHistory();
    co_await history;
    if (!self) co_return;
    QCoro::Task<> current = fetchCurrentOpenSession();
    co_await current;
}

// Serves both layouts. The callbacks drop the task they get back; each coroutine has already
// started and runs on by itself.
QWidget *SessionHistoryTab::buildActions(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QPointer self(this);
    auto *refreshButton = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [self] {
            if (self) self->refresh();
        },
        box);
    refreshButton->setObjectName(QStringLiteral("sessionHistoryRefresh"));
    auto *filters = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"),
        [self] {
            if (self) self->showFilterDialog();
        },
        box);
    filters->setObjectName(QStringLiteral("sessionHistoryFilters"));
    auto *settings = new TilloraIconButton(
        QStringLiteral("settings"), QStringLiteral("Table view"),
        [self] {
            if (self) self->showColumnSettings();
        },
        box);
    settings->setObjectName(QStringLiteral("sessionHistoryTableView"));
    auto *pdfButton = new TilloraIconButton(
        QStringLiteral("picture_as_pdf"), QStringLiteral("Export PDF"),
        [self] {
            if (self) self->exportPdf();
        },
        box);
    pdfButton->setObjectName(QStringLiteral("sessionHistoryExportPdf"));
    pdfButton->setDanger(true);
    for (QWidget *w : {static_cast<QWidget *>(refreshButton), static_cast<QWidget *>(filters),
                       static_cast<QWidget *>(settings), static_cast<QWidget *>(pdfButton)})
        row->addWidget(w);
    return box;
}

// The first condition that holds decides, so the order matters: a missing permission hides
// everything else, a running load hides an old error or list, and an error hides sessions kept
// from an earlier load. The content is made anew each time, so anything that must outlast a
// rebuild has to be a member.
void SessionHistoryTab::rebuild()
{
    QWidget *content = nullptr;
    if (!allowed()) {
        content = centredMessage(
            QStringLiteral("You do not have permission to view Daily Cash sessions."),
            OperationsThemeColors::operationsMuted(), QStringLiteral("sessionHistoryDenied"));
    } else if (m_loading) {
        content = new TilloraLoadingPanel(QStringLiteral("Loading sessions..."), 160, this);
    } else if (m_error) {
        auto *failure =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load sessions"), 160, this);
        failure->setObjectName(QStringLiteral("sessionHistoryError"));
        failure->setMessage(*m_error);
        failure->setOnRetry([this] { refresh(); });
        content = failure;
    } else if (m_sessions.isEmpty()) {
        content = emptyMessage(QStringLiteral("No sessions have been recorded yet."),
                               QStringLiteral("sessionHistoryEmpty"), 0,
                               QStringLiteral("sessionHistoryRefresh"), [this] { refresh(); });
    } else {
        content = isNarrow() ? buildNarrow() : buildWide();
    }
    showContent(content);
}

QWidget *SessionHistoryTab::buildWide()
{
    ScrolledBody page = scrolledBody(QStringLiteral("sessionHistoryWide"), {16, 14, 16, 80}, 12);
    QWidget *body = page.body;
    QVBoxLayout *col = page.column;

    auto *heading = new QHBoxLayout;
    heading->addWidget(label(QStringLiteral("Sessions History"), 18, 600, {}, body), 1);
    heading->addWidget(buildActions(body));
    col->addLayout(heading);

    // Taken once and used for the count, the totals, the table and the details dialog, so they
    // cannot disagree.
    const QList<DailyCashSessionHistory> rows = inView();
    const Totals t = totalsOf(rows);
    QWidget *summary = surfaceCard(body, QStringLiteral("sessionHistorySummary"));
    QVBoxLayout *sc = summaryHead(summary, rangeLabel(m_filter.from, m_filter.to),
                                  QStringLiteral("sessionHistoryRange"), rows.size(),
                                  QStringLiteral("sessionHistoryRowCount"));
    const QString filters = filtersLabel(m_filter.cashier, m_filter.shift);
    if (!filters.isEmpty()) {
        QLabel *fl = label(filters, 12, 400, module_kit::muted, summary);
        fl->setObjectName(QStringLiteral("sessionHistoryFiltersLabel"));
        sc->addWidget(fl);
    }
    const QString code = summaryCurrencyLabel();
    // With the label KES the captions end in " (KES)"; with no label they carry no empty brackets.
    const QString ccy = code.isEmpty() ? QString() : QStringLiteral(" (") + code + QLatin1Char(')');
    const QColor text = OperationsThemeColors::operationsText();
    // A total difference of zero keeps the normal text colour here, where diffColor would mute it.
    // The table's own diff cells do use the muted colour.
    sc->addLayout(figureGrid(
        summary,
        {{QStringLiteral("Opening expected") + ccy, formatSessionTotal(t.opening), text,
          QStringLiteral("sessionHistoryTotalOpening")},
         {QStringLiteral("Closing total counted") + ccy, formatSessionTotal(t.counted), text,
          QStringLiteral("sessionHistoryTotalCounted")},
         {QStringLiteral("Closing expected") + ccy, formatSessionTotal(t.expected), text,
          QStringLiteral("sessionHistoryTotalExpected")},
         {QStringLiteral("Closing difference") + ccy, formatSessionTotal(t.difference, true),
          !t.difference.isZero() ? diffColor(t.difference) : text,
          QStringLiteral("sessionHistoryTotalDiff")}},
        width() >= kNarrowWidth, 15));
    col->addWidget(summary);

    QStringList keys;
    // The columns follow tableOrder(), not the order in m_view, which only says whether a key is
    // shown. The PDF goes by the same order.
    for (const QString &key : tableOrder()) {
        if (m_view.isVisible(key)) keys << key;
    }
    QStringList headings = {QStringLiteral("Session"), QStringLiteral("Date")};
    for (const QString &key : keys)
        headings << headingOf(key);
    // A scale of 1.25 gives 12 * 1.25 = 15.
    const double px = 12.0 * m_view.fontScale;
    QTableWidget *table = makeReportTable(body, headings, px, kTableLook);
    table->setObjectName(QStringLiteral("sessionHistoryTable"));
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const DailyCashSessionHistory &s = rows[r];
        table->setItem(r, 0, item(s.sessionLabel(), text, false));
        table->setItem(r, 1, item(formatDate(s.openedAt), text, false));
        // Session and Date fill columns 0 and 1, so the key at index c goes into column c + 2,
        // under the heading added for it above.
        for (int c = 0; c < keys.size(); ++c) {
            const QString &key = keys[c];
            QColor color = text;
            if (key == QStringLiteral("diff")) color = diffColor(s.closingDifference);
            if (key == QStringLiteral("status")) color = statusColor(s.status);
            table->setItem(r, c + 2, item(cellText(s, key), color, numericKey(key)));
        }
        // Has to come after the row's setItem calls, because item(r, c) is null for a cell that
        // has not been filled.
        if (s.isOpen()) {
            for (int c = 0; c < table->columnCount(); ++c)
                table->item(r, c)->setBackground(tint(ThemeController::semantic().success, 0.08));
        }
    }
    // Row heights are settled first, so that fitTableHeight works with the final ones.
    table->resizeRowsToContents();
    fitTableHeight(table);
    // The handler keeps its own copy of the rows. Index r then still means the row as it was
    // built, even if m_sessions or the filter changes later.
    openRowsOnClick(table, [this, rows](int r) { showSessionDetailsDialog(rows[r]); });
    col->addWidget(table);
    return page.finish();
}

// The compact layout ignores m_view: its table has four fixed columns and a fixed text size,
// whatever the column settings say.
QWidget *SessionHistoryTab::buildNarrow()
{
    ScrolledBody page = scrolledBody(QStringLiteral("sessionHistoryNarrow"), {12, 12, 12, 80}, 10);
    QWidget *body = page.body;
    QVBoxLayout *col = page.column;
    QLabel *title = label(QStringLiteral("Sessions History"), 17, 600, {}, body);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addWidget(buildActions(body), 0, Qt::AlignRight);

    const QList<DailyCashSessionHistory> rows = inView();
    const Totals t = totalsOf(rows);
    auto *grid = new QGridLayout;
    const QColor text = OperationsThemeColors::operationsText();
    const QList<Figure> cards = {
        {QStringLiteral("Sessions"), QString::number(rows.size()), text,
         QStringLiteral("sessionHistoryCardSessions")},
        {QStringLiteral("Opening"), formatSessionTotal(t.opening), text,
         QStringLiteral("sessionHistoryCardOpening")},
        {QStringLiteral("Closing"), formatSessionTotal(t.counted), text,
         QStringLiteral("sessionHistoryCardClosing")},
        {QStringLiteral("Difference"), formatSessionTotal(t.difference, true),
         diffColor(t.difference), QStringLiteral("sessionHistoryCardDiff")},
    };
    // Fills two columns row by row: card 1 lands in row 0, column 1, and card 3 in row 1, column
    // 1.
    for (int i = 0; i < cards.size(); ++i) {
        grid->addWidget(figureCard(body, QStringLiteral("sessionHistoryCard%1").arg(i), cards[i]),
                        i / 2, i % 2);
    }
    col->addLayout(grid);
    // The flag is a member because the rebuild it triggers replaces the toggle and the table; a
    // state held in those widgets would be lost.
    col->addWidget(
        detailToggle(body, m_detailsShown, QStringLiteral("sessionHistoryToggleDetail"), [this] {
            m_detailsShown = !m_detailsShown;
            rebuild();
        }));
    if (m_detailsShown) {
        QTableWidget *table = makeReportTable(body,
                                              {QStringLiteral("Date"), QStringLiteral("Opening"),
                                               QStringLiteral("Closing"), QStringLiteral("Diff")},
                                              11, kTableLook);
        table->setObjectName(QStringLiteral("sessionHistoryCompact"));
        table->setRowCount(int(rows.size()));
        // Row amounts are printed without conversion, unlike the cards above, which go through
        // formatSessionTotal.
        for (int r = 0; r < rows.size(); ++r) {
            const DailyCashSessionHistory &s = rows[r];
            table->setItem(r, 0, item(formatDate(s.openedAt), text, false));
            table->setItem(r, 1, item(formatAmount(s.openingExpected), text, true));
            table->setItem(r, 2, item(formatAmount(s.closingCounted), text, true));
            table->setItem(r, 3,
                           item(formatAmount(s.closingDifference, true),
                                diffColor(s.closingDifference), true));
            if (s.isOpen()) {
                // The 4 is the number of headings given to makeReportTable above and must change
                // along with them.
                for (int c = 0; c < 4; ++c)
                    table->item(r, c)->setBackground(
                        tint(ThemeController::semantic().success, 0.08));
            }
        }
        table->resizeRowsToContents();
        fitTableHeight(table);
        openRowsOnClick(table, [this, rows](int r) { showSessionDetailsDialog(rows[r]); });
        col->addWidget(table);
    }
    return page.finish();
}

// The dialog edits nothing but its own fields. The tab's filter changes only when a result comes
// back and is passed to setFilter.
QCoro::Task<> SessionHistoryTab::showFilterDialog()
{
    QPointer self(this);
    auto *dialog = new TitledCard(this, QStringLiteral("sessionHistoryFilterDialog"),
                                  QStringLiteral("Filters"), 420);
    QWidget *c = dialog->card();
    const QDate today = QDate::currentDate();
    // The earliest date offered is 1 January two years back: at any time in 2025 that is 1 January
    // 2023.
    const QDate first(today.year() - 2, 1, 1);
    dialog->column()->addWidget(label(QStringLiteral("Date range"), 13, 600, {}, c));
    auto *fromField = new TilloraDateField(
        QStringLiteral("From"), QStringLiteral("From date"),
        m_filter.from ? std::optional<QDate>(m_filter.from->date()) : std::nullopt, c);
    fromField->setObjectName(QStringLiteral("sessionHistoryFrom"));
    fromField->setFirstDate(first);
    auto *toField = new TilloraDateField(
        QStringLiteral("To"), QStringLiteral("To date"),
        m_filter.to ? std::optional<QDate>(m_filter.to->date()) : std::nullopt, c);
    toField->setObjectName(QStringLiteral("sessionHistoryTo"));
    toField->setFirstDate(first);
    auto *dates = new QHBoxLayout;
    dates->addWidget(fromField, 1);
    dates->addWidget(toField, 1);
    dialog->column()->addLayout(dates);
    // The choices come from the whole loaded list and not from the filtered view, so a filter on
    // one cashier still leaves the others to choose from.
    QComboBox *cashier = addFilterChoice(dialog, QStringLiteral("Cashier"),
                                         QStringLiteral("All cashiers"), cashiers(m_sessions),
                                         m_filter.cashier, QStringLiteral("sessionHistoryCashier"));
    QComboBox *shift =
        addFilterChoice(dialog, QStringLiteral("Shift"), QStringLiteral("All shifts"),
                        shifts(m_sessions), m_filter.shift, QStringLiteral("sessionHistoryShift"));
    // Resets the fields alone and does not touch m_filter; the emptied values count once they are
    // read as the dialog's result.
    auto *clear = new TilloraButton(
        QStringLiteral("Clear"),
        [fromField, toField, cashier, shift] {
            fromField->setValue(std::nullopt);
            toField->setValue(std::nullopt);
            cashier->setCurrentIndex(0);
            shift->setCurrentIndex(0);
        },
        TilloraButtonVariant::outline, QString(), c);
    clear->setObjectName(QStringLiteral("sessionHistoryClear"));
    addFilterActions(dialog, clear, QStringLiteral("sessionHistoryApply"));

    // The fields hold bare dates, so the times are added here. From starts at 00:00:00 and To ends
    // at 23:59:59, so choosing the same day in both covers that day; with midnight for To, its
    // sessions would fall outside. An empty field leaves its bound unset.
    auto read = [fromField, toField, cashier, shift](QDialog *) {
        Filter f;
        if (fromField->value()) f.from = QDateTime(*fromField->value(), QTime(0, 0));
        if (toField->value()) f.to = QDateTime(*toField->value(), QTime(23, 59, 59));
        f.cashier = cashier->currentData().toString();
        f.shift = shift->currentData().toString();
        return f;
    };
    QCoro::Task<std::optional<Filter>> asked = awaitDialogResult(dialog, read);
    const std::optional<Filter> picked = co_await asked;
    // No result leaves the current filter as it was, without a rebuild.
    if (!self || !picked) co_return;
    setFilter(*picked);
}

// The dialog works on a copy of the view and hands back a complete new one, which setTableView
// clamps and shows. Without a result nothing changes.
QCoro::Task<> SessionHistoryTab::showColumnSettings()
{
    QPointer self(this);
    QList<DailyCashTableViewDialog::Chip> chips;
    for (const Column &c : columns())
        chips << DailyCashTableViewDialog::Chip{c.key, c.settingsLabel};
    auto *dialog = new DailyCashTableViewDialog(this, QStringLiteral("Table settings"), chips,
                                                m_view, defaultTableView(), false, QSize(420, 420));
    QCoro::Task<std::optional<DailyCashTableView>> asked =
        awaitDialogResult(dialog, [](DailyCashTableViewDialog *d) { return d->value(); });
    const std::optional<DailyCashTableView> picked = co_await asked;
    if (!self || !picked) co_return;
    setTableView(*picked);
}

// All the text is put into the dialog before the wait, and neither the tab nor the session is read
// after it, so no guard on the tab is held.
QCoro::Task<> SessionHistoryTab::showSessionDetailsDialog(DailyCashSessionHistory s)
{
    auto *dialog = new TitledCard(this, QStringLiteral("sessionDetailsDialog"),
                                  QStringLiteral("Session details"), 480);
    QWidget *c = dialog->card();
    // Rounded to a whole size: at a scale of 1.1, 13 * 1.1 = 14.3 becomes 14.
    const int px = qRound(13 * m_view.fontScale);
    dialog->column()->addWidget(label(QStringLiteral("Full details for this daily cash session."),
                                      px, 400, module_kit::muted, c));
    // The values take their colours from the theme, again after a switch.
    auto line = [&](const QString &name, const QString &value,
                    const module_kit::KitColor &color = module_kit::text) {
        auto *row = new QHBoxLayout;
        QLabel *l = label(name, px, 500, module_kit::muted, c);
        l->setFixedWidth(130);
        QLabel *v = label(value, px, 500, color, c);
        v->setWordWrap(true);
        v->setObjectName(QStringLiteral("sessionDetail_") + name);
        row->addWidget(l);
        row->addWidget(v, 1);
        dialog->column()->addLayout(row);
    };
    // A missing note and one made only of spaces both show as "-". Any other note is shown as
    // written, with its outer spaces kept, since the trimming serves the test alone.
    auto note = [](const std::optional<QString> &n) {
        return n.value_or(QString()).trimmed().isEmpty() ? QStringLiteral("-") : *n;
    };
    line(QStringLiteral("Session"), s.sessionLabel());
    line(QStringLiteral("Count"), QString::number(s.countsCount));
    line(QStringLiteral("Opened at"), formatDateTime(s.openedAt));
    line(QStringLiteral("Closed at"), formatDateTime(s.closedAt));
    // Uses cellText, as the table does, so the dialog and the column show the same text for a
    // session.
    line(QStringLiteral("Cashier"), cellText(s, QStringLiteral("cashier")));
    line(QStringLiteral("Shift"), cellText(s, QStringLiteral("shift")));
    dialog->column()->addWidget(new TilloraDivider(Qt::Horizontal, 0, c));
    line(QStringLiteral("Opening expected"), formatAmount(s.openingExpected));
    line(QStringLiteral("Closing counted"), formatAmount(s.closingCounted));
    line(QStringLiteral("Closing expected"), formatAmount(s.closingExpected));
    // The colour is passed as a function so that it can be worked out again for another theme. It
    // holds the difference by value and does not refer back to s.
    line(QStringLiteral("Difference"), formatAmount(s.closingDifference, true),
         [d = s.closingDifference] { return diffColor(d); });
    dialog->column()->addWidget(new TilloraDivider(Qt::Horizontal, 0, c));
    line(QStringLiteral("Opening note"), note(s.openingNote));
    line(QStringLiteral("Closing note"), note(s.closingNote));
    dialog->column()->addWidget(new TilloraDivider(Qt::Horizontal, 0, c));
    line(QStringLiteral("Status"), s.status);
    QCoro::Task<> shown = showDetails(dialog);
    co_await std::move(shown);
}

// Exports the sessions the filter lets through, not the whole list. An empty view is stopped here
// with a message that mentions the filter.
QCoro::Task<> SessionHistoryTab::exportPdf()
{
    QPointer self(this);
    const QList<DailyCashSessionHistory> rows = inView();
    if (rows.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("No sessions found in this filter to export."));
        co_return;
    }
    // The report is a snapshot. A reload or a new filter while the print dialog is open does not
    // alter what gets printed.
    SessionHistoryReport report;
    for (const auto &[key, on] : m_view.columns)
        report.columns.insert(key, on);
    report.openSessionLabel = openSessionLabel();
    report.rangeLabel = rangeLabel(m_filter.from, m_filter.to);
    report.sessions = rows;
    report.totals = totalsOf(rows);
    // Names the base currency and not the display currency, because the PDF prints the totals
    // unconverted.
    report.baseCurrency = TilloraCurrencyDisplay::of(this).baseCurrency;
    QCoro::Task<> exported = exportSessionHistoryPdf(this, std::move(report));
    co_await exported;
}

} // namespace mirvanto
