/*
 * Builds the dialogs that ask for a decision in the purchase workflow, and the summary box that
 * two of them show. Each dialog passes titled() options to its base class and then fills the empty
 * content widget; the approve, choice and return dialogs lay it out with column() and actionRow().
 * None of them changes a purchase: the answer is accept or reject, plus receiveAfter() or chosen()
 * where there is more to tell. The caller therefore has to read those while the dialog still
 * exists.
 */
#include "features/admin/purchases/purchase_workflow_dialogs.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The colour is passed as a function, so the label asks for it instead of holding a value fixed
// here. `small` is captured by copy because that function outlives this call.
TilloraLabel *text(const QString &value, QWidget *parent, bool small = false)
{
    auto *label = new TilloraLabel(
        value, small ? AppTextStyles::caption() : AppTextStyles::body(),
        [small] { return small ? module_kit::muted() : module_kit::text(); }, parent);
    label->setWordWrap(true);
    return label;
}

// Runs in the constructors' initialiser lists, before the dialog exists, so the content widget is
// created without a parent.
TilloraTitledDialog::Options titled(const QString &title, const QString &icon, int width = 440)
{
    TilloraTitledDialog::Options o;
    o.title = title;
    o.icon = icon;
    o.maxWidth = width;
    o.content = new QWidget;
    return o;
}

QVBoxLayout *column(QWidget *body)
{
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    return c;
}

// The stretch goes in before any button, which pushes the buttons added later to the right edge.
// The row joins the column at once, so whatever the caller adds to the column afterwards lands
// below the buttons.
QHBoxLayout *actionRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    column->addSpacing(4);
    column->addLayout(row);
    return row;
}

} // namespace

QWidget *purchaseSummaryLine(const PurchaseSummaryLine &line, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(new TilloraLabel(
                          line.label, AppTextStyles::body().withSize(14),
                          [] { return module_kit::muted(); }, row),
                      1);
    // Copied out because the colour function outlives the `line` reference. Without a colour the
    // theme's text colour is looked up whenever the function is called.
    const std::optional<QColor> color = line.color;
    auto *value = new TilloraLabel(
        line.value, AppTextStyles::body().withSize(14).withWeight(600),
        [color] { return color ? *color : module_kit::text(); }, row);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    return row;
}

// Lines appear in list order, with the optional caption in small text beneath them. An empty
// caption adds no label, so it leaves no gap.
QWidget *purchaseSummaryBox(const QList<PurchaseSummaryLine> &lines, QWidget *parent,
                            const QString &caption)
{
    // Drawn on whatever the dialog lays under it.
    QFrame *box =
        module_kit::box(QStringLiteral("purchaseSummaryBox"), 8, Qt::transparent, {}, parent);
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(12, 8, 12, 8);
    c->setSpacing(2);
    for (const PurchaseSummaryLine &line : lines)
        c->addWidget(purchaseSummaryLine(line, box));
    if (!caption.isEmpty()) c->addWidget(text(caption, box, true));
    return box;
}

// ---- Approve -----------------------------------------------------------------------------------

PurchaseApproveDialog::PurchaseApproveDialog(QWidget *context,
                                             const QList<PurchaseSummaryLine> &summary,
                                             bool offerReceive, bool inventory)
    : TilloraTitledDialog(context,
                          titled(QStringLiteral("Approve Purchase"), QStringLiteral("verified")))
{
    setObjectName(QStringLiteral("purchaseApproveDialog"));
    QWidget *body = content();
    QVBoxLayout *c = column(body);
    c->addWidget(purchaseSummaryBox(summary, body));
    c->addWidget(text(
        QStringLiteral("Approve this purchase. Payments can be added separately from Payment."),
        body));
    // When receiving is not offered, m_receive stays null and receiveAfter() answers false.
    // `inventory` only selects the wording of the box, not what is returned.
    if (offerReceive) {
        m_receive = new QCheckBox(
            inventory ? QStringLiteral("Receive inventory items after approval")
                      : QStringLiteral("Mark fixed asset purchase received after approval"),
            body);
        m_receive->setObjectName(QStringLiteral("purchaseApproveReceive"));
        m_receive->setChecked(true);
        c->addWidget(m_receive);
    }
    QHBoxLayout *row = actionRow(c);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
        body);
    cancel->setObjectName(QStringLiteral("purchaseApproveCancel"));
    auto *approve = new TilloraButton(
        QStringLiteral("Approve"), [this] { accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("verified"), body);
    approve->setObjectName(QStringLiteral("purchaseApproveConfirm"));
    row->addWidget(cancel);
    row->addWidget(approve);
}

