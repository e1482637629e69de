#pragma once

#include "platform/qr_matrix.h"

#include <QWidget>

namespace mirvanto {

// A painted QR code of a text (error correction L, the smallest version that holds it) on white
// with a quiet zone; a grey QR glyph when the text is blank.
class TotpQrBox : public QWidget
{
    Q_OBJECT
public:
    // The side of the grey QR glyph shown in place of a code for a blank URI.
    static constexpr int kBlankIconSize = 76;

    explicit TotpQrBox(const QString &uri, QWidget *parent = nullptr);
    bool hasCode() const { return m_code.size > 0; }
    QSize sizeHint() const override { return QSize(196, 196); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QrMatrix m_code;
};

} // namespace mirvanto
