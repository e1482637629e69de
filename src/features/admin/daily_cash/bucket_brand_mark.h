#pragma once

#include <QWidget>

namespace mirvanto {

struct BucketPreset;

// A preset's badge: its text in white on its gradient, h high; below 32 px the badge text is
// cut to two letters when it is longer than four.
class BucketBrandMark : public QWidget
{
    Q_OBJECT
public:
    BucketBrandMark(const BucketPreset &preset, int height, QWidget *parent = nullptr);

    QString badgeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    int m_height;
};

} // namespace mirvanto
