#pragma once

// The flag of a currency: a round badge (`rectangular` off) or a rectangle 0.72 times as high as
// it is wide. Flags are painted, never taken from an emoji font, so they look the same on every
// desktop: simple designs per country code, the Somaliland flag drawn in full for SLSH, a neutral
// rounded plate with the two letters for a country without a design, and a globe for an option
// without a usable country code.

#include "shared/data/tillora_currencies.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace mirvanto {

class TilloraCurrencyFlag : public QWidget
{
    Q_OBJECT
public:
    // What a flag shows.
    enum class Content {
        Somaliland, // the drawn Somaliland flag (code SLSH, whatever its country code)
        Flag,       // the painted flag of the country code
        CodePlate,  // a neutral plate with the country code (no design for it)
        Globe,      // no two-letter country code
    };

    explicit TilloraCurrencyFlag(const TilloraCurrencyOption &option, qreal size = 24,
                                 bool rectangular = false, QWidget *parent = nullptr);

    const TilloraCurrencyOption &option() const { return m_option; }
    void setOption(const TilloraCurrencyOption &option);
    qreal flagSize() const { return m_size; }
    void setFlagSize(qreal size);
    bool isRectangular() const { return m_rectangular; }

    // The exact box the flag takes: size x size, or size x 0.72 size.
    QSizeF boxSize() const;
    QSize sizeHint() const override;

    static Content contentFor(const TilloraCurrencyOption &option);
    // The country code trimmed and upper-cased when it is exactly two letters A-Z, else empty.
    static QString validCountryCode(const QString &countryCode);
    // Whether a painted design exists for a (valid) country code.
    static bool hasDesign(const QString &countryCode);

    // Paints the flag of `option` into `box` (round badge or rectangle) with the active theme.
    static void paint(QPainter &painter, const QRectF &box, const TilloraCurrencyOption &option,
                      bool rectangular);
    // The Somaliland flag on a canvas, as the picker and the sign-up screen show it; returns
    // the text size used for the inscription (never below 3).
    static qreal paintSomaliland(QPainter &painter, const QRectF &canvas, const QColor &border);
    // The painted flag of a country code filling `rect` (clipped to it); false without a design.
    static bool paintCountryFlag(QPainter &painter, const QRectF &rect, const QString &countryCode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraCurrencyOption m_option;
    qreal m_size;
    bool m_rectangular;
};

} // namespace mirvanto
