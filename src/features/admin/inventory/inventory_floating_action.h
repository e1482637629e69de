#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace mirvanto {

// The extended floating button of an inventory page: the icon and the label on a pill in the
// palette's floating-button colours, with a soft shadow. Pressing it runs the action. Round, it
// shows the icon alone on a circle and keeps the label as its tooltip (a narrow page).
class InventoryFloatingAction : public QAbstractButton
{
    Q_OBJECT
public:
    InventoryFloatingAction(const QString &icon, const QString &label,
                            std::function<void()> onPressed, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    QString label() const { return text(); }
    QSize sizeHint() const override;
    bool isRound() const { return m_round; }
    void setRound(bool round);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_round = false;
};

} // namespace mirvanto
