#pragma once

#include <QList>
#include <QString>

namespace mirvanto {

// The modules of a QR code of `text` (8-bit mode, error correction L, the smallest version
// that holds it), row by row; true is dark. Empty when the text cannot be encoded.
struct QrMatrix
{
    int size = 0;
    QList<bool> dark;

    static QrMatrix of(const QString &text);
    bool at(int x, int y) const { return dark.value(y * size + x); }
};

} // namespace mirvanto
