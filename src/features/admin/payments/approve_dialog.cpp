/*
 * Builds a confirmation dialog for one transaction and sends the approval when the user agrees.
 * submit() marks the dialog busy, awaits the API call, then either stores the reply and accepts,
 * or shows the failure and leaves the dialog open for another try. The busy flag ties the parts
 * together: it blocks a second submit and a cancel while a request is running. showApproveDialog
 * wraps the whole exchange as one awaitable that reads the stored result from the dialog.
 */
#include "features/admin/payments/approve_dialog.h"

#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/payments_colors.h"
#include "features/admin/payments/payments_label.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include <algorithm>

namespace mirvanto {

namespace {

QString shown(const QJsonValue &value)
{
    // A null or absent field shows as a dash, so a transaction without a reference reads "Ref: -".
    if (value.isNull() || value.isUndefined()) return QStringLiteral("-");
    return lenient::toString(value);
}

} // namespace

ApproveDialog::ApproveDialog(QWidget *context, QJsonObject transaction, TxnApi api)
    : TilloraDialogShell(context)
    , m_transaction(std::move(transaction))
    , m_api(std::move(api))
{
    setObjectName(QStringLiteral("approveDialog"));
    setCardRadius(8);
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *badge = new QLabel(card());
    badge->setPixmap(TilloraIcons::pixmap(QStringLiteral("verified"), theme_role::success(), 20));
    titleRow->addWidget(badge);
    titleRow->addWidget(paymentsLabel(QStringLiteral("Approve Transaction"), 14, 600,
                                      payments_color::dialogText, card()),
                        1);
    column->addLayout(titleRow);
    column->addSpacing(12);
    column->addWidget(paymentsLabel(QStringLiteral("Do you want to approve this transaction?"), 12,
                                    400, payments_color::dialogMuted, card()));
    column->addSpacing(12);
    QFrame *box = module_kit::box(QStringLiteral("approveDetails"), 8, {}, {}, card());
    // 460 wide, or what a narrower window leaves inside the card's margins.
    const auto fitBox = [box](const QSize &window) {
        // A window 500 wide gives a 412 px box, one of 1000 stops at 460, and a very narrow one
        // stays at 200. The 40 is the column's left and right margins of 20 each.
        box->setFixedWidth(std::clamp(window.width() - 48 - 40, 200, 460));
    };
    fitBox(hostSize());
    // Passing the box as context ends the connection when the box is destroyed, so the captured
    // pointer is not used after that.
    connect(this, &TilloraDialogShell::hostResized, box, fitBox);
    auto *details = new QVBoxLayout(box);
    details->setContentsMargins(12, 12, 12, 12);
    details->setSpacing(4);
    for (const QString &line : detailLines())
        details->addWidget(paymentsLabel(line, 12, 400, payments_color::dialogMuted, box));
    column->addWidget(box);
    column->addSpacing(8);
    m_overdraft = new QCheckBox(QStringLiteral("Allow overdraft (if needed)"), card());
    m_overdraft->setObjectName(QStringLiteral("approveAllowOverdraft"));
    // The flag follows the checkbox, and setAllowOverdraft also goes through the checkbox, so what
    // is shown and what is sent agree.
    connect(m_overdraft, &QCheckBox::toggled, this, [this](bool on) { m_allowOverdraft = on; });
    column->addWidget(m_overdraft);
    m_errorLabel = paymentsLabel(QString(), 12, 500, payments_color::error, card());
    m_errorLabel->setObjectName(QStringLiteral("approveError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setMaximumWidth(460); // the box's width at most
    m_errorLabel->hide();
    column->addSpacing(8);
    column->addWidget(m_errorLabel);
    column->addSpacing(14);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    m_cancel->setObjectName(QStringLiteral("approveCancel"));
    actions->addWidget(m_cancel);
    // The task returned by submit() is dropped here: the coroutine starts at once and carries on
    // by itself, reporting its failures in the dialog rather than to a caller.
    m_approve = new TilloraButton(
        QStringLiteral("Approve"), [this] { submit(); }, TilloraButtonVariant::primary,
        QStringLiteral("check_circle"));
    m_approve->setObjectName(QStringLiteral("approveSubmit"));
    actions->addWidget(m_approve);
    column->addLayout(actions);
}

QStringList ApproveDialog::detailLines() const
{
    const QJsonValue reference = m_transaction.value(QStringLiteral("reference"));
    return {QStringLiteral("Type: ") + shown(m_transaction.value(QStringLiteral("txn_type"))),
            QStringLiteral("Ref: ") + shown(reference),
            QStringLiteral("From: ") + shown(m_transaction.value(QStringLiteral("from_account"))),
            QStringLiteral("To: ") + shown(m_transaction.value(QStringLiteral("to_account")))};
}

void ApproveDialog::setAllowOverdraft(bool allow)
{
    m_overdraft->setChecked(allow);
}

QString ApproveDialog::errorLine() const
{
    return m_error.isEmpty() ? QString() : QStringLiteral("Error: ") + m_error;
}

void ApproveDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Qualified because this method hides the base class's one of the same name; unqualified, it
    // would call itself without end.
    TilloraDialogShell::setBusy(busy);
    m_overdraft->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_approve->setLoading(busy);
    m_approve->setEnabled(!busy);
}

void ApproveDialog::reject()
{
    if (m_busy) return;
    TilloraDialogShell::reject();
}

QCoro::Task<> ApproveDialog::submit()
{
    if (m_busy) co_return;
    // The dialog can be destroyed while the request is pending, so this guard is checked after the
    // wait before a member is touched.
    QPointer self(this);
    setBusy(true);
    // The previous attempt's message is cleared before the retry, so errorLine() is empty while
    // the new request runs.
    m_error.clear();
    m_errorLabel->hide();
    try {
        const QJsonValue id = m_transaction.value(QStringLiteral("id"));
        // JSON numbers are doubles, so the id must also survive a round trip through a whole
        // number: 12 passes, while 12.5 and the text "12" do not. The throw lands in the catch
        // below and shows up like a failed request.
        if (!id.isDouble() || double(qint64(id.toDouble())) != id.toDouble())
            throw UserFacingError(QStringLiteral("This transaction has no id to approve."));
        QCoro::Task<HttpResponse> call = m_api.approve(qint64(id.toDouble()), m_allowOverdraft);
        const HttpResponse reply = co_await std::move(call);
        if (!self) co_return;
        // Still inside the try, so an exception from reading the reply is shown as well. The
        // result is stored before accept() because showApproveDialog's reader takes it from the
        // dialog.
        m_result = payments::readObject(reply);
        setBusy(false);
        accept();
        co_return;
    } catch (...) {
        if (!self) co_return;
        m_error = payments::failureTextForm(std::current_exception());
        m_errorLabel->setText(errorLine());
        m_errorLabel->show();
    }
    // Reached after a failure alone, since success has already returned. It enables the checkbox
    // and buttons again, so the user can allow the overdraft and retry.
    setBusy(false);
    // The error label has just become visible and takes up height that the dialog did not have
    // before.
    refit();
}

QCoro::Task<std::optional<QJsonObject>> showApproveDialog(QWidget *context, QJsonObject transaction,
                                                          TxnApi api)
{
    auto *dialog = new ApproveDialog(context, std::move(transaction), std::move(api));
    auto read = [](ApproveDialog *d) { return d->result(); };
    QCoro::Task<std::optional<QJsonObject>> closing = awaitDialogResult(dialog, read);
    co_return co_await std::move(closing);
}

} // namespace mirvanto
