/*
 * Every visible part of the page is drawn from members: loads, filter changes and exports set
 * them, then render() replaces the sidebar entries, the header and the scrolled body.
 * loadInitial() reads the list, the branches and the permissions, settles on a key and hands over
 * to loadReport(), which sidebar and filter changes run again later. After an await, the
 * coroutines check a QPointer to the page before they touch it. Report and permission reads also
 * check a ticket, so a reply overtaken by a newer read changes nothing. Failures become text
 * through message() and end in the error panel or a snack bar.
 */
#include "features/admin/reports/reports_page.h"

#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_content.h"
#include "features/admin/reports/reports_ui.h"
#include "platform/navigator.h"
#include "platform/save_bytes.h"
#include "platform/user_facing_error.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_field.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace mirvanto {

namespace ui = reports_ui;
using namespace report_reply;

namespace {

// The one report shown without the docked sidebar; sidebarDocked() compares the selected key with
// it.
const QString kGeneralLedger = QStringLiteral("general-ledger");

// Only a JSON true counts. A missing field, null, 1 or the string "true" leaves the report locked
// in the sidebar and passed over when loadInitial() picks a key.
bool isAvailable(const QJsonObject &report)
{
    const QJsonValue v = report.value(QLatin1String("available"));
    return v.isBool() && v.toBool();
}

QString keyOf(const QJsonObject &report)
{
    return textOf(report.value(QLatin1String("key")));
}

// The error panel: the message and "Retry" in one row from 560 px, else Retry under it.
class ErrorPanel : public QFrame
{
public:
    ErrorPanel(const QString &message, std::function<void()> retry, QWidget *parent = nullptr)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("reportsErrorPanel"));
        // The sheet comes from a lambda, so the danger colour is read when the sheet is made
        // rather than fixed beforehand. HexArgb is needed because plain name() drops the alpha,
        // which would turn both faded colours opaque.
        module_kit::themedSheet(this, [] {
            const QColor danger = theme_role::danger();
            return QStringLiteral("QFrame#reportsErrorPanel { background: %1; border: 1px solid "
                                  "%2; border-radius: 16px; }")
                .arg(ui::fade(danger, 0.08).name(QColor::HexArgb),
                     ui::fade(danger, 0.18).name(QColor::HexArgb));
        });
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(12, 12, 12, 12);
        m_layout->setSpacing(12);
        auto *text = new QHBoxLayout;
        text->setSpacing(10);
        text->addWidget(ui::glyph(QStringLiteral("error_outline"), theme_role::danger(), 22, this),
                        0, Qt::AlignTop);
        auto *label = ui::label(message, 14, 500, {}, this);
        label->setObjectName(QStringLiteral("reportsErrorText"));
        label->setWordWrap(true);
        text->addWidget(label, 1);
        m_layout->addLayout(text, 1);
        m_retry = new TilloraButton(QStringLiteral("Retry"), std::move(retry),
                                    TilloraButtonVariant::outline, QStringLiteral("refresh"), this);
        m_retry->setObjectName(QStringLiteral("reportsRetryButton"));
        m_retry->setButtonHeight(36);
        m_layout->addWidget(m_retry, 0, Qt::AlignVCenter);
    }

protected:
    // Direction, spacing and the button's alignment have to change together: in a column
    // AlignVCenter says nothing about the horizontal side, so the button needs AlignRight there. A
    // width of 560 gives the row, 559 the column.
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        const bool row = width() >= 560;
        m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_layout->setSpacing(row ? 12 : 8);
        m_layout->setAlignment(m_retry, row ? Qt::AlignVCenter : Qt::AlignRight);
    }

private:
    QBoxLayout *m_layout = nullptr;
    TilloraButton *m_retry = nullptr;
};

} // namespace

