/*
 * Lets the user split a payment over several account rows, each in its account's currency, and
 * compares their sum with an available amount in the base currency. m_rows holds the accounts and
 * the amounts as text; the row widgets are built from it and send edits back by row index. Edits
 * end in redraw, which works out the summary anew. With full-paid on, applyRemainder fills one row
 * with what the others leave open. finish checks the rows, then accepts the dialog or waits for
 * the caller's submit. showPaymentNoteEditorDialog asks for the exchange rates first, then opens
 * it.
 */
#include "shared/widgets/payment_note_editor_dialog.h"

#include "core/theme/app_text_styles.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_surface_colors.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_till_keys.h"
#include "shared/ui/tillora_toasts.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// A total within this of the available amount counts as exact.
Decimal tolerance()
{
    // That is 0.05 in the base currency, which absorbs the rounding between currencies: with
    // 100.00 available, rows worth 99.96 leave nothing remaining.
    return Decimal::fromMinorUnits(5, 2);
}

// The summary's frame: its border turns red when the rows exceed the limit.
class SummaryBox : public QWidget
{
public:
    using QWidget::QWidget;
    // Repaints only on a change, since redraw calls this after each keystroke.
    void setAlert(bool alert)
    {
        if (m_alert == alert) return;
        m_alert = alert;
        update();
    }
    bool alert() const { return m_alert; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraSurfaceColors colors = TilloraSurfaceColors::neutral();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_alert ? TilloraKitColors::current().error : colors.border(), 1));
        p.setBrush(colors.mutedFill());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_alert = false;
};

// Sends focus-out of an amount field to the dialog.
class FocusOutFilter : public QObject
{
public:
    // The parent is the line edit being watched, so the filter lives as long as its field. The
    // callback runs before the field handles the event, which is then passed on.
    FocusOutFilter(QObject *parent, std::function<void()> onFocusOut)
        : QObject(parent)
        , m_onFocusOut(std::move(onFocusOut))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) m_onFocusOut();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onFocusOut;
};

} // namespace

// The widgets of one row, at the same index as in m_rows. The struct is deleted by hand, while the
// widgets belong to `box` and go with it. `wide` tells the arrangement last laid out and means
// something only once the grid holds its three widgets.
struct PaymentNoteEditorDialog::RowWidgets
{
    QWidget *box = nullptr;
    QGridLayout *grid = nullptr;
    TilloraTextField *amount = nullptr;
    TilloraSelectField *account = nullptr;
    TilloraIconButton *remove = nullptr;
    bool wide = true;
};

