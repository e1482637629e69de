/*
 * Shows the cash counts as one page whose content is built anew from member state whenever
 * something changes. load() fetches the rows into m_all, applyFilters() derives m_rows, the bucket
 * columns and the bucket totals from them, and rebuild() then chooses a loading panel, an error
 * panel or the desktop or mobile list. Dialogs change the filter or the table view through
 * setFilter() and setTableView(), which end in the same rebuild. The totals and the exports read
 * the filtered rows, so they agree with what is on screen. Work that goes on after a wait checks a
 * QPointer before it touches the page again.
 */
#include "features/admin/daily_cash/daily_cash_count_list_page.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/count_list_settings.h"
#include "features/admin/daily_cash/daily_cash_tables.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>

namespace mirvanto {

using namespace daily_cash_ui;
using namespace count_rows;

namespace {

// Both the desktop table and the mobile details table start from this look; the mobile one then
// relaxes the sideways scroll bar.
const ReportTableLook kTableLook{.upperCaseHeadings = true,
                                 .rowHeight = 36,
                                 .alwaysScrollSideways = true,
                                 .headerPaddingX = 12,
                                 .cellPaddingX = 8};

// The create code gates the New Count button and newCountPressed(). The report code gates the
// figures, the totals, the bucket columns, the table view settings and the exports.
const QString kCreate = QStringLiteral("dailycash.count.create");
const QString kReport = QStringLiteral("dailycash.count.report");

// A difference of zero takes the success colour here, as does a surplus: -0.01 is danger, 0 and 5
// are success. The desktop summary colours zero differently.
QColor rowDiffColor(Decimal difference)
{
    const MirvantoSemantic &s = ThemeController::semantic();
    return difference.isNegative() ? s.danger : s.success;
}

// The comparison ignores case, so "approved" and "APPROVED" look alike. A draft, or a status not
// known here, falls through to the muted colour instead of failing.
QColor statusColor(const QString &status)
{
    const QString up = status.toUpper();
    const MirvantoSemantic &s = ThemeController::semantic();
    if (up == QStringLiteral("APPROVED")) return s.success;
    if (up == QStringLiteral("REVIEWED")) return s.warning;
    return OperationsThemeColors::operationsMuted();
}

// A row whose status is missing or null counts as a draft. An empty string is neither of these, so
// it goes through textForm() like other values.
QString statusShown(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("status"));
    return (v.isUndefined() || v.isNull()) ? QStringLiteral("DRAFT") : lenient::textForm(v);
}

// The mark is chosen on the upper-cased text while the word is shown in lower case: "Reviewed"
// becomes the circle mark, a space and "reviewed". An unknown status keeps its own word behind the
// ellipsis mark.
QString statusBadgeText(const QString &status)
{
    const QString up = status.toUpper();
    const QChar mark = up == QStringLiteral("APPROVED")   ? QChar(0x2714)
                       : up == QStringLiteral("REVIEWED") ? QChar(0x25C9)
                                                          : QChar(0x22EF);
    return QString(mark) + QLatin1Char(' ') + status.toLower();
}

// Makes a cell that belongs to no table yet. The caller must hand it to QTableWidget::setItem(),
// which takes ownership, or it leaks.
QTableWidgetItem *item(const QString &text, const QColor &color, bool numeric, double px,
                       int weight = 400)
{
    auto *it = new QTableWidgetItem(text);
    it->setForeground(color);
    QFont f;
    // Font sizes arrive as scaled fractions, so 13.2 is rounded to 13. The floor of 1 is there
    // because QFont accepts only pixel sizes above zero.
    f.setPixelSize(qMax(1, qRound(px)));
    f.setWeight(QFont::Weight(weight));
    it->setFont(f);
    it->setTextAlignment(numeric ? Qt::AlignRight | Qt::AlignVCenter
                                 : Qt::AlignLeft | Qt::AlignVCenter);
    return it;
}

// A bucket named "Safe" in EUR reads "Safe (EUR)"; one without a currency shows its bare name, so
// no empty brackets appear.
QString columnHeading(const DailyCashBucketColumn &c)
{
    return c.currency.isEmpty() ? c.name
                                : c.name + QStringLiteral(" (") + c.currency + QLatin1Char(')');
}

} // namespace

