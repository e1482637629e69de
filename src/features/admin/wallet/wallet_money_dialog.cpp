/*
 * Asks for the accounts, amount, reference and note of a deposit, withdrawal or transfer and sends
 * them as one transaction. build() creates the widgets once; refresh() then brings them in line
 * with m_from, m_to, m_error and m_saving, so the chosen accounts live in the members and not in
 * the boxes. submit() validates, notes which transactions already exist and sends body() through
 * create_once::retry(), with a second callback that looks for a new row matching what was sent.
 * m_sendUnsure and m_knownBefore carry an unclear result over to the next attempt.
 */
#include "features/admin/wallet/wallet_money_dialog.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/settings/models/create_once.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_kit.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_decoration.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

namespace mirvanto {

namespace {

// The account id of a choice, left unset when the account has no whole-number id. The balance text
// has its own role, so that the delegate and the closed box can draw it apart from the name.
constexpr int kAccountRole = Qt::UserRole + 1;
constexpr int kBalanceRole = Qt::UserRole + 2;

// An account choice: its name cut to fit, its balance at the right.
class AccountItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 36);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view lends one painter to its rows, so the font and pen set here must be undone
        // before the next one is drawn.
        p->save();
        const bool hot = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        p->fillRect(option.rect, hot ? OperationsThemeColors::operationsTableHeader()
                                     : OperationsThemeColors::operationsSurface());
        const QRect r = option.rect.adjusted(12, 0, -12, 0);
        const QString balance = index.data(kBalanceRole).toString();
        const QFont font = wallet::pxFont(13, 400);
        const QFontMetrics fm(font);
        const int balanceWidth = fm.horizontalAdvance(balance) + 4;
        p->setFont(font);
        p->setPen(OperationsThemeColors::operationsMuted());
        p->drawText(QRect(r.right() - balanceWidth, r.top(), balanceWidth, r.height()),
                    Qt::AlignRight | Qt::AlignVCenter, balance);
        p->setPen(OperationsThemeColors::operationsText());
        // The name gets what the balance leaves. In a row 320 wide the insets leave 296; a balance
        // 80 wide takes 84, so the name is cut to 296 - 84 - 12 = 200. The floor of 20 keeps the
        // width positive beside a very long balance.
        const int nameWidth = qMax(20, r.width() - balanceWidth - 12);
        p->drawText(
            QRect(r.left(), r.top(), nameWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameWidth));
        p->restore();
    }
};

// The chosen account with its balance at the right, as in the open list.
class AccountChoiceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class draws the frame and the name first, since the balance has to be painted
        // on top of them.
        QComboBox::paintEvent(event);
        const QString balance =
            currentIndex() < 0 ? QString() : currentData(kBalanceRole).toString();
        if (balance.isEmpty()) return;
        QPainter p(this);
        const QFont font = wallet::pxFont(13, 400);
        p.setFont(font);
        p.setPen(OperationsThemeColors::operationsMuted());
        // The text ends 40 px before the right edge. In a box 320 wide with a balance 80 wide, w
        // is 84: the fill covers 188 to 280 and the text starts at 196, which leaves 8 px between
        // it and the name.
        const int w = QFontMetrics(font).horizontalAdvance(balance) + 4;
        // Over the end of a long name, in the field's own fill.
        p.fillRect(QRect(width() - 40 - w - 8, 4, w + 8, height() - 8),
                   tilloraInputDecoration(this).fillColor);
        p.drawText(QRect(width() - 40 - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter,
                   balance);
    }
};

// Takes JSON numbers without a fraction: 7 gives 7, while 7.5, the string "7", null and a missing
// value give nothing.
std::optional<qint64> wholeId(const QJsonValue &value)
{
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (d != double(qint64(d))) return std::nullopt;
    return qint64(d);
}

} // namespace

QString walletRateText(Decimal rate)
{
    // Six places are used when they hold the rate exactly. 0.25, the inverse of 4, passes this
    // test; the inverse of 3 does not and is written by toText(), because cutting it to six places
    // would change the rate that is sent.
    if (rate.rounded(6) == rate) return rate.fixed(6);
    return rate.toText();
}

