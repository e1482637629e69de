/*
 * Builds the dialog that adds or edits one ledger account and sends the result to the ledger
 * service. Type, normal balance and parent live in m_type, m_normal and m_parent: a pick in a
 * combo box goes through a choose method, which changes that state and calls refresh() to write it
 * back to the widgets. Text and switches stay in their widgets until body() collects everything
 * into the payload. save() validates, sends and then either closes the dialog or shows the error,
 * while ask() wraps the whole run into one awaitable yes or no.
 */
#include "features/admin/accounting/ledger_account_dialog.h"

#include "features/admin/accounting/accounting_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

#include <functional>

namespace mirvanto {

namespace ui = accounting_ui;

namespace {

// The field arrives without a parent, so holder adopts it and from then on deletes it together
// with the card.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(ui::label(label, 12, 500, ui::muted, holder));
    field->setParent(holder);
    column->addWidget(field);
    return holder;
}

// The text column has stretch 1 and the switch none, so spare width goes to the texts and the
// switch sits at the far end. An empty subtitle adds no second label, which leaves the title
// centred beside the switch.
QWidget *switchRow(const QString &title, const QString &subtitle, TilloraSwitch *toggle,
                   QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(title, 14, 600, {}, row));
    if (!subtitle.isEmpty()) texts->addWidget(ui::label(subtitle, 12, 400, ui::muted, row));
    layout->addLayout(texts, 1);
    toggle->setParent(row);
    layout->addWidget(toggle);
    return row;
}

// The ids of `id`'s descendants in `accounts`.
QSet<qint64> descendantsOf(qint64 id, const QList<LedgerAccount> &accounts)
{
    // Walks the tree with a stack, scanning the whole list once for each id taken off it. With 2
    // under 1 and 3 under 2, starting at 1 finds 2, then 3, and returns {2, 3}; the starting id is
    // not part of the result.
    QSet<qint64> found;
    QList<qint64> pending{id};
    while (!pending.isEmpty()) {
        const qint64 current = pending.takeLast();
        for (const LedgerAccount &a : accounts)
            if (a.parent == current && !found.contains(a.id) && a.id != id) {
                // An id is pushed only the first time it is found, and the starting id is not
                // pushed again. That is what ends the loop when the data holds a cycle, such as 1
                // under 2 and 2 under 1.
                found.insert(a.id);
                pending.push_back(a.id);
            }
    }
    return found;
}

} // namespace