// Builds the page with the default view at once, then leaves the stored view and the first request
// to the event loop. The page is thus complete before load() runs and has something to show
// meanwhile.
DailyCashCountListPage::DailyCashCountListPage(NewCount onNewCount, QWidget *parent)
    : DailyCashReportPage(parent)
    , m_onNewCount(std::move(onNewCount))
    , m_view(count_list_settings::defaults())
{
    setObjectName(QStringLiteral("dailyCashCountList"));
    // This pair is taken once, at construction. It is the first filter and also what the "This
    // month" button in the filter dialog puts back.
    m_month = count_rows::thisMonth(QDate::currentDate());
    m_filter.from = m_month.first;
    m_filter.to = m_month.second;
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The returned task is dropped on purpose: a QCoro task starts running when called and carries
    // on to its end without its handle.
    connect(f5, &QShortcut::activated, this, [this] { load(); });
    // The summary and the rows are built in the theme's colours: again after a switch.
    followTheme(this, [this] { rebuild(); });
    rebuild();
    QPointer self(this);
    // Queued before the load below, so the stored text size and columns are in place when the
    // first request starts and redraws the page.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_view = count_list_settings::load(self->m_view);
        self->rebuild();
    });
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

bool DailyCashCountListPage::can(const QString &code) const
{
    return SalesAccessScope::of(this)->can(code);
}

// Narrows the rows already held in m_all, without a new request. A wider filter can therefore
// bring back rows that a narrower one had hidden.
void DailyCashCountListPage::setFilter(const count_rows::Filter &filter)
{
    m_filter = filter;
    applyFilters(true);
}

// Applies a view for this page and redraws, but does not store it; showTableViewDialog() does the
// saving.
void DailyCashCountListPage::setTableView(const DailyCashTableView &view)
{
    m_view = view;
    // The scale is clamped here as well, so a caller cannot push the table's text beyond the
    // permitted sizes.
    m_view.fontScale = DailyCashTableView::clampScale(view.fontScale);
    rebuild();
}

QString DailyCashCountListPage::baseCurrency() const
{
    // The namespace must be spelled out, since inside this method the plain name finds the member
    // itself. The filtered rows and the full list are both passed, so there is still something to
    // go by when the filter leaves no rows.
    return count_rows::baseCurrency(m_rows, m_all);
}

// Sums the filtered rows, not m_all, and is worked out afresh on each call, so it follows the
// filter without a cache to keep in step.
Totals DailyCashCountListPage::totals() const
{
    return totalsOf(m_rows);
}

// Fetches the whole list and replaces the page's state with it. Overlapping calls are allowed,
// from F5, a pull, a button or a finished new count: the ticket lets the latest call win.
QCoro::Task<> DailyCashCountListPage::load()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    // The old error must go before the redraw, or the error panel could stay up during a retry.
    // Rows from an earlier load are kept, so they remain visible under a loading bar.
    m_error.reset();
    rebuild();
    try {
        QCoro::Task<HttpResponse> request =
            ApiClient::scoped(QString()).get(QStringLiteral("counts/"));
        const HttpResponse reply = co_await request;
        // The page may be gone or a newer load may have begun during the wait. A superseded call
        // leaves without clearing m_loading, because that flag now belongs to the newer call. The
        // pointer is tested first, as m_loads is a member of the page.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_all = rowsOf(reply.json());
        // No redraw yet: m_loading is still true, and the rebuild at the end draws the rows once
        // with the flag cleared.
        applyFilters(false);
    } catch (...) {
        // The same test is needed here, since the request can fail after the wait too. Without it,
        // a late failure of an old request would wipe the rows of a newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // A failed load drops the earlier rows together with all that is derived from them. With
        // m_rows empty, exportAllowed() also refuses to export behind the error panel.
        m_all.clear();
        m_rows.clear();
        m_columns.clear();
        m_bucketTotals.clear();
        m_error = QStringLiteral("Failed to load daily cash counts.");
        // The exception can be read through current_exception() only while this handler runs, so
        // its message is stored now for the panel that rebuild() makes.
        m_errorReason = tilloraErrorMessage(std::current_exception(), QString());
    }
    m_loading = false;
    rebuild();
}

// The order matters: the columns are found from the filtered rows, and the totals need both.
// Whoever changes m_all or m_filter must call this, or the table, chips and exports would
// disagree.
void DailyCashCountListPage::applyFilters(bool redraw)
{
    m_rows = filtered(m_all, m_filter);
    // The namespace is written out here and on the next line because the page has members called
    // bucketColumns and bucketTotals that would hide these functions.
    m_columns = count_rows::bucketColumns(m_rows);
    m_bucketTotals = count_rows::bucketTotals(m_rows, m_columns);
    if (redraw) rebuild();
}

