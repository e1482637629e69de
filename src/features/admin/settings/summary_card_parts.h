#pragma once

#include "features/admin/settings/settings_ui.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QPaintEvent;
class QVBoxLayout;

namespace mirvanto::settings_ui {

// A panel with 14 px of padding that runs `onPress` when the left button is released inside it
// (the rows of the security, profile and company sections); the hand cursor while it has one.
class PressablePanel : public Panel
{
public:
    PressablePanel(std::function<void()> onPress, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onPress;
};

// A `size` px square tile with `icon` (`glyph` px) centred on `fill` inside `border`.
QWidget *iconTile(const QString &icon, int size, int glyph, const QColor &fill,
                  const QColor &border, QWidget *parent);

// A 132 px ring gauge of a score (0..100), its figure and caption in the middle; the caption in
// the arc's colour. The colours are read at each paint.
class ScoreRing : public QWidget
{
public:
    ScoreRing(int score, const QString &caption, QWidget *parent);

protected:
    virtual QColor arcColour() const = 0;
    virtual QColor trackColour() const = 0;
    virtual QColor figureColour() const = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_score;
    QString m_caption;
};

// The score column of a summary card: `title` centred over `ring`, `gap` px between them.
QWidget *scoreColumn(const QString &title, QWidget *ring, QWidget *card, int gap = 0);

// The vertical rule between the parts of a wide summary card, `height` px high, in the same
// light grey in either appearance.
QWidget *scoreRule(int height, QWidget *card);

// Lays a summary card out: the score column, a `dividerHeight` px rule, `texts` and a large
// `icon` in one row when `wide`, else the three centred under one another.
void layScoreCard(QWidget *card, QWidget *score, QWidget *texts, const QString &icon,
                  int dividerHeight, bool wide);

} // namespace mirvanto::settings_ui
