/*
 * Builds the widgets of the daily count page and redraws them from the page's members. buildScreen
 * creates the lasting frame once: a stack of loading panel, error panel and scrolling content.
 * rebuildAccounts makes the account rows anew, relayout places the lasting parts for the current
 * width, and refresh writes the current state into the widgets. Crossing a width limit runs those
 * three in that order, since new rows have neither note text nor enabled state until refresh.
 * Loading code changes members and then calls refresh, which picks the stack page and redraws the
 * session bar and summary.
 */
#include "features/admin/daily_cash/daily_count_page.h"

#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/daily_cash/daily_count_parts.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/models/daily_cash_session_choice.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace mirvanto {

using daily_count_ui::bucketIdOf;
using daily_count_ui::kBucketProperty;
using daily_count_ui::paintPill;
using daily_count_ui::pill;
using daily_count_ui::varianceArrow;
using daily_count_ui::varianceColor;

namespace {

using daily_cash_ui::label;

// Page width in pixels below which everything goes into one column. With the next limit this gives
// three forms: at 699 one column, from 700 to 959 two columns with compact rows, from 960 two
// columns with full rows.
constexpr int kNarrowWidth = 700;
// Below this the wide form keeps its two columns with the accounts' compact rows.
constexpr int kFullRowsWidth = 960;

// Empties a layout, including nested layouts, and disposes of the widgets in it. takeAt hands the
// item over to the caller, so each one has to be deleted here. Widgets are only suited to this if
// they are made again afterwards; relayout, which keeps its widgets, takes items out by itself.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner; // the item is the layout itself
            continue;
        }
        if (QWidget *w = item->widget()) {
            // Later, as the widget may be the sender of the signal being handled.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// ---- Screen -----------------------------------------------------------------------------

void DailyCountPage::buildScreen()
{
    // refresh selects the stack pages by number, so the order of the addWidget calls matters: 0 is
    // loading, 1 is the settings error, 2 is the content.
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(
        new TilloraLoadingPanel(QStringLiteral("Loading session closing..."), 160, this));

    m_errorPanel = new QWidget(this);
    m_errorPanel->setObjectName(QStringLiteral("dailyCountSettingsError"));
    auto *errorColumn = new QVBoxLayout(m_errorPanel);
    errorColumn->addStretch(1);
    m_errorText = label(QString(), 14, 500, ThemeController::semantic().danger, m_errorPanel);
    m_errorText->setObjectName(QStringLiteral("dailyCountSettingsErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    // Runs the whole start-up chain again, which first clears m_settingsError and shows the
    // loading panel.
    auto *retry = new TilloraButton(
        QStringLiteral("Retry"), [this] { initFirst(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), m_errorPanel);
    retry->setObjectName(QStringLiteral("dailyCountRetry"));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_stack->addWidget(m_errorPanel);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dailyCountScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because the scroll area takes ownership in setWidget.
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("dailyCountContent"));
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    m_inner = new QWidget(outer);
    // On a wide window the content stops growing at 1180 pixels and the layout centres it in the
    // remaining space.
    m_inner->setMaximumWidth(1180);
    centre->addWidget(m_inner);
    // Only the grid is made here. Its cells are filled by relayout, as they differ between the
    // narrow and the wide form.
    m_grid = new QGridLayout(m_inner);
    m_grid->setSpacing(8);
    scroll->setWidget(outer);
    m_stack->addWidget(scroll);

    // Header (wide only).
    m_header = new QWidget(m_inner);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_fxLabel = label(QString(), 12, 400, module_kit::muted, m_header);
    m_fxLabel->setObjectName(QStringLiteral("dailyCountFxSummary"));
    QFont italic = m_fxLabel->font();
    italic.setItalic(true);
    m_fxLabel->setFont(italic);
    headerRow->addWidget(m_fxLabel, 1);
    headerRow->addWidget(new TilloraIcon(QStringLiteral("calendar_today"), 16, true, m_header));
    m_dateLabel = label(QString(), 13, 600, {}, m_header);
    m_dateLabel->setObjectName(QStringLiteral("dailyCountDate"));
    headerRow->addWidget(m_dateLabel);

    m_left = new QWidget(m_inner);
    m_leftColumn = new QVBoxLayout(m_left);
    m_leftColumn->setContentsMargins(0, 0, 0, 0);
    m_leftColumn->setSpacing(8);
    // Has to come after setSpacing(8), which sets both directions; this widens only the gap
    // between the columns.
    m_grid->setHorizontalSpacing(12);

    m_sessionBar = new QWidget(m_inner);
    m_sessionBar->setObjectName(QStringLiteral("dailyCountSessionBar"));
    // Stays empty until refreshSessionBar fills it.
    m_sessionBarLayout = new QVBoxLayout(m_sessionBar);
    m_sessionBarLayout->setContentsMargins(0, 0, 0, 0);

    m_accounts = module_kit::box(QStringLiteral("dailyCountAccounts"), 10, {}, {}, m_inner);
    m_accountRows = new QVBoxLayout(m_accounts);
    m_accountRows->setContentsMargins(14, 12, 14, 12);
    m_accountRows->setSpacing(6);

    m_summaryCard = module_kit::box(QStringLiteral("dailyCountSummary"), 10, {}, {}, m_inner);
    auto *summary = new QVBoxLayout(m_summaryCard);
    summary->setContentsMargins(16, 14, 16, 14);
    summary->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("Closing Summary"), 15, 700, {}, m_summaryCard));
    titleRow->addStretch(1);
    // Text and colours of the pills come from refreshSummary; here they only get their place.
    m_statusPill = pill(m_summaryCard, QStringLiteral("dailyCountStatus"));
    titleRow->addWidget(m_statusPill);
    summary->addLayout(titleRow);
    m_countedTitle = label(QString(), 12, 500, module_kit::muted, m_summaryCard);
    summary->addWidget(m_countedTitle);
    m_countedValue = label(QString(), 24, 700, {}, m_summaryCard);
    m_countedValue->setObjectName(QStringLiteral("dailyCountCounted"));
    summary->addWidget(m_countedValue);
    m_countedDate = label(QString(), 12, 400, module_kit::muted, m_summaryCard);
    summary->addWidget(m_countedDate);
    // Made without a parent, since addLayout adopts it. Its chips are replaced in each
    // refreshSummary.
    m_chips = new TilloraFlowLayout(nullptr, 6);
    summary->addLayout(m_chips);
    auto divider = [&] {
        QWidget *line = module_kit::divider(m_summaryCard);
        summary->addWidget(line);
    };
    divider();
    // Holds the lines from expectedRows, which vary in number, so it has a layout of its own that
    // can be emptied without touching the rest of the card.
    m_expectedRows = new QVBoxLayout;
    m_expectedRows->setSpacing(6);
    summary->addLayout(m_expectedRows);
    divider();
    auto *varianceRow = new QHBoxLayout;
    varianceRow->addWidget(label(QStringLiteral("Variance"), 13, 600, {}, m_summaryCard));
    varianceRow->addStretch(1);
    m_variancePill = pill(m_summaryCard, QStringLiteral("dailyCountVariance"));
    varianceRow->addWidget(m_variancePill);
    summary->addLayout(varianceRow);
    // Both action buttons and the two labels after them are created in any case. refreshSummary
    // decides from permissions and state which of them are visible.
    m_saveButton = new TilloraButton(
        QStringLiteral("Save Draft"), [this] { saveDraft(false); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), m_summaryCard);
    m_saveButton->setObjectName(QStringLiteral("dailyCountSave"));
    m_saveButton->setExpanded(true);
    summary->addWidget(m_saveButton);
    m_approveButton = new TilloraButton(
        QStringLiteral("Approve"), [this] { approve(); }, TilloraButtonVariant::primary,
        QStringLiteral("verified"), m_summaryCard);
    m_approveButton->setObjectName(QStringLiteral("dailyCountApprove"));
    m_approveButton->setExpanded(true);
    summary->addWidget(m_approveButton);
    m_readOnly =
        label(QStringLiteral("Read-only access"), 13, 500, module_kit::muted, m_summaryCard);
    m_readOnly->setObjectName(QStringLiteral("dailyCountReadOnly"));
    summary->addWidget(m_readOnly);
    m_approvedMark = label(QStringLiteral("Approved"), 13, 600, ThemeController::semantic().success,
                           m_summaryCard);
    m_approvedMark->setObjectName(QStringLiteral("dailyCountApprovedMark"));
    m_approvedMark->setAlignment(Qt::AlignRight);
    summary->addWidget(m_approvedMark);
    summary->addStretch(1);

    // The rows come before refresh because refresh walks the maps that rebuildAccounts fills. At
    // this point there may be no accounts yet, and the empty text is shown in their place.
    rebuildAccounts();
    relayout();
    refresh();
}

// Throws away the account rows and makes them again from m_buckets in the form the current width
// calls for. Typed amounts are carried over by account id; notes live in m_notes and need no
// copying. The new rows have blank note labels and enabled inputs, so a refresh must follow.
void DailyCountPage::rebuildAccounts()
{
    // Saves the text as typed, not a parsed amount, so a half-entered figure survives a resize
    // unchanged.
    QHash<qint64, QString> kept;
    for (auto it = m_amountInputs.begin(); it != m_amountInputs.end(); ++it)
        kept.insert(it.key(), it.value()->text());
    // The maps are emptied before the widgets go, because clearLayout deletes them later and a
    // lookup in between must not find an input that is on its way out.
    m_amountInputs.clear();
    m_noteLabels.clear();
    m_noteButtons.clear();
    clearLayout(m_accountRows);
    if (m_buckets.isEmpty()) {
        auto *empty =
            label(QString(QChar(0x24D8)) + QStringLiteral("  No countable accounts found."), 13,
                  500, module_kit::muted, m_accounts);
        empty->setObjectName(QStringLiteral("dailyCountNoAccounts"));
        m_accountRows->addWidget(empty);
        return;
    }
    // Rows without the note column below the width where the full rows and the summary fit
    // side by side.
    const bool compact = m_narrow || m_compactRows;
    m_accountRows->addWidget(label(QStringLiteral("Accounts"), 15, 700, {}, m_accounts));
    auto *head = new QHBoxLayout;
    // A role, read again on a theme change.
    const auto muted = &module_kit::muted;
    auto *h1 = label(QStringLiteral("Account"), 12, 600, muted, m_accounts);
    // The heading widths repeat those of the rows below, 118 and 132 when compact, 210 and 146
    // otherwise. They must be changed together or the columns no longer line up.
    h1->setFixedWidth(compact ? 118 : 210);
    head->addWidget(h1);
    auto *h2 = label(QStringLiteral("Amount"), 12, 600, muted, m_accounts);
    h2->setFixedWidth(compact ? 132 : 146);
    head->addWidget(h2);
    if (!compact)
        head->addWidget(label(QStringLiteral("Note optional"), 12, 600, muted, m_accounts), 1,
                        Qt::AlignHCenter);
    else
        head->addStretch(1);
    m_accountRows->addLayout(head);
    // Remembers the input of the row before, to chain the tab order.
    QLineEdit *previous = nullptr;
    for (const QJsonObject &b : m_buckets) {
        const qint64 id = bucketIdOf(b);
        const QString currency = b.value(QStringLiteral("currency_kind")).toString();
        auto *row = new QHBoxLayout;
        auto *nameColumn = new QVBoxLayout;
        nameColumn->setSpacing(0);
        auto *name =
            label(lenient::toString(b.value(QStringLiteral("name"))), 13, 600, {}, m_accounts);
        // A long name is cut with an ellipsis, whole in its tool tip.
        module_kit::elide(name);
        name->setFixedWidth(compact ? 118 : 210);
        nameColumn->addWidget(name);
        // The second line shows the currency and the first text found among code, account number
        // and type. A USD account with code 1010 reads "USD - 1010"; one with only the type
        // CASH_DRAWER reads "USD - CASH DRAWER".
        QString detail = lenient::toString(b.value(QStringLiteral("code"))).trimmed();
        if (detail.isEmpty())
            detail = lenient::toString(b.value(QStringLiteral("account_number"))).trimmed();
        if (detail.isEmpty())
            detail = lenient::toString(b.value(QStringLiteral("type")))
                         .replace(QLatin1Char('_'), QLatin1Char(' '));
        auto *sub = label(detail.isEmpty() ? currency : currency + QStringLiteral(" - ") + detail,
                          11, 400, muted, m_accounts);
        module_kit::elide(sub);
        sub->setFixedWidth(compact ? 118 : 210);
        nameColumn->addWidget(sub);
        row->addLayout(nameColumn);

        auto *input = new QLineEdit(m_accounts);
        input->setObjectName(QStringLiteral("dailyCountAmount_%1").arg(id));
        // Stores the account id on the widget itself, so code that receives only the object can
        // tell which account it belongs to.
        input->setProperty(kBucketProperty, id);
        input->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Counts separators and the sign as well as digits.
        input->setMaxLength(22);
        // Limits which characters can be typed, not the form of the number: an empty text, a lone
        // minus or several separators also pass. The text still has to be parsed before it is used
        // as an amount. Text put in with setText is not checked by the validator.
        input->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?[0-9.,]*")), input));
        input->setFixedWidth(compact ? 132 : 146);
        styleTilloraInput(input);
        // The currency symbol is a child of the input and lies on top of it, so it is not part of
        // the text that gets parsed.
        auto *prefix = label(symbol(currency) + QLatin1Char(' '), 12, 600, muted, input);
        prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        // Measured after styleTilloraInput, as styling can change the input's size hint.
        prefix->setFixedHeight(input->sizeHint().height());
        prefix->move(8, 0);
        // Keeps the digits clear of the symbol: a label 20 pixels wide gives a left margin of 24.
        input->setTextMargins(prefix->sizeHint().width() + 4, 0, 0, 0);
        // An account that was on the page before keeps its text; a new one starts at zero in the
        // format of its currency.
        input->setText(kept.value(id, DailyCountFigures::formatForCcy(currency, Decimal())));
        input->installEventFilter(this);
        // textEdited fires for the user's edits but not for setText, so reformatting the text
        // inside the handler does not call it again. The id is captured instead of the widget, and
        // the handler finds the input through the maps.
        connect(input, &QLineEdit::textEdited, this, [this, id] { formatAmountOnChange(id); });
        // Return settles the format and moves on like Tab, which suits entering one amount after
        // another.
        connect(input, &QLineEdit::returnPressed, this, [this, id] {
            applyFormat(id);
            focusNextChild();
        });
        // Puts each amount directly after the one before, so Tab and Return go from amount to
        // amount and do not stop at the note buttons in between.
        if (previous) setTabOrder(previous, input);
        previous = input;
        m_amountInputs.insert(id, input);
        row->addWidget(input);

        auto *noteLabel = label(QString(), 12, 400, muted, m_accounts);
        noteLabel->setObjectName(QStringLiteral("dailyCountNote_%1").arg(id));
        // The label is made in the compact form too, only hidden. refresh can therefore set its
        // text without asking which form is shown.
        noteLabel->setVisible(!compact);
        row->addWidget(noteLabel, 1);
        if (compact) row->addStretch(1);
        auto *noteButton = new TilloraButton(
            QStringLiteral("Add note"), [this, id] { editNote(id); }, TilloraButtonVariant::ghost,
            QString(), m_accounts);
        noteButton->setObjectName(QStringLiteral("dailyCountNoteButton_%1").arg(id));
        noteButton->setButtonHeight(30);
        row->addWidget(noteButton);
        m_noteLabels.insert(id, noteLabel);
        m_noteButtons.insert(id, noteButton);
        m_accountRows->addLayout(row);
        QWidget *line = module_kit::divider(m_accounts);
        m_accountRows->addWidget(line);
    }
}

// Places the lasting parts for the narrow or wide form. Widgets are kept and only moved: adding
// one to a layout also moves it to the right parent, which lets the summary card change between
// the left column and the grid.
void DailyCountPage::relayout()
{
    // Deletes the layout items only. The widgets they pointed to belong to their parents and are
    // added again below.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    while (m_leftColumn->count() > 0)
        delete m_leftColumn->takeAt(0);
    const int margin = m_narrow ? 8 : 18;
    m_grid->setContentsMargins(margin, margin, margin, margin);
    if (m_narrow) {
        // The header is not in any layout in this form, so it has to be hidden or it would stay
        // drawn at its old place.
        m_header->hide();
        // The wide form fixes the card at 340 pixels, which sets both the minimum and the maximum.
        // Both must be undone here or the card would not fill the column.
        m_summaryCard->setMinimumWidth(0);
        m_summaryCard->setMaximumWidth(QWIDGETSIZE_MAX);
        m_leftColumn->addWidget(m_sessionBar);
        m_leftColumn->addWidget(m_summaryCard);
        m_leftColumn->addWidget(m_accounts);
        m_leftColumn->addStretch(1);
        m_grid->addWidget(m_left, 0, 0);
    } else {
        m_header->show();
        m_summaryCard->setFixedWidth(340);
        m_leftColumn->addWidget(m_sessionBar);
        m_leftColumn->addWidget(m_accounts);
        m_leftColumn->addStretch(1);
        // The header spans both columns; the account column and the summary share the row below
        // it.
        m_grid->addWidget(m_header, 0, 0, 1, 2);
        m_grid->addWidget(m_left, 1, 0);
        // Aligned to the top so the card keeps its own height instead of stretching along a long
        // list of accounts.
        m_grid->addWidget(m_summaryCard, 1, 1, Qt::AlignTop);
    }
    m_grid->setColumnStretch(0, 1);
    // Row 2 holds nothing in either form. It takes the spare height, so the content stays at the
    // top.
    m_grid->setRowStretch(2, 1);
}

void DailyCountPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kNarrowWidth;
    const bool compactRows = width() < kFullRowsWidth;
    // Resizing within one form needs no new rows. Going from 800 to 750 stops here, while going
    // from 1000 to 800 changes the row form and goes on.
    if (narrow == m_narrow && compactRows == m_compactRows) return;
    // Both flags are stored before the calls below, because rebuildAccounts and relayout read
    // them.
    m_narrow = narrow;
    m_compactRows = compactRows;
    rebuildAccounts();
    relayout();
    refresh();
}