// Gives the headings in the order in which buildDesktop() fills its cells; a change to one needs
// the same change in the other. With the report right, FX hidden and two buckets there are seven:
// Date, Counted, Expected, Diff, Status and the two buckets.
QStringList DailyCashCountListPage::desktopHeadings() const
{
    const QString b = baseCurrency();
    const bool report = can(kReport);
    QStringList out = {QStringLiteral("Date")};
    if (report) {
        for (const QString &key : {QStringLiteral("counted"), QStringLiteral("expected"),
                                   QStringLiteral("diff"), QStringLiteral("fx")}) {
            if (m_view.isVisible(key)) out << count_list_settings::label(key, b);
        }
    }
    // Without the report right the stored view is ignored for the status, since otherwise a table
    // with nothing but dates could result.
    if (!report || m_view.isVisible(QStringLiteral("status"))) out << QStringLiteral("Status");
    if (report && m_view.bucketsVisible) {
        for (const DailyCashBucketColumn &c : m_columns)
            out << columnHeading(c);
    }
    return out;
}

// Picks the page's content from the current state; the order of the tests decides what wins when
// several hold.
void DailyCashCountListPage::rebuild()
{
    QWidget *content = nullptr;
    // The full panel appears only when there are no filtered rows to keep on screen. A reload with
    // rows present falls through to the list, which shows a thin loading bar instead.
    if (m_loading && m_rows.isEmpty()) {
        content = new TilloraLoadingPanel(QStringLiteral("Loading session closings..."), 160, this);
    } else if (m_error) {
        auto *panel = new TilloraLoadFailurePanel(*m_error, 160, this);
        panel->setObjectName(QStringLiteral("countListError"));
        panel->setMessage(m_errorReason);
        panel->setOnRetry([this] { load(); });
        content = panel;
    } else {
        QScrollArea *list = nullptr;
        // This asks about the unfiltered list. When rows exist but the filter hides them all, the
        // normal page is built with an empty table, so the Filters button stays within reach.
        if (m_all.isEmpty()) {
            ScrolledBody empty = scrolledBody(QStringLiteral("countListEmptyArea"), {}, 0);
            empty.column->addWidget(
                emptyMessage(QStringLiteral("No results"), QStringLiteral("countListEmpty"), 88,
                             QStringLiteral("countListRefresh"), [this] { load(); }));
            // The cast is not checked at run time: finish() has to return the scroll area itself,
            // both here and in the two builders below.
            list = static_cast<QScrollArea *>(empty.finish());
        } else {
            list = static_cast<QScrollArea *>(isNarrow() ? buildMobile() : buildDesktop());
        }
        // The rows, or the word that there are none, reload when pulled past their top.
        TilloraPullRefresh::install(
            list, [this] { load(); }, [this] { return m_loading; });
        content = list;
    }
    showContent(content);
}

