/*
 * Shows the closing review of a period and lets the user repair blockers, then close it or cancel.
 * The constructor builds every box and button once; refresh() then decides from the checklist and
 * the busy flags what is visible and what can be pressed. The two repair coroutines swap in the
 * checklist their action returns, after which rebuildReview() redraws the report and check lists.
 * Closing does no work here: it stores a decision and accepts the dialog, and ask() hands that
 * decision to the caller. A second dialog lists the records of a single check.
 */
#include "features/admin/accounting/pre_close_dialog.h"

#include "core/network/error_message.h"
#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_tap_frame.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

namespace mirvanto {

namespace ui = accounting_ui;
namespace fmt = accounting_format;

namespace {

// Reads one member as text through the same asText rule the models use. A missing key and an
// explicit null both give the fallback.
QString memberText(const QJsonObject &record, const char *key, const QString &fallback)
{
    const QJsonValue v = record.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return fallback;
    const OrderedJson node = OrderedJson::fromJson(v);
    return accounting_read::asText(AccountingJson(node), fallback);
}

// The records of one check, one line each.
class CheckRecordsDialog : public TilloraDialogShell
{
public:
    // Builds all rows up front and keeps no reference to `check` or `base`, so both need to live
    // only as long as this constructor runs.
    CheckRecordsDialog(QWidget *context, const AccountingCloseCheck &check, const QString &base)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("checkRecordsDialog"));
        setCardRadius(16);
        setCardColor(ui::surface());
        // The card colour is a stored value, so it has to be set again when the theme changes.
        followTheme(this, [this] { setCardColor(ui::surface()); });
        setFillWidth(true);
        // Leaves 32 pixels of the window free in each direction up to a fixed limit: a window 700
        // wide gives a card of at most 668, one 1000 wide gives 780.
        setMaximumCardSize([](const QSize &window) {
            return QSize(std::min(780, window.width() - 32), std::min(620, window.height() - 32));
        });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        auto *header = new QHBoxLayout;
        header->addWidget(ui::label(check.label, 18, 700, {}, card()), 1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
        close->setObjectName(QStringLiteral("checkRecordsCloseButton"));
        header->addWidget(close);
        column->addLayout(header);
        // Counts the records really listed below, which can differ from check.count, the number
        // shown on the checklist row.
        column->addWidget(
            ui::label(QStringLiteral("%1 record(s) need attention.").arg(check.records.size()), 13,
                      400, ui::muted, card()));
        auto *scroll = new QScrollArea(card());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Created without a parent; scroll->setWidget() below takes ownership of it.
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const QJsonObject &record : check.records) {
            const CheckRecordLine line = PreCloseDialog::recordLine(check.code, record, base);
            auto *row = new QFrame(list);
            row->setObjectName(QStringLiteral("checkRecordRow"));
            // The selector names the row, because QLabel is itself a QFrame and a plain QFrame
            // rule would also draw the line under each label.
            module_kit::themedSheet(row, [] {
                return QStringLiteral("QFrame#checkRecordRow { border: none; "
                                      "border-bottom: 1px solid %1; }")
                    .arg(ui::border().name(QColor::HexArgb));
            });
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(4, 8, 4, 8);
            layout->setSpacing(12);
            auto *title = ui::label(line.title, 13, 600, {}, row);
            title->setWordWrap(true);
            layout->addWidget(title, 3);
            auto *detail = ui::label(line.detail, 12, 400, ui::muted, row);
            detail->setWordWrap(true);
            layout->addWidget(detail, 2);
            auto *value = ui::label(line.value, 13, 700,
                                    line.nonZero ? module_kit::KitColor(ui::kRed)
                                                 : module_kit::KitColor(ui::text),
                                    row);
            value->setObjectName(QStringLiteral("checkRecordValue"));
            layout->addWidget(value);
            rows->addWidget(row);
        }
        // Takes up the spare height, so a few rows stay at the top instead of spreading out.
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
};

} // namespace