bool PurchaseApproveDialog::receiveAfter() const
{
    // The null test covers the dialog built without the box. The tick can be read whether or not
    // the dialog was accepted, so check the dialog's result first.
    return m_receive && m_receive->isChecked();
}

// ---- Choice ------------------------------------------------------------------------------------

PurchaseChoiceDialog::PurchaseChoiceDialog(QWidget *context, const Options &options)
    : TilloraTitledDialog(context, titled(options.title, options.icon))
{
    // The name comes from the options, so different questions built from this one class can be
    // told apart. The two buttons keep fixed names in all of them.
    setObjectName(options.objectName);
    QWidget *body = content();
    QVBoxLayout *c = column(body);
    c->addWidget(text(options.text, body));
    QHBoxLayout *row = actionRow(c);
    auto *cancel = new TilloraButton(
        options.cancelLabel, [this] { reject(); }, TilloraButtonVariant::outline, QString(), body);
    cancel->setObjectName(QStringLiteral("purchaseChoiceCancel"));
    // `enabled` governs both buttons: when it is false, neither Cancel nor the confirm button can
    // be used to answer.
    cancel->setEnabled(options.enabled);
    auto *confirm = new TilloraButton(
        options.confirmLabel, [this] { accept(); },
        options.danger ? TilloraButtonVariant::danger : TilloraButtonVariant::primary,
        options.confirmIcon, body);
    confirm->setObjectName(QStringLiteral("purchaseChoiceConfirm"));
    confirm->setEnabled(options.enabled);
    row->addWidget(cancel);
    row->addWidget(confirm);
}

// ---- Confirm return to draft -------------------------------------------------------------------

bool PurchaseReturnConfirmDialog::confirmationCounts(const QString &text)
{
    // " return " counts, while "RETURNS" and "RE TURN" do not, since only the outer spaces are
    // dropped.
    return text.trimmed().toUpper() == QStringLiteral("RETURN");
}

QString PurchaseReturnConfirmDialog::message(const QString &label, bool withRefunds)
{
    // Only a blank label is replaced. Any other is inserted as given, so "PO-12" without refunds
    // reads "You are about to return PO-12 to Draft. Purchase payments will be voided...".
    const QString subject = label.trimmed().isEmpty() ? QStringLiteral("this invoice") : label;
    return QStringLiteral("You are about to return ") + subject +
           (withRefunds
                ? QStringLiteral(" to Draft. Refund receipts will be posted to the selected "
                                 "account(s), old purchase payment links will be detached, and "
                                 "received stock will be reversed from inventory.")
                : QStringLiteral(" to Draft. Purchase payments will be voided, account balances "
                                 "restored, and received stock will be reversed from inventory."));
}

