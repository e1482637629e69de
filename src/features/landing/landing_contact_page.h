#pragma once

#include "features/landing/landing_subpage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace mirvanto {

// Where visitors reach the team; shown on the contact page and named by its form's answer.
struct LandingContactDetails
{
    static QString email();
    static QString phone();
};

// The public site's contact page: an introduction, a form checked on the device, and the
// contact cards. The form sends nothing; it says so and points to the e-mail and phone.
class LandingContactPage : public LandingSubpage
{
    Q_OBJECT
public:
    explicit LandingContactPage(QWidget *parent = nullptr);

    // The checks of the form's fields: an error text, or none when the text passes.
    static std::optional<QString> required(const QString &text);
    static std::optional<QString> email(const QString &text);
    // What the form says once every field passes.
    static QString acknowledgement();

    // Runs every check; shows the errors or the acknowledgement. True when all passed.
    bool send();
    // The error texts shown under the fields now (empty where none): name, e-mail, business,
    // message.
    QStringList errors() const;

private:
    void build() override;
    void showErrors();

    // What was typed survives a rebuild for another width class.
    QString m_texts[4];
    QStringList m_errors{QString(), QString(), QString(), QString()};
    QList<QWidget *> m_fields;
    QList<QWidget *> m_errorLabels;
};

} // namespace mirvanto
