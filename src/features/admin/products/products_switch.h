#pragma once

#include <QAbstractButton>

namespace mirvanto {

// A sliding on/off switch in the palette's primary colour (a checkable button: `toggled`,
// `isChecked`, Space and clicks flip it).
class ProductsSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ProductsSwitch(bool checked = false, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(44, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace mirvanto
