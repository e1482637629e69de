/*
 * Lets the user choose a kind of transaction, fill in its form and post it to the server. The
 * chosen kind, accounts and rate live in members; handlers change those and then call refresh,
 * which sets every widget from them. For a transfer between two currencies a change of account
 * drops the old rate, looks up a new one and recalculates the received amount. Saving validates,
 * builds the request, then closes on success or stays open with a message. The network steps are
 * coroutines, so after each wait they check that the dialog still exists before they touch its
 * members.
 */
#include "features/admin/payments/txn_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/payments/payments_colors.h"
#include "features/admin/payments/payments_label.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_decoration.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>

namespace mirvanto {

namespace {

// Text that reads null counts as blank, like white space, so the caller moves on to its next
// source for a label instead of showing that word.
QString usable(const QJsonValue &value)
{
    const QString text = lenient::toString(value).trimmed();
    return text == QStringLiteral("null") ? QString() : text;
}

// Accepts an id sent as a number or as text: 7 and " 7 " both give 7. A number loses its fraction
// (7.9 gives 7), while text must be whole from end to end, so "7.9" gives nothing.
std::optional<qint64> wholeOf(const QJsonValue &value)
{
    if (value.isDouble()) return qint64(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// The keys are tried in the order listed and the first one that is neither absent nor null
// decides. If amountOf cannot read that value, the result is a default Decimal; the later keys are
// not tried.
Decimal balanceOf(const QJsonObject &account)
{
    for (const char *key :
         {"balance", "balance_usd", "balanceUSD", "balance_slsh", "balanceSLSH"}) {
        const QJsonValue value = account.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) continue;
        return payments::amountOf(value).value_or(Decimal());
    }
    return Decimal();
}

// The account id sits in Qt::UserRole, where addItem puts its data, so the pill text needs a role
// of its own. fillChoices writes it; the closed box and the list delegate read it.
constexpr int kPillRole = Qt::UserRole + 2;

// Measuring and drawing both go through this font. If one of them used another, the text would no
// longer match the width worked out for its pill.
QFont pillFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Zero means there is no pill, and the callers test for that. Otherwise 16 is added for 8 pixels
// on each side: text 44 wide makes a pill of 60.
int pillWidth(const QString &pill, const QFont &base)
{
    return pill.isEmpty() ? 0 : QFontMetrics(pillFont(base)).horizontalAdvance(pill) + 16;
}

// The balance pill of an account choice, its right edge at `right`, centred on `centreY`.
void paintBalancePill(QPainter *p, const QString &pill, const QFont &base, int right, int centreY)
{
    const int width = pillWidth(pill, base);
    if (!width) return;
    // The palette is asked for at each paint rather than kept, so the pill follows the colours in
    // force when it is drawn.
    QColor fill = ThemeController::palette().primary;
    fill.setAlphaF(0.08);
    // The box reaches 10 above and 10 below centreY; with a corner radius of 10, half its height,
    // the ends come out round.
    const QRectF box(right - width, centreY - 10, width, 20);
    p->setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
    p->setBrush(fill);
    p->drawRoundedRect(box, 10, 10);
    p->setFont(pillFont(base));
    p->setPen(OperationsThemeColors::operationsText());
    p->drawText(box, Qt::AlignCenter, pill);
}

// The chosen account as in the open list: its balance in a pill at the right of the field.
class AccountChoiceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class has to paint first: the pill goes on top of its text and would be covered
        // if the order were turned round.
        QComboBox::paintEvent(event);
        // A box with no current item yields an empty pill, which has width zero and ends the
        // painting below.
        const QString pill = currentIndex() < 0 ? QString() : currentData(kPillRole).toString();
        const int width = pillWidth(pill, font());
        if (!width) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Clear of the drop-down arrow, over the end of a long name in the field's own fill.
        const int right = this->width() - 36;
        // Covers the name under the pill and 8 pixels to its left, so the two do not run together.
        // In a box 300 wide with a pill of 60, right is 264 and the patch starts at 196. The 3
        // pixels left at the top and bottom keep the field's border visible.
        p.fillRect(QRect(right - width - 8, 3, width + 8, height() - 6),
                   tilloraInputDecoration(this).fillColor);
        paintBalancePill(&p, pill, font(), right, height() / 2);
    }
};

// A choice of account: the label on the left, the balance in a pill on the right.
class AccountChoiceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // At least 34 high, which leaves 7 pixels above and below the 20 pixel pill.
        size.setHeight(qMax(size.height(), 34));
        return size;
    }

    // Draws the whole row without the base class, so of the item states only the mouse hover
    // shows.
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view hands the same painter to one row after another; save and restore keep this
        // row's font, pen and brush from reaching the next.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, ThemeController::theme().hoverOverlay);
        const QString pill = index.data(kPillRole).toString();
        const int pillSpace = pillWidth(pill, option.font);
        const QRect r = option.rect.adjusted(10, 0, -10, 0);
        QFont textFont = option.font;
        textFont.setPixelSize(13);
        p->setFont(textFont);
        p->setPen(OperationsThemeColors::operationsText());
        // The label gives up the pill's width plus a gap of 8, and the whole row if there is no
        // pill. In a row 300 wide the margins leave 280, and a pill of 60 leaves 212 for the text,
        // which is then cut with an ellipsis.
        const int textWidth = r.width() - (pillSpace ? pillSpace + 8 : 0);
        p->drawText(
            QRect(r.left(), r.top(), textWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(textFont).elidedText(index.data().toString(), Qt::ElideRight, textWidth));
        paintBalancePill(p, pill, option.font, r.right(), r.center().y());
        p->restore();
    }
};

} // namespace