// Turns a check record into title, detail and value, with the layout chosen by the check code. It
// is static and reads nothing from the dialog, so CheckRecordsDialog can call it for each row.
CheckRecordLine PreCloseDialog::recordLine(const QString &code, const QJsonObject &record,
                                           const QString &base)
{
    // Trimmed and upper-cased first, so " usd " still matches and gives "$". "eur" gives "EUR "
    // with a space, and a blank base puts no sign before the amounts.
    const QString code3 = base.trimmed().toUpper();
    const QString sign = code3 == QLatin1String("USD") ? QStringLiteral("$")
                         : code3.isEmpty()             ? QString()
                                                       : code3 + QLatin1Char(' ');
    // The "0" fallback gives the formatter and the sign tests a number even when the member is
    // missing.
    const auto number = [&record](const char *key) {
        return memberText(record, key, QStringLiteral("0"));
    };
    CheckRecordLine line;
    if (code == AccountingCloseCheck::kNegativeStockBalances) {
        line.title = memberText(record, "product_name", QStringLiteral("-"));
        line.detail = memberText(record, "warehouse_name", QStringLiteral("-"));
        // A stock quantity, not money, so it gets three decimals and no currency sign.
        line.value = fmt::fixedNumber(number("qty"), 3);
        // Tests the text as received, not the rounded line.value, so rounding for display does not
        // decide the colour.
        line.nonZero = fmt::isPositive(number("qty")) || fmt::isNegative(number("qty"));
    } else if (code == AccountingCloseCheck::kInconsistentApprovedSales) {
        const QString invoice = memberText(record, "invoice_no", QString());
        // Falls back to the sale id only when invoice_no is absent or null: a record with just
        // sale_id 17 is titled "Invoice #17".
        line.title =
            record.contains(QStringLiteral("invoice_no")) &&
                    !record.value(QStringLiteral("invoice_no")).isNull()
                ? invoice
                : QStringLiteral("Invoice #") + memberText(record, "sale_id", QStringLiteral("-"));
        const QString zero = QStringLiteral("0.00");
        // These four amounts appear as received; of the amounts in this branch only
        // sale_total_diff goes through fixedNumber.
        line.detail =
            QStringLiteral("Sale ") + sign + memberText(record, "sale_grand_total_usd", zero) +
            QStringLiteral(" | Lines ") + sign + memberText(record, "items_line_total_usd", zero) +
            QStringLiteral(" | COGS diff ") + sign + memberText(record, "cogs_diff", zero) +
            QStringLiteral(" | Profit diff ") + sign + memberText(record, "profit_diff", zero);
        line.value =
            sign + fmt::fixedNumber(number("sale_total_diff"), 2) + QStringLiteral(" diff");
        line.nonZero = fmt::isPositive(number("sale_total_diff")) ||
                       fmt::isNegative(number("sale_total_diff"));
    } else {
        // Takes every code not matched above, not just one check. A record with neither
        // account_name nor id is titled "Daily Cash #-", and its missing amounts read as zero. A
        // new check with other fields needs its own branch.
        line.title =
            record.contains(QStringLiteral("account_name")) &&
                    !record.value(QStringLiteral("account_name")).isNull()
                ? memberText(record, "account_name", QString())
                : QStringLiteral("Daily Cash #") + memberText(record, "id", QStringLiteral("-"));
        const QString zero = QStringLiteral("0.00");
        line.detail = QStringLiteral("Expected ") + sign +
                      memberText(record, "expected_usd", zero) + QStringLiteral("  |  Counted ") +
                      sign + memberText(record, "counted_usd", zero);
        line.value = sign + fmt::fixedNumber(number("difference_usd"), 2);
        line.nonZero =
            fmt::isPositive(number("difference_usd")) || fmt::isNegative(number("difference_usd"));
    }
    return line;
}

