#pragma once

#include <QColor>
#include <QJsonValue>
#include <QString>
#include <QWidget>

namespace mirvanto {

// The status pill of a stock document: 12 px semi-bold text in its colour on a rounded fill.
class StockStatusPill : public QWidget
{
    Q_OBJECT
public:
    // The fill is `text` at 10 % unless a fill colour is given.
    StockStatusPill(const QString &label, const QColor &text, QWidget *parent = nullptr);
    StockStatusPill(const QString &label, const QColor &text, const QColor &fill,
                    QWidget *parent = nullptr);

    // The tag of a transfer or an adjustment for its status.
    static StockStatusPill *forDocument(const QJsonValue &status, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QColor textColor() const { return m_text; }
    QColor fillColor() const { return m_fill; }
    void set(const QString &label, const QColor &text, const QColor &fill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_text;
    QColor m_fill;
};

} // namespace mirvanto