// Goes from the strongest sign to the weakest: the shared flag, a missing branch id, the branch
// name on the account, the name inside the branch object, and last the bare number.
QString txnAccountScopeLabel(const QJsonObject &account)
{
    const QJsonValue shared = account.value(QStringLiteral("is_shared"));
    if (shared.isBool() && shared.toBool()) return QStringLiteral("Shared");
    const auto branch = txnAccountBranchId(account);
    // Without a readable branch id the account counts as shared, even if it carries a branch name.
    // From here on the id is known, so the last line can use it without a test.
    if (!branch) return QStringLiteral("Shared");
    const QString name = usable(account.value(QStringLiteral("branch_name")));
    if (!name.isEmpty()) return name;
    // The branch field may be a whole object or just an id; only an object can hold a name to look
    // for.
    const QJsonValue ref = account.value(QStringLiteral("branch"));
    if (ref.isObject()) {
        const QJsonObject map = ref.toObject();
        const QString display = usable(map.contains(QStringLiteral("display_name"))
                                           ? map.value(QStringLiteral("display_name"))
                                           : map.value(QStringLiteral("name")));
        if (!display.isEmpty()) return display;
    }
    // Reached when no name was usable: branch 7 shows as "Branch #7".
    return QStringLiteral("Branch #") + QString::number(*branch);
}

// The branch may arrive as an object with its id inside or as the id itself, and both forms give
// the same result. Null, absent or unreadable values give nothing, which txnAccountScopeLabel
// takes as shared.
std::optional<qint64> txnAccountBranchId(const QJsonObject &account)
{
    const QJsonValue branch = account.value(QStringLiteral("branch"));
    if (branch.isNull() || branch.isUndefined()) return std::nullopt;
    if (branch.isObject()) return wholeOf(branch.toObject().value(QStringLiteral("id")));
    return wholeOf(branch);
}

TxnDialog::TxnDialog(QWidget *context, QList<QJsonObject> accounts, TxnApi api)
    : TilloraDialogShell(context)
    , m_accounts(std::move(accounts))
    , m_api(std::move(api))
{
    setObjectName(QStringLiteral("txnDialog"));
    setCardRadius(16);
    setFillWidth(true);
    setFollowContent(true);
    // Worked out from the window size given: a window 1000 by 1000 allows a card of 568 by 880,
    // and one 400 wide allows 376, which keeps 24 pixels of width free.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(window.width() - 24, 568), int(window.height() * 0.74) + 140);
    });
    // The widgets must exist before refresh, which writes to the title, the pages and the buttons
    // without testing their pointers.
    build();
    refresh();
}