// Builds the wide layout from top to bottom: toolbar, summary for holders of the report right,
// loading bar, table. It reads the state and changes none of it.
QWidget *DailyCashCountListPage::buildDesktop()
{
    const bool report = can(kReport);
    const QString b = baseCurrency();
    ScrolledBody page = scrolledBody(QStringLiteral("countListDesktop"), {16, 12, 16, 80}, 12);
    QWidget *body = page.body;
    QVBoxLayout *col = page.column;

    // The button callbacks hold this guarded pointer by value, so a press that outlives the page
    // does nothing.
    QPointer self(this);
    auto *toolbar = new QHBoxLayout;
    toolbar->addStretch(1);
    // The helper captures this method's locals by reference and so must not be stored. The action
    // given to each button is moved into it and captures just the guarded pointer.
    auto tool = [&](const QString &icon, const QString &tip, const QString &name,
                    std::function<void()> act) {
        auto *b = new TilloraIconButton(icon, tip, std::move(act), body);
        b->setObjectName(name);
        b->setBoxSize(40);
        b->setGlyphSize(20);
        toolbar->addWidget(b);
        return b;
    };
    tool(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("countListRefresh"),
         [self] {
             if (self) self->load();
         });
    // Hiding the button is a matter of display; newCountPressed() tests the right again for
    // itself.
    if (can(kCreate))
        tool(QStringLiteral("add"), QStringLiteral("New Count"), QStringLiteral("countListNew"),
             [self] {
                 if (self) self->newCountPressed();
             });
    if (report) {
        tool(QStringLiteral("picture_as_pdf"), QStringLiteral("Export PDF"),
             QStringLiteral("countListExportPdf"), [self] {
                 if (self) self->exportPdf();
             });
        tool(QStringLiteral("table_view"), QStringLiteral("Export Excel"),
             QStringLiteral("countListExportExcel"), [self] {
                 if (self) self->exportExcel();
             });
    }
    tool(QStringLiteral("filter_list"), QStringLiteral("Filters"),
         QStringLiteral("countListFilters"), [self] {
             if (self) self->showFilterDialog();
         });
    // Without the report right the table is fixed to Date and Status, so there would be nothing
    // for the view settings to change.
    if (report)
        tool(QStringLiteral("settings"), QStringLiteral("Table view"),
             QStringLiteral("countListTableView"), [self] {
                 if (self) self->showTableViewDialog();
             });
    col->addLayout(toolbar);

    if (report) {
        const Totals t = totals();
        QWidget *summary = surfaceCard(body, QStringLiteral("countListSummary"));
        QVBoxLayout *sc = summaryHead(summary, rangeLabel(m_filter.from, m_filter.to),
                                      QStringLiteral("countListRange"), m_rows.size(),
                                      QStringLiteral("countListRowCount"));
        const QString fl = filtersLabel(m_filter.status);
        if (!fl.isEmpty()) sc->addWidget(label(fl, 12, 400, module_kit::muted, summary));
        const MirvantoSemantic &sem = ThemeController::semantic();
        // Three cases here: a surplus is success, a shortfall danger, and an exact match muted.
        // The row cells use rowDiffColor(), where an exact match is success.
        const QColor diffColor = t.difference.isPositive() ? sem.success
                                 : t.difference.isNegative()
                                     ? sem.danger
                                     : OperationsThemeColors::operationsMuted();
        sc->addLayout(figureGrid(
            summary,
            {{QStringLiteral("Counted"), baseFigure(t.counted, b),
              OperationsThemeColors::operationsText(), QStringLiteral("countListTotalCounted")},
             {QStringLiteral("Expected"), baseFigure(t.expected, b),
              OperationsThemeColors::operationsText(), QStringLiteral("countListTotalExpected")},
             {QStringLiteral("Diff"), signedBaseFigure(t.difference, b), diffColor,
              QStringLiteral("countListTotalDiff")}},
            width() >= kNarrowWidth, 14));
        if (!m_columns.isEmpty()) {
            auto *chips = new QWidget(summary);
            chips->setObjectName(QStringLiteral("countListChips"));
            auto *flow = new TilloraFlowLayout(chips, 8);
            for (const DailyCashBucketColumn &c : m_columns) {
                QWidget *chip = surfaceCard(chips, QStringLiteral("countListChip"));
                auto *cc = new QVBoxLayout(chip);
                cc->setContentsMargins(10, 6, 10, 6);
                cc->addWidget(label(columnHeading(c), 11, 500, module_kit::muted, chip));
                // QMap::value() yields a default Decimal for a key that has no total, so a missing
                // entry does not need its own branch.
                cc->addWidget(label(bucketAmount(m_bucketTotals.value(c.key), c.currency), 13, 600,
                                    {}, chip));
                flow->addWidget(chip);
            }
            sc->addWidget(chips);
        }
        col->addWidget(summary);
    }
    // This is reached while loading only if filtered rows are present, because rebuild() shows the
    // full panel otherwise.
    if (m_loading) {
        auto *bar = new TilloraLoadingBar(3, std::nullopt, body);
        bar->setObjectName(QStringLiteral("countListLoadingBar"));
        col->addWidget(bar);
    }

    const QStringList headings = desktopHeadings();
    // A scale of 1.25 makes the base size of 12 into 15 pixels; the headings and most cells share
    // this value.
    const double px = 12.0 * m_view.fontScale;
    QTableWidget *table = makeReportTable(body, headings, px, kTableLook);
    table->setObjectName(QStringLiteral("countListTable"));
    table->setRowCount(int(m_rows.size()));
    const QColor text = OperationsThemeColors::operationsText();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QJsonObject &row = m_rows[r];
        int c = 0;
        // The column number moves on only when a cell is placed, so a hidden column leaves no gap:
        // with Counted hidden, Expected lands in column 1. The conditions below must therefore
        // match those in desktopHeadings() one for one, or values slide under the wrong heading.
        auto put = [&](QTableWidgetItem *it) { table->setItem(r, c++, it); };
        put(item(lenient::textForm(row.value(QStringLiteral("date"))), text, false, px));
        if (report) {
            if (m_view.isVisible(QStringLiteral("counted")))
                put(item(baseFigure(amountOf(row.value(QStringLiteral("total_counted_usd"))), b),
                         text, true, px));
            if (m_view.isVisible(QStringLiteral("expected")))
                put(item(baseFigure(amountOf(row.value(QStringLiteral("expected_usd"))), b), text,
                         true, px));
            if (m_view.isVisible(QStringLiteral("diff"))) {
                const Decimal d = amountOf(row.value(QStringLiteral("difference_usd")));
                put(item(signedBaseFigure(d, b), rowDiffColor(d), true, px));
            }
            if (m_view.isVisible(QStringLiteral("fx"))) put(item(fxDisplay(row), text, true, px));
        }
        if (!report || m_view.isVisible(QStringLiteral("status"))) {
            const QString status = statusShown(row);
            // The badge keeps 12 pixels whatever the text scale is, unlike the other cells of the
            // row.
            put(item(statusBadgeText(status), statusColor(status), false, 12, 600));
        }
        if (report && m_view.bucketsVisible) {
            for (const DailyCashBucketColumn &bc : m_columns)
                put(item(bucketAmount(amountFor(row, bc.key), bc.currency), text, false, px));
        }
    }
    fitTableHeight(table);
    col->addWidget(table);
    return page.finish();
}

