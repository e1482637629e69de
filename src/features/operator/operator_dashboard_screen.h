#pragma once

#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace mirvanto {

class TilloraIconButton;

// The home of platform operators ("/operator"): a top bar "Mirvanto • Operator" with the role
// chip and "Logout", and four placeholder cards.
class OperatorDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit OperatorDashboardScreen(QWidget *parent = nullptr);

    QString roleChipText() const;

private:
    void followSession();
    QCoro::Task<> logout();

    QLabel *m_roleChip = nullptr;
    TilloraIconButton *m_logout = nullptr;
};

} // namespace mirvanto