// Takes its arguments by value and moves them into members, so the dialog owns the checklist and
// both actions for its whole life. Widgets are created here once; their texts, visibility and
// actions are left to refresh().
PreCloseDialog::PreCloseDialog(QWidget *context, AccountingPeriod period,
                               AccountingPreCloseChecklist checklist, RepairAction repair,
                               DepreciationAction depreciation, QString baseCurrency)
    : TilloraDialogShell(context)
    , m_period(std::move(period))
    , m_checklist(std::move(checklist))
    , m_repair(std::move(repair))
    , m_depreciation(std::move(depreciation))
    , m_base(std::move(baseCurrency))
{
    setObjectName(QStringLiteral("preCloseDialog"));
    setCardRadius(16);
    // One lambda serves the first painting and later theme changes, so card colour and border
    // cannot drift apart.
    const auto paintCard = [this] {
        setCardColor(ui::surface());
        setCardBorder(ui::border(), 1);
    };
    paintCard();
    followTheme(this, paintCard);
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(700, window.width() - 32), std::min(680, window.height() - 32));
    });
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(ui::label(QStringLiteral("Closing Review"), 20, 700, {}, card()));
    titles->addWidget(ui::label(m_period.name, 12, 400, ui::muted, card()));
    header->addLayout(titles, 1);
    auto *closeIcon = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    closeIcon->setObjectName(QStringLiteral("preCloseCloseIcon"));
    // Kept as a member because refresh() disables it while a repair runs.
    m_closeIcon = closeIcon;
    header->addWidget(closeIcon, 0, Qt::AlignTop);
    column->addLayout(header);

    m_summary = new QFrame(card());
    m_summary->setObjectName(QStringLiteral("preCloseSummary"));
    auto *summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(12, 10, 12, 10);
    m_summaryText = ui::label(QString(), 13, 600, {}, m_summary);
    m_summaryText->setObjectName(QStringLiteral("preCloseSummaryText"));
    m_summaryText->setWordWrap(true);
    summaryRow->addWidget(m_summaryText, 1);
    column->addWidget(m_summary);

    m_scroll = new QScrollArea(card());
    m_scroll->setObjectName(QStringLiteral("preCloseScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps part of the review visible when the message and repair boxes below compete for the
    // limited card height.
    m_scroll->setMinimumHeight(180);
    column->addWidget(m_scroll, 1);

    // Builds an empty message box whose text, fill and border share one colour at different
    // strengths. The colour is captured by value, so the style function does not depend on this
    // call's arguments.
    const auto noteLabel = [this](const QString &name, const QColor &color) {
        auto *l = ui::label(QString(), 13, 500, color, card());
        l->setObjectName(name);
        l->setWordWrap(true);
        ui::themedSheet(l, [color] {
            return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                  " border-radius: 8px; padding: 8px 10px; }")
                .arg(color.name(QColor::HexArgb), ui::withAlpha(color, 0.08).name(QColor::HexArgb),
                     ui::withAlpha(color, 0.3).name(QColor::HexArgb));
        });
        return l;
    };
    m_noticeBox = noteLabel(QStringLiteral("preCloseNotice"), ui::kGreen);
    m_errorBox = noteLabel(QStringLiteral("preCloseError"), ui::kRed);
    column->addWidget(m_noticeBox);
    column->addWidget(m_errorBox);

    // Builds one repair box. `count` is an output: the caller's member receives the label that
    // refresh() fills later. `field` may be null for a repair that needs no reason.
    const auto fixBox = [this](const QString &name, const QColor &color, const QString &icon,
                               const QString &title, const QString &text, QLabel **count,
                               TilloraTextField *field) {
        auto *box = ui::box(name, 8, ui::withAlpha(color, 0.08), ui::withAlpha(color, 0.3), card());
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 10, 12, 10);
        boxColumn->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->addWidget(ui::glyph(icon, color, 18, box));
        top->addWidget(ui::label(title, 14, 700, color, box), 1);
        *count = ui::label(QString(), 13, 700, color, box);
        top->addWidget(*count);
        boxColumn->addLayout(top);
        auto *body = ui::label(text, 12, 400, ui::text, box);
        body->setObjectName(name + QStringLiteral("Text"));
        body->setWordWrap(true);
        boxColumn->addWidget(body);
        // The field was created without a parent; adding it to the box's layout makes the box its
        // owner.
        if (field) boxColumn->addWidget(field);
        return box;
    };
    const auto reasonField = [](const QString &label, const QString &hint, const QString &name) {
        TilloraTextField::Options options;
        options.label = label;
        options.hint = hint;
        options.minLines = 2;
        options.maxLines = 3;
        auto *field = new TilloraTextField(options);
        field->setObjectName(name);
        return field;
    };
    m_recalculateReason = reasonField(QStringLiteral("Recalculate Reason"),
                                      QStringLiteral("Example: Recalculate approved sale totals "
                                                     "before close."),
                                      QStringLiteral("recalculateReasonField"));
    m_correctionReason =
        reasonField(QStringLiteral("Correction Reason"),
                    QStringLiteral("Example: Stock was corrected after this period."),
                    QStringLiteral("correctionReasonField"));
    // refresh() uses the boxes and buttons created further down, so the text of these fields must
    // not be changed before the constructor has built them.
    connect(m_recalculateReason, &TilloraTextField::changed, this, [this] { refresh(); });
    connect(m_correctionReason, &TilloraTextField::changed, this, [this] { refresh(); });
    m_saleTotalsBox = fixBox(
        QStringLiteral("saleTotalsSection"), ui::kBlue, QStringLiteral("receipt_long"),
        QStringLiteral("Recalculate Sale Totals"),
        QStringLiteral("Recalculates approved invoice cached totals from its lines and keeps this "
                       "review open for another look."),
        &m_saleTotalsCount, m_recalculateReason);
    // No reason is asked for here, hence the null field. The end date is written into the text
    // once, which works because the period is not replaced while the dialog is open.
    m_depreciationBox = fixBox(
        QStringLiteral("depreciationSection"), ui::kBlue, QStringLiteral("account_balance_wallet"),
        QStringLiteral("Post Fixed Asset Depreciation"),
        QStringLiteral("Creates and posts a depreciation run through ") +
            fmt::detailDate(m_period.endDate) +
            QStringLiteral(" so the fixed asset blocker can clear before closing."),
        &m_depreciationCount, nullptr);
    m_autoCorrectBox = fixBox(
        QStringLiteral("autoCorrectSection"), ui::kAmber, QStringLiteral("auto_fix_high"),
        QStringLiteral("Auto Correct Period & Close"),
        QStringLiteral("Adds a period-end stock adjustment and an automatic reversal after the "
                       "period so current stock stays unchanged."),
        &m_autoCorrectCount, m_correctionReason);
    column->addWidget(m_saleTotalsBox);
    column->addWidget(m_depreciationBox);
    column->addWidget(m_autoCorrectBox);

    auto *buttons = new QWidget(card());
    auto *flow = new TilloraFlowLayout(buttons, 8);
    flow->setRowAlignment(Qt::AlignRight);
    // Buttons start without an action; refresh() gives them one when the state allows it. The
    // order of the calls below is their order in the row.
    const auto button = [buttons, flow](const QString &label, TilloraButtonVariant variant,
                                        const QString &icon, const QString &name) {
        auto *b = new TilloraButton(label, {}, variant, icon, buttons);
        b->setObjectName(name);
        b->setButtonHeight(40);
        flow->addWidget(b);
        return b;
    };
    m_cancel = button(QStringLiteral("Cancel"), TilloraButtonVariant::outline, {},
                      QStringLiteral("preCloseCancelButton"));
    m_recalculate = button(QStringLiteral("Recalculate"), TilloraButtonVariant::primary,
                           QStringLiteral("receipt_long"), QStringLiteral("recalculateButton"));
    m_post =
        button(QStringLiteral("Post Depreciation"), TilloraButtonVariant::primary,
               QStringLiteral("account_balance_wallet"), QStringLiteral("postDepreciationButton"));
    m_close = button(QStringLiteral("Close Period"), TilloraButtonVariant::primary,
                     QStringLiteral("lock_clock"), QStringLiteral("closePeriodButton"));
    column->addWidget(buttons);

    // Both calls come last, since rebuildReview() needs the scroll area and refresh() touches
    // nearly all the widgets made above.
    rebuildReview();
    refresh();
}