// Gives the label and formatted amount for each line of the expected section. With no summary
// there is just the total. Otherwise the opening balance appears only when it is not zero, while
// debt payments, invoices and returns are listed even at zero.
QList<std::pair<QString, QString>> DailyCountPage::expectedRows() const
{
    QList<std::pair<QString, QString>> rows;
    if (!m_summary) {
        rows.append({QStringLiteral("Expected Amount"), formatMoney(m_base, m_expected)});
        return rows;
    }
    const QJsonObject &s = *m_summary;
    // Adds the number of entries when there is at least one: three invoices give "Invoice Paid
    // (3)", while zero or a missing count gives the plain text.
    auto counted = [&](const QString &text, const char *key) {
        const auto n = DailyCountFigures::asInt(s.value(QLatin1String(key)));
        return n && *n >= 1 ? text + QStringLiteral(" (%1)").arg(*n) : text;
    };
    const Decimal opening =
        DailyCountFigures::amountOf(s.value(QStringLiteral("opening_expected_usd")));
    if (!opening.isZero())
        rows.append({QStringLiteral("Opening Balance"), formatMoney(m_base, opening)});
    rows.append({counted(QStringLiteral("Customer Debt Payments"), "customer_payment_count"),
                 formatMoney(m_base, DailyCountFigures::amountOf(
                                         s.value(QStringLiteral("customer_debt_payments_usd"))))});
    rows.append({counted(QStringLiteral("Invoice Paid"), "invoice_payment_count"),
                 formatMoney(m_base, DailyCountFigures::amountOf(
                                         s.value(QStringLiteral("invoice_paid_usd"))))});
    const Decimal returns =
        DailyCountFigures::amountOf(s.value(QStringLiteral("sales_returns_usd")));
    // Returns are taken off the expected amount: shown with a "-" in front; a negative figure
    // (a correction) keeps its own sign after it.
    rows.append({counted(QStringLiteral("Sales Return"), "sales_return_count"),
                 !returns.isZero() ? QStringLiteral("- ") + formatMoney(m_base, returns)
                                   : formatMoney(m_base, Decimal())});
    // The total is m_expected as loaded, not a sum of the lines above, so the page shows the
    // server's figure.
    rows.append({QStringLiteral("Expected Amount"), formatMoney(m_base, m_expected)});
    return rows;
}

