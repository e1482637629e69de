/*
 * Shows the closing report of one period across the whole window and exports it as an Excel file.
 * build() makes the header and an empty list, then a set of steps that makeNextPanel() runs one at
 * a time to fill it. A new theme or a crossed width limit calls build() again, and a round number
 * stops the timers of the earlier body. The export state lives in the dialog, so refreshExport()
 * can put it back on a rebuilt header.
 */
#include "features/admin/accounting/accounting_report_dialog.h"

#include "core/network/error_message.h"
#include "features/admin/accounting/accounting_report_details.h"
#include "features/admin/accounting/accounting_ui.h"
#include "platform/dialogs.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace mirvanto {

namespace ui = accounting_ui;
namespace rep = accounting_report;

// m_base is worked out from m_report, as the parameter has been moved from by then, so m_report
// has to be initialised first. The two layout flags must be set before build(), which reads them.
AccountingReportDialog::AccountingReportDialog(QWidget *context, AccountingPeriod period,
                                               AccountingClosingReport report, QString baseCurrency)
    : TilloraDialogShell(context)
    , m_period(std::move(period))
    , m_report(std::move(report))
    , m_base(rep::baseOf(m_report, baseCurrency))
{
    setObjectName(QStringLiteral("accountingReportDialog"));
    m_service.setBaseCurrency(m_base);
    setCardRadius(0);
    setCardColor(ui::surface());
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) { return window; });
    m_compact = hostSize().width() < kCompactBelow;
    // 48 stands for the list's left and right margins of 24 each, so the limit is compared with
    // the width left for the panels.
    m_sideBySide = hostSize().width() - 48 >= kSideBySideFrom;
    build();
    // A report holds nothing typed: a new theme paints it again whole.
    followTheme(this, [this] {
        setCardColor(ui::surface());
        build();
    });
}

void AccountingReportDialog::resizeEvent(QResizeEvent *event)
{
    TilloraDialogShell::resizeEvent(event);
    const bool compact = event->size().width() < kCompactBelow;
    const bool side = event->size().width() - 48 >= kSideBySideFrom;
    // Resizing within the same layout keeps the panels and the scroll position; only a crossed
    // limit is worth making them all again.
    if (compact != m_compact || side != m_sideBySide) {
        m_compact = compact;
        m_sideBySide = side;
        build();
    }
}