WalletMoneyDialog::WalletMoneyDialog(QWidget *context, QString type, QList<QJsonObject> accounts,
                                     WalletHomeApi api, wallet::Currencies currencies)
    : TilloraDialogShell(context)
    , m_type(std::move(type))
    , m_accounts(std::move(accounts))
    , m_api(std::move(api))
    , m_currencies(std::move(currencies))
{
    setObjectName(QStringLiteral("walletMoneyDialog"));
    setCardRadius(16);
    // Worked out from the window's size: a window 380 wide limits the card to 356, one 1200 wide
    // to 400.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(window.width() - 24, 400), window.height() - 48);
    });
    // The first account by name is offered first, whatever card the home tab shows.
    if (!m_accounts.isEmpty()) {
        // A transfer gets its source filled in here and its target left open. If the first account
        // has no whole-number id, the choice stays empty and validate() asks for it.
        const auto first = wholeId(m_accounts.first().value(QStringLiteral("id")));
        if (m_type == QStringLiteral("RECEIPT"))
            m_to = first;
        else
            m_from = first;
    }
    // The widgets must exist before refresh(), which uses the buttons and the error label without
    // a null check.
    build();
    refresh();
}

// Serves as the heading and as the save button's label. Any type other than the two tested is
// treated as a transfer, as in body().
QString WalletMoneyDialog::title() const
{
    if (m_type == QStringLiteral("RECEIPT")) return QStringLiteral("Deposit");
    if (m_type == QStringLiteral("PAYMENT")) return QStringLiteral("Withdraw");
    return QStringLiteral("Transfer");
}