QString TxnDialog::title() const
{
    if (!m_type) return QStringLiteral("New Transaction");
    if (*m_type == QStringLiteral("RECEIPT")) return QStringLiteral("New Receipt");
    if (*m_type == QStringLiteral("PAYMENT")) return QStringLiteral("New Payment");
    return QStringLiteral("New Transfer");
}

// Nothing comes back for no id, for an id that is not among the accounts, and for an account
// without a currency. The comparisons below rely on this to tell an unknown currency from a known
// one.
std::optional<QString> TxnDialog::currencyOf(std::optional<qint64> id) const
{
    if (!id) return std::nullopt;
    for (const QJsonObject &account : m_accounts) {
        if (payments::idValue(account.value(QStringLiteral("id"))) != id) continue;
        const QJsonValue currency = account.value(QStringLiteral("currency"));
        if (currency.isNull() || currency.isUndefined()) return std::nullopt;
        return lenient::toString(currency);
    }
    return std::nullopt;
}

std::optional<QString> TxnDialog::fromCurrency() const
{
    return currencyOf(m_from);
}

std::optional<QString> TxnDialog::toCurrency() const
{
    return currencyOf(m_to);
}

// True only when both currencies are known and equal. It is not the opposite of crossCurrency:
// while either one is unknown, both methods return false.
bool TxnDialog::sameCurrency() const
{
    const auto a = fromCurrency();
    const auto b = toCurrency();
    return a && b && *a == *b;
}

// Needs both currencies known, so a caller that has seen true may read fromCurrency and toCurrency
// without a test, as loadLatestPairFx does.
bool TxnDialog::crossCurrency() const
{
    const auto a = fromCurrency();
    const auto b = toCurrency();
    return a && b && *a != *b;
}

// The rate is rounded to six places for display only; the text that goes to the server is kept
// apart in m_rateText. Source and time are added only if the reply carried them.
QString TxnDialog::fxLine() const
{
    if (!m_rate || m_rateLoading) return QStringLiteral("FX auto: not available");
    QString line = QStringLiteral("FX auto: 1 ") + fromCurrency().value_or(QString()) +
                   QStringLiteral(" = ") + m_rate->rounded(6).toText() + QLatin1Char(' ') +
                   toCurrency().value_or(QString());
    if (m_rateSource && !m_rateSource->trimmed().isEmpty())
        line += QStringLiteral("  (") + m_rateSource->trimmed() + QLatin1Char(')');
    if (m_rateTime) line += QStringLiteral("  (as of ") + *m_rateTime + QLatin1Char(')');
    return line;
}

QString TxnDialog::amountToHelp() const
{
    if (sameCurrency()) return QStringLiteral("Same currency: equals Amount From automatically.");
    if (m_rate) return QStringLiteral("Auto-converted using latest FX.");
    // The server works out the received amount from the rate: this is only its preview.
    return QStringLiteral("Provide rate above to auto compute.");
}