// Swallows Escape while a repair is running, so the key cannot dismiss the dialog in the middle of
// the call. Other keys, and Escape when idle, go to the shell.
void PreCloseDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && (m_recalculating || m_posting)) {
        event->accept();
        return;
    }
    TilloraDialogShell::keyPressEvent(event);
}

// Finds the first uncleared blocker with this code. It returns a copy because blockers() builds a
// temporary list, and a pointer into that list would dangle after the return.
std::optional<AccountingCloseCheck> PreCloseDialog::blocker(const QString &code) const
{
    for (const AccountingCloseCheck &check : m_checklist.blockers())
        if (check.code == code) return check;
    return std::nullopt;
}

// True when there is at least one blocker and each of them is negative stock. Negative stock
// together with an inconsistent sale gives false, because the stock correction would leave the
// other blocker standing.
bool PreCloseDialog::autoCorrectOffered() const
{
    if (!blocker(AccountingCloseCheck::kNegativeStockBalances)) return false;
    for (const AccountingCloseCheck &check : m_checklist.blockers())
        if (check.code != AccountingCloseCheck::kNegativeStockBalances) return false;
    return true;
}

// Brings the widgets in line with the checklist, the messages, the busy flags and the typed
// reasons. Call it after changing one of these. It does not redraw the report or the check lists;
// that is the job of rebuildReview().
void PreCloseDialog::refresh()
{
    // Follows the checklist's own verdict, not the length of the blocker list, so an empty list
    // alone does not enable closing.
    const bool ready = m_checklist.canClose;
    const QColor tone = ready ? ui::kGreen : ui::kRed;
    m_summaryText->setText(
        ready ? QStringLiteral("Ready to close. No blocking items were found.")
              : QStringLiteral("%1 blocking record(s) must be resolved before closing.")
                    .arg(m_checklist.blockerRecords));
    // The tone is captured by value, so the style function holds no reference to this call's
    // locals. Setting the sheet here lets the colour turn from red to green once the blockers
    // clear.
    ui::themedSheet(m_summaryText, [tone] {
        return QStringLiteral("color: %1; background: transparent; border: none;")
            .arg(tone.name(QColor::HexArgb));
    });
    ui::themedSheet(m_summary, [tone] {
        return QStringLiteral("QFrame#preCloseSummary { background: %1; border: 1px "
                              "solid %2; border-radius: 8px; }")
            .arg(ui::withAlpha(tone, 0.08).name(QColor::HexArgb),
                 ui::withAlpha(tone, 0.3).name(QColor::HexArgb));
    });

    // Text and visibility are set together, so a reset message leaves neither old words nor an
    // empty coloured box behind.
    m_noticeBox->setText(m_notice.value_or(QString()));
    m_noticeBox->setVisible(m_notice.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());

    // Each is a copy of the blocker or empty, and serves both as the show condition and as the
    // source of the count.
    const auto sales = blocker(AccountingCloseCheck::kInconsistentApprovedSales);
    const auto assets = blocker(AccountingCloseCheck::kFixedAssetDepreciationDue);
    const auto stock = blocker(AccountingCloseCheck::kNegativeStockBalances);
    const bool autoCorrect = autoCorrectOffered();
    m_saleTotalsBox->setVisible(sales.has_value());
    if (sales) m_saleTotalsCount->setText(QStringLiteral("%1 invoice(s)").arg(sales->count));
    m_depreciationBox->setVisible(assets.has_value());
    if (assets) m_depreciationCount->setText(QStringLiteral("%1 asset(s)").arg(assets->count));
    m_autoCorrectBox->setVisible(autoCorrect);
    // `stock` can be set while the box stays hidden, namely when another kind of blocker is
    // present too.
    if (stock) m_autoCorrectCount->setText(QStringLiteral("%1 item(s)").arg(stock->count));

    // Either repair makes the whole dialog busy, which takes away the ways to dismiss or close it
    // until the call ends.
    const bool busy = m_recalculating || m_posting;
    TilloraDialogShell::setBusy(busy);
    m_closeIcon->setEnabled(!busy);
    // An empty function takes the action away from the button; the same pattern is used for the
    // other buttons below.
    m_cancel->setOnPressed(busy ? std::function<void()>() : [this] { reject(); });

    m_recalculate->setVisible(sales.has_value());
    m_recalculate->setLabel(m_recalculating ? QStringLiteral("Recalculating...")
                                            : QStringLiteral("Recalculate"));
    // A reason of nothing but spaces counts as missing. The fields call refresh() on each change,
    // so the button reacts while the user types.
    const bool canRecalculate =
        !m_recalculating && !m_recalculateReason->text().trimmed().isEmpty();
    m_recalculate->setOnPressed(canRecalculate ? [this] { recalculateSaleTotals(); }
                                               : std::function<void()>());

    m_post->setVisible(assets.has_value());
    m_post->setLabel(m_posting ? QStringLiteral("Posting...")
                               : QStringLiteral("Post Depreciation"));
    m_post->setLoading(m_posting);
    m_post->setOnPressed(m_posting ? std::function<void()>() : [this] { postAssetDepreciation(); });

    // The close button has three states. A ready period closes normally, a period blocked by
    // negative stock alone offers the automatic correction once a reason is typed, and other
    // blockers leave the button without an action.
    if (ready) {
        m_close->setLabel(QStringLiteral("Close Period"));
        m_close->setIconName(QStringLiteral("lock_clock"));
        m_close->setOnPressed(busy ? std::function<void()>() : [this] { closeNormally(); });
    } else if (autoCorrect) {
        m_close->setLabel(QStringLiteral("Auto Correct & Close"));
        m_close->setIconName(QStringLiteral("auto_fix_high"));
        const bool hasReason = !m_correctionReason->text().trimmed().isEmpty();
        m_close->setOnPressed(hasReason && !busy ? [this] { autoCorrectAndClose(); }
                                                 : std::function<void()>());
    } else {
        m_close->setLabel(QStringLiteral("Close Period"));
        m_close->setIconName(QStringLiteral("lock_clock"));
        // The button stays visible but does nothing until a repair brings a checklist that allows
        // closing.
        m_close->setOnPressed({});
    }
}

