#pragma once

#include "features/auth/auth_state.h"
#include "features/auth/signup_rules.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace mirvanto {

class TilloraButton;
class TilloraTextField;
class TwoStepDialog;

// Item data of the country and currency choices: the small line under an entry of the open list
// (the country's code; the currency's country) and the text at its right (the currency's symbol).
inline constexpr int kSignupOptionSubLineRole = Qt::UserRole + 1;
inline constexpr int kSignupOptionTrailingRole = Qt::UserRole + 2;

// "/auth/signup": the owner's account, then the business (logo, name, phone, country, area,
// address, base currency); "Create business" makes both on the server and signs in. Once the
// server has made the business, a second press only signs in again; a sign-in that asks for
// the second step opens the two-step dialog.
class SignupScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SignupScreen(QWidget *parent = nullptr);

    // A change of step fades the new step's form in over this long.
    static constexpr int kStepFadeMs = 160;

    int step() const { return m_step; }
    signup_rules::Form &form() { return m_form; }
    bool accountCreated() const { return m_created; }
    TwoStepDialog *twoStepDialog() const { return m_twoStep; }

    void nextStep();
    void prevStep();
    void submit();
    void setCountry(const std::optional<QString> &country);
    QCoro::Task<> pickLogo();
    void clearLogo();
    // The two columns' rule: two above 620 px.
    static bool twoColumns(int width) { return width > 620; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void onState(const AuthState &previous, const AuthState &next);
    void snack(const QString &text);
    QCoro::Task<> showTwoStep(QString challenge);
    QWidget *accountStep(QWidget *parent);
    QWidget *businessStep(QWidget *parent);
    bool validateVisible();

    int m_step = 0;
    int m_shownStep = -1; // the step the last rebuild showed
    signup_rules::Form m_form;
    bool m_signedUpHere = false;
    bool m_created = false;
    bool m_twoStepOpen = false;
    bool m_hidePassword = true;
    bool m_hideConfirmation = true;
    bool m_showErrors = false;
    QPointer<TwoStepDialog> m_twoStep;
    QWidget *m_card = nullptr;
    QWidget *m_cardBody = nullptr;
    bool m_two = false;
};

} // namespace mirvanto
