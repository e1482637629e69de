/*
 * Encodes the text's UTF-8 bytes with libqrencode and copies the symbol into a plain list, so the
 * library's object can be freed on return.
 */
#include "platform/qr_matrix.h"

#include <qrencode.h>

#include <memory>

namespace mirvanto {

QrMatrix QrMatrix::of(const QString &text)
{
    QrMatrix out;
    if (text.isEmpty()) return out;
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(utf8.size()),
                          reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                          QR_ECLEVEL_L),
        QRcode_free);
    if (!code) return out;
    out.size = code->width;
    out.dark.reserve(out.size * out.size);
    // Only bit 0 is the colour: 0x03 gives dark, 0x02 light.
    for (int i = 0; i < out.size * out.size; ++i)
        out.dark.append(code->data[i] & 1);
    return out;
}

} // namespace mirvanto