// Builds the review content anew from m_checklist and swaps it into the scroll area. It has to run
// after each replacement of the checklist, or the user would judge outdated figures.
void PreCloseDialog::rebuildReview()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("preCloseReview"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(12);
    column->addWidget(reportPreview(content));
    column->addWidget(checklistGroup(QStringLiteral("Blocking Items"),
                                     QStringLiteral("No blocking items."), m_checklist.blockers(),
                                     ui::kRed, false, content));
    column->addWidget(checklistGroup(QStringLiteral("Warnings"), QStringLiteral("No warnings."),
                                     m_checklist.warnings(), ui::kAmber, false, content));
    // Passes true because informational() also returns cleared checks; with false,
    // checklistGroup() would drop them again.
    column->addWidget(checklistGroup(QStringLiteral("Information"),
                                     QStringLiteral("No additional balances to review."),
                                     m_checklist.informational(), ui::kBlue, true, content));
    column->addStretch(1);
    // takeWidget() hands ownership back, so the old content must be deleted here. deleteLater()
    // waits for the event loop, which keeps the old rows alive until handlers in progress have
    // returned. On the first call there is no old content.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
}

// Copies the preview figures into a grid of metric cards. The references point into m_checklist
// and are used only while this method runs.
QWidget *PreCloseDialog::reportPreview(QWidget *parent)
{
    const AccountingClosingReport &r = m_checklist.previewReport;
    const AccountingProfitAndLoss &pl = r.profitAndLoss;
    const AccountingActivitySnapshot &a = r.activity;
    const AccountingFinancialPosition &f = r.balances.financialPosition;
    // The report's own currency wins, and the dialog's currency is used when the report names
    // none. showRecords() follows the same rule, so both show the same currency.
    const QString base = r.balances.baseCurrency.isEmpty() ? m_base : r.balances.baseCurrency;
    const auto money = [&base](const QString &text) { return fmt::money(text, base); };
    // The percentage captions all measure against gross sales, net profit included, so they can be
    // compared with each other.
    const QList<ui::MetricData> metrics{
        {QStringLiteral("Gross Sales"), money(pl.grossSalesUsd),
         QStringLiteral("%1 approved sales").arg(a.salesCount)},
        {QStringLiteral("Net Sales"), money(pl.netSalesUsd),
         fmt::percentOfSales(pl.netSalesUsd, pl.grossSalesUsd)},
        {QStringLiteral("Gross Profit"), money(pl.grossProfitUsd),
         fmt::percentOfSales(pl.grossProfitUsd, pl.grossSalesUsd)},
        {QStringLiteral("Net Profit"), money(pl.netProfitUsd),
         fmt::percentOfSales(pl.netProfitUsd, pl.grossSalesUsd)},
        {QStringLiteral("Inventory Value"), money(f.inventoryValueUsd),
         QStringLiteral("%1 stock movements").arg(a.appliedStockMoveCount)},
        {QStringLiteral("Fixed Assets"), money(f.fixedAssetsValueUsd),
         QStringLiteral("Net book value")},
        {QStringLiteral("Receivables"), money(f.receivablesUsd),
         QStringLiteral("Customer balances")},
        {QStringLiteral("Supplier Payables"), money(f.supplierPayablesUsd),
         QStringLiteral("Outstanding payables")},
        {QStringLiteral("Cash Variance"), money(a.cashVarianceUsd),
         QStringLiteral("%1 approved count(s)").arg(a.approvedDailyCashCount)},
        {QStringLiteral("Inventory Adjustment"), money(a.adjustmentNetUsd),
         QStringLiteral("Net adjustment value")},
        {QStringLiteral("Net Position"), money(f.netPositionUsd),
         QStringLiteral("Assets less liabilities")},
    };
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("preCloseReportPreview"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(ui::glyph(QStringLiteral("analytics"), ui::iconColor(), 20, holder));
    heading->addWidget(ui::label(QStringLiteral("Review Snapshot"), 15, 700, {}, holder), 1);
    column->addLayout(heading);
    column->addWidget(ui::metricGrid(metrics, holder));
    return holder;
}

// Builds a titled group with one row per check, or a single muted line when nothing is left to
// show.
QWidget *PreCloseDialog::checklistGroup(const QString &title, const QString &emptyText,
                                        const QList<AccountingCloseCheck> &checks,
                                        const QColor &accent, bool includeCleared, QWidget *parent)
{
    auto *group = new QWidget(parent);
    group->setObjectName(QStringLiteral("checklistGroup"));
    // The groups share one object name, so this property is what tells them apart.
    group->setProperty("groupTitle", title);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ui::label(title, 14, 700, {}, group));
    QList<AccountingCloseCheck> shown;
    // blockers() and warnings() have already dropped cleared checks; filtering here as well keeps
    // the flag valid for lists from another source.
    for (const AccountingCloseCheck &check : checks)
        if (includeCleared || !check.cleared) shown.push_back(check);
    // Tests the filtered list, so a group whose checks are all cleared shows the empty text too.
    if (shown.isEmpty()) {
        auto *empty = ui::label(emptyText, 13, 400, ui::muted, group);
        empty->setObjectName(QStringLiteral("checklistGroupEmpty"));
        column->addWidget(empty);
        return group;
    }
    for (const AccountingCloseCheck &check : shown) {
        auto *row = new TilloraTapFrame({});
        row->setParent(group);
        row->setObjectName(QStringLiteral("checklistRow"));
        row->setProperty("checkCode", check.code);
        module_kit::themedSheet(row, [] {
            return QStringLiteral("QFrame#checklistRow { background: %1; border: 1px "
                                  "solid %2; border-radius: 8px; }")
                .arg(ui::surface().name(QColor::HexArgb), ui::border().name(QColor::HexArgb));
        });
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(8);
        // A cleared check gets a green tick whatever the accent of its group.
        layout->addWidget(ui::glyph(check.cleared ? QStringLiteral("check_circle")
                                                  : QStringLiteral("info_outline"),
                                    check.cleared ? ui::kGreen : accent, 18, row));
        auto *labelText = ui::label(check.label, 13, 500, {}, row);
        labelText->setWordWrap(true);
        layout->addWidget(labelText, 1);
        // Only a check with records shows the eye glyph and reacts to a tap. The check is captured
        // by value, because the list it comes from is gone by the time the user taps.
        if (!check.records.isEmpty()) {
            layout->addWidget(ui::glyph(QStringLiteral("visibility"), ui::muted, 18, row));
            row->setOnTap([this, check] { showRecords(check); });
        }
        // The colour follows the count and not the cleared flag: a cleared check with count 2 has
        // a green tick beside a number in the accent colour.
        auto *count = ui::label(QString::number(check.count), 14, 700,
                                check.count != 0 ? accent : ui::kGreen, row);
        count->setObjectName(QStringLiteral("checklistCount"));
        layout->addWidget(count);
        column->addWidget(row);
    }
    return group;
}