void AccountingReportDialog::build()
{
    // Hidden at once so that the old body takes no room in the card's layout, but deleted later,
    // since a rebuild may start while an event of the old widgets is still being handled.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // The card's layout is made once and serves each later body, as a widget cannot take a second
    // layout while it has one.
    if (!card()->layout()) {
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
    }
    m_body = new QWidget(card());
    m_body->setObjectName(QStringLiteral("accountingReportBody"));
    card()->layout()->addWidget(m_body);
    // The new body shows a turn later, as a layout shows what it is given: a card measured
    // before then (a refit for the window's new size) counted neither body and came out a
    // strip. It is measured again once the body shows.
    if (isVisible())
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self) self->refit();
        });
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(m_compact ? 12 : 20, 14, m_compact ? 8 : 16, 12);
    header->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(ui::label(QStringLiteral("Accounting Period Report"), m_compact ? 20 : 24,
                                700, {}, m_body));
    auto *subtitle = ui::label(QStringLiteral("Detailed closing report for ") + m_period.name +
                                   QStringLiteral("."),
                               13, 400, ui::muted, m_body);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    QPointer self(this);
    // Both are cleared because they may point into the old body. Just one is set below, and
    // refreshExport() tests each before using it.
    m_exportButton = nullptr;
    m_exportIcon = nullptr;
    if (m_compact) {
        m_exportIcon = new TilloraIconButton(
            QStringLiteral("download"), QStringLiteral("Export Excel"),
            [self] {
                if (self) self->exportExcel();
            },
            m_body);
        m_exportIcon->setObjectName(QStringLiteral("exportExcelIcon"));
        header->addWidget(m_exportIcon, 0, Qt::AlignTop);
    } else {
        m_exportButton = new TilloraButton(
            QStringLiteral("Export Excel"),
            [self] {
                if (self) self->exportExcel();
            },
            TilloraButtonVariant::outline, QStringLiteral("download"), m_body);
        m_exportButton->setObjectName(QStringLiteral("exportExcelButton"));
        m_exportButton->setButtonHeight(40);
        header->addWidget(m_exportButton, 0, Qt::AlignTop);
    }
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close report"), [this] { accept(); }, m_body);
    close->setObjectName(QStringLiteral("closeReportButton"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    QWidget *divider = module_kit::divider(m_body);
    column->addWidget(divider);

    auto *scroll = new ui::FillScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("accountingReportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *panels = new QVBoxLayout(list);
    const int margin = m_compact ? 12 : 24;
    panels->setContentsMargins(margin, 14, margin, 24);
    panels->setSpacing(12);
    panels->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // A rebuild during an export makes a fresh button; this gives it the running state again.
    refreshExport();

    // The panels are made one an event-loop turn, in order, each put in above the stretch: a
    // period's report makes hundreds of widgets, which in one go would hold the window frozen.
    const auto open = [self](AccountingReportTab tab) {
        if (self) self->showDetailedReport(tab);
    };
    // With only the stretch in the list the count is 1, so the first panel goes to index 0; with
    // three items above it the count is 4 and the next goes to 3.
    const auto add = [panels](QWidget *panel) { panels->insertWidget(panels->count() - 1, panel); };
    // The steps hold bare pointers into this body, so they may run only while it is the current
    // one. Their order matters: the financial position looks for the row made by the step before
    // it.
    m_panelSteps = {
        [this, add, list] { add(rep::periodBar(m_period, m_report, !m_compact, list)); },
        [this, add, list] { add(rep::kpiRow(m_report, m_base, list)); },
        [this, add, panels, list, open] {
            QWidget *profit = rep::profitAndLossPanel(
                m_report, m_base, [open] { open(AccountingReportTab::profitLoss); }, list);
            // m_sideBySide changes only together with a call to build(), which replaces the steps,
            // so this step and the next agree on the layout.
            if (!m_sideBySide) return add(profit);
            auto *row = new QHBoxLayout;
            // The next step finds the row by this name, so both strings must match.
            row->setObjectName(QStringLiteral("accountingReportStatements"));
            row->setSpacing(12);
            // Shares the row 7 to 5 with the financial position: of 1212 px, 12 are spacing,
            // leaving 700 and 500 if both panels can shrink that far.
            row->addWidget(profit, 7, Qt::AlignTop);
            panels->insertLayout(panels->count() - 1, row);
        },
        [this, add, list, open] {
            QWidget *position = rep::financialPositionPanel(m_report, m_base, open, list);
            if (!m_sideBySide) return add(position);
            auto *row =
                list->findChild<QHBoxLayout *>(QStringLiteral("accountingReportStatements"));
            row->addWidget(position, 5, Qt::AlignTop);
        },
        [this, add, list] { add(rep::dailySalesTrendPanel(m_report, list)); },
        [this, add, list] { add(rep::activityPanel(m_report, m_base, list)); },
        [this, add, panels, list, open] {
            add(rep::auditPanel(
                m_period, m_report, [open] { open(AccountingReportTab::audit); }, list));
            if (m_report.legacyActivityRecalculated) {
                // Adds -4 to the layout's spacing of 12, which brings the note to 8 px below the
                // audit panel.
                panels->insertSpacing(panels->count() - 1, 8 - 12);
                add(ui::noteBox(QStringLiteral("This legacy period uses its saved closing "
                                               "balances and recalculated activity details."),
                                ui::kAmber, QStringLiteral("history"), list));
            }
        },
    };
    m_panelsMade = 0;
    // If round 1 has made three panels when a resize starts round 2, the timer still waiting from
    // round 1 finds a different number and stops, while round 2 begins at its own first step.
    ++m_buildRound;
    makeNextPanel(m_buildRound);
}

void AccountingReportDialog::makeNextPanel(int round)
{
    if (round != m_buildRound || m_panelsMade >= int(m_panelSteps.size())) return;
    // Moved out first: a step that rebuilds the body replaces the makers.
    const std::function<void()> step = std::move(m_panelSteps[size_t(m_panelsMade++)]);
    step();
    // On a timer rather than a posted call: the posted calls of two panels can be delivered
    // with nothing served between them, which would hold the window for both.
    if (m_panelsMade < int(m_panelSteps.size()))
        QTimer::singleShot(1, this, [this, round] { makeNextPanel(round); });
}

// Brings whichever export control exists in line with m_exporting. During an export the handler is
// empty, so a press does nothing.
void AccountingReportDialog::refreshExport()
{
    QPointer self(this);
    if (m_exportButton) {
        m_exportButton->setLoading(m_exporting);
        m_exportButton->setOnPressed(m_exporting ? std::function<void()>() : [self] {
            if (self) self->exportExcel();
        });
    }
    if (m_exportIcon)
        m_exportIcon->setOnPressed(m_exporting ? std::function<void()>() : [self] {
            if (self) self->exportExcel();
        });
}

QCoro::Task<> AccountingReportDialog::exportExcel()
{
    // The flag is tested and set before the first wait, so a second call cannot get in between and
    // start another export.
    if (m_exporting) co_return;
    QPointer self(this);
    m_exporting = true;
    refreshExport();
    // The request and the writing go on when the dialog is closed meanwhile.
    const AccountingPeriodsService service = m_service;
    const qint64 id = m_period.id;
    try {
        QCoro::Task<AccountingReportExport> fetching = service.exportExcel(id);
        const AccountingReportExport file = co_await std::move(fetching);
        QCoro::Task<QString> saving = saveBytes(file.bytes, file.fileName);
        const QString path = co_await std::move(saving);
        // The file is already written at this point; without the dialog, only the message and the
        // state are left out.
        if (!self) co_return;
        m_savedPath = path;
        TilloraSnackBar bar = tilloraSnackBar(QStringLiteral("Accounting report downloaded."));
        bar.durationMs = 4000;
        showTilloraSnackBar(this, bar);
    } catch (...) {
        if (!self) co_return;
        showTilloraSnackBar(
            this, tilloraSnackBar(
                      failureOwnText(std::current_exception(),
                                     QStringLiteral("Unable to export accounting period report.")),
                      true));
    }
    // Reached after success and after failure alike, so the export can be started again.
    m_exporting = false;
    refreshExport();
}

QCoro::Task<> AccountingReportDialog::showDetailedReport(AccountingReportTab tab)
{
    QCoro::Task<> showing = showAccountingDetailDialog(this, tab, m_period, m_report, m_base);
    co_await std::move(showing);
}

// The returned task finishes when awaitDialog() does. The arguments are moved on into the dialog,
// which keeps its own period and report for rebuilding.
QCoro::Task<> AccountingReportDialog::present(QWidget *context, AccountingPeriod period,
                                              AccountingClosingReport report, QString baseCurrency)
{
    co_await awaitDialog(new AccountingReportDialog(context, std::move(period), std::move(report),
                                                    std::move(baseCurrency)));
}

} // namespace mirvanto