PaymentNoteEditorDialog::PaymentNoteEditorDialog(QWidget *context, PaymentNoteEditorOptions options)
    : TilloraDialogShell(context)
    , m_o(std::move(options))
{
    setObjectName(QStringLiteral("paymentNoteEditorDialog"));
    setFillWidth(true);
    // Rows added or removed, the narrow or wide arrangement, a new header: the card follows.
    setFollowContent(true);
    // Small windows give up margin for content: a window 400 wide allows a card of 384 (400 less 2
    // x 8), one 800 wide would allow 752 and is held to 640.
    setMaximumCardSize([](const QSize &w) {
        const bool small = w.width() < 560;
        const int side = small ? 8 : 24;
        const int top = small ? 12 : 24;
        return QSize(qMin(640, w.width() - 2 * side), w.height() - 2 * top);
    });

    // Starting state: full-paid as given, one row per starting entry (or one empty row). The
    // rest is not filled in on opening, even with full-paid on.
    m_fullPaid = m_o.showFullPaid && m_o.initialFullPaid;
    for (const PaymentNoteDraftEntry &e : std::as_const(m_o.initialEntries)) {
        Row row;
        row.account = e.account.isValid() ? e.account : m_o.fallbackAccount;
        const QString code =
            e.currency.trimmed().isEmpty() ? currencyOf(e.account) : e.currency.trimmed().toUpper();
        // A starting amount of zero or less leaves the text empty, so the field shows its hint.
        if (e.amount.isValid() && e.amount.isPositive()) row.amount = inputText(e.amount, code);
        m_rows.append(row);
    }
    // The dialog works with at least one row: removeRow refuses the last one and clear puts a
    // fresh one in.
    if (m_rows.isEmpty()) m_rows.append(Row{m_o.fallbackAccount, QString()});

    auto *outer = new QVBoxLayout(card());
    // Half of the card's 16 px top and bottom margins lie outside the scroll area, so its bar
    // stays clear of the rounded corners.
    outer->setContentsMargins(0, 8, 0, 8);
    auto *content = new QWidget;
    m_content = content;
    // The arrangement of the rows depends on the width of this widget, so its resizes are watched
    // in eventFilter.
    content->installEventFilter(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(12);
    auto *scroll = new TilloraFitScrollArea(content, card());
    outer->addWidget(scroll);

    auto *head = new QHBoxLayout;
    head->addWidget(
        new TilloraLabel(m_o.title, AppTextStyles::title(), TilloraLabel::onSurface(), content), 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, content);
    close->setObjectName(QStringLiteral("paymentNoteClose"));
    head->addWidget(close);
    column->addLayout(head);

    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headerSlot);
    // The live builder wins when both are given; its first header is then made by the redraw at
    // the end of this constructor.
    if (m_o.headerBuilder && !m_o.liveHeaderBuilder) {
        m_header = m_o.headerBuilder([this] { refreshHeader(); });
        if (m_header) m_headerSlot->addWidget(m_header);
    }

    TilloraTextField::Options ref;
    ref.label = QStringLiteral("Reference");
    ref.hint = m_o.referenceHint;
    m_reference = new TilloraTextField(ref, content);
    m_reference->setObjectName(QStringLiteral("paymentNoteReference"));
    m_reference->setText(m_o.initialReference);
    column->addWidget(m_reference);

    if (m_o.showFullPaid) {
        m_fullPaidBox = new QCheckBox(m_o.fullPaidLabel, content);
        m_fullPaidBox->setObjectName(QStringLiteral("paymentNoteFullPaid"));
        m_fullPaidBox->setChecked(m_fullPaid);
        // `clicked` comes from the user or from click(), not from setChecked, so the code that
        // only updates the box does not run setFullPaid again.
        connect(m_fullPaidBox, &QCheckBox::clicked, this, [this](bool on) { setFullPaid(on); });
        column->addWidget(m_fullPaidBox);
    }

    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(10);
    column->addLayout(m_rowsColumn);

    auto *summary = new SummaryBox(content);
    m_summaryBox = summary;
    m_summaryBox->setObjectName(QStringLiteral("paymentNoteSummary"));
    m_summaryLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_summaryBox);
    m_summaryLayout->setContentsMargins(14, 10, 14, 10);
    // Makes one column of the summary. The columns share the width equally, and the stretch at the
    // end of each keeps its text at the top. Only the last caption is handed out, since it changes
    // between "Remaining" and "Overpaid".
    const auto tile = [this](const QString &caption, const QString &name,
                             TilloraLabel **captionOut) {
        auto *box = new QWidget(m_summaryBox);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *c = new TilloraLabel(caption, AppTextStyles::caption(),
                                   TilloraLabel::onSurfaceVariant(), box);
        auto *value =
            new TilloraLabel(QString(), AppTextStyles::subtitle(), TilloraLabel::onSurface(), box);
        value->setObjectName(name);
        v->addWidget(c);
        v->addWidget(value);
        v->addStretch(1);
        m_summaryLayout->addWidget(box, 1);
        if (captionOut) *captionOut = c;
        return value;
    };
    m_balanceValue = tile(QStringLiteral("Balance"), QStringLiteral("paymentNoteBalance"), nullptr);
    m_payingValue = tile(QStringLiteral("Paying"), QStringLiteral("paymentNotePaying"), nullptr);
    m_remainingValue = tile(QStringLiteral("Remaining"), QStringLiteral("paymentNoteRemaining"),
                            &m_remainingCaption);
    m_remainingCaption->setObjectName(QStringLiteral("paymentNoteRemainingCaption"));
    m_summaryBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_summaryBox);

    auto *add = new TilloraButton(
        m_o.addAnotherLabel, [this] { addRow(); }, TilloraButtonVariant::ghost,
        QStringLiteral("add"), content);
    add->setObjectName(QStringLiteral("paymentNoteAddRow"));
    column->addWidget(add, 0, Qt::AlignLeft);

    auto *actionsBox = new QWidget(content);
    auto *actions = new TilloraFlowLayout(actionsBox, 8);
    actions->setRowAlignment(Qt::AlignRight);
    auto *clearButton = new TilloraButton(
        QStringLiteral("Clear"), [this] { clear(); }, TilloraButtonVariant::ghost, QString(),
        actionsBox);
    clearButton->setObjectName(QStringLiteral("paymentNoteClear"));
    actions->addWidget(clearButton);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
        actionsBox);
    cancel->setObjectName(QStringLiteral("paymentNoteCancel"));
    actions->addWidget(cancel);
    if (m_o.secondaryLabel) {
        auto *secondary = new TilloraButton(
            *m_o.secondaryLabel, [this] { finish(PaymentNoteEditorAction::secondary); },
            TilloraButtonVariant::outline, m_o.secondaryIcon, actionsBox);
        secondary->setObjectName(QStringLiteral("paymentNoteSecondary"));
        actions->addWidget(secondary);
    }
    auto *primary = new TilloraButton(
        m_o.primaryLabel, [this] { finish(PaymentNoteEditorAction::primary); },
        TilloraButtonVariant::primary, m_o.primaryIcon, actionsBox);
    primary->setObjectName(QStringLiteral("paymentNotePrimary"));
    actions->addWidget(primary);
    setEnterButton(primary);
    if (m_fullPaidBox) {
        m_fullPaidBox->setToolTip(
            TilloraTillKeys::tooltip(m_o.fullPaidLabel, TilloraTillKey::fullPaid));
        // Goes through click(), so the key toggles the box and runs setFullPaid just as the mouse
        // does. While a save runs the content is disabled, and the key then does nothing.
        TilloraTillKeys::install(this, TilloraTillKey::fullPaid, [this] {
            if (m_fullPaidBox && m_fullPaidBox->isVisible() && m_fullPaidBox->isEnabled())
                m_fullPaidBox->click();
        });
    }
    column->addWidget(actionsBox);
    column->addStretch(1);

    // Set however the dialog ends. pickAccount and the focus-out callbacks test it, so neither
    // changes the rows of a closed dialog.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
    rebuildRows();
    redraw();
}

