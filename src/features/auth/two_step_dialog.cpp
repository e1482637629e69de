/*
 * Asks for the second sign-in code and stays open until the auth provider's state says the person
 * is signed in. Both entry fields are built at once, and the recovery switch decides which one is
 * shown, read and given errors. submit() checks the length, locks the buttons and switches, awaits
 * the provider and then reads the outcome from its state, not from a return value. Dialog and
 * opening page can both go away during that wait, so they are held by guarded pointers and tested
 * before members are used again.
 */
#include "features/auth/two_step_dialog.h"

#include "core/theme/app_text_styles.h"
#include "features/auth/auth_notifier.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QCheckBox *makeSwitch(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setFont(tilloraFont(14, 500));
    return box;
}

} // namespace

TwoStepDialog::TwoStepDialog(QString challengeToken, QWidget *loginScreen)
    : TilloraDialogShell(loginScreen)
    , m_challenge(std::move(challengeToken))
    , m_loginScreen(loginScreen)
{
    setObjectName(QStringLiteral("twoStepDialog"));
    setWindowTitle(tr("Two-step verification"));
    setDismissible(false);
    // The card is 440 px wide at most and keeps 48 px of the window free: a 400 px window gives
    // 352, a 1000 px one gives 440.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(440, window.width() - 48), window.height() - 48);
    });

    auto *layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);

    auto *title = new TilloraLabel(tr("Two-step verification"), tilloraTextStyle(18, 600),
                                   TilloraLabel::onSurface(), card());
    title->setObjectName(QStringLiteral("twoStepTitle"));
    layout->addWidget(title);
    auto *intro =
        new TilloraLabel(tr("Enter the 6-digit code from Google Authenticator."),
                         tilloraTextStyle(14, 400), TilloraLabel::onSurfaceVariant(), card());
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_useRecovery =
        makeSwitch(tr("Use recovery code"), QStringLiteral("useRecoveryCodeSwitch"), card());
    layout->addWidget(m_useRecovery);
    m_remember =
        makeSwitch(tr("Remember this device"), QStringLiteral("rememberDeviceSwitch"), card());
    m_remember->setChecked(true);
    layout->addWidget(m_remember);
    auto *rememberNote =
        new TilloraLabel(tr("Skip two-step verification for 30 days."), tilloraTextStyle(12, 400),
                         TilloraLabel::onSurfaceVariant(), card());
    rememberNote->setContentsMargins(26, 0, 0, 4);
    layout->addWidget(rememberNote);

    TilloraTextField::Options codeOptions;
    codeOptions.label = tr("Authenticator code");
    m_code = new TilloraTextField(codeOptions, card());
    m_code->setObjectName(QStringLiteral("authenticatorCodeField"));
    // Longer input is cut at 6, so the length test in submit() catches codes that are too short.
    // The hint below only picks the keyboard where there is an on-screen one.
    m_code->lineEdit()->setMaxLength(6);
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_code);

    TilloraTextField::Options recoveryOptions;
    recoveryOptions.label = tr("Recovery code");
    m_recovery = new TilloraTextField(recoveryOptions, card());
    m_recovery->setObjectName(QStringLiteral("recoveryCodeField"));
    // Matches the switch, which starts unchecked. toggled() fires on changes only, so
    // setUseRecovery() does not run for the first state.
    m_recovery->hide();
    layout->addWidget(m_recovery);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new TilloraButton(
        tr("Cancel"), [this] { cancel(); }, TilloraButtonVariant::ghost, {}, card());
    m_cancel->setObjectName(QStringLiteral("twoStepCancelButton"));
    actions->addWidget(m_cancel);
    m_verify = new TilloraButton(
        tr("Verify"), [this] { submit(); }, TilloraButtonVariant::primary,
        QStringLiteral("verified_user"), card());
    m_verify->setObjectName(QStringLiteral("twoStepVerifyButton"));
    actions->addWidget(m_verify);
    layout->addSpacing(6);
    layout->addLayout(actions);

    connect(m_useRecovery, &QCheckBox::toggled, this, [this](bool on) { setUseRecovery(on); });
    // Both fields lead to the same submit() as the button. They stay enabled during a check, so
    // the m_verifying test there is what stops a second request.
    connect(m_code, &TilloraTextField::submitted, this, [this] { submit(); });
    connect(m_recovery, &TilloraTextField::submitted, this, [this] { submit(); });
    // Waits for the next turn of the event loop, as the dialog is not shown yet while it is being
    // built. With m_code as context the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_code, [this] { m_code->setFocus(); });
}

