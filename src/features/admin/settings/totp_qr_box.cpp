#include "features/admin/settings/totp_qr_box.h"

#include "features/admin/settings/settings_colors.h"
#include "shared/ui/tillora_kit_style.h"

#include <QPainter>

namespace mirvanto {

namespace {

const QColor kGrey(0x9C, 0xA3, 0xAF);

} // namespace

TotpQrBox::TotpQrBox(const QString &uri, QWidget *parent)
    : QWidget(parent)
    , m_code(QrMatrix::of(uri.trimmed().isEmpty() ? QString() : uri))
{
    setObjectName(QStringLiteral("totpQrBox"));
    setFixedSize(196, 196);
}

void TotpQrBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(settings_colors::qrFrame(), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_code.size <= 0) {
        paintGlyph(p, QRectF(rect()), QStringLiteral("qr_code"), kGrey, kBlankIconSize);
        return;
    }
    // 176 px of code inside a 10 px quiet zone.
    const QRectF area((width() - 176) / 2.0, (height() - 176) / 2.0, 176, 176);
    const QRectF inner = area.adjusted(10, 10, -10, -10);
    const double module = inner.width() / m_code.size;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < m_code.size; ++y)
        for (int x = 0; x < m_code.size; ++x)
            if (m_code.at(x, y))
                p.drawRect(QRectF(inner.left() + x * module, inner.top() + y * module, module + 0.3,
                                  module + 0.3));
}

} // namespace mirvanto
