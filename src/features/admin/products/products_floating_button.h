#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace mirvanto {

// A round floating action of the products screens: the icon in the palette's primary colour on
// the products surface colour, with a soft shadow; darker while hovered or pressed.
class ProductsFloatingButton : public QAbstractButton
{
public:
    ProductsFloatingButton(const QString &label, const QString &icon, int diameter,
                           std::function<void()> onTap, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
};

} // namespace mirvanto