PaymentNoteEditorDialog::~PaymentNoteEditorDialog()
{
    // A focused amount field would lose its focus only while QWidget's destructor takes the
    // children, and its focus-out tidy-up would then reach a dialog half destroyed: end the
    // focus here, while the dialog is whole and closed.
    m_closed = true;
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // Frees the structs alone; the row boxes are children of the content and go with it.
    qDeleteAll(m_rowWidgets);
}

// The code comes back trimmed and upper-cased, so " usd" gives "USD". The base currency stands in
// when there is no accountCurrency callback or it returns a blank.
QString PaymentNoteEditorDialog::currencyOf(const QVariant &account) const
{
    const QString code =
        m_o.accountCurrency ? m_o.accountCurrency(account).trimmed().toUpper() : QString();
    return code.isEmpty() ? m_o.baseCurrency.trimmed().toUpper() : code;
}

// Commas are dropped, so "1,250.50" reads as 1250.50. Text that does not parse gives zero, and the
// callers that test for a positive amount then treat the row as unused.
Decimal PaymentNoteEditorDialog::toAmount(const QString &text)
{
    const std::optional<Decimal> v = Decimal::parse(text.trimmed(), Decimal::Commas::Strip);
    return v && v->isValid() ? *v : Decimal();
}

// An empty result means that there is no usable rate: no callback, no answer from it, or an
// invalid one. Callers must keep this apart from an amount of zero.
std::optional<Decimal> PaymentNoteEditorDialog::toBase(const Decimal &amount,
                                                       const QString &currency) const
{
    std::optional<Decimal> base;
    if (m_o.nativeToBase) base = m_o.nativeToBase(amount, currency);
    if (base && !base->isValid()) base.reset();
    return base;
}

// The reverse of toBase; an empty result has the same meaning.
std::optional<Decimal> PaymentNoteEditorDialog::toNative(const Decimal &base,
                                                         const QString &currency) const
{
    std::optional<Decimal> native;
    if (m_o.baseToNative) native = m_o.baseToNative(base, currency);
    if (native && !native->isValid()) native.reset();
    return native;
}

// The caller's own count comes first, then zero for a currency it marks as whole, then the
// currency table. A currency to which the table gives no decimals still gets two here, unless the
// caller's callbacks say otherwise.
int PaymentNoteEditorDialog::decimalsOf(const QString &currency) const
{
    if (m_o.currencyDecimals) return m_o.currencyDecimals(currency);
    if (m_o.zeroDecimalCurrency && m_o.zeroDecimalCurrency(currency)) return 0;
    // The currency's own decimals (three for a dinar), at least two for the others.
    return std::clamp(TilloraCurrencies::decimalPlacesFor(currency.trimmed().toUpper()), 2, 6);
}

// Gives the text an amount field holds. toAmount has to be able to read it back, because the rows
// keep their amounts as text.
QString PaymentNoteEditorDialog::inputText(const Decimal &amount, const QString &currency) const
{
    return m_o.amountInputText ? m_o.amountInputText(amount, currency) : amount.toText();
}

// Adds up the rows in the base currency, leaving out row `except`. Rows without a positive amount
// are passed over before the conversion, so an empty row needs no rate. One filled row that cannot
// be converted voids the whole sum, as a partial total would understate what is paid.
std::optional<Decimal> PaymentNoteEditorDialog::rowsBaseTotal(int except) const
{
    Decimal total;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == except) continue;
        const Decimal amount = toAmount(m_rows[i].amount);
        if (!amount.isPositive()) continue;
        const std::optional<Decimal> base = toBase(amount, currencyOf(m_rows[i].account));
        if (!base) return std::nullopt;
        total += *base;
    }
    return total;
}

