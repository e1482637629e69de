/*
 * Declares a widget that shows one glyph, its size set at construction while its name and muted
 * state can change later.
 */
#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

// A plain themed glyph: on-surface, or on-surface-variant when muted.
class TilloraIcon : public QWidget
{
    Q_OBJECT
public:
    TilloraIcon(const QString &icon, int size, bool muted = false, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    void setIconName(const QString &name);
    int glyphSize() const { return m_size; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    QColor color() const;

    // With the fixed size policy set in the constructor, layouts keep a glyph of 20 in a box of 20
    // by 20.
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_size;
    bool m_muted;
};

} // namespace mirvanto