// Builds the session bar from nothing on each refresh: a select button when no session is chosen,
// otherwise a box with the session's details and a change button.
void DailyCountPage::refreshSessionBar()
{
    // A click in this bar can lead back to here while the clicked button is still handling its
    // signal. clearLayout copes with that by deleting widgets later.
    clearLayout(m_sessionBarLayout);
    const auto session = selectedSession();
    // Shared by both buttons. It lowers m_pickerShown before asking, so an earlier showing of the
    // picker does not count against this request. It captures only the page, as the buttons keep
    // it after this method has returned.
    auto reselect = [this] {
        m_pickerShown = false;
        ensureSessionSelected(true);
    };
    if (!session) {
        auto *button = new TilloraButton(QStringLiteral("Select Cash Session"), reselect,
                                         TilloraButtonVariant::outline,
                                         QStringLiteral("event_repeat"), m_sessionBar);
        button->setObjectName(QStringLiteral("dailyCountSelectSession"));
        button->setButtonHeight(36);
        // No change of session while the page is busy; the change button below follows the same
        // rule.
        button->setEnabled(!m_busy);
        m_sessionBarLayout->addWidget(button, 0, Qt::AlignLeft);
        return;
    }
    auto *box = module_kit::box(QStringLiteral("dailyCountSessionBox"), 10, {}, {}, m_sessionBar);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->addWidget(new TilloraIcon(QStringLiteral("schedule"), 20, true, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = label(DailyCountFigures::sessionTitle(*session), 14, 600, {}, box);
    title->setObjectName(QStringLiteral("dailyCountSessionTitle"));
    texts->addWidget(title);
    // Which session this is: two sessions of one shift and day read alike otherwise.
    const QString identity = DailyCashSessionChoice::identity(*session);
    if (!identity.isEmpty()) {
        auto *who = label(identity, 12, 500, {}, box);
        who->setObjectName(QStringLiteral("dailyCountSessionIdentity"));
        who->setWordWrap(true);
        texts->addWidget(who);
    }
    QStringList detail;
    const QString sub = DailyCountFigures::sessionSubtitle(*session);
    // Added only when present, so the joined line does not begin with a separator.
    if (!sub.isEmpty()) detail << sub;
    detail << m_countDate.toString(QStringLiteral("yyyy-MM-dd"))
           << QStringLiteral("Base ") + m_base;
    auto *detailLabel = label(detail.join(QStringLiteral(" | ")), 12, 400, module_kit::muted, box);
    detailLabel->setObjectName(QStringLiteral("dailyCountSessionDetail"));
    // The line wraps rather than widen the page past a narrow window.
    detailLabel->setWordWrap(true);
    title->setWordWrap(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    auto *change = new TilloraIconButton(QStringLiteral("edit"), QStringLiteral("Change session"),
                                         reselect, box);
    change->setObjectName(QStringLiteral("dailyCountChangeSession"));
    change->setEnabled(!m_busy);
    row->addWidget(change);
    m_sessionBarLayout->addWidget(box);
}

// Writes count status, totals, expected lines, variance and buttons into the summary card. It only
// displays: the totals in m_counted and m_currencyTotals must be up to date before it is called.
void DailyCountPage::refreshSummary()
{
    // DRAFT stands for a count that has not been saved, one without a status and, through the
    // check below, one with an empty status.
    const QString status = m_count ? lenient::toString(m_count->value(QStringLiteral("status")),
                                                       QStringLiteral("DRAFT"))
                                   : QStringLiteral("DRAFT");
    // The colour is given as a function that reads the theme when it is called. It holds its own
    // copy of the approved state, since it can be called after this method has ended.
    paintPill(
        m_statusPill, status.isEmpty() ? QStringLiteral("DRAFT") : status,
        [approved = isApproved()] {
            const MirvantoSemantic &semantic = ThemeController::semantic();
            return approved ? semantic.success : semantic.warning;
        },
        0.10);
    m_countedTitle->setText(QStringLiteral("Counted - ") + m_base);
    QFont big = m_countedValue->font();
    big.setPixelSize(m_narrow ? 20 : 24);
    m_countedValue->setFont(big);
    m_countedValue->setText(formatMoney(m_base, m_counted));
    m_countedDate->setText(m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
    clearLayout(m_chips);
    // One chip for each enabled currency, in the order of the settings. A currency without a total
    // falls back to a default Decimal, so its chip is still there.
    for (const QString &code : m_enabled) {
        auto *chip = label(code + QLatin1Char(' ') +
                               DailyCountFigures::formatForCcy(code, m_currencyTotals.value(code)),
                           12, 600, {}, m_summaryCard);
        chip->setObjectName(QStringLiteral("dailyCountTotal_") + code);
        module_kit::themedSheet(chip, [] {
            return QStringLiteral("color: %1; border: 1px solid %2; border-radius: 8px; "
                                  "padding: 2px 8px; background: transparent;")
                .arg(daily_cash_ui::css(OperationsThemeColors::operationsText()),
                     daily_cash_ui::css(OperationsThemeColors::operationsBorder()));
        });
        m_chips->addWidget(chip);
    }
    clearLayout(m_expectedRows);
    for (const auto &[left, right] : expectedRows()) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(left, 13, 400, {}, m_summaryCard));
        row->addStretch(1);
        auto *value = label(right, 13, 700, {}, m_summaryCard);
        // The name ends in the first word of the label, for example dailyCountExpected_Invoice for
        // "Invoice Paid (3)", so the count in brackets does not change it. The labels in
        // expectedRows start with different words; a new line needs a first word of its own to
        // keep the names distinct.
        value->setObjectName(QStringLiteral("dailyCountExpected_") +
                             left.section(QLatin1Char(' '), 0, 1));
        row->addWidget(value);
        m_expectedRows->addLayout(row);
    }
    // Arrow, text and colour of the pill all follow from this one label, so they cannot disagree.
    // The colour function captures it by value.
    const QString varianceLabel = DailyCountFigures::varianceLabel(variance());
    paintPill(
        m_variancePill,
        varianceArrow(varianceLabel) + QLatin1Char(' ') + formatMoney(m_base, variance()) +
            QStringLiteral(" | ") + varianceLabel,
        [varianceLabel] { return varianceColor(varianceLabel); }, 0.12);
    const bool mayCreate = can(QStringLiteral("dailycash.count.create"));
    const bool mayApprove = can(QStringLiteral("dailycash.count.approve"));
    // Permission decides whether a button is seen, and the state of the count decides whether it
    // can be pressed. A user allowed to save still sees the button, disabled, when canSaveDraft
    // says no.
    m_saveButton->setVisible(mayCreate);
    m_saveButton->setEnabled(canSaveDraft());
    m_saveButton->setLoading(m_busy);
    m_approveButton->setVisible(mayApprove);
    m_approveButton->setEnabled(canApprove());
    // Shown only when the user may neither save nor approve, which is when both buttons are
    // hidden.
    m_readOnly->setVisible(!mayCreate && !mayApprove);
    m_approvedMark->setVisible(isApproved());
}

// Brings the screen in line with the page's members. Loading takes precedence over a settings
// error, and an error over the content. In the first two cases it returns early and leaves the
// content as it was, so another refresh is needed once that state ends.
void DailyCountPage::refresh()
{
    // The stack is created in buildScreen; until then there is nothing to draw, and the call does
    // nothing.
    if (!m_stack) return;
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_settingsError) {
        m_errorText->setText(QStringLiteral("Could not load the business currency settings: ") +
                             *m_settingsError +
                             QStringLiteral("\nCounting and approval wait until they load."));
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    m_fxLabel->setText(
        QStringLiteral("Base ") + m_base + QStringLiteral(" - ") +
        DailyCountFigures::fxSummary(m_base, m_enabled, m_fxRates, m_fxSources, m_missingFx));
    m_dateLabel->setText(m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
    // One answer for all inputs and note buttons, and the same test that enables the save button,
    // so what can be edited can also be saved.
    const bool editable = canSaveDraft();
    for (auto it = m_amountInputs.begin(); it != m_amountInputs.end(); ++it)
        it.value()->setEnabled(editable);
    // m_noteButtons and m_noteLabels share the account id as key, as does m_notes. A note of
    // spaces only counts as empty and shows "Optional" with "Add note".
    for (auto it = m_noteButtons.begin(); it != m_noteButtons.end(); ++it) {
        const QString note = m_notes.value(it.key()).trimmed();
        it.value()->setLabel(note.isEmpty() ? QStringLiteral("Add note")
                                            : QStringLiteral("Edit note"));
        it.value()->setEnabled(editable);
        if (QLabel *l = m_noteLabels.value(it.key()))
            l->setText(note.isEmpty() ? QStringLiteral("Optional") : note);
    }
    // Both parts are redrawn after the shared values above. They delete and recreate widgets, so
    // pointers to their chips, rows or buttons must not be kept across a refresh.
    refreshSessionBar();
    refreshSummary();
}

} // namespace mirvanto
