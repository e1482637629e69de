#pragma once

#include "features/admin/settings/settings_ui.h"

#include "features/admin/settings/models/account_readers.h"
#include "features/auth/auth_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraTitledDialog;

// The signed-in user's security centre: the score and checklist, the password, e-mail,
// authenticator, recovery codes and security question actions, and the sign-in sessions and
// trusted devices. Every action runs one at a time; a failed one shows its error inside the
// dialog it ran from, and the dialog is rebuilt after each action so what it shows follows.
class SecuritySettingsContent : public settings_ui::RebuiltSection
{
    Q_OBJECT
public:
    explicit SecuritySettingsContent(QWidget *parent = nullptr);

    enum class Action { password, email, twoFactor, recoveryCodes, question };

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    const security_rules::Summary &summary() const { return m_summary; }
    const QList<QJsonObject> &sessions() const { return m_sessions; }
    const QStringList &recoveryCodes() const { return m_codes; }
    const std::optional<QJsonObject> &totpSetup() const { return m_setup; }
    QString selectedQuestion() const { return m_question; }
    int score() const { return security_rules::score(m_summary); }

    QCoro::Task<> load();
    // Opens an action's dialog (object name "securityDialog").
    QCoro::Task<> openDialog(Action action);
    // The dialog shown now, if any.
    TilloraTitledDialog *openDialogWidget() const { return m_dialog; }

    // The actions (each one at a time; tests call them directly).
    QCoro::Task<> changePassword();
    QCoro::Task<> sendEmailCode();
    QCoro::Task<> confirmEmailCode();
    QCoro::Task<> setupTotp();
    QCoro::Task<> enableTotp();
    QCoro::Task<> disableTotp();
    QCoro::Task<> regenerateCodes();
    QCoro::Task<> saveQuestion();
    QCoro::Task<> revokeSession(QJsonObject session);
    QCoro::Task<> revokeDevice(QJsonObject device);
    QCoro::Task<> revokeAll();

    // The dialogs' inputs, by name ("passwordCurrent", "totpOnCode", ...).
    QString input(const QString &name) const { return m_inputs.value(name); }
    void setInput(const QString &name, const QString &value) { m_inputs.insert(name, value); }
    void setSelectedQuestion(const QString &question) { m_question = question; }

private:
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action, QString success,
                          bool reload = true);
    void rebuild() override;
    void rebuildDialog();
    QWidget *dialogBody(Action action, QWidget *parent);
    QWidget *field(const QString &name, const QString &label, bool hidden, int maxLength,
                   QWidget *parent);
    QWidget *devicesPanel(QWidget *parent);
    QWidget *rowsList(const QString &title, const QList<QJsonObject> &rows, bool sessions,
                      const QString &empty, QWidget *parent);
    void message(const QString &text);
    void copy(const QString &text, const QString &done);

    AuthService m_service;
    QJsonObject m_rawSummary;
    security_rules::Summary m_summary;
    QList<QJsonObject> m_sessions;
    QStringList m_codes;
    std::optional<QJsonObject> m_setup;
    QString m_question = security_rules::builtInQuestions().first();
    QHash<QString, QString> m_inputs;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    QPointer<TilloraTitledDialog> m_dialog;
    Action m_dialogAction = Action::password;
    QWidget *m_dialogHolder = nullptr;
    bool m_hadQuestion = false;
};

} // namespace mirvanto