// The builder is asked on each call, so an amount that changes while the dialog is open is
// followed. The fixed amount serves when there is no builder or it gives nothing, and an invalid
// amount counts as zero.
Decimal PaymentNoteEditorDialog::availableBase() const
{
    std::optional<Decimal> v;
    if (m_o.availableBaseBuilder) v = m_o.availableBaseBuilder();
    if (!v) v = m_o.availableBase;
    return v->isValid() ? *v : Decimal();
}

// How far the rows may exceed the available amount. With remainderCovers on, applyRemainder rounds
// up to a whole smallest unit and can overshoot by almost that unit, so the allowance grows to the
// base value of the largest such unit among the filled rows. Where the smallest unit of a currency
// is worth 0.30 in base, it rises from 0.05 to 0.30.
Decimal PaymentNoteEditorDialog::overTolerance() const
{
    Decimal over = tolerance();
    if (!m_o.remainderCovers) return over;
    for (const Row &row : m_rows) {
        if (!toAmount(row.amount).isPositive()) continue;
        const QString code = currencyOf(row.account);
        const int decimals = qBound(0, decimalsOf(code), Decimal::kDecimals);
        const std::optional<Decimal> unit = toBase(Decimal::fromMinorUnits(1, decimals), code);
        if (unit && unit->isValid()) over = std::max(over, *unit);
    }
    return over;
}

// Works out the figures and texts of the summary box. With 100 available and the plain tolerance,
// rows worth 60 leave 40, rows worth 99.97 leave 0, and rows worth 120 give a difference of -20:
// caption "Overpaid", text "Over by" 20, remaining 0. overLimit uses the same bound but is set
// only when the caller limits the rows to the available amount.
PaymentNoteEditorDialog::Summary PaymentNoteEditorDialog::summary() const
{
    Summary s;
    const QString base = m_o.baseCurrency;
    const Decimal available = availableBase();
    const std::optional<Decimal> total = rowsBaseTotal();
    s.rateMissing = !total;
    const Decimal diff = total ? available - *total : Decimal();
    const Decimal tol = tolerance();
    const Decimal over = overTolerance();
    const Decimal remaining =
        s.rateMissing || (diff <= tol && diff >= -over) ? Decimal() : std::max(diff, Decimal());
    s.overLimit = m_o.limitToAvailable && total && *total > available + over;
    s.overpaid = total && diff < -over;
    s.available = available;
    s.total = total.value_or(Decimal());
    s.remaining = remaining;
    s.payingText = s.rateMissing ? QStringLiteral("-") : m_o.moneyText(s.total, base);
    s.remainingCaption = s.overpaid ? QStringLiteral("Overpaid") : QStringLiteral("Remaining");
    // Asked first, because the difference is zero without a total and would otherwise read as
    // nothing remaining.
    if (s.rateMissing)
        s.remainingText = QStringLiteral("FX required");
    else if (diff >= -over)
        s.remainingText = m_o.moneyText(s.remaining, base);
    else
        s.remainingText = QStringLiteral("Over by ") + m_o.moneyText(-diff, base);
    return s;
}

QString PaymentNoteEditorDialog::amountText(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].amount : QString();
}

QVariant PaymentNoteEditorDialog::rowAccount(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].account : QVariant();
}

QString PaymentNoteEditorDialog::reference() const
{
    return m_reference->text().trimmed();
}

// Stores the text and brings the field into line with it. The comparison leaves the field alone
// when it already shows the text, so the cursor stays where the user types; after a rewrite it
// goes to the end. `row` must be a valid index of m_rows.
void PaymentNoteEditorDialog::setRowAmount(int row, const QString &text)
{
    m_rows[row].amount = text;
    if (row < m_rowWidgets.size() && m_rowWidgets[row]->amount->text() != text) {
        m_rowWidgets[row]->amount->setText(text);
        if (QLineEdit *edit = m_rowWidgets[row]->amount->lineEdit())
            edit->setCursorPosition(int(text.size()));
    }
}