PurchaseReturnConfirmDialog::PurchaseReturnConfirmDialog(QWidget *context, const QString &label,
                                                         std::optional<QString> refundTotal)
    : TilloraTitledDialog(context, titled(QStringLiteral("Confirm Return to Draft"),
                                          QStringLiteral("warning"), 480))
{
    setObjectName(QStringLiteral("purchaseReturnConfirmDialog"));
    setDismissible(false);
    QWidget *body = content();
    QVBoxLayout *c = column(body);
    // The title's warning sign in the error colour.
    if (auto *icon = findChild<QLabel *>(QStringLiteral("tilloraDialogIcon")))
        icon->setPixmap(
            tilloraGlyph(QStringLiteral("warning"), ThemeController::semantic().danger, 20, icon));
    // Whether refundTotal holds a value decides both the wording here and the box below, so the
    // two agree. An empty string still counts as a value.
    c->addWidget(text(message(label, refundTotal.has_value()), body));
    if (refundTotal)
        c->addWidget(
            purchaseSummaryBox({{QStringLiteral("Refund Total"), *refundTotal, {}}}, body));
    c->addWidget(text(QStringLiteral("Type RETURN to confirm this action."), body, true));
    c->addWidget(new TilloraLabel(QStringLiteral("Confirmation"), AppTextStyles::caption(),
                                  TilloraLabel::onSurfaceVariant(), body));
    m_confirmation = new QLineEdit(body);
    m_confirmation->setObjectName(QStringLiteral("purchaseReturnConfirmation"));
    styleTilloraInput(m_confirmation);
    c->addWidget(m_confirmation);
    QHBoxLayout *row = actionRow(c);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
        body);
    cancel->setObjectName(QStringLiteral("purchaseReturnCancel"));
    // The text is checked again on the click, so accepting does not rest on the button's enabled
    // state alone.
    m_confirm = new TilloraButton(
        QStringLiteral("Return to Draft"),
        [this] {
            if (confirmationCounts(m_confirmation->text())) accept();
        },
        TilloraButtonVariant::danger, QStringLiteral("undo"), body);
    m_confirm->setObjectName(QStringLiteral("purchaseReturnConfirm"));
    // The field starts empty, so the button starts disabled. Only the edit handler below enables
    // it.
    m_confirm->setEnabled(false);
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    // textEdited fires for the user's edits but not for setText(), so the upper-casing below does
    // not call this handler again. For the same reason, text set from code does not update the
    // button.
    connect(m_confirmation, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // Every letter shows capitalised while it is typed.
        const int at = m_confirmation->cursorPosition();
        // setText() moves the cursor to the end, so the position saved above is put back. Typing
        // "e" after the R of "RTURN" gives "ReTURN" with the cursor at 2; the text becomes
        // "RETURN" and the cursor stays at 2, not 6.
        if (typed != typed.toUpper()) {
            m_confirmation->setText(typed.toUpper());
            m_confirmation->setCursorPosition(at);
        }
        m_confirm->setEnabled(confirmationCounts(m_confirmation->text()));
    });
    m_confirmation->setFocus();
}

// ---- Account chooser ---------------------------------------------------------------------------

PurchaseAccountChooserDialog::PurchaseAccountChooserDialog(
    QWidget *context, const QList<PurchaseMoneyAccount> &accounts,
    std::function<QString(const PurchaseMoneyAccount &)> name,
    std::function<QString(const PurchaseMoneyAccount &)> currency,
    std::function<QString(const PurchaseMoneyAccount &)> balance)
    : TilloraTitledDialog(context, titled(QStringLiteral("Select Account"),
                                          QStringLiteral("account_balance_wallet"), 420))
    , m_accounts(accounts)
{
    // The three text callbacks are used only while the entries are built and are not kept, so the
    // texts do not follow later changes to an account.
    setObjectName(QStringLiteral("purchaseAccountChooser"));
    QWidget *body = content();
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    for (int i = 0; i < accounts.size(); ++i) {
        const PurchaseMoneyAccount &a = accounts.at(i);
        // A rule goes before each entry except the first, so three accounts get two rules and none
        // at the outer edges.
        if (i > 0) {
            auto *rule = new QFrame(body);
            rule->setFrameShape(QFrame::HLine);
            module_kit::themedSheet(rule, [] {
                return QStringLiteral("color: %1;").arg(module_kit::border().name(QColor::HexArgb));
            });
            c->addWidget(rule);
        }
        // The label has two lines, the name above the currency and balance. The click captures the
        // index, which is valid for m_accounts because that is a copy of this list in the same
        // order and is not changed afterwards.
        auto *entry = new TilloraButton(
            name(a) + QStringLiteral("\n") + currency(a) + QLatin1Char(' ') + balance(a),
            [this, i] { choose(i); }, TilloraButtonVariant::ghost,
            QStringLiteral("account_balance_wallet"), body);
        entry->setObjectName(QStringLiteral("purchaseAccountChoice_%1").arg(a.id));
        entry->setButtonHeight(52);
        c->addWidget(entry);
    }
}

void PurchaseAccountChooserDialog::choose(int row)
{
    // The method is public, so a row outside the list is ignored: the dialog stays open and
    // nothing is chosen.
    if (row < 0 || row >= m_accounts.size()) return;
    // Stored before accept(), so code that reacts to the acceptance already finds the account in
    // chosen(). If the dialog is rejected without a choice, chosen() stays empty.
    m_chosen = m_accounts.at(row);
    accept();
}

} // namespace mirvanto
