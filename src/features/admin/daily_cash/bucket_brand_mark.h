#pragma once

#include <QWidget>

class QSvgRenderer;

namespace mirvanto {

struct BucketPreset;

// A preset's mark, h high: its logo picture in a box 2.65 h wide (1.9 h below 32 px), or, for a
// preset without one, its badge text in white on its gradient; below 32 px that text is cut to
// two letters when it is longer than four.
class BucketBrandMark : public QWidget
{
    Q_OBJECT
public:
    BucketBrandMark(const BucketPreset &preset, int height, QWidget *parent = nullptr);

    QString badgeText() const;
    // The preset's logo picture was found and is drawn instead of the badge.
    bool showsLogo() const { return m_logo != nullptr; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    int m_height;
    QSvgRenderer *m_logo = nullptr;
};

} // namespace mirvanto
