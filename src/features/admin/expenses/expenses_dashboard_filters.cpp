/*
 * Builds the dashboard's filter sheet and keeps it in step with the page while it is open. The
 * page holds the filter state; the sheet only shows it, through one redraw function that rebuilds
 * the range field and sets the chips. Chip clicks and the refresh button start coroutines that
 * change or reload the page and then redraw. These hold the page and the redraw function weakly,
 * since either may be gone when they resume.
 */
#include "features/admin/expenses/expenses_dashboard_page.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/number_format.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace expense_dashboard;

namespace {

// A filter sheet: a modal card standing on the window's bottom edge, at most 560 wide.
class FilterSheet : public TilloraDialogShell
{
public:
    explicit FilterSheet(QWidget *context)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("expensesDashboardFilterSheet"));
        setWindowTitle(QStringLiteral("Dashboard filters"));
        setFillWidth(true);
        setCardRadius(16);
        setMaximumCardSize([](const QSize &window) {
            // The height cap is 90% of the window: a 400 x 800 window allows 400 x 720, and one
            // 1200 wide stops at 560.
            return QSize(std::min(560, window.width()), int(window.height() * 0.9));
        });
        setBottomGap(0);
    }
};

QPushButton *chip(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // A click toggles the button by itself, so clicking the chosen chip would clear it; the redraw
    // after each click puts the mark back from the page's status.
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(34);
    // The style selects by object name, so the name set above must be the one passed here. Colours
    // are read inside the function, not captured, so each call uses the palette of that moment.
    module_kit::themedSheet(button, [objectName] {
        const QColor primary = ThemeController::palette().primary;
        return QStringLiteral("QPushButton#%1 { padding: 4px 14px; border-radius: 8px; "
                              "border: 1px solid %2; background: %3; color: %4; }"
                              "QPushButton#%1:checked { border-color: %5; background: %6; "
                              "color: %5; font-weight: 700; }")
            .arg(objectName, OperationsThemeColors::operationsBorder().name(QColor::HexArgb),
                 OperationsThemeColors::operationsSurface().name(QColor::HexArgb),
                 OperationsThemeColors::operationsText().name(QColor::HexArgb),
                 primary.name(QColor::HexArgb),
                 expenses_ui::withAlpha(primary, 0.10).name(QColor::HexArgb));
    });
    return button;
}

// Calls the sheet's redraw while the sheet is open.
void callRedraw(const std::weak_ptr<std::function<void()>> &redraw)
{
    // Two endings are covered: the function object is already destroyed, or it still exists but
    // was emptied when the sheet closed. The lock keeps it alive for the length of the call.
    if (auto again = redraw.lock(); again && *again) (*again)();
}

// The arguments are taken by value because the coroutine outlives the click handler that starts
// it.
QCoro::Task<> applyStatus(QPointer<ExpensesDashboardPage> page, std::optional<QString> status,
                          std::weak_ptr<std::function<void()>> redraw)
{
    if (!page) co_return;
    // A QCoro task runs at once up to its first suspension, so the redraw before the await shows
    // what the page has changed so far, without waiting for the rest. The second redraw shows the
    // final state, if the page still exists.
    QCoro::Task<> setting = page->setStatusFilter(std::move(status));
    callRedraw(redraw);
    co_await std::move(setting);
    if (page) callRedraw(redraw);
}

QCoro::Task<> refreshFromSheet(QPointer<ExpensesDashboardPage> page,
                               std::weak_ptr<std::function<void()>> redraw)
{
    if (!page) co_return;
    QCoro::Task<> loading = page->load();
    co_await std::move(loading);
    if (page) callRedraw(redraw);
}

} // namespace

// ---- the filter sheet -------------------------------------------------------------------------