void WalletMoneyDialog::build()
{
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    QLabel *heading = wallet::label(title(), 18, 700, module_kit::text, card());
    heading->setObjectName(QStringLiteral("walletMoneyTitle"));
    column->addWidget(heading);

    // Makes a captioned account box without entries; fillChoices() adds them on each refresh().
    const auto choice = [this, column](const QString &caption, const QString &name) {
        column->addWidget(wallet::label(caption, 12, 600, module_kit::muted, card()));
        auto *box = new AccountChoiceBox(card());
        box->setObjectName(name);
        styleTilloraInput(box, 13);
        box->setMinimumHeight(42);
        // A combo box does not take ownership of its delegate, so the box is made its parent and
        // deletes it.
        box->setItemDelegate(new AccountItemDelegate(box));
        box->setMinimumWidth(320);
        column->addWidget(box);
        return box;
    };
    if (m_type != QStringLiteral("RECEIPT")) {
        m_fromBox = choice(QStringLiteral("From"), QStringLiteral("walletMoneyFrom"));
        // activated is emitted for a choice made by the user, not for setCurrentIndex(), so a
        // refill does not write back into m_from. An entry without an id clears the choice.
        connect(m_fromBox, &QComboBox::activated, this, [this](int index) {
            const QVariant v = m_fromBox->itemData(index, kAccountRole);
            m_from = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        });
    }
    if (m_type == QStringLiteral("TRANSFER")) column->addSpacing(6);
    // A withdrawal has no target box, just as a deposit has no source box; fillChoices() skips a
    // box that is null.
    if (m_type != QStringLiteral("PAYMENT")) {
        m_toBox = choice(m_type == QStringLiteral("RECEIPT") ? QStringLiteral("Account")
                                                             : QStringLiteral("To"),
                         QStringLiteral("walletMoneyTo"));
        connect(m_toBox, &QComboBox::activated, this, [this](int index) {
            const QVariant v = m_toBox->itemData(index, kAccountRole);
            m_to = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        });
    }

    const auto field = [this, column](const QString &caption, const QString &name) {
        TilloraTextField::Options options;
        options.label = caption;
        auto *f = new TilloraTextField(options, card());
        f->setObjectName(name);
        column->addWidget(f);
        return f;
    };
    m_amount = field(QStringLiteral("Amount"), QStringLiteral("walletMoneyAmount"));
    m_amount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_reference = field(QStringLiteral("Reference"), QStringLiteral("walletMoneyReference"));
    m_note = field(QStringLiteral("Note"), QStringLiteral("walletMoneyNote"));
    m_errorLabel = wallet::label(
        QString(), 13, 500, [] { return ThemeController::theme().scheme.error; }, card());
    m_errorLabel->setObjectName(QStringLiteral("walletMoneyError"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::ghost);
    m_cancel->setObjectName(QStringLiteral("walletMoneyCancel"));
    actions->addWidget(m_cancel);
    m_save = new TilloraButton(
        title(), [this] { submit(); }, TilloraButtonVariant::primary);
    m_save->setObjectName(QStringLiteral("walletMoneySave"));
    actions->addWidget(m_save);
    column->addLayout(actions);
}

// Rebuilds a box from m_accounts and selects the entry whose id is `current`. The selection is
// found by id and not by position, so it survives a list in a different order.
void WalletMoneyDialog::fillChoices(QComboBox *box, std::optional<qint64> current)
{
    if (!box) return;
    // Clearing and refilling moves the current index several times; the blocker keeps those steps
    // from being signalled.
    const QSignalBlocker block(box);
    box->clear();
    int selected = -1;
    for (const QJsonObject &account : m_accounts) {
        const QJsonValue name = account.value(QStringLiteral("name"));
        const QString text = name.isNull() || name.isUndefined() ? QStringLiteral("Account")
                                                                 : payments::safeStr(name);
        box->addItem(text);
        const int at = box->count() - 1;
        const auto id = wholeId(account.value(QStringLiteral("id")));
        if (id) box->setItemData(at, QVariant::fromValue(*id), kAccountRole);
        box->setItemData(at, wallet::accountBalanceText(account, m_currencies), kBalanceRole);
        // The first match wins if an id occurs twice. With no match `selected` stays -1, and the
        // box shows no choice.
        if (id && current && *id == *current && selected < 0) selected = at;
    }
    box->setCurrentIndex(selected);
}

// Call this after changing the accounts, the choices, m_error or m_saving. It leaves the amount,
// reference and note alone, so text being typed is not lost.
void WalletMoneyDialog::refresh()
{
    fillChoices(m_fromBox, m_from);
    fillChoices(m_toBox, m_to);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_errorLabel->setText(QStringLiteral("Error: ") + m_error);
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    m_save->setLabel(m_saving ? QStringLiteral("Saving...") : title());
    TilloraDialogShell::setBusy(m_saving);
}

void WalletMoneyDialog::setAccounts(const QList<QJsonObject> &accounts)
{
    m_accounts = accounts;
    refresh();
}

void WalletMoneyDialog::setFromAccount(std::optional<qint64> id)
{
    m_from = id;
    refresh();
}

void WalletMoneyDialog::setToAccount(std::optional<qint64> id)
{
    m_to = id;
    refresh();
}

// Gives an empty string when nothing is chosen or m_accounts has no such id, so callers must allow
// for an empty currency.
QString WalletMoneyDialog::currencyOf(std::optional<qint64> id) const
{
    if (!id) return QString();
    for (const QJsonObject &account : m_accounts)
        if (payments::idValue(account.value(QStringLiteral("id"))) == id)
            return wallet::currencyOf(account);
    return QString();
}

// The rate from the source's currency into the target's. With a stored rate of 4, base to
// conversion gives 4 and conversion to base gives 1 / 4 = 0.25. Other pairs have no rate here, and
// neither does an inverse that is invalid or zero.
std::optional<Decimal> WalletMoneyDialog::transferRate() const
{
    if (!m_currencies.hasRate()) return std::nullopt;
    const QString from = currencyOf(m_from);
    const QString to = currencyOf(m_to);
    const QString &base = m_currencies.base;
    const QString &conversion = m_currencies.conversion;
    if (from == base && to == conversion) return *m_currencies.rate;
    if (from == conversion && to == base) {
        const Decimal inverse = Decimal::fromInt(1) / *m_currencies.rate;
        if (inverse.isValid() && !inverse.isZero()) return inverse;
    }
    return std::nullopt;
}

// Returns the first problem found, or nothing when the form can be sent. The amount is checked
// before the accounts, so an empty form reports the amount first.
std::optional<QString> WalletMoneyDialog::validate() const
{
    const QString amount = m_amount->text().trimmed();
    if (amount.isEmpty()) return QStringLiteral("Amount is required.");
    if (!Decimal::parse(amount)) return QStringLiteral("Amount is invalid.");
    if (m_type == QStringLiteral("RECEIPT") && !m_to)
        return QStringLiteral("Choose deposit account.");
    if (m_type == QStringLiteral("PAYMENT") && !m_from)
        return QStringLiteral("Choose withdraw account.");
    if (m_type == QStringLiteral("TRANSFER")) {
        if (!m_from || !m_to) return QStringLiteral("Choose from and to accounts.");
        if (*m_from == *m_to) return QStringLiteral("Accounts must be different.");
        const QString from = currencyOf(m_from);
        const QString to = currencyOf(m_to);
        // Two accounts of one currency need no rate and skip this block.
        if (from != to) {
            const QString &base = m_currencies.base;
            const QString &conversion = m_currencies.conversion;
            // The test for an empty conversion matters because currencyOf() can return an empty
            // string too; without it, such an account would match a conversion currency that is
            // not set.
            const bool pair = !conversion.isEmpty() && ((from == base && to == conversion) ||
                                                        (from == conversion && to == base));
            if (!pair) {
                if (conversion.isEmpty())
                    return QStringLiteral("Only transfers between accounts of one currency are "
                                          "supported here.");
                return QStringLiteral("Only %1/%2 cross-currency transfer is supported here.")
                    .arg(base, conversion);
            }
            if (!transferRate())
                return QStringLiteral("FX rate is required for cross-currency transfer.");
        }
    }
    return std::nullopt;
}

// Expects a form that validate() has passed. The amount goes out as the trimmed text, not as a
// JSON number, so no digits are lost to floating point. The type decides which side carries it:
// amount_to for a deposit, amount_from for a withdrawal or transfer.
QJsonObject WalletMoneyDialog::body() const
{
    const QString amount = m_amount->text().trimmed();
    QJsonObject body{{QStringLiteral("txn_type"), m_type},
                     {QStringLiteral("reference"), m_reference->text().trimmed()},
                     {QStringLiteral("note"), m_note->text().trimmed()}};
    if (m_type == QStringLiteral("RECEIPT")) {
        body.insert(QStringLiteral("to_account"), payments::orNull(m_to));
        body.insert(QStringLiteral("amount_to"), amount);
    } else if (m_type == QStringLiteral("PAYMENT")) {
        body.insert(QStringLiteral("from_account"), payments::orNull(m_from));
        body.insert(QStringLiteral("amount_from"), amount);
    } else {
        body.insert(QStringLiteral("from_account"), payments::orNull(m_from));
        body.insert(QStringLiteral("to_account"), payments::orNull(m_to));
        body.insert(QStringLiteral("amount_from"), amount);
        // Within one currency both sides carry the same amount. Across currencies amount_to is
        // left out, and holdsBody() then does not compare it.
        if (currencyOf(m_from) == currencyOf(m_to)) {
            body.insert(QStringLiteral("amount_to"), amount);
        } else if (const auto rate = transferRate()) {
            // The server works out the amount received from the rate.
            body.insert(QStringLiteral("exchange_rate"), walletRateText(*rate));
        }
    }
    return body;
}

void WalletMoneyDialog::reject()
{
    // Closing is refused while a send is under way, so the dialog is still there to show how it
    // ended.
    if (m_saving) return;
    TilloraDialogShell::reject();
}

// Tells whether a listed transaction has the content of a body sent earlier. The exchange rate is
// not part of the comparison.
bool WalletMoneyDialog::holdsBody(const QJsonObject &row, const QJsonObject &sent)
{
    const auto text = [](const QJsonObject &o, const char *key) {
        return lenient::textForm(o.value(QLatin1String(key))).trimmed();
    };
    if (text(row, "txn_type") != text(sent, "txn_type") ||
        text(row, "reference") != text(sent, "reference") ||
        text(row, "note") != text(sent, "note"))
        return false;
    // Both accounts are compared even if just one was sent: a deposit has no from_account, so a
    // row naming one differs from it.
    for (const char *key : {"from_account", "to_account"})
        if (lenient::serverIdOf(row.value(QLatin1String(key))) !=
            lenient::serverIdOf(sent.value(QLatin1String(key))))
            return false;
    for (const char *key : {"amount_from", "amount_to"}) {
        // An amount that was not sent has nothing to be compared with: for a transfer across
        // currencies the server fills in amount_to itself.
        if (!sent.contains(QLatin1String(key))) continue;
        if (lenient::toDecimal(row, QLatin1String(key)) !=
            lenient::toDecimal(sent, QLatin1String(key)))
            return false;
    }
    return true;
}

QCoro::Task<> WalletMoneyDialog::submit()
{
    if (m_saving) co_return;
    // The dialog may be destroyed while a reply is awaited. After each wait in this function
    // `self` is tested before a member is touched again.
    QPointer self(this);
    if (const auto problem = validate()) {
        m_error = *problem;
        refresh();
        co_return;
    }
    m_error.clear();
    m_saving = true;
    refresh();
    // The callbacks below work on copies of the api, the body and the known ids, so they do not
    // reach into the dialog.
    const WalletHomeApi api = m_api;
    const auto idsOf = [](const HttpResponse &reply) {
        QSet<qint64> ids;
        for (const QJsonObject &row : payments::readListPage(reply).rows)
            if (const auto id = lenient::serverIdOf(row.value(QStringLiteral("id"))))
                ids.insert(*id);
        return ids;
    };
    // The known ids are read again only if no earlier send is in doubt. Say ids 1 and 2 existed, a
    // send created 3 and its answer was lost: the next attempt must still compare with 1 and 2,
    // because a fresh reading would include 3 and hide that it is new.
    if (!m_sendUnsure) {
        m_knownBefore.reset();
        try {
            QCoro::Task<HttpResponse> reading = api.listTransactions();
            const HttpResponse known = co_await std::move(reading);
            if (!self) co_return;
            m_knownBefore = idsOf(known);
        } catch (...) {
            // A failed reading does not stop the send. m_knownBefore stays empty, and the lookup
            // below then reports an error instead of an answer.
            if (!self) co_return;
        }
    }
    const QJsonObject sent = body();
    const std::optional<QSet<qint64>> before = m_knownBefore;
    QCoro::Task<create_once::Result> sending = create_once::retry(
        m_sendUnsure,
        [api, sent]() -> QCoro::Task<QJsonObject> {
            QCoro::Task<HttpResponse> call = api.createTransaction(sent);
            const HttpResponse reply = co_await std::move(call);
            co_return reply.object();
        },
        [api, sent, before]() -> QCoro::Task<std::optional<QJsonObject>> {
            // Without the earlier ids a new row cannot be told from an older one with the same
            // content. Throwing keeps this apart from the empty result, which means that the list
            // was read and held no match.
            if (!before)
                throw UserFacingError(QStringLiteral("The transactions could not be read."));
            QCoro::Task<HttpResponse> reading = api.listTransactions();
            const HttpResponse reply = co_await std::move(reading);
            for (const QJsonObject &row : payments::readListPage(reply).rows) {
                const auto id = lenient::serverIdOf(row.value(QStringLiteral("id")));
                // Matching content is not enough: a second deposit of 50 with the same note looks
                // just like the first, whose id is already in `before`.
                if (id && !before->contains(*id) && holdsBody(row, sent)) co_return row;
            }
            co_return std::nullopt;
        });
    const create_once::Result sentOnce = co_await std::move(sending);
    if (!self) co_return;
    m_saving = false;
    // Kept in the dialog for the next press of the save button, where it decides whether
    // m_knownBefore is reused and is passed to create_once::retry().
    m_sendUnsure = create_once::lookFirstNext(sentOnce.outcome);
    if (sentOnce.saved()) {
        accept();
        co_return;
    }
    // A plain failure shows its own error; the other unsaved outcomes get the text for a lost
    // answer. The refresh() after it enables the buttons again, so the user can retry with the
    // fields as they were.
    m_error = sentOnce.outcome == create_once::Outcome::Failed
                  ? wallet::failureText(sentOnce.error)
                  : create_once::lostAnswerText(sentOnce.outcome);
    refresh();
}

} // namespace mirvanto