// Fills one row with what the others leave of the available amount: row `preferred`, or the last
// one when that is out of range. With 100 available and 60 in the other rows, the target gets 40
// converted to its currency. Nothing changes while full-paid is off, when nothing is available, or
// when another filled row has no rate, so it may be called after any edit.
void PaymentNoteEditorDialog::applyRemainder(int preferred)
{
    if (!m_o.showFullPaid || !m_fullPaid) return;
    const Decimal available = availableBase();
    if (!available.isPositive()) return;
    if (m_rows.isEmpty()) {
        m_rows.append(Row{m_o.fallbackAccount, QString()});
        rebuildRows();
    }
    const int target =
        preferred >= 0 && preferred < m_rows.size() ? preferred : int(m_rows.size()) - 1;
    // The target's own amount is left out, as it is about to be replaced.
    const std::optional<Decimal> others = rowsBaseTotal(target);
    if (!others) return;
    const Decimal rest = std::max(available - *others, Decimal());
    const QString code = currencyOf(m_rows[target].account);
    // Rounded once, to the currency's decimals: the row then holds what is posted.
    std::optional<Decimal> native = toNative(rest, code);
    // A valid amount from the caller's remainderNative takes precedence over the converted one and
    // is used as it is, without rounding.
    std::optional<Decimal> chosen;
    if (m_o.remainderNative && rest.isPositive()) chosen = m_o.remainderNative(rest, code);
    if (chosen && chosen->isValid()) {
        native = chosen;
    } else if (native && m_o.remainderCovers && native->isPositive()) {
        // Up to the currency's smallest unit, so the rows never fall short of the amount.
        const int decimals = qBound(0, decimalsOf(code), Decimal::kDecimals);
        // One unit is added only when the cut lost something: at two decimals 12.341 is cut to
        // 12.34 and becomes 12.35, while 12.34 stays.
        const Decimal cut = native->truncated(decimals);
        native = cut < *native ? cut + Decimal::fromMinorUnits(1, decimals) : cut;
    } else if (native) {
        native = native->rounded(decimalsOf(code));
    }
    // The row is emptied when the others already cover the amount or when its own currency has no
    // rate.
    setRowAmount(target, native && native->isPositive() ? inputText(*native, code) : QString());
}

// Handles a change in an amount field. In a zero-decimal currency only the digits are kept and
// formatted again, so "1,250" is read as 1250; other text is stored as typed until formatRowAmount
// runs.
void PaymentNoteEditorDialog::editAmount(int row, const QString &typed)
{
    if (row < 0 || row >= m_rows.size()) return;
    QString text = typed;
    const QString code = currencyOf(m_rows[row].account);
    if (m_o.zeroDecimalCurrency && m_o.zeroDecimalCurrency(code)) {
        QString digits;
        for (const QChar c : typed)
            if (c.isDigit()) digits.append(c);
        text = digits.isEmpty() ? QString() : inputText(toAmount(digits), code);
    }
    setRowAmount(row, text);
    // Typing in an earlier row keeps full-paid on and refills the last one: with 100 available and
    // two rows in the base currency, typing 30 in the first puts 70 in the second.
    if (m_o.showFullPaid && m_fullPaid) {
        const int last = int(m_rows.size()) - 1;
        if (m_rows.size() > 1 && row != last) {
            applyRemainder(last);
        } else {
            // Typing in the row that takes the rest means the user sets the amount.
            m_fullPaid = false;
            if (m_fullPaidBox) m_fullPaidBox->setChecked(false);
        }
    }
    redraw();
}

// Runs on submit and on loss of focus, so an amount with decimals is not reshaped in the middle of
// typing. Text that holds no positive amount stays as it is.
void PaymentNoteEditorDialog::formatRowAmount(int row)
{
    if (row < 0 || row >= m_rows.size()) return;
    const Decimal amount = toAmount(m_rows[row].amount);
    if (!amount.isPositive()) return;
    const QString formatted = inputText(amount, currencyOf(m_rows[row].account));
    if (formatted != m_rows[row].amount) setRowAmount(row, formatted);
    redraw();
}

// Switching on fills the last row with the rest. Switching off empties that row again, but only on
// a real change from on to off, so a repeated "off" leaves typed amounts alone.
void PaymentNoteEditorDialog::setFullPaid(bool on)
{
    const bool was = m_fullPaid;
    m_fullPaid = m_o.showFullPaid && on;
    if (m_fullPaidBox && m_fullPaidBox->isChecked() != m_fullPaid)
        m_fullPaidBox->setChecked(m_fullPaid);
    if (m_fullPaid)
        applyRemainder();
    else if (was && !m_rows.isEmpty())
        setRowAmount(int(m_rows.size()) - 1, QString());
    redraw();
}

// With full-paid on the new row becomes the one that takes the rest. The row that took it before
// keeps its amount, so the new one usually starts empty and fills once an earlier amount is
// lowered.
void PaymentNoteEditorDialog::addRow()
{
    m_rows.append(Row{m_o.fallbackAccount, QString()});
    rebuildRows();
    applyRemainder(int(m_rows.size()) - 1);
    redraw();
}

// The rebuild gives the rows behind the removed one their new index, which their callbacks carry.
// With full-paid on, the row that is now last takes the rest in place of the amount it had.
void PaymentNoteEditorDialog::removeRow(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows.size() < 2) return;
    m_rows.removeAt(row);
    rebuildRows();
    applyRemainder();
    redraw();
}

// Full-paid goes off as well: left on, the next applyRemainder would fill the emptied row again.
void PaymentNoteEditorDialog::clear()
{
    m_reference->setText(QString());
    m_rows = {Row{m_o.fallbackAccount, QString()}};
    m_fullPaid = false;
    if (m_fullPaidBox) m_fullPaidBox->setChecked(false);
    rebuildRows();
    redraw();
}