// Builds the narrow layout: cards for the totals and buckets, then a table that opens on demand.
// The stored table view plays no part here; the columns depend on the report right alone.
QWidget *DailyCashCountListPage::buildMobile()
{
    const bool report = can(kReport);
    const QString b = baseCurrency();
    ScrolledBody page = scrolledBody(QStringLiteral("countListMobile"), {12, 8, 12, 80}, 10);
    QWidget *body = page.body;
    QVBoxLayout *col = page.column;
    QPointer self(this);

    auto *header = new QWidget(body);
    header->setFixedHeight(40);
    auto *hr = new QHBoxLayout(header);
    // The left margin equals the 34 pixel width of the filter button on the right, which keeps the
    // title close to the middle.
    hr->setContentsMargins(34, 0, 0, 0);
    QLabel *title = label(QStringLiteral("Cash Count"), 16, 600, {}, header);
    title->setAlignment(Qt::AlignCenter);
    hr->addWidget(title, 1);
    auto *filters = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"),
        [self] {
            if (self) self->showFilterDialog();
        },
        header);
    filters->setObjectName(QStringLiteral("countListFilters"));
    filters->setBoxSize(34);
    hr->addWidget(filters);
    col->addWidget(header);

    if (report) {
        const Totals t = totals();
        const MirvantoSemantic &sem = ThemeController::semantic();
        auto summaryCard = [body](const QString &caption, const QString &value, const QColor &color,
                                  const QString &name) {
            return figureCard(body, QStringLiteral("countListCard"), {caption, value, color, name});
        };
        auto *grid = new QGridLayout;
        grid->addWidget(summaryCard(QStringLiteral("Total Counted"), baseFigure(t.counted, b),
                                    sem.success, QStringLiteral("countListTotalCounted")),
                        0, 0);
        grid->addWidget(summaryCard(QStringLiteral("Total Expected"), baseFigure(t.expected, b),
                                    ThemeController::palette().primary,
                                    QStringLiteral("countListTotalExpected")),
                        0, 1);
        grid->addWidget(summaryCard(QStringLiteral("Total Difference"),
                                    signedBaseFigure(t.difference, b), rowDiffColor(t.difference),
                                    QStringLiteral("countListTotalDiff")),
                        1, 0, 1, 2);
        // The total cards fill grid rows 0 and 1, so the buckets start at row 2, two to a row. The
        // third bucket has i = 2 and lands in row 3, column 0.
        int i = 0;
        for (const DailyCashBucketColumn &c : m_columns) {
            grid->addWidget(summaryCard(columnHeading(c),
                                        bucketAmount(m_bucketTotals.value(c.key), c.currency, true),
                                        OperationsThemeColors::operationsText(),
                                        QStringLiteral("countListBucketCard")),
                            2 + i / 2, i % 2);
            ++i;
        }
        col->addLayout(grid);
    }
    if (m_loading) col->addWidget(new TilloraLoadingBar(3, std::nullopt, body));
    // The open state lives in a member because the widgets are replaced on every rebuild and could
    // not remember it.
    col->addWidget(detailToggle(body, m_expanded, QStringLiteral("countListToggleDetail"), [this] {
        m_expanded = !m_expanded;
        rebuild();
    }));
    if (m_expanded) {
        // As on the desktop, the headings and the cells filled below must keep the same order and
        // the same report condition.
        QStringList headings = {QStringLiteral("Date")};
        if (report)
            headings << QStringLiteral("Counted") << QStringLiteral("Expected")
                     << QStringLiteral("Difference");
        headings << QStringLiteral("Status");
        QTableWidget *table = makeReportTable(body, headings, 11, kTableLook);
        table->setObjectName(QStringLiteral("countListDetails"));
        // Replaces the policy that came with kTableLook, so a bar appears here only when the
        // columns do not fit.
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        table->setRowCount(int(m_rows.size()));
        const QColor text = OperationsThemeColors::operationsText();
        for (int r = 0; r < m_rows.size(); ++r) {
            const QJsonObject &row = m_rows[r];
            int c = 0;
            table->setItem(
                r, c++,
                item(lenient::textForm(row.value(QStringLiteral("date"))), text, false, 11));
            if (report) {
                table->setItem(
                    r, c++,
                    item(baseFigure(amountOf(row.value(QStringLiteral("total_counted_usd"))), b),
                         text, true, 11));
                table->setItem(
                    r, c++,
                    item(baseFigure(amountOf(row.value(QStringLiteral("expected_usd"))), b), text,
                         true, 11));
                const Decimal d = amountOf(row.value(QStringLiteral("difference_usd")));
                table->setItem(r, c++, item(signedBaseFigure(d, b), rowDiffColor(d), true, 11));
            }
            const QString status = statusShown(row);
            table->setItem(r, c++,
                           item(statusBadgeText(status), statusColor(status), false, 11, 600));
        }
        fitTableHeight(table);
        // The click handler gets its own copy of the list, so the row number it receives keeps
        // matching the table it was built with, even if m_rows changes. QList shares its data,
        // which makes the copy cheap.
        const QList<QJsonObject> rows = m_rows;
        openRowsOnClick(table, [this, rows](int r) { showCountDetailsDialog(rows[r]); });
        col->addWidget(table);
    }
    return page.finish();
}