void TxnDialog::build()
{
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    m_title = paymentsLabel(QString(), 16, 600, module_kit::text, card());
    m_title->setObjectName(QStringLiteral("txnDialogTitle"));
    column->addWidget(m_title);

    m_pages = new QStackedWidget;

    // The kind selector.
    m_selector = new QWidget;
    auto *selectorColumn = new QVBoxLayout(m_selector);
    selectorColumn->setContentsMargins(0, 0, 0, 0);
    selectorColumn->setSpacing(12);
    selectorColumn->addWidget(paymentsLabel(QStringLiteral("Choose Transaction Type"), 14, 600,
                                            module_kit::text, m_selector));
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(12);
    const QList<std::tuple<QString, QString, QString>> rows{
        {QStringLiteral("Receipt"), QStringLiteral("call_received"), QStringLiteral("RECEIPT")},
        {QStringLiteral("Payment"), QStringLiteral("call_made"), QStringLiteral("PAYMENT")},
        {QStringLiteral("Transfer"), QStringLiteral("swap_horiz"), QStringLiteral("TRANSFER")}};
    for (const auto &[label, icon, type] : rows) {
        // The button keeps its own copy of the kind, since a click comes long after this loop and
        // its list are gone.
        const QString kind = type;
        auto *button = new TilloraButton(
            label, [this, kind] { chooseType(kind); }, TilloraButtonVariant::primary, icon);
        button->setObjectName(QStringLiteral("txnKind") + label);
        // 120 by 90, narrower where a small window leaves less for the three.
        button->setFixedHeight(90);
        button->setMinimumWidth(88);
        button->setMaximumWidth(120);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        kinds->addWidget(button);
    }
    kinds->addStretch(1);
    selectorColumn->addLayout(kinds);
    selectorColumn->addStretch(1);
    m_pages->addWidget(m_selector);

    // The form.
    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    auto *change = new TilloraButton(
        QStringLiteral("Change Type"), [this] { changeType(); }, TilloraButtonVariant::ghost,
        QStringLiteral("chevron_left"));
    change->setObjectName(QStringLiteral("txnChangeType"));
    change->setButtonHeight(32);
    form->addWidget(change, 0, Qt::AlignLeft);
    // Builds one account row and hands its three widgets back through the pointers. The row is a
    // widget of its own so that refresh can hide the label and the box together.
    const auto choice = [this, form](QWidget **row, QLabel **label, QComboBox **box,
                                     const QString &name) {
        *row = new QWidget(m_form);
        auto *rowColumn = new QVBoxLayout(*row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(4);
        *label = paymentsLabel(QString(), 12, 600, module_kit::muted, *row);
        rowColumn->addWidget(*label);
        *box = new AccountChoiceBox(*row);
        (*box)->setObjectName(name);
        styleTilloraInput(*box, 12);
        (*box)->setMinimumHeight(42);
        (*box)->setItemDelegate(new AccountChoiceDelegate(*box));
        rowColumn->addWidget(*box);
        form->addWidget(*row);
    };
    choice(&m_fromRow, &m_fromLabel, &m_fromBox, QStringLiteral("txnFromAccount"));
    choice(&m_toRow, &m_toLabel, &m_toBox, QStringLiteral("txnToAccount"));
    m_fromLabel->setText(QStringLiteral("From Account"));
    m_toLabel->setText(QStringLiteral("To Account"));
    // The activated signal comes only from a choice by the user, so setting the index in
    // fillChoices does not start another round of pairChanged.
    connect(m_fromBox, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_fromBox->itemData(index);
        // The "None" entry was added without data, so its invalid variant becomes an empty
        // account. The returned task is dropped here; a QCoro task has already started and runs on
        // without being awaited.
        setFromAccount(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });
    connect(m_toBox, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_toBox->itemData(index);
        setToAccount(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });

    const auto field = [this, form](const QString &label, const QString &hint,
                                    const QString &name) {
        return addPaymentsField(m_form, form, label, hint, name);
    };
    m_amountFrom = field(QStringLiteral("Amount From"), {}, QStringLiteral("txnAmountFrom"));
    // Only the sent amount and the typed rate drive the calculation. The received amount has no
    // such connection, so writing the result into it does not start the calculation again.
    connect(m_amountFrom, &TilloraTextField::changed, this, [this] { syncTransferAmounts(); });
    m_fxRow = new QWidget(m_form);
    auto *fx = new QHBoxLayout(m_fxRow);
    fx->setContentsMargins(0, 0, 0, 4);
    fx->setSpacing(6);
    m_spinner = new TilloraLoadingBar(3, std::nullopt, m_fxRow);
    m_spinner->setFixedWidth(16);
    fx->addWidget(m_spinner);
    m_fxText = paymentsLabel(QString(), 12, 400, module_kit::muted, m_fxRow);
    m_fxText->setObjectName(QStringLiteral("txnFxLine"));
    m_fxText->setWordWrap(true);
    fx->addWidget(m_fxText, 1);
    form->addWidget(m_fxRow);
    // Its label stays empty here because it names both currencies; refresh writes it once the
    // accounts are known.
    m_rateInput = field(QString(), {}, QStringLiteral("txnExchangeRate"));
    connect(m_rateInput, &TilloraTextField::changed, this, [this] { syncTransferAmounts(); });
    m_amountTo = field(QStringLiteral("Amount To"), {}, QStringLiteral("txnAmountTo"));
    m_amountToHelp = paymentsLabel(QString(), 11, 400, module_kit::muted, m_form);
    m_amountToHelp->setObjectName(QStringLiteral("txnAmountToHelp"));
    form->addWidget(m_amountToHelp);
    m_reference = field(QStringLiteral("Reference"), QStringLiteral("Optional"),
                        QStringLiteral("txnReference"));
    m_note = field(QStringLiteral("Note"), QStringLiteral("Optional"), QStringLiteral("txnNote"));
    m_errorLabel = paymentsLabel(QString(), 12, 500, payments_color::error, m_form);
    m_errorLabel->setObjectName(QStringLiteral("txnDialogError"));
    m_errorLabel->setWordWrap(true);
    form->addSpacing(2);
    form->addWidget(m_errorLabel);
    form->addStretch(1);
    m_pages->addWidget(m_form);
    auto *scroll = new TilloraFitScrollArea(m_pages, card());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    m_cancel->setObjectName(QStringLiteral("txnDialogCancel"));
    actions->addWidget(m_cancel);
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { submit(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"));
    m_save->setObjectName(QStringLiteral("txnDialogSave"));
    actions->addWidget(m_save);
    column->addLayout(actions);
}

// Rebuilds the list from the accounts and selects the given id. Accounts without a readable id are
// left out, as they could not be sent, and an id that is not found leaves "None" selected.
void TxnDialog::fillChoices(QComboBox *box, std::optional<qint64> current)
{
    // Clearing, filling and selecting would each report an index change; the blocker holds those
    // back until the box is complete.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QStringLiteral("None"));
    int selected = 0;
    for (const QJsonObject &account : m_accounts) {
        const auto id = payments::idValue(account.value(QStringLiteral("id")));
        if (!id) continue;
        const QJsonValue nameValue = account.value(QStringLiteral("name"));
        const QString name = nameValue.isNull() || nameValue.isUndefined()
                                 ? QStringLiteral("#") + QString::number(*id)
                                 : lenient::toString(nameValue);
        const QString currency = lenient::toString(account.value(QStringLiteral("currency")));
        // An account named Cash in USD with no branch reads "Cash (USD) - Shared". One without a
        // name shows its id instead, such as "#12".
        box->addItem(name + QStringLiteral(" (") + currency + QStringLiteral(") - ") +
                         txnAccountScopeLabel(account),
                     QVariant(*id));
        // The pill text goes on the item just added, hence count minus one. Trimming removes the
        // blank left at the end when the currency is empty.
        box->setItemData(
            box->count() - 1,
            (txn_display::fmtByCcy(balanceOf(account), currency) + QLatin1Char(' ') + currency)
                .trimmed(),
            kPillRole);
        if (id == current) selected = box->count() - 1;
    }
    box->setCurrentIndex(selected);
}

// Brings every widget in line with the members and can be called at any time after build. Whoever
// changes the kind, an account, the rate or the error has to call it, or the form keeps showing
// the old state.
void TxnDialog::refresh()
{
    m_title->setText(title());
    m_pages->setCurrentWidget(m_type ? m_form : m_selector);
    m_save->setVisible(m_type.has_value());
    if (m_type) {
        const bool receipt = *m_type == QStringLiteral("RECEIPT");
        const bool payment = *m_type == QStringLiteral("PAYMENT");
        // A kind other than receipt or payment is laid out as a transfer, matching the fallback in
        // title.
        const bool transfer = !receipt && !payment;
        m_fromRow->setVisible(!receipt);
        m_toRow->setVisible(!payment);
        m_amountFrom->setVisible(!receipt);
        m_amountTo->setVisible(!payment);
        m_fxRow->setVisible(transfer && crossCurrency());
        m_spinner->setVisible(m_rateLoading);
        m_fxText->setText(fxLine());
        // The field for a typed rate shows as long as no rate was found and the currencies are not
        // known to be equal. That includes the time during a lookup and before both accounts are
        // chosen, when the label reads "1 FROM = rate TO".
        m_rateInput->setVisible(transfer && !sameCurrency() && !m_rate);
        m_rateInput->setLabel(QStringLiteral("Exchange Rate (1 ") +
                              fromCurrency().value_or("FROM") + QStringLiteral(" = rate ") +
                              toCurrency().value_or("TO") + QLatin1Char(')'));
        // In a transfer the received amount is calculated, so the user can type it only for a
        // receipt.
        m_amountTo->setReadOnly(transfer);
        m_amountToHelp->setVisible(transfer);
        m_amountToHelp->setText(amountToHelp());
    }
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_errorLabel->setText(m_error);
    // Comes last, because the rows shown or hidden above change the height the card has to fit.
    refit();
}

void TxnDialog::chooseType(const QString &type)
{
    m_type = type;
    fillChoices(m_fromBox, m_from);
    fillChoices(m_toBox, m_to);
    refresh();
}

// Starts the form afresh, accounts and rate included, so nothing entered for one kind ends up in
// the request of another.
void TxnDialog::changeType()
{
    // The kind goes first: if clearing the fields reports a change, syncTransferAmounts finds no
    // transfer and returns at once.
    m_type.reset();
    m_from.reset();
    m_to.reset();
    for (TilloraTextField *f : {m_amountFrom, m_amountTo, m_rateInput, m_reference, m_note})
        f->setText(QString());
    m_error.clear();
    forgetRate();
    refresh();
}

void TxnDialog::forgetRate()
{
    // A lookup still running was for the old pair.
    m_rateLookups.invalidate();
    // The cancelled lookup returns without touching this flag, so it must be reset here or the
    // spinner would stay on.
    m_rateLoading = false;
    m_rate.reset();
    m_rateText.clear();
    m_rateTime.reset();
    m_rateSource.reset();
}

// Passes on the task of pairChanged, so a caller that awaits it continues only after the rate
// lookup has ended and the received amount is recalculated.
QCoro::Task<> TxnDialog::setFromAccount(std::optional<qint64> id)
{
    m_from = id;
    // Filled again so that the box also shows the account when the choice came from code and not
    // from the box itself.
    fillChoices(m_fromBox, m_from);
    return pairChanged();
}

QCoro::Task<> TxnDialog::setToAccount(std::optional<qint64> id)
{
    m_to = id;
    fillChoices(m_toBox, m_to);
    return pairChanged();
}

// The order matters: the old rate is dropped and the form redrawn before the lookup, so a rate for
// the previous pair is neither shown nor used while waiting, and the amount is calculated only
// once the new rate is in.
QCoro::Task<> TxnDialog::pairChanged()
{
    QPointer self(this);
    forgetRate();
    refresh();
    if (m_type == QStringLiteral("TRANSFER") && crossCurrency()) {
        QCoro::Task<> lookup = loadLatestPairFx();
        co_await std::move(lookup);
        // The dialog may have been destroyed during the wait; the guarded pointer is then empty
        // and no member may be touched.
        if (!self) co_return;
    }
    syncTransferAmounts();
}

QCoro::Task<> TxnDialog::loadLatestPairFx()
{
    if (!crossCurrency()) co_return;
    QPointer self(this);
    // Copies of the pair as asked, since the user can choose other accounts before the reply
    // arrives.
    const QString base = *fromCurrency();
    const QString quote = *toCurrency();
    // A reply counts only for the pair it was asked for, and only when no later lookup began.
    const int ticket = m_rateLookups.next();
    // The pointer is tested first, because the ticket and the currencies are members and may be
    // read only while the dialog lives.
    const auto stillAsked = [&] {
        return self && m_rateLookups.isCurrent(ticket) && fromCurrency() == base &&
               toCurrency() == quote;
    };
    m_rateLoading = true;
    refresh();
    try {
        QCoro::Task<HttpResponse> call = m_api.convertFx(base, quote);
        const HttpResponse reply = co_await std::move(call);
        // A stale reply leaves everything as it is, the loading flag included: forgetRate has
        // already reset it, and a newer lookup may have set it again.
        if (!stillAsked()) co_return;
        const QJsonObject body = payments::readObject(reply);
        const QJsonValue rateValue = body.value(QStringLiteral("rate"));
        const auto rate = payments::amountOf(rateValue);
        // The time under rate_at wins if that key is present at all; as_of is read only when it is
        // missing.
        const QJsonValue at = body.contains(QStringLiteral("rate_at"))
                                  ? body.value(QStringLiteral("rate_at"))
                                  : body.value(QStringLiteral("as_of"));
        const QString via = body.value(QStringLiteral("via_currency")).isString()
                                ? body.value(QStringLiteral("via_currency")).toString()
                                : QString();
        // Zero, a negative number or an unreadable value counts as no rate, which brings up the
        // field for typing one.
        if (rate && rate->isPositive()) {
            m_rate = rate;
            // Text is kept as it came, so "0.1250" keeps its last zero; a JSON number is written
            // out from the parsed decimal.
            m_rateText = rateValue.isString() ? rateValue.toString().trimmed() : rate->toText();
        } else {
            m_rate.reset();
            m_rateText.clear();
        }
        m_rateTime = at.isNull() || at.isUndefined()
                         ? std::nullopt
                         : std::optional<QString>(lenient::toString(at));
        // A currency the rate was derived through is named in preference to the general source.
        if (!via.isEmpty())
            m_rateSource = QStringLiteral("via ") + via;
        else if (const QJsonValue source = body.value(QStringLiteral("rate_source"));
                 !source.isNull() && !source.isUndefined())
            m_rateSource = lenient::toString(source);
        else
            m_rateSource.reset();
    } catch (...) {
        // A failed lookup shows no error: the rate is cleared and the user can type one instead.
        // The check comes first here too, as the failure may belong to an old pair.
        if (!stillAsked()) co_return;
        m_rate.reset();
        m_rateText.clear();
        m_rateTime.reset();
        m_rateSource.reset();
    }
    m_rateLoading = false;
    refresh();
}

// Writes the preview of the received amount: the same figure for equal currencies, otherwise the
// amount times the found rate or, without one, the typed rate. 100 at a rate of 0.25 gives 25.00.
// If a needed number is missing or does not parse, the field keeps its text.
void TxnDialog::syncTransferAmounts()
{
    if (m_type != QStringLiteral("TRANSFER")) return;
    const auto from = Decimal::parse(m_amountFrom->text().trimmed());
    std::optional<Decimal> value;
    if (sameCurrency()) {
        if (!from) return;
        value = *from;
    } else if (m_rate) {
        if (!from) return;
        value = *from * *m_rate;
    } else {
        const auto typed = Decimal::parse(m_rateInput->text().trimmed());
        if (!typed || !typed->isPositive() || !from || !from->isPositive()) return;
        value = *from * *typed;
    }
    if (!value->isValid()) return;
    const QString text = value->fixed(2);
    // Writes only a real change, so an unchanged result does not disturb the field.
    if (m_amountTo->text() != text) m_amountTo->setText(text);
}

// Returns the first problem found, or nothing when the form may be sent. Each kind is checked only
// for the fields refresh shows for it.
std::optional<QString> TxnDialog::validate() const
{
    const auto blank = [](TilloraTextField *f) { return f->text().trimmed().isEmpty(); };
    if (m_type == QStringLiteral("RECEIPT")) {
        if (!m_to) return QStringLiteral("For RECEIPT: To Account is required.");
        if (blank(m_amountTo)) return QStringLiteral("For RECEIPT: Amount To is required.");
    } else if (m_type == QStringLiteral("PAYMENT")) {
        if (!m_from) return QStringLiteral("For PAYMENT: From Account is required.");
        if (blank(m_amountFrom)) return QStringLiteral("For PAYMENT: Amount From is required.");
    } else if (m_type == QStringLiteral("TRANSFER")) {
        if (!m_from || !m_to) return QStringLiteral("For TRANSFER: From & To are required.");
        if (*m_from == *m_to) return QStringLiteral("From and To account cannot be the same.");
        if (blank(m_amountFrom)) return QStringLiteral("For TRANSFER: Amount From is required.");
        // An unknown currency also lands here, because sameCurrency is false for it; such a pair
        // needs a typed rate as well.
        if (!sameCurrency() && !m_rate && blank(m_rateInput))
            return QStringLiteral("Cross-currency TRANSFER requires Exchange Rate.");
    }
    return std::nullopt;
}

// Sends only what fits the kind: a receipt has the receiving side, a payment the paying side, a
// transfer both accounts and the sent amount. The preview in Amount To goes out only for a
// receipt.
QJsonObject TxnDialog::body() const
{
    const QString type = m_type.value_or(QString());
    const bool receipt = type == QStringLiteral("RECEIPT");
    const bool payment = type == QStringLiteral("PAYMENT");
    const bool transfer = type == QStringLiteral("TRANSFER");
    QJsonObject body{{QStringLiteral("txn_type"), type}};
    // JSON numbers are doubles, which hold whole ids exactly up to 2 to the power of 53.
    if (!receipt && m_from) body.insert(QStringLiteral("from_account"), double(*m_from));
    if (!payment && m_to) body.insert(QStringLiteral("to_account"), double(*m_to));
    if (!receipt) body.insert(QStringLiteral("amount_from"), m_amountFrom->text().trimmed());
    if (receipt) body.insert(QStringLiteral("amount_to"), m_amountTo->text().trimmed());
    // With equal currencies the received amount is taken from the sent one, not from the preview
    // with its two decimals.
    if (transfer && sameCurrency())
        body.insert(QStringLiteral("amount_to"), m_amountFrom->text().trimmed());
    if (transfer && !sameCurrency()) {
        if (m_rate) {
            // The rate exactly as the server gave it: a shorter form shifts the amount received.
            body.insert(QStringLiteral("exchange_rate"), m_rateText);
            // The time belongs to the rate that was looked up, so a typed rate goes without one.
            if (m_rateTime) body.insert(QStringLiteral("rate_at"), *m_rateTime);
        } else {
            body.insert(QStringLiteral("exchange_rate"), m_rateInput->text().trimmed());
        }
    }
    body.insert(QStringLiteral("reference"), m_reference->text().trimmed());
    body.insert(QStringLiteral("note"), m_note->text().trimmed());
    return payments::clean(body);
}

// The flag blocks a second submit and a cancel, while the shell and the buttons show the same
// state. Each path of submit that ends with a living dialog must set it back to false.
void TxnDialog::setSaving(bool saving)
{
    m_saving = saving;
    TilloraDialogShell::setBusy(saving);
    m_cancel->setEnabled(!saving);
    m_save->setLoading(saving);
    m_save->setEnabled(!saving);
}

void TxnDialog::reject()
{
    // While a request is running the dialog stays open, so its outcome can still be shown or
    // returned.
    if (m_saving) return;
    TilloraDialogShell::reject();
}

QCoro::Task<> TxnDialog::submit()
{
    if (m_saving || !m_type) co_return;
    QPointer self(this);
    // A problem found here is shown in the form and nothing is sent.
    if (const auto problem = validate()) {
        m_error = *problem;
        refresh();
        co_return;
    }
    m_error.clear();
    setSaving(true);
    refresh();
    // Built before the wait, so the request holds the form as it was when Save was pressed.
    const QJsonObject payload = body();
    try {
        QCoro::Task<HttpResponse> call = m_api.create(payload);
        const HttpResponse reply = co_await std::move(call);
        if (!self) co_return;
        // The object from the reply becomes the dialog's result and must be in place before accept
        // closes the dialog.
        m_result = payments::readObject(reply);
        setSaving(false);
        accept();
        co_return;
    } catch (...) {
        // An error from the request or from reading its reply ends here. The entered values
        // remain, so after setSaving is undone below the user can correct them and save again.
        if (!self) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to save transaction."));
        showTilloraError(this, m_error);
    }
    setSaving(false);
    refresh();
}

// The accounts and the api come by value, because a coroutine can outlive its caller's variables;
// both are moved on into the dialog. The lambda fetches the result through the dialog pointer it
// is given.
QCoro::Task<std::optional<QJsonObject>> showTxnDialog(QWidget *context, QList<QJsonObject> accounts,
                                                      TxnApi api)
{
    auto *dialog = new TxnDialog(context, std::move(accounts), std::move(api));
    auto read = [](TxnDialog *d) { return d->result(); };
    QCoro::Task<std::optional<QJsonObject>> closing = awaitDialogResult(dialog, read);
    co_return co_await std::move(closing);
}

} // namespace mirvanto