// Waits for the caller's choice of an account and then for its rate before changing the row. The
// dialog may be closed or deleted during either wait, so both are followed by a check before
// members are used again.
QCoro::Task<> PaymentNoteEditorDialog::pickAccount(int row)
{
    if (!m_o.chooseAccount) co_return;
    const QPointer<PaymentNoteEditorDialog> self(this);
    const QVariant chosen = co_await m_o.chooseAccount();
    if (!self || m_closed || !chosen.isValid() || chosen.isNull()) co_return;
    const QString code = currencyOf(chosen);
    if (m_o.ensureFxRate) {
        // A rate that fails to load does not undo the choice; the account is still set.
        try {
            co_await m_o.ensureFxRate(code);
        } catch (...) {
        }
    }
    // The row may have been removed while the rate loaded: the choice is then dropped.
    if (!self || m_closed || row >= m_rows.size()) co_return;
    // The base value is taken with the old account's currency, before the account is replaced. An
    // amount of 10.00 worth 40.00 in base becomes 20.00 in a currency whose unit is worth 2.00.
    const Decimal amount = toAmount(m_rows[row].amount);
    std::optional<Decimal> base;
    if (amount.isPositive()) base = toBase(amount, currencyOf(m_rows[row].account));
    m_rows[row].account = chosen;
    rebuildRows();
    // With full-paid on the changed row takes the rest, even if it is not the last, instead of
    // keeping its own value.
    if (m_o.showFullPaid && m_fullPaid) {
        applyRemainder(row);
    } else if (amount.isPositive()) {
        // The amount keeps its base value in the new currency, rounded once to its decimals.
        std::optional<Decimal> native;
        // Without a rate on either side the row is emptied, since the same number in another
        // currency would be a different amount.
        if (base) native = toNative(*base, code);
        if (native) native = native->rounded(decimalsOf(code));
        setRowAmount(row, native && native->isPositive() ? inputText(*native, code) : QString());
    }
    redraw();
}

// Given to the header builders as their callback. A change in the header may alter the available
// amount, so the rest is filled in again before the summary is drawn.
void PaymentNoteEditorDialog::refreshHeader()
{
    if (m_fullPaid) applyRemainder();
    redraw();
}

// Ignored while a save is running. Otherwise the checks go in order: rates, limit, an account for
// each filled row, at least one amount. The first that fails shows its warning and leaves the
// dialog open with the rows as they are.
void PaymentNoteEditorDialog::finish(PaymentNoteEditorAction action)
{
    if (m_saving) return;
    // The available amount may come from a builder and may have moved since the last edit, so the
    // rest is filled in once more.
    if (m_o.showFullPaid && m_fullPaid) applyRemainder();
    const Decimal available = availableBase();
    const std::optional<Decimal> total = rowsBaseTotal();
    redraw();
    // With neither a limit nor full-paid offered the base total decides nothing, so rows without a
    // rate may pass.
    if (!total && (m_o.limitToAvailable || m_o.showFullPaid)) {
        showTilloraWarning(this, QStringLiteral("FX rate is required for the selected account "
                                                "currency."));
        return;
    }
    if (m_o.limitToAvailable && total && *total > available + overTolerance()) {
        showTilloraWarning(this, m_o.limitExceededMessage);
        return;
    }
    QList<PaymentNoteDraftEntry> entries;
    for (const Row &row : std::as_const(m_rows)) {
        const Decimal amount = toAmount(row.amount);
        // Dropped before the account check, so an unused row without an account does not block
        // saving.
        if (!amount.isPositive()) continue;
        // The account must be set and, when the caller gives accountId, must also yield a non-null
        // id.
        const bool usable =
            row.account.isValid() && !row.account.isNull() && (!m_o.accountId || [&] {
                const QVariant id = m_o.accountId(row.account);
                return id.isValid() && !id.isNull();
            }());
        if (!usable) {
            showTilloraWarning(this, m_o.missingAccountMessage);
            return;
        }
        entries.append(PaymentNoteDraftEntry{row.account, currencyOf(row.account), amount});
    }
    if (entries.isEmpty()) {
        showTilloraWarning(this, m_o.missingAmountMessage);
        return;
    }
    const PaymentNoteEditorResult result{reference(), entries, m_fullPaid, action};
    // With a submit callback the dialog stays open until the caller reports success; without one
    // it accepts at once.
    if (m_o.submit) {
        submit(result);
        return;
    }
    m_result = result;
    accept();
}