// Builds the lasting shell, currency scope around frame around scroll area, which has to exist
// before the first render() because that fills the frame and the scroll area. Header, sidebar
// entries and body are replaced on later renders; these three stay.
ReportsPage::ReportsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsPage"));
    const QDate today = QDate::currentDate();
    // The period starts as the month to date: opened on 17 May it runs from 1 May to 17 May, and
    // on the first of a month it is that single day.
    m_start = QDate(today.year(), today.month(), 1);
    m_end = today;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scope = new TilloraCurrencyDisplayScope(nullptr, this);
    outer->addWidget(m_scope);

    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("reports");
    options.sidebarTitle = QStringLiteral("Reporting");
    options.wideBreakpoint = kWideFrom;
    options.sidebarWidth = kSidebarWidth;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    m_scope->setChild(m_frame);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("reportsBody"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_frame->setContent(m_scroll);

    // Crossing the wide breakpoint affects only the header (title, subtitle, menu button) and the
    // sidebar, so the body is left as it is.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] {
        rebuildHeader();
        rebuildSidebar();
    });
    // The report content is built from the scope's data as it stands at that moment, so a currency
    // change needs a new body.
    connect(m_scope, &TilloraCurrencyDisplayScope::changed, this, [this] { render(); });
    followTheme(this, [this] { render(); });
    render();
    QPointer<ReportsPage> self(this);
    // The first load waits for the event loop, so the constructor returns first. Until then the
    // page shows the loading panel, since m_loading starts out true.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadInitial();
    });
}

ReportsPage::~ReportsPage() = default;

// Turns an exception into text for the user by rethrowing it and letting the catch order choose.
// HttpFailure must come before std::exception, or a failure derived from the latter would lose its
// status and body. A null pointer, an unknown exception type or a blank text ends at the general
// sentence on the last line.
QString ReportsPage::message(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // The server's own "detail" wins over the status texts, so a 403 with a detail shows that
        // detail, and one without it shows the permission sentence.
        if (failure.body().isObject()) {
            const QString detail =
                textOf(failure.body().toObject().value(QLatin1String("detail"))).trimmed();
            if (!detail.isEmpty()) return detail;
        }
        if (failure.status() == 403)
            return QStringLiteral("You do not have permission to open this report.");
        if (failure.status() >= 500)
            return QStringLiteral("This report could not be loaded. Please retry.");
        if (failure.isNetworkError())
            return QStringLiteral("Unable to connect to the server. Check your connection and "
                                  "retry.");
        return QStringLiteral("Unable to load this report. Please retry.");
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        if (const auto *own = dynamic_cast<const UserFacingError *>(&e)) text = own->message();
        // Cuts the first "Exception: ", 11 characters with its space: "Exception: timed out"
        // becomes "timed out".
        const qsizetype at = text.indexOf(QLatin1String("Exception: "));
        if (at >= 0) text.remove(at, 11);
        text = text.trimmed();
        if (!text.isEmpty()) return text;
    } catch (...) {
    }
    return QStringLiteral("Unable to load report.");
}

// All three conditions are needed: readPermissions() leaves the old snapshot in place while it
// reads again, and the state check keeps that snapshot from granting anything meanwhile.
bool ReportsPage::canExportReports() const
{
    return m_permissionsState == Permissions::Loaded && m_permissions &&
           m_permissions->can(QStringLiteral("reports.export"));
}

// Prefers the title in the loaded report, then the one in the list, which covers the time when the
// report is still loading or has failed.
QString ReportsPage::reportTitle() const
{
    if (m_report) {
        const QString title =
            textOf(asMap(m_report->value(QLatin1String("report"))).value(QLatin1String("title")));
        if (!title.isEmpty()) return title;
    }
    for (const QJsonObject &report : m_reports)
        if (keyOf(report) == m_selectedKey) {
            const QString title = textOf(report.value(QLatin1String("title")));
            if (!title.isEmpty()) return title;
            // The first entry with the selected key decides; if its title is empty, the general
            // title is used.
            break;
        }
    return QStringLiteral("Reports");
}

// Takes the branch name from the loaded reply's filters, not from the combo box, so it names the
// branch the server reported on. A missing or null name reads as all branches.
QString ReportsPage::branchName() const
{
    if (m_report) {
        const QJsonValue filters = m_report->value(QLatin1String("filters"));
        const QJsonValue name = asMap(filters).value(QLatin1String("branch_name"));
        if (filters.isObject() && !name.isUndefined() && !name.isNull()) return textOf(name);
    }
    return QStringLiteral("All allowed branches");
}

QList<QJsonObject> ReportsPage::summaryRows() const
{
    if (!m_report) return {};
    // At most the first eight rows are shown: of 11 rows the last three are dropped, while three
    // rows stay three.
    return asRows(m_report->value(QLatin1String("summary"))).mid(0, 8);
}

QList<QJsonObject> ReportsPage::sections() const
{
    if (!m_report) return {};
    return asRows(m_report->value(QLatin1String("sections")));
}

