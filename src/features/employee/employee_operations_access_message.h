#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {

// A full page that says why a module cannot open: a 42 px icon, the title in bold, the message
// muted and one primary action button, centred in a column at most 420 wide.
// Children: "employeeAccessMessageTitle", "employeeAccessMessageText",
// "employeeAccessMessageAction".
class EmployeeOperationsAccessMessage : public QWidget
{
    Q_OBJECT
public:
    EmployeeOperationsAccessMessage(const QString &icon, const QString &title,
                                    const QString &message, const QString &actionLabel,
                                    std::function<void()> action, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_message;
};

} // namespace mirvanto