// Locks the dialog while the caller saves: m_saving holds off finish and reject, and the content
// is disabled. The lock is lifted before the outcome is looked at, so a failed or refused save
// leaves the rows ready for another try. The dialog may be gone after the wait, hence the guard.
// `result` is passed by value because the coroutine can outlive the caller's local.
QCoro::Task<> PaymentNoteEditorDialog::submit(PaymentNoteEditorResult result)
{
    QPointer<PaymentNoteEditorDialog> self(this);
    m_saving = true;
    setDismissible(false);
    if (m_content) m_content->setEnabled(false);
    bool saved = false;
    try {
        QCoro::Task<bool> saving = m_o.submit(result);
        saved = co_await std::move(saving);
    } catch (...) {
        // The caller shows its own failure; the dialog stays for another try.
    }
    if (!self) co_return;
    m_saving = false;
    setDismissible(true);
    if (m_content) m_content->setEnabled(true);
    if (!saved) co_return;
    m_result = result;
    accept();
}

// Closing is held off during a save, because the dialog still has to take in its outcome.
void PaymentNoteEditorDialog::reject()
{
    if (!m_saving) TilloraDialogShell::reject();
}

// Builds the row widgets anew from m_rows. This is needed whenever rows are added, removed or
// change account, as the callbacks hold a fixed index and the label and input rules follow the
// currency.
void PaymentNoteEditorDialog::rebuildRows()
{
    // Old row widgets go after the current event, as their fields may still be in use.
    for (RowWidgets *w : std::as_const(m_rowWidgets)) {
        w->box->hide();
        // The retired widgets lose their names, so a search for "paymentNoteAmount_0" finds the
        // new field while the old one awaits deletion.
        for (QWidget *child : w->box->findChildren<QWidget *>())
            child->setObjectName(QString());
        w->box->deleteLater();
        delete w;
    }
    m_rowWidgets.clear();
    // Numbers this set of rows. A retired field can still lose its focus later; its number then no
    // longer matches, and its old index does not reformat another row.
    const int generation = ++m_generation;
    for (int i = 0; i < m_rows.size(); ++i) {
        auto *w = new RowWidgets;
        const QString code = currencyOf(m_rows[i].account);
        const bool whole = m_o.zeroDecimalCurrency && m_o.zeroDecimalCurrency(code);
        w->box = new QWidget;
        w->grid = new QGridLayout(w->box);
        w->grid->setContentsMargins(0, 0, 0, 0);
        w->grid->setHorizontalSpacing(8);
        w->grid->setVerticalSpacing(6);
        TilloraTextField::Options amount;
        amount.label = code;
        amount.hint = whole ? QStringLiteral("0") : QStringLiteral("0.00");
        // A zero-decimal field needs no validator, since editAmount keeps only the digits. The
        // others take no sign, so a negative amount cannot be typed.
        if (!whole)
            amount.inputValidator =
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")));
        w->amount = new TilloraTextField(amount, w->box);
        w->amount->setObjectName(QStringLiteral("paymentNoteAmount_%1").arg(i));
        // Filled before the signals are connected, so this does not count as typing, which could
        // turn full-paid off.
        w->amount->setText(m_rows[i].amount);
        connect(w->amount, &TilloraTextField::changed, this,
                [this, i](const QString &text) { editAmount(i, text); });
        connect(w->amount, &TilloraTextField::submitted, this,
                [this, i](const QString &) { formatRowAmount(i); });
        if (QLineEdit *edit = w->amount->lineEdit())
            edit->installEventFilter(new FocusOutFilter(edit, [this, i, generation] {
                if (!m_closed && generation == m_generation) formatRowAmount(i);
            }));
        TilloraSelectField::Options account;
        account.label = QStringLiteral("Account");
        account.value = m_o.accountLabel ? m_o.accountLabel(m_rows[i].account) : QString();
        if (m_o.accountSubtitle) {
            if (const auto sub = m_o.accountSubtitle(m_rows[i].account))
                account.secondaryText = *sub;
        }
        w->account = new TilloraSelectField(account, w->box);
        w->account->setObjectName(QStringLiteral("paymentNoteAccount_%1").arg(i));
        w->account->setOnTap([this, i] { pickAccount(i); });
        w->remove = new TilloraIconButton(
            QStringLiteral("delete_outline"), QStringLiteral("Remove"), [this, i] { removeRow(i); },
            w->box);
        w->remove->setObjectName(QStringLiteral("paymentNoteRemove_%1").arg(i));
        w->remove->setDanger(true);
        w->remove->setEnabled(m_rows.size() >= 2);
        m_rowsColumn->addWidget(w->box);
        m_rowWidgets.append(w);
    }
    // The new grids are still empty; this call puts the widgets into them.
    layoutRows();
}