QCoro::Task<> ReportsPage::readPermissions()
{
    QPointer<ReportsPage> self(this);
    // Each read takes a new ticket, so when two overlap only the later one may set the result.
    const int ticket = m_permissionReads.next();
    m_permissionsState = Permissions::Loading;
    std::optional<EmployeePermissionSnapshot> snapshot;
    try {
        // A throw leaves the snapshot empty, which counts as Failed below. Nothing escapes, so
        // callers may start this read without awaiting it.
        auto current = EmployeePermissionsService::current();
        snapshot = co_await current;
    } catch (...) {
    }
    if (!self || !m_permissionReads.isCurrent(ticket)) co_return;
    m_permissions = snapshot;
    m_permissionsState = snapshot ? Permissions::Loaded : Permissions::Failed;
    // During the first load no redraw is needed here, because loadInitial() renders once all its
    // reads are in.
    if (!m_loading) render();
}

// Loads what the page needs before any report can be asked for. On failure m_listLoaded is not
// set, so after a failed first load retry() comes back here instead of to loadReport().
QCoro::Task<> ReportsPage::loadInitial()
{
    QPointer<ReportsPage> self(this);
    m_loading = true;
    m_error.reset();
    render();
    // The three reads run together; the permission read never fails the page.
    auto reportsTask = m_api.reports();
    auto branchesTask = m_api.branches();
    auto permissionsTask = readPermissions();
    std::exception_ptr failure;
    QList<QJsonObject> reports;
    QList<QJsonObject> branches;
    // Every task is awaited even after one has failed, and the first failure is the one shown.
    // Until the check of self below, only locals of the coroutine are touched, so the page may be
    // closed during any of these waits.
    try {
        reports = co_await reportsTask;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        branches = co_await branchesTask;
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    co_await permissionsTask;
    if (!self) co_return;
    if (failure) {
        m_error = message(failure);
        m_loading = false;
        render();
        co_return;
    }
    // The current key is kept if it is among the available reports. Otherwise the first available
    // one is taken, or the first of the list if all are locked; an empty list leaves the key
    // alone. With "a" locked, "b" available and "profit-loss" selected but not listed, the key
    // becomes "b".
    QString key = m_selectedKey;
    QList<QJsonObject> available;
    for (const QJsonObject &report : reports)
        if (isAvailable(report)) available.push_back(report);
    if (!available.isEmpty()) {
        bool kept = false;
        for (const QJsonObject &report : available)
            kept = kept || keyOf(report) == key;
        if (!kept) key = keyOf(available.first());
    } else if (!reports.isEmpty()) {
        key = keyOf(reports.first());
    }
    m_reports = reports;
    m_branches = branches;
    m_selectedKey = key;
    m_listLoaded = true;
    m_loading = false;
    render();
    auto first = loadReport();
    co_await first;
}

// Reads the selected report for the current filters. A failure sets m_error and leaves m_report,
// so the last report stays on screen under the error panel.
QCoro::Task<> ReportsPage::loadReport()
{
    QPointer<ReportsPage> self(this);
    // Quick filter changes can leave several requests running; the ticket lets only the newest
    // reply be shown, whatever order they arrive in.
    const int ticket = m_reportLoads.next();
    m_loadingReport = true;
    m_error.reset();
    render();
    ReportsQuery query{m_branchId, m_start, m_end};
    try {
        auto reading = m_api.report(m_selectedKey, query);
        QJsonObject reply = co_await reading;
        // An overtaken load returns without clearing m_loadingReport: the flag now belongs to the
        // newer load, and clearing it would enable the filters too early.
        if (!self || !m_reportLoads.isCurrent(ticket)) co_return;
        m_report = std::move(reply);
    } catch (...) {
        if (!self || !m_reportLoads.isCurrent(ticket)) co_return;
        m_error = message(std::current_exception());
    }
    m_loadingReport = false;
    render();
}

QCoro::Task<> ReportsPage::retry()
{
    // Started but not awaited, so the report does not wait for it. If loadInitial() follows, it
    // starts a permission read of its own, and the ticket makes this one void.
    if (m_permissionsState == Permissions::Failed) readPermissions();
    // Without a report to ask for, the list is read again.
    if (!m_listLoaded || m_selectedKey.isEmpty()) {
        auto again = loadInitial();
        co_await again;
    } else {
        auto again = loadReport();
        co_await again;
    }
}

// Choosing the report already shown does nothing; reloading it goes through retry().
void ReportsPage::selectReport(const QString &key)
{
    if (key.isEmpty() || key == m_selectedKey) return;
    if (m_frame->isDrawerOpen()) m_frame->closeDrawer();
    m_selectedKey = key;
    // The old report must go before the next render, as render() would otherwise build its data
    // under the new key.
    m_report.reset();
    m_error.reset();
    rebuildSidebar();
    // Nobody awaits this task, so a failed request has to be dealt with inside loadReport(), which
    // turns it into m_error.
    loadReport();
}

QCoro::Task<> ReportsPage::setDateRange(QDate start, QDate end)
{
    m_start = start;
    m_end = end;
    auto again = loadReport();
    co_await again;
}

// An empty value asks for all branches the user may see.
void ReportsPage::setBranch(std::optional<qint64> branch)
{
    m_branchId = branch;
    loadReport();
}

// Fetches the file, then saves it. The right to export is checked here too, because this method is
// public and can be called without the buttons. Whether fetching or saving fails, the text goes to
// a snack bar and the loaded report stays untouched.
QCoro::Task<> ReportsPage::exportReport(QString format)
{
    QPointer<ReportsPage> self(this);
    if (!canExportReports()) {
        snack(QStringLiteral("You do not have permission to export reports."), true);
        co_return;
    }
    // One export at a time, of either format; a second call ends silently.
    if (m_exportingExcel || m_exportingPdf) co_return;
    // Any format other than "pdf" uses the Excel flag. The same choice clears the flag after the
    // try block, on success and on failure alike, or both buttons would stay without an action.
    const bool pdf = format == QLatin1String("pdf");
    (pdf ? m_exportingPdf : m_exportingExcel) = true;
    render();
    // Copies the filters at the start, so changing them while the export runs does not alter the
    // file being made.
    ReportsQuery query{m_branchId, m_start, m_end};
    try {
        auto exporting = m_api.exportReport(m_selectedKey, query, format);
        ReportsExport file = co_await exporting;
        if (!self) co_return;
        // An empty reply is no file: nothing is saved and nothing is said to be exported.
        if (file.bytes.isEmpty())
            throw UserFacingError(QStringLiteral("The server sent an empty file. Please retry."));
        auto saving = saveBytes(file.bytes, file.fileName);
        co_await saving;
        if (!self) co_return;
        snack(pdf ? QStringLiteral("PDF report downloaded.") : QStringLiteral("Report exported."));
    } catch (...) {
        // Without the page there is nowhere to show the text and no flag left to clear.
        if (!self) co_return;
        snack(message(std::current_exception()), true);
    }
    (pdf ? m_exportingPdf : m_exportingExcel) = false;
    render();
}

void ReportsPage::goHome()
{
    if (Navigator *outer = Navigator::of(this)) outer->replaceAll(AppRoutes::kAdmin);
}

// F5 acts like the refresh button and, like it, only when no load is running; during a load it
// goes to the base class as other keys do.
void ReportsPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && !m_loading && !m_loadingReport) {
        retry();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReportsPage::snack(const QString &text, bool error)
{
    showTilloraSnackBar(this, tilloraSnackBar(text, error));
}

bool ReportsPage::sidebarDocked() const
{
    // Both rebuildSidebar() and rebuildHeader() rely on this answer: whenever the sidebar is
    // hidden after loading, the header has to offer the drawer, or no other report could be
    // reached.
    return !m_loading && m_selectedKey != kGeneralLedger;
}

// While the list loads there are no entries at all. The callbacks hold a QPointer and their own
// copy of the key, so they depend neither on the page's lifetime nor on the list they were made
// from.
void ReportsPage::rebuildSidebar()
{
    QPointer<ReportsPage> self(this);
    QList<TilloraSidebarItem> items;
    if (!m_loading) {
        for (const QJsonObject &report : m_reports) {
            const QString key = keyOf(report);
            const bool available = isAvailable(report);
            QString title = textOf(report.value(QLatin1String("title")));
            if (title.isEmpty()) title = QStringLiteral("Report");
            std::function<void()> onTap;
            if (available)
                onTap = [self, key] {
                    if (self) self->selectReport(key);
                };
            else
                onTap = [] {};
            items.append(sidebarItem(available ? reportIcon(key) : QStringLiteral("lock_outline"),
                                     title, onTap, key == m_selectedKey));
        }
        items.append(sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self] {
            if (self) self->goHome();
        }));
    }
    m_frame->setEntries(items);
    m_frame->setSidebarHidden(!sidebarDocked());
}