QCoro::Task<> ExpensesDashboardPage::openFilters()
{
    // Without the right to view the dashboard the call ends here and no sheet is made.
    if (!m_access.canViewDashboard()) co_return;
    QPointer self(this);
    auto *sheet = new FilterSheet(this);
    m_sheet = sheet;
    auto *column = new QVBoxLayout(sheet->card());
    column->setContentsMargins(16, 12, 12, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(
        expenses_ui::label(QStringLiteral("Dashboard filters"), 16, 700, {}, sheet->card()), 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [sheet] { sheet->reject(); },
        sheet->card());
    close->setObjectName(QStringLiteral("expensesFilterClose"));
    head->addWidget(close);
    column->addLayout(head);

    // The holder keeps the range field's place in the column, because the field itself is replaced
    // at every redraw.
    auto *rangeHolder = new QWidget(sheet->card());
    auto *rangeLayout = new QVBoxLayout(rangeHolder);
    rangeLayout->setContentsMargins(0, 0, 4, 0);
    column->addWidget(rangeHolder);
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Status"), sheet->card()));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    struct Choice
    {
        const char *name;
        const char *label;
        std::optional<QString> status;
    };
    // No status means no filtering by status, which is what "All" stands for. The chips are made
    // in this order, and the index ties each button to its choice from here on.
    const QList<Choice> choices{{"expensesFilterAll", "All", std::nullopt},
                                {"expensesFilterApproved", "Approved", QStringLiteral("APPROVED")},
                                {"expensesFilterDraft", "Draft", QStringLiteral("DRAFT")}};
    QList<QPushButton *> buttons;
    for (const Choice &c : choices) {
        QPushButton *b =
            chip(QString::fromLatin1(c.name), QString::fromLatin1(c.label), sheet->card());
        chips->addWidget(b);
        buttons << b;
    }
    chips->addStretch(1);
    column->addLayout(chips);
    auto *refresh = new TilloraButton(QStringLiteral("Refresh dashboard"), sheet->card());
    refresh->setObjectName(QStringLiteral("expensesFilterRefresh"));
    refresh->setIconName(QStringLiteral("refresh"));
    refresh->setButtonHeight(44);
    refresh->setExpanded(true);
    column->addSpacing(4);
    column->addWidget(refresh);

    // Redraws the sheet from the page's state (after every change, while the page is shown).
    auto redraw = std::make_shared<std::function<void()>>();
    // The function captures itself weakly: a shared pointer stored inside its own target would
    // form a cycle and never be freed.
    const std::weak_ptr<std::function<void()>> weak = redraw;
    *redraw = [self, rangeLayout, rangeHolder, buttons, choices, weak] {
        if (!self) return;
        // takeAt hands over the layout item, which is deleted at once. The widget is deleted
        // later, because this redraw can be called from the old field's own callback, with that
        // field still on the call stack.
        while (QLayoutItem *item = rangeLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        QWidget *field = self->rangeField(rangeHolder, [weak] { callRedraw(weak); });
        field->setObjectName(QStringLiteral("expensesFilterRange"));
        rangeLayout->addWidget(field);
        // Two empty optionals compare equal, so a page without a status checks only "All", and
        // "DRAFT" checks only the third chip. setChecked does not emit clicked, so a redraw does
        // not start another status change.
        for (int i = 0; i < buttons.size(); ++i)
            buttons.at(i)->setChecked(self->m_status == choices.at(i).status);
    };
    (*redraw)();
    for (int i = 0; i < buttons.size(); ++i) {
        const std::optional<QString> status = choices.at(i).status;
        // With the sheet as context object, the connection ends when the sheet is destroyed.
        connect(buttons.at(i), &QPushButton::clicked, sheet,
                [self, status, weak] { applyStatus(self, status, weak); });
    }
    connect(refresh, &QAbstractButton::clicked, sheet,
            [self, weak] { refreshFromSheet(self, weak); });
    // The strong reference to the redraw function stays in this coroutine while the sheet is open.
    // The function holds plain pointers to widgets of the sheet, so it is emptied once the sheet
    // closes. Nothing after the wait touches the page, which may be gone by then.
    QCoro::Task<int> closing = awaitDialog(sheet);
    co_await std::move(closing);
    // Steps still running for the sheet find no redraw from now on.
    *redraw = nullptr;
}

} // namespace mirvanto
