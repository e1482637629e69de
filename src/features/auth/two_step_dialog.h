#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

class QCheckBox;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraTextField;

// The two-step verification dialog of the login screen: an authenticator code (6 characters)
// or a recovery code (12 or more), and "Remember this device". It verifies through
// AuthNotifier::completeTwoStepLogin and is accepted once the session is signed in; "Cancel"
// drops the challenge. A tap outside or Escape does not close it.
class TwoStepDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    // `loginScreen` is the page that opened it (its parent); the dialog acts only while that
    // page is still shown.
    TwoStepDialog(QString challengeToken, QWidget *loginScreen);

    QString challengeToken() const { return m_challenge; }
    bool isVerifying() const { return m_verifying; }
    std::optional<QString> errorText() const;

    QCoro::Task<> submit();

private:
    void cancel();
    void setUseRecovery(bool on);
    void setVerifying(bool verifying);
    void setError(const std::optional<QString> &error);

    QString m_challenge;
    QPointer<QWidget> m_loginScreen;
    TilloraTextField *m_code = nullptr;
    TilloraTextField *m_recovery = nullptr;
    QCheckBox *m_useRecovery = nullptr;
    QCheckBox *m_remember = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_verify = nullptr;
    bool m_verifying = false;
};

} // namespace mirvanto