// Callbacks left empty mean the action is not offered: no refresh during a load, and no menu while
// the sidebar is docked in a wide frame. With "general-ledger" selected the menu is there even
// when wide.
void ReportsPage::rebuildHeader()
{
    TilloraModuleHeader::Fields fields;
    fields.title = QStringLiteral("Reporting");
    fields.desktop = m_frame->isWide();
    // A narrow frame has no docked sidebar marking the selected report, so its title goes under
    // the heading.
    if (!fields.desktop) fields.subtitle = reportTitle();
    const bool drawer = !m_loading && (!m_frame->isWide() || !sidebarDocked());
    if (drawer) {
        QPointer<TilloraModuleFrame> frame(m_frame);
        fields.onMenu = [frame] {
            if (frame) frame->openDrawer();
        };
    }
    if (!m_loading && !m_loadingReport) {
        QPointer<ReportsPage> self(this);
        fields.onRefresh = [self] {
            if (self) self->retry();
        };
    }
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("reportsHeader"));
    m_frame->setHeader(header);
}

// Built anew on each render from the page's members, so every choice must be stored there before
// render() runs or it is lost.
QWidget *ReportsPage::filtersPanel()
{
    auto *panel = ui::box(QStringLiteral("reportsFilters"), 16);
    auto *flow = new TilloraFlowLayout(panel, 8);
    flow->setContentsMargins(12, 12, 12, 12);
    QPointer<ReportsPage> self(this);
    // With a single branch there is nothing to choose; the date field then takes some of the room.
    const bool branchShown = m_branches.size() > 1;

    auto *range =
        new TilloraDateRangeField(QStringLiteral("Date Range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{m_start, m_end}, panel);
    range->setObjectName(QStringLiteral("reportsDateRange"));
    const int year = QDate::currentDate().year();
    // Whole years around today: in 2025 the range runs from 1 January 2017 to 31 December 2029.
    range->setBounds(QDate(year - 8, 1, 1), QDate(year + 4, 12, 31));
    range->setFieldEnabled(!m_loadingReport);
    range->setFixedWidth(branchShown ? 330 : 360);
    connect(range, &TilloraDateRangeField::rangeChanged, this,
            [self](const TilloraDateRange &picked) {
                if (self) self->setDateRange(picked.start, picked.end);
            });
    flow->addWidget(range);

    if (branchShown) {
        auto *branch = new QComboBox(panel);
        branch->setObjectName(QStringLiteral("reportsBranchFilter"));
        styleTilloraInput(branch);
        branch->setFixedWidth(310);
        branch->setMinimumHeight(44);
        branch->setMaxVisibleItems(9);
        branch->addItem(TilloraIcons::icon(QStringLiteral("storefront"), ui::muted(), 18),
                        QStringLiteral("All allowed branches"), QVariant());
        for (const QJsonObject &row : m_branches) {
            const QJsonValue id = row.value(QLatin1String("id"));
            // The id may arrive as a number or as text. JSON numbers are read as doubles, so 12
            // passes the whole-number test and 12.5 does not; " 12 " parses to 12, while "12a"
            // leaves the value empty.
            std::optional<qint64> value;
            if (id.isDouble() && id.toDouble() == double(qint64(id.toDouble())))
                value = qint64(id.toDouble());
            else if (id.isString()) {
                bool ok = false;
                const qint64 parsed = id.toString().trimmed().toLongLong(&ok);
                if (ok) value = parsed;
            }
            QString name = textOf(row.value(QLatin1String("name")));
            if (name.isEmpty()) name = QStringLiteral("Branch");
            branch->addItem(TilloraIcons::icon(QStringLiteral("storefront"), ui::muted(), 18), name,
                            value ? QVariant(*value) : QVariant());
            // The combo box is new, so the selection is restored from m_branchId; count() - 1 is
            // the row just added. Without a match the first row, all branches, stays current.
            if (value && m_branchId == value) branch->setCurrentIndex(branch->count() - 1);
        }
        branch->setEnabled(!m_loadingReport);
        // activated comes only from the user's pick, not from setCurrentIndex(), so restoring the
        // selection starts no load. Picking the current row again does emit it, and so reloads the
        // report.
        connect(branch, &QComboBox::activated, this, [self, branch](int index) {
            if (!self) return;
            const QVariant v = branch->itemData(index);
            // The first row carries an invalid QVariant, which becomes an empty branch here.
            self->setBranch(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
        });
        flow->addWidget(branch);
    }

    // The rights are false while they are still being read, so the buttons say "Locked" until a
    // snapshot with the right has arrived.
    const bool allowed = canExportReports();
    const bool busy = m_exportingExcel || m_exportingPdf;
    std::function<void()> onExcel;
    std::function<void()> onPdf;
    // A running export takes the callback from both buttons, but only its own button shows the
    // loading state.
    if (allowed && !busy) {
        onExcel = [self] {
            if (self) self->exportReport(QStringLiteral("excel"));
        };
        onPdf = [self] {
            if (self) self->exportReport(QStringLiteral("pdf"));
        };
    }
    auto *excel = new TilloraButton(
        allowed ? QStringLiteral("Export Excel") : QStringLiteral("Export Locked"), onExcel,
        TilloraButtonVariant::secondary, QStringLiteral("download"), panel);
    excel->setObjectName(QStringLiteral("reportsExportExcel"));
    excel->setLoading(m_exportingExcel);
    flow->addWidget(excel);
    auto *pdf = new TilloraButton(
        allowed ? QStringLiteral("Download PDF") : QStringLiteral("PDF Locked"), onPdf,
        TilloraButtonVariant::secondary, QStringLiteral("picture_as_pdf"), panel);
    pdf->setObjectName(QStringLiteral("reportsExportPdf"));
    pdf->setLoading(m_exportingPdf);
    flow->addWidget(pdf);

    // Offered only after a failed read. A user whose snapshot simply lacks the right does not see
    // it, as asking again is meant for unread rights.
    if (m_permissionsState == Permissions::Failed) {
        auto *again = new TilloraButton(
            QStringLiteral("Check export rights"),
            [self] {
                if (self) self->readPermissions();
            },
            TilloraButtonVariant::ghost, QStringLiteral("refresh"), panel);
        again->setObjectName(QStringLiteral("reportsPermissionRetry"));
        again->setToolTip(QStringLiteral("Your export rights could not be read."));
        flow->addWidget(again);
    }
    return panel;
}

QWidget *ReportsPage::errorPanel(const QString &text)
{
    QPointer<ReportsPage> self(this);
    return new ErrorPanel(text, [self] {
        if (self) self->retry();
    });
}

// Draws the whole page from its members; any change of state that should be seen has to be
// followed by a call. The new body is filled completely before it replaces the old one.
void ReportsPage::render()
{
    rebuildSidebar();
    rebuildHeader();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("reportsBodyContent"));
    body->setStyleSheet(QStringLiteral("QWidget#reportsBodyContent { background: transparent; }"));
    auto *layout = new QVBoxLayout(body);
    // A width of 719 gives the 14 px inset; 720, or a width still at zero, gives 20.
    const int inset = width() > 0 && width() < kCompactBelow ? 14 : 20;
    layout->setContentsMargins(inset, 8, inset, 28);
    layout->setSpacing(0);
    // The old content lives on until its deferred deletion, so the pointer is cleared by hand;
    // content() then returns nullptr unless a report is built below.
    m_content = nullptr;
    if (m_loading) {
        layout->addWidget(new TilloraLoadingPanel(QStringLiteral("Loading reports..."), 160, body));
    } else {
        layout->addWidget(filtersPanel());
        if (m_loadingReport) {
            layout->addSpacing(12);
            auto *bar = new TilloraLoadingBar(3, std::nullopt, body);
            bar->setObjectName(QStringLiteral("reportsLoadingBar"));
            layout->addWidget(bar);
        }
        if (m_error) {
            layout->addSpacing(12);
            layout->addWidget(errorPanel(*m_error));
        }
        // Independent of the loading bar and the error, so a report already loaded stays visible
        // while its successor is fetched.
        if (m_report) {
            layout->addSpacing(16);
            m_content = report_content::build(m_selectedKey, summaryRows(), sections(), m_start,
                                              m_end, branchName(), m_scope->data());
            m_content->setParent(body);
            layout->addWidget(m_content);
        }
    }
    layout->addStretch();
    // The position is read before the old body is taken out and set again after the new one is in,
    // so a redraw does not jump to the top. If the new range is shorter, the scroll bar limits the
    // value.
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the old body at once, yet render() may be running from a signal of
    // a field or button inside it. Taking it out first and using deleteLater() lets that handler
    // finish. On the first render there is no old body.
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_scroll->setWidget(body);
    m_scroll->verticalScrollBar()->setValue(scroll);
}

// With no parent given, the caller owns the page.
QWidget *createReportsPage(QWidget *parent)
{
    return new ReportsPage(parent);
}

} // namespace mirvanto