// Asks for a new filter, starting from the present one. Nothing on the page changes until the
// dialog returns a result.
QCoro::Task<> DailyCashCountListPage::showFilterDialog()
{
    QPointer self(this);
    auto *dialog = new TitledCard(this, QStringLiteral("countListFilterDialog"),
                                  QStringLiteral("Filters"), 420);
    QWidget *c = dialog->card();
    std::optional<TilloraDateRange> range;
    // The field is filled in only when both ends are set, and reversed ends are put in order: from
    // the 31st to the 1st becomes the 1st to the 31st.
    if (m_filter.from && m_filter.to)
        range = TilloraDateRange{qMin(*m_filter.from, *m_filter.to),
                                 qMax(*m_filter.from, *m_filter.to)};
    auto *rangeField = new TilloraDateRangeField(QStringLiteral("Date Range"),
                                                 QStringLiteral("Select date range"), range, c);
    rangeField->setObjectName(QStringLiteral("countListRange"));
    const int year = QDate::currentDate().year();
    // In 2030, for example, the field accepts days from 1 January 2028 to 1 January 2032.
    rangeField->setBounds(QDate(year - 2, 1, 1), QDate(year + 2, 1, 1));
    rangeField->setOnCleared([rangeField] { rangeField->setValue(std::nullopt); });
    dialog->column()->addWidget(rangeField);
    // The choices come from the unfiltered list, so picking one status does not remove the others
    // from the next visit.
    QComboBox *status =
        addFilterChoice(dialog, QStringLiteral("Status"), QStringLiteral("All statuses"),
                        statuses(m_all), m_filter.status, QStringLiteral("countListStatus"));
    const auto month = m_month;
    // Just sets the two fields back; the dialog stays open, and the page follows once the choice
    // is applied.
    auto *thisMonthButton = new TilloraButton(
        QStringLiteral("This month"),
        [rangeField, status, month] {
            rangeField->setValue(TilloraDateRange{month.first, month.second});
            status->setCurrentIndex(0);
        },
        TilloraButtonVariant::outline, QString(), c);
    thisMonthButton->setObjectName(QStringLiteral("countListThisMonth"));
    addFilterActions(dialog, thisMonthButton, QStringLiteral("countListApply"));
    // Turns the fields into a filter. With the range cleared, both ends stay unset instead of
    // falling back to the month.
    auto read = [rangeField, status](QDialog *) {
        count_rows::Filter f;
        if (const auto r = rangeField->value()) {
            f.from = r->start;
            f.to = r->end;
        }
        f.status = status->currentData().toString();
        return f;
    };
    QCoro::Task<std::optional<count_rows::Filter>> asked = awaitDialogResult(dialog, read);
    const auto picked = co_await asked;
    // No result means the dialog was left without a choice, and the current filter then stands.
    if (!self || !picked) co_return;
    setFilter(*picked);
}