// Arranges the rows and the summary for the present width. From a content width of 460 (420 plus
// margins) amount, account and remove button share one line; below that the amount takes a line of
// its own under the other two. The summary switches separately, stacking its tiles below 470.
void PaymentNoteEditorDialog::layoutRows()
{
    // The blocks and the summary span the content less its 20 px margins.
    const int width = m_content->width() - 40;
    const bool wide = width >= 420;
    for (RowWidgets *w : std::as_const(m_rowWidgets)) {
        // Rows already in this arrangement are skipped. The count shows up a new row, whose `wide`
        // starts as true while its grid is empty.
        if (w->wide == wide && w->grid->count() == 3) continue;
        w->grid->removeWidget(w->amount);
        w->grid->removeWidget(w->account);
        w->grid->removeWidget(w->remove);
        if (wide) {
            w->grid->addWidget(w->amount, 0, 0);
            w->grid->addWidget(w->account, 0, 1);
            w->grid->addWidget(w->remove, 0, 2, Qt::AlignVCenter);
            w->grid->setColumnStretch(0, 2);
            w->grid->setColumnStretch(1, 3);
        } else {
            w->grid->addWidget(w->account, 0, 0);
            w->grid->addWidget(w->remove, 0, 1, Qt::AlignVCenter);
            w->grid->addWidget(w->amount, 1, 0, 1, 2);
            // Both stretches are set again, because the grid keeps those of the wide arrangement.
            w->grid->setColumnStretch(0, 1);
            w->grid->setColumnStretch(1, 0);
        }
        w->wide = wide;
    }
    const auto direction = width >= 430 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_summaryLayout->direction() != direction) m_summaryLayout->setDirection(direction);
}

bool PaymentNoteEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize) layoutRows();
    return TilloraDialogShell::eventFilter(watched, event);
}

// Brings the summary, the remove buttons and a live header into line with m_rows, so it has to
// follow each change to the rows. The amount fields are not touched here; setRowAmount looks after
// them.
void PaymentNoteEditorDialog::redraw()
{
    const Summary s = summary();
    m_balanceValue->setPlainText(m_o.moneyText(s.available, m_o.baseCurrency));
    m_payingValue->setPlainText(s.payingText);
    m_remainingCaption->setPlainText(s.remainingCaption);
    m_remainingValue->setPlainText(s.remainingText);
    const bool highlight = s.overLimit || s.rateMissing;
    m_remainingValue->setColorRole(
        highlight ? TilloraLabel::ColorRole([] { return TilloraKitColors::current().error; })
                  : TilloraLabel::onSurface());
    m_remainingValue->setProperty("highlight", highlight);
    // The constructor sets m_summaryBox to a SummaryBox, which makes the cast valid.
    static_cast<SummaryBox *>(m_summaryBox)->setAlert(s.overLimit);
    m_summaryBox->setProperty("alert", s.overLimit);
    for (RowWidgets *w : std::as_const(m_rowWidgets))
        w->remove->setEnabled(m_rows.size() >= 2);
    // A live header is made anew each time with the current remainder. The old one goes later, as
    // its own callback may have led here through refreshHeader.
    if (m_o.liveHeaderBuilder) {
        if (m_header) {
            m_header->hide();
            m_header->deleteLater();
        }
        m_header = m_o.liveHeaderBuilder([this] { refreshHeader(); },
                                         PaymentNoteEditorTotals{s.remaining});
        if (m_header) m_headerSlot->addWidget(m_header);
    }
}

// Asks for the rates of the starting and fallback accounts before the dialog is made, so that its
// first totals can be converted. Gives nothing if the context widget is gone or hidden by then, or
// if the dialog closes without a result.
QCoro::Task<std::optional<PaymentNoteEditorResult>>
showPaymentNoteEditorDialog(QWidget *context, PaymentNoteEditorOptions options)
{
    const QPointer<QWidget> guard(context);
    QStringList codes;
    // Gathers each currency once, however many entries share it. Without accountCurrency the list
    // stays empty and no rate is awaited.
    const auto collect = [&options, &codes](const QVariant &account) {
        if (!options.accountCurrency) return;
        const QString code = options.accountCurrency(account).trimmed().toUpper();
        if (!code.isEmpty() && !codes.contains(code)) codes.append(code);
    };
    for (const PaymentNoteDraftEntry &e : std::as_const(options.initialEntries))
        collect(e.account);
    collect(options.fallbackAccount);
    for (const QString &code : std::as_const(codes)) {
        if (!options.ensureFxRate) break;
        try {
            co_await options.ensureFxRate(code);
        } catch (...) {
            // The conversions of that currency then give none.
        }
    }
    if (!guard || !guard->isVisible()) co_return std::nullopt;
    auto *dialog = new PaymentNoteEditorDialog(guard, std::move(options));
    // Named first: GCC 12 mishandles lambdas made inside a co_await expression.
    const auto read = [](PaymentNoteEditorDialog *d) { return d->result(); };
    auto showing = awaitDialogResult(dialog, read);
    const auto result = co_await showing;
    // Both layers must hold a value: the answer of the wait and the dialog's own result, which is
    // set just before it accepts.
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

} // namespace mirvanto