// Opens the record list of one check on top of this dialog. It only displays, so no result is read
// back.
void PreCloseDialog::showRecords(const AccountingCloseCheck &check)
{
    const QString &reported = m_checklist.previewReport.balances.baseCurrency;
    awaitDialog(new CheckRecordsDialog(this, check, reported.isEmpty() ? m_base : reported));
}

// Runs the sale totals repair and puts the returned checklist in place of the current one. The
// reason is copied before the first suspension, so later typing cannot change what is sent.
// Failures end up as text in the error box and do not leave the coroutine.
QCoro::Task<> PreCloseDialog::recalculateSaleTotals()
{
    const QString reason = m_recalculateReason->text().trimmed();
    // Checks again what refresh() already uses to enable the button, so a second call during a
    // run, a blank reason or a missing action ends here without touching any state.
    if (reason.isEmpty() || m_recalculating || !m_repair) co_return;
    // The call may outlast the dialog. QPointer turns null when the dialog is destroyed, and it
    // must be tested after the await before a member is touched.
    QPointer self(this);
    m_recalculating = true;
    // Old messages go before the call starts, so an earlier success or error is not read as the
    // result of this run.
    m_notice.reset();
    m_error.reset();
    refresh();
    try {
        // The action is called inside the try, so an exception thrown before it suspends is
        // handled like one that arrives through the await.
        QCoro::Task<AccountingPreCloseChecklist> call = m_repair(reason);
        AccountingPreCloseChecklist updated = co_await std::move(call);
        if (!self) co_return;
        m_checklist = std::move(updated);
        // A used reason is cleared, so another recalculation needs a new one. After a failure it
        // stays in the field and the user can try again.
        m_recalculateReason->setText(QString());
        m_notice = QStringLiteral("Sale totals recalculated. Review the updated blockers before "
                                  "closing.");
        // Must follow the assignment of m_checklist, since the review is drawn from it.
        rebuildReview();
    } catch (...) {
        if (!self) co_return;
        // std::current_exception() yields the failure only inside the handler. The checklist is
        // left as it was, so the review still shows the state before the attempt.
        m_error = failureOwnText(std::current_exception(),
                                 QStringLiteral("Unable to repair approved sale totals."));
    }
    // Reached after success and failure alike; without it the dialog would stay busy and could not
    // be dismissed. The early returns skip it because the dialog no longer exists then.
    m_recalculating = false;
    refresh();
}