// Edits the desktop table's text size and columns, starting from the view now in use.
QCoro::Task<> DailyCashCountListPage::showTableViewDialog()
{
    QPointer self(this);
    QList<DailyCashTableViewDialog::Chip> chips;
    for (const QString &key : count_list_settings::fixedKeys())
        chips << DailyCashTableViewDialog::Chip{key,
                                                count_list_settings::label(key, baseCurrency())};
    auto *dialog = new DailyCashTableViewDialog(this, QStringLiteral("Table view"), chips, m_view,
                                                count_list_settings::defaults(),
                                                !m_columns.isEmpty(), QSize(420, 480));
    QCoro::Task<std::optional<DailyCashTableView>> asked =
        awaitDialogResult(dialog, [](DailyCashTableViewDialog *d) { return d->value(); });
    const auto picked = co_await asked;
    if (!self || !picked) co_return;
    setTableView(*picked);
    // Saves the member, not the picked value, and does so after setTableView(), so the clamped
    // scale is what gets stored.
    count_list_settings::save(m_view);
}

// The row is taken by value because the coroutine lives as long as the dialog does. A reference
// would point into the clicked table's list, which a rebuild meanwhile can destroy.
QCoro::Task<> DailyCashCountListPage::showCountDetailsDialog(QJsonObject row)
{
    const bool report = can(kReport);
    const QString b = baseCurrency();
    const QString date = lenient::textForm(row.value(QStringLiteral("date")));
    auto *dialog = new TitledCard(this, QStringLiteral("countDetailsDialog"),
                                  date.isEmpty() ? QStringLiteral("Daily Count") : date, 520);
    // Caps the card at 520 by 620 and keeps a margin in small windows: a given size of 400 by 700
    // allows 368 by 620.
    dialog->setMaximumCardSize([](const QSize &w) {
        return QSize(qMin(520, w.width() - 32), qMin(620, w.height() - 48));
    });
    QWidget *c = dialog->card();
    // The values take their colours from the theme, again after a switch.
    auto line = [&](const QString &name, const QString &value,
                    const module_kit::KitColor &color = module_kit::text) {
        auto *r = new QHBoxLayout;
        r->addWidget(label(name, 13, 500, module_kit::muted, c), 1);
        QLabel *v = label(value, 13, 600, color, c);
        v->setObjectName(QStringLiteral("countDetail_") + name);
        r->addWidget(v);
        dialog->column()->addLayout(r);
    };
    if (report) {
        line(QStringLiteral("Counted"),
             baseFigure(amountOf(row.value(QStringLiteral("total_counted_usd"))), b));
        line(QStringLiteral("Expected"),
             baseFigure(amountOf(row.value(QStringLiteral("expected_usd"))), b));
        const Decimal d = amountOf(row.value(QStringLiteral("difference_usd")));
        // The colour is passed as a function that captures the difference by value, since it can
        // be called again long after this local is gone.
        line(QStringLiteral("Difference"), signedBaseFigure(d, b), [d] { return rowDiffColor(d); });
        line(QStringLiteral("FX"), fxDisplay(row));
    }
    const QString status = statusShown(row);
    line(QStringLiteral("Status"), statusBadgeText(status),
         [status] { return statusColor(status); });
    const QList<QJsonObject> lines = linesOf(row);
    // The bucket lines are figures too, so they need the report right; without it the dialog shows
    // the status alone.
    if (report && !lines.isEmpty()) {
        dialog->column()->addWidget(new TilloraDivider(Qt::Horizontal, 0, c));
        dialog->column()->addWidget(label(QStringLiteral("Buckets"), 14, 600, {}, c));
        for (const QJsonObject &l : lines) {
            const QString ccy = lineCurrency(l);
            const QString name = ccy.isEmpty()
                                     ? lineName(l)
                                     : lineName(l) + QStringLiteral(" (") + ccy + QLatin1Char(')');
            line(name, bucketAmount(amountOf(l.value(QStringLiteral("amount_native"))), ccy, true));
        }
    }
    QCoro::Task<> shown = showDetails(dialog);
    // Nothing of the page is used after this wait, which is why no guarded pointer is kept in this
    // method.
    co_await std::move(shown);
}

