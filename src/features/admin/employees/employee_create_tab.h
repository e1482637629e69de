#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QTimer;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraSelectField;
class TilloraSwitch;
class TilloraTextField;

// The "Create Employee" section: the new employee and, when asked, its login, in one request.
// It suggests a username from the full name, asks the server whether the username and the
// e-mail are free (only the answer for the text a field still holds counts), validates on Save
// and maps the server's refusals onto the fields. A creation whose answer never came may have
// created the employee: the form says so and asks before sending it again.
class EmployeeCreateTab : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeeCreateTab(QWidget *parent = nullptr);

    static constexpr int kCheckDelayMs = 500;
    static constexpr int kWideForm = 900;
    // The login fields fade in and out over this long when "Create Login" turns.
    static constexpr int kLoginFadeMs = 200;

    // Undecided (none), available (true) or taken (false).
    std::optional<bool> usernameAvailability() const { return m_usernameAvailable; }
    std::optional<bool> emailAvailability() const { return m_emailAvailable; }
    QString banner() const { return m_banner; }
    std::optional<QString> fieldError(const QString &key) const;
    bool isBusy() const { return m_busy; }
    bool createLogin() const { return m_createLogin; }
    // A creation may have gone through without an answer.
    bool mayHaveCreated() const { return m_mayHaveCreated; }
    std::optional<QDate> hiredAt() const { return m_hiredAt; }
    void setHiredAt(std::optional<QDate> date);

    QCoro::Task<> submit();
    void resetForm();
    void forceSuggestUsername();
    void setCreateLogin(bool on);

Q_SIGNALS:
    // The server made an employee: the lists that offer employees read them again.
    void created();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadSession();
    void maybeAutofillUsername();
    void scheduleCheck(bool username);
    QCoro::Task<> runCheck(bool username);
    QCoro::Task<> pickHiredDate();
    void clearErrors();
    void showErrors();
    void refresh();
    void relayout();
    QJsonObject payload() const;

    std::optional<qint64> m_businessId;
    std::optional<qint64> m_managerId;
    bool m_createLogin = true;
    bool m_busy = false;
    bool m_mayHaveCreated = false;
    // Created, and the emptied form not touched since: Save does nothing.
    bool m_createdUntouched = false;
    bool m_wide = true;
    QString m_banner;
    QMap<QString, QString> m_errors;
    std::optional<bool> m_usernameAvailable;
    std::optional<bool> m_emailAvailable;
    std::optional<QString> m_lastSuggested;
    std::optional<QDate> m_hiredAt;

    QTimer *m_usernameTimer = nullptr;
    QTimer *m_emailTimer = nullptr;
    QWidget *m_bannerBox = nullptr;
    TilloraLabel *m_bannerText = nullptr;
    QMap<QString, TilloraTextField *> m_fields;
    TilloraSelectField *m_hiredField = nullptr;
    TilloraSwitch *m_loginSwitch = nullptr;
    QWidget *m_loginBox = nullptr;
    QWidget *m_employeeBox = nullptr;
    TilloraButton *m_save = nullptr;
    TilloraButton *m_newForm = nullptr;
    QWidget *m_usernameSuffix = nullptr;
    QWidget *m_emailSuffix = nullptr;
};

} // namespace mirvanto