// Builds all widgets once, connects them, then fills them from the state. The initialiser of
// m_chart reads m_accounts, which works because m_accounts is declared earlier in the class;
// swapping the two declarations would read a list that does not exist yet.
LedgerAccountDialog::LedgerAccountDialog(QWidget *context, AccountingLedgerService service,
                                         std::optional<LedgerAccount> account,
                                         QList<LedgerAccount> accounts, QList<LedgerAccount> chart)
    : TilloraDialogShell(context)
    , m_service(std::move(service))
    , m_account(std::move(account))
    , m_accounts(std::move(accounts))
    , m_chart(chart.isEmpty() ? m_accounts : std::move(chart))
{
    setObjectName(QStringLiteral("ledgerAccountDialog"));
    setCardRadius(16);
    // Called directly for the first colours and also handed to followTheme(), so both paths set
    // the fill and the border the same way.
    const auto paintCard = [this] {
        setCardColor(ui::surface());
        setCardBorder(ui::border(), 1);
    };
    paintCard();
    followTheme(this, paintCard);
    setFillWidth(true);
    setFollowContent(true);
    // The card is at most 600 wide and otherwise 32 less than the window: a window of 500 by 700
    // allows 468 by 668, one of 1200 by 900 allows 600 by 868.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(600, window.width() - 32), window.height() - 32);
    });
    // For a new account the member defaults stand: ASSET, DEBIT and no parent.
    if (m_account) {
        m_type = m_account->accountType;
        m_normal = m_account->normalBalance;
        m_parent = m_account->parent;
    }
    // Freezes the code, type and normal balance fields below. Name, description, parent and both
    // switches stay editable for a system account.
    const bool locked = editingSystemAccount();

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(20, 18, 20, 16);
    outer->setSpacing(12);
    outer->addWidget(ui::label(m_account ? QStringLiteral("Edit Ledger Account")
                                         : QStringLiteral("Add Ledger Account"),
                               20, 700, {}, card()));

    m_errorBox = ui::label(QString(), 14, 400, ui::kRed, card());
    m_errorBox->setObjectName(QStringLiteral("ledgerDialogError"));
    m_errorBox->setWordWrap(true);
    // The two translucent colours need the HexArgb form, because the plain form of QColor::name()
    // drops the alpha and would paint them solid.
    ui::themedSheet(m_errorBox, [] {
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px "
                              "solid %3; border-radius: 8px; padding: 12px; }")
            .arg(ui::kRed.name(QColor::HexArgb),
                 ui::withAlpha(ui::kRed, 0.10).name(QColor::HexArgb),
                 ui::withAlpha(ui::kRed, 0.35).name(QColor::HexArgb));
    });
    outer->addWidget(m_errorBox);

    // A validator returns the message to show for a bad text and nullopt for a good one. Passing
    // {} leaves the field without a check, as the description does.
    const auto field = [](const QString &label, int maxLines, bool enabled, const QString &name,
                          TilloraTextField::Validator validator) {
        TilloraTextField::Options options;
        options.label = label;
        options.maxLines = maxLines;
        options.enabled = enabled;
        options.validator = std::move(validator);
        auto *f = new TilloraTextField(options);
        f->setObjectName(name);
        return f;
    };
    m_code = field(QStringLiteral("Code"), 1, !locked, QStringLiteral("ledgerCodeField"),
                   [](const QString &text) -> std::optional<QString> {
                       // Tests the trimmed text because body() trims too; a code of blanks alone
                       // would otherwise pass here and be sent empty.
                       if (text.trimmed().isEmpty())
                           return QStringLiteral("Enter an account code.");
                       return std::nullopt;
                   });
    m_name = field(QStringLiteral("Name"), 1, true, QStringLiteral("ledgerNameField"),
                   [](const QString &text) -> std::optional<QString> {
                       if (text.trimmed().isEmpty())
                           return QStringLiteral("Enter an account name.");
                       return std::nullopt;
                   });
    m_description =
        field(QStringLiteral("Description"), 3, true, QStringLiteral("ledgerDescriptionField"), {});
    if (m_account) {
        m_code->setText(m_account->code);
        m_name->setText(m_account->name);
        m_description->setText(m_account->description);
    }
    // This layout has no parent widget yet, so the two fields become children of the card only
    // when outer takes the layout in.
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    names->addWidget(m_code, 1);
    names->addWidget(m_name, 2);
    outer->addLayout(names);

    m_typeBox = new QComboBox;
    m_typeBox->setObjectName(QStringLiteral("ledgerTypeBox"));
    // The item shows the label but carries the raw type code as its data. The activated handler
    // and findData() in refresh() work on that code, so labels can change without touching the
    // logic.
    for (const QString &type : LedgerAccount::accountTypes())
        m_typeBox->addItem(LedgerAccount::typeLabel(type), type);
    m_normalBox = new QComboBox;
    m_normalBox->setObjectName(QStringLiteral("ledgerNormalBox"));
    m_normalBox->addItem(QStringLiteral("Debit"), QStringLiteral("DEBIT"));
    m_normalBox->addItem(QStringLiteral("Credit"), QStringLiteral("CREDIT"));
    m_parentBox = new QComboBox;
    m_parentBox->setObjectName(QStringLiteral("ledgerParentBox"));
    for (QComboBox *box : {m_typeBox, m_normalBox, m_parentBox}) {
        styleTilloraInput(box);
        box->setMinimumHeight(44);
    }
    m_typeBox->setEnabled(!locked);
    m_normalBox->setEnabled(!locked);
    auto *choices = new QHBoxLayout;
    choices->setSpacing(12);
    choices->addWidget(labelled(QStringLiteral("Type"), m_typeBox, card()), 1);
    choices->addWidget(labelled(QStringLiteral("Normal Balance"), m_normalBox, card()), 1);
    outer->addLayout(choices);
    outer->addWidget(labelled(QStringLiteral("Parent"), m_parentBox, card()));
    outer->addWidget(m_description);

    // A new account starts as an active posting account; an edited one starts from its stored
    // flags.
    m_posting = new TilloraSwitch(m_account ? m_account->isPosting : true);
    m_posting->setObjectName(QStringLiteral("ledgerPostingSwitch"));
    m_active = new TilloraSwitch(m_account ? m_account->isActive : true);
    m_active->setObjectName(QStringLiteral("ledgerActiveSwitch"));
    outer->addSpacing(8);
    outer->addWidget(switchRow(QStringLiteral("Posting account"),
                               QStringLiteral("Turn off for grouping/header accounts."), m_posting,
                               card()));
    outer->addWidget(switchRow(QStringLiteral("Active"), {}, m_active, card()));

    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { done(QDialog::Rejected); }, TilloraButtonVariant::ghost);
    m_cancel->setObjectName(QStringLiteral("ledgerCancelButton"));
    // The task returned by save() is dropped here. A QCoro coroutine starts at once and runs on
    // without its Task, so nobody is left to receive an exception and save() has to turn failures
    // into m_error itself.
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("save"));
    m_save->setObjectName(QStringLiteral("ledgerSaveButton"));
    auto *buttons = new QWidget(card());
    auto *flow = new TilloraFlowLayout(buttons, 8);
    flow->setRowAlignment(Qt::AlignRight);
    flow->addWidget(m_cancel);
    flow->addWidget(m_save);
    outer->addWidget(buttons);

    // activated is emitted for a user's pick only, not for setCurrentIndex() or clear(). With
    // currentIndexChanged, the index changes made by refresh() and fillParents() would come back
    // in as choices.
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { chooseType(m_typeBox->itemData(index).toString()); });
    connect(m_normalBox, &QComboBox::activated, this,
            [this](int index) { chooseNormalBalance(m_normalBox->itemData(index).toString()); });
    // The "No parent" row has no item data, so its QVariant is invalid and becomes nullopt here
    // rather than the id 0.
    connect(m_parentBox, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_parentBox->itemData(index);
        chooseParent(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    // The parent rows must exist before refresh() looks m_parent up among them.
    fillParents();
    refresh();
}

bool LedgerAccountDialog::editingSystemAccount() const
{
    return m_account && m_account->isSystem;
}

QList<LedgerAccount> LedgerAccountDialog::parentOptions() const
{
    // A new account has nothing below it, so nothing is excluded. For an edited account 5 with
    // child 7, both 5 and 7 are left out, since choosing either would close a loop in the tree.
    const QSet<qint64> excluded =
        m_account ? descendantsOf(m_account->id, m_chart) : QSet<qint64>();
    QList<LedgerAccount> out;
    for (const LedgerAccount &a : m_accounts) {
        if (a.accountType != m_type) continue;
        if (m_account && (a.id == m_account->id || excluded.contains(a.id))) continue;
        out.push_back(a);
    }
    return out;
}

void LedgerAccountDialog::chooseType(const QString &type)
{
    // A parent has to share the account's type, so the old one is dropped, and a normal balance
    // picked earlier by hand is replaced by the type's default. m_type must be set first because
    // fillParents() filters by it.
    m_type = type;
    m_normal = LedgerAccount::defaultNormalBalance(type);
    m_parent.reset();
    fillParents();
    refresh();
}

void LedgerAccountDialog::chooseNormalBalance(const QString &code)
{
    m_normal = code;
    refresh();
}

void LedgerAccountDialog::chooseParent(std::optional<qint64> id)
{
    m_parent = id;
    refresh();
}

// Rebuilds the rows from parentOptions() with "No parent" in row 0, the index refresh() uses when
// m_parent is empty. The earlier selection is lost in the process, so callers follow up with
// refresh().
void LedgerAccountDialog::fillParents()
{
    m_filling = true;
    m_parentBox->clear();
    m_parentBox->addItem(QStringLiteral("No parent"));
    for (const LedgerAccount &a : parentOptions())
        m_parentBox->addItem(a.code + QStringLiteral(" - ") + a.name, a.id);
    m_filling = false;
}

// Copies the state into the widgets, never the other way round, so it can be called after any
// change. A value that findData() does not find gives -1, which clears the selection of that box.
void LedgerAccountDialog::refresh()
{
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_type));
    m_normalBox->setCurrentIndex(m_normalBox->findData(m_normal));
    // A parent that is not among the choices shows no choice and stays as it was.
    m_parentBox->setCurrentIndex(m_parent ? m_parentBox->findData(*m_parent) : 0);
    m_errorBox->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    m_save->setLoading(m_saving);
    m_save->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    TilloraDialogShell::setBusy(m_saving);
}