std::optional<QString> TwoStepDialog::errorText() const
{
    return (m_useRecovery->isChecked() ? m_recovery : m_code)->errorText();
}

// Writes to both fields, so the message stands at the one in use and the other is cleared; nothing
// given clears both. An error line changes a field's height, so the new size hints are announced
// before refit().
void TwoStepDialog::setError(const std::optional<QString> &error)
{
    m_code->frame()->setErrorText(m_useRecovery->isChecked() ? std::nullopt : error);
    m_recovery->frame()->setErrorText(m_useRecovery->isChecked() ? error : std::nullopt);
    m_code->updateGeometry();
    m_recovery->updateGeometry();
    refit();
}

void TwoStepDialog::setUseRecovery(bool on)
{
    // Read before setError(), which clears the field being left. The switch has already changed by
    // now, so setError() puts the same message at the newly shown field.
    const std::optional<QString> error = (on ? m_code : m_recovery)->errorText();
    m_code->setVisible(!on);
    m_recovery->setVisible(on);
    setError(error);
    (on ? m_recovery : m_code)->setFocus();
}

void TwoStepDialog::setVerifying(bool verifying)
{
    m_verifying = verifying;
    m_verify->setLoading(verifying);
    m_verify->setEnabled(!verifying);
    m_cancel->setEnabled(!verifying);
    m_useRecovery->setEnabled(!verifying);
    m_remember->setEnabled(!verifying);
}

void TwoStepDialog::cancel()
{
    // A running check keeps its challenge: cancelling is refused until the answer is in. After
    // that the dialog closes in either case, but the provider is told only while the opening page
    // exists.
    if (m_verifying) return;
    if (m_loginScreen) authProvider()->cancelTwoStepLogin();
    reject();
}

QCoro::Task<> TwoStepDialog::submit()
{
    if (m_verifying || !m_loginScreen || !isVisible()) co_return;
    const bool useRecovery = m_useRecovery->isChecked();
    const QString code = m_code->text().trimmed();
    const QString recovery = m_recovery->text().trimmed();
    // Lengths are taken after trimming: a code of 5 characters stops here, and so does a recovery
    // code of 11.
    if (!useRecovery && code.size() != 6) {
        setError(tr("Enter 6 digits."));
        co_return;
    }
    if (useRecovery && recovery.size() < 12) {
        setError(tr("Enter a valid recovery code."));
        co_return;
    }
    setError(std::nullopt);
    setVerifying(true);

    QPointer<TwoStepDialog> self(this);
    // Arguments made beforehand: conditional temporaries inside a co_await are not safe
    // with every compiler.
    const QString sentCode = useRecovery ? QString() : code;
    // Just one of the two carries the entry: a code goes with no recovery value, a recovery code
    // goes with an empty code.
    std::optional<QString> sentRecovery;
    if (useRecovery) sentRecovery = recovery;
    const bool remember = m_remember->isChecked();
    co_await authProvider()->completeTwoStepLogin(m_challenge, sentCode, sentRecovery, remember);
    // The order matters: m_loginScreen belongs to the dialog and may be read only once self is
    // known to be alive.
    if (!self || !m_loginScreen) co_return;

    const AuthState &state = authProvider()->state();
    // Being signed in with an error still set does not count as success.
    if (state.isAuthenticated && !state.error) {
        accept();
        co_return;
    }
    if (!isVisible()) co_return;
    // The provider's own message comes first, the general one only when it gave none. Unlocking
    // the controls allows another try with the same challenge.
    setError(state.error.value_or(tr("Code verification failed.")));
    setVerifying(false);
}

} // namespace mirvanto