// Runs the flow supplied by the page's creator, then reloads. The flow returns no result, so the
// list is fetched again even if no count was made.
QCoro::Task<> DailyCashCountListPage::newCountPressed()
{
    QPointer self(this);
    if (!can(kCreate)) {
        showTilloraWarning(
            this, QStringLiteral("You do not have permission to create Daily Cash counts."));
        co_return;
    }
    // The callback may be empty; pressing the button then amounts to a refresh.
    if (m_onNewCount) {
        QCoro::Task<> flow = m_onNewCount();
        co_await flow;
    }
    // The flow can last long enough for the page to be closed, and load() must not be called on a
    // destroyed page.
    if (!self) co_return;
    QCoro::Task<> again = load();
    co_await again;
}

// Makes the complete export data in one go on the calling thread. exportDataOffThread() puts
// together the same parts but has the rows made elsewhere.
DailyCashCountExport DailyCashCountListPage::exportData() const
{
    DailyCashCountExport data = exportLabels();
    data.rows = exportRows(m_rows, m_columns, baseCurrency());
    return data;
}

// Gathers everything except the rows: it is cheap enough for the window's thread and reads the
// page's members, so it must run there.
DailyCashCountExport DailyCashCountListPage::exportLabels() const
{
    DailyCashCountExport data;
    for (const DailyCashBucketColumn &c : m_columns) {
        QJsonObject b;
        // The key ties a bucket to its entry in bucketTotals, so both must come from the same
        // m_columns.
        b.insert(QStringLiteral("key"), c.key);
        b.insert(QStringLiteral("name"), c.name);
        b.insert(QStringLiteral("ccy"), c.currency);
        data.buckets << b;
    }
    data.bucketTotals = m_bucketTotals;
    data.filtersLabel = filtersLabel(m_filter.status);
    data.rangeLabel = rangeLabel(m_filter.from, m_filter.to);
    const Totals t = totals();
    data.totalCounted = t.counted;
    data.totalDifference = t.difference;
    data.totalExpected = t.expected;
    data.businessName = PreferencesStore::getString(QStringLiteral("business_name"))
                            .value_or(QStringLiteral("Business Name"));
    return data;
}

// Checks the right before the rows, so someone without it is told about the permission and not
// about an empty list. The kind is put into the second message, as in "export as PDF".
bool DailyCashCountListPage::exportAllowed(const QString &kind)
{
    if (!can(kReport)) {
        showTilloraWarning(
            this, QStringLiteral("You do not have permission to export Daily Cash reports."));
        return false;
    }
    // Tests the filtered rows: a filter that matches nothing blocks the export even when m_all has
    // entries.
    if (m_rows.isEmpty()) {
        showTilloraWarning(
            this, QStringLiteral("No filtered rows are available to export as %1.").arg(kind));
        return false;
    }
    return true;
}

// The labels and the copies of the rows, columns and currency are all taken before the first wait,
// so the export is a snapshot that later filtering or reloading cannot alter.
QCoro::Task<DailyCashCountExport> DailyCashCountListPage::exportDataOffThread() const
{
    DailyCashCountExport data = exportLabels();
    // A long list takes a while to turn into export rows: they are made on the thread pool.
    auto making = runPdfWork([rows = m_rows, columns = m_columns, base = baseCurrency()] {
        return exportRows(rows, columns, base);
    });
    // From here on only the local data is touched, not the page, so this can finish after the page
    // has been closed.
    data.rows = co_await making;
    co_return data;
}

// Once started, the export runs on without the page; just the error message needs it.
QCoro::Task<> DailyCashCountListPage::exportPdf()
{
    QPointer self(this);
    if (!exportAllowed(QStringLiteral("PDF"))) co_return;
    try {
        QCoro::Task<DailyCashCountExport> making = exportDataOffThread();
        DailyCashCountExport data = co_await making;
        QCoro::Task<> exported = exportDailyCashPdf(std::move(data));
        co_await exported;
    } catch (const std::exception &e) {
        // The pointer is tested because the failure may arrive after the page was closed, and
        // there is then nothing to show the message on.
        if (self) showTilloraError(self, QString::fromUtf8(e.what()));
    }
}

// Takes the same steps as exportPdf(), but hands the page to the writer as well, read after the
// rows are made so that it is null if the page has closed by then.
QCoro::Task<> DailyCashCountListPage::exportExcel()
{
    QPointer self(this);
    if (!exportAllowed(QStringLiteral("Excel"))) co_return;
    try {
        QCoro::Task<DailyCashCountExport> making = exportDataOffThread();
        DailyCashCountExport data = co_await making;
        // A page closed meanwhile gets no toast; the file is still written and opened.
        QCoro::Task<> exported = exportDailyCashExcel(self.data(), std::move(data));
        co_await exported;
    } catch (const std::exception &e) {
        if (self) showTilloraError(self, QString::fromUtf8(e.what()));
    }
}

} // namespace mirvanto