// Posts the depreciation in the same steps as recalculateSaleTotals(), but without a reason.
// m_posting blocks a second start while the first is still waiting.
QCoro::Task<> PreCloseDialog::postAssetDepreciation()
{
    if (m_posting || !m_depreciation) co_return;
    QPointer self(this);
    m_posting = true;
    m_notice.reset();
    m_error.reset();
    refresh();
    try {
        QCoro::Task<AccountingPreCloseChecklist> call = m_depreciation();
        AccountingPreCloseChecklist updated = co_await std::move(call);
        // Tested before the first member access after the wait, as the dialog may have been
        // destroyed meanwhile.
        if (!self) co_return;
        m_checklist = std::move(updated);
        m_notice = QStringLiteral("Fixed asset depreciation posted. Review the updated blockers "
                                  "before closing.");
        rebuildReview();
    } catch (...) {
        if (!self) co_return;
        m_error = failureOwnText(std::current_exception(),
                                 QStringLiteral("Unable to post fixed asset depreciation."));
    }
    // Cleared before refresh(), which reads the flag to restore the label and the actions.
    m_posting = false;
    refresh();
}

void PreCloseDialog::closeNormally()
{
    // Set before accept(), so the decision is in place when the dialog finishes and ask() reads
    // it. False with an empty reason means closing without automatic correction.
    m_decision = {false, QString()};
    accept();
}

void PreCloseDialog::autoCorrectAndClose()
{
    const QString reason = m_correctionReason->text().trimmed();
    // The button is enabled only with a reason; the check is repeated so that a blank one can
    // never become a decision.
    if (reason.isEmpty()) return;
    m_decision = {true, reason};
    accept();
}

// Opens the dialog and waits for its decision. The arguments are taken by value because this is a
// coroutine: they live in its frame, whereas references could outlast the caller's objects.
QCoro::Task<std::optional<PreCloseDecision>>
PreCloseDialog::ask(QWidget *context, AccountingPeriod period,
                    AccountingPreCloseChecklist checklist, RepairAction repair,
                    DepreciationAction depreciation, QString baseCurrency)
{
    auto *dialog =
        new PreCloseDialog(context, std::move(period), std::move(checklist), std::move(repair),
                           std::move(depreciation), std::move(baseCurrency));
    // The decision is read from the dialog through the callback, so callers get a value and never
    // hold the dialog itself. The optional result leaves room for ending without a decision.
    co_return co_await awaitDialogResult(dialog, [](PreCloseDialog *d) { return d->decision(); });
}

} // namespace mirvanto