void LedgerAccountDialog::keyPressEvent(QKeyEvent *event)
{
    // Swallows Escape while a request is running, so that this key does not close the dialog
    // before the answer is in. Other keys still reach the shell.
    if (m_saving && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TilloraDialogShell::keyPressEvent(event);
}

QJsonObject LedgerAccountDialog::body() const
{
    // The parent is sent as an explicit null when there is none, so the key is present in each
    // payload. The code is trimmed and upper-cased, so " ab10 " goes out as "AB10"; type and
    // normal balance come from the state, not from the boxes.
    return QJsonObject{
        {QStringLiteral("parent"), m_parent ? QJsonValue(*m_parent) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("code"), m_code->text().trimmed().toUpper()},
        {QStringLiteral("name"), m_name->text().trimmed()},
        {QStringLiteral("account_type"), m_type},
        {QStringLiteral("normal_balance"), m_normal},
        {QStringLiteral("description"), m_description->text().trimmed()},
        {QStringLiteral("is_posting"), m_posting->isChecked()},
        {QStringLiteral("is_active"), m_active->isChecked()},
    };
}

QCoro::Task<> LedgerAccountDialog::save()
{
    // A second call during a running save ends here and sends nothing. Failed validation on the
    // next line also returns before any state has changed.
    if (m_saving) co_return;
    if (!validateTilloraFields(card())) co_return;
    // The dialog can be deleted while the request is awaited. The pointer then turns null, and it
    // is tested after the await on both the success and the failure path before a member is
    // touched.
    QPointer self(this);
    m_saving = true;
    m_error.reset();
    refresh();
    try {
        const QJsonObject payload = body();
        if (m_account) {
            QCoro::Task<LedgerAccount> call = m_service.update(m_account->id, payload);
            co_await std::move(call);
        } else {
            QCoro::Task<LedgerAccount> call = m_service.create(payload);
            co_await std::move(call);
        }
        if (!self) co_return;
        // m_saving stays true on success, so the controls are not enabled again while the dialog
        // closes.
        done(QDialog::Accepted);
        co_return;
    } catch (...) {
        if (!self) co_return;
        m_error = ledgerErrorMessage(std::current_exception());
    }
    // Reached only after a failure: the controls come back, the message is shown and the typed
    // values are still there for another try.
    m_saving = false;
    refresh();
}

QCoro::Task<bool> LedgerAccountDialog::ask(QWidget *context, AccountingLedgerService service,
                                           std::optional<LedgerAccount> account,
                                           QList<LedgerAccount> accounts,
                                           QList<LedgerAccount> chart)
{
    auto *dialog = new LedgerAccountDialog(context, std::move(service), std::move(account),
                                           std::move(accounts), std::move(chart));
    // save() ends the dialog with Accepted only after the service call has returned, and Cancel
    // ends it with Rejected, so the code tells whether the account was stored.
    const int code = co_await awaitDialog(dialog);
    co_return code == QDialog::Accepted;
}

} // namespace mirvanto
