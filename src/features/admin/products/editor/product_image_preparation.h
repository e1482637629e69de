#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace mirvanto {

// What the editor hands to the preparation: the picked file's bytes and name.
struct ProductImageUploadInput
{
    QByteArray bytes;
    QString name;
};

// What the save uploads: the bytes, the name to send them under, and whether they were re-encoded
// to fewer bytes or renamed.
struct ProductImageUploadResult
{
    QByteArray bytes;
    QString name;
    bool optimized = false;
};

// Shrinks a picked product picture for upload. Files of at most 900 KB in an accepted format
// (jpg, jpeg, png, webp) pass unchanged; others are decoded (format from the bytes, stored EXIF
// orientation applied), scaled to 1280 px on the longest side and re-encoded as JPEG, lowering
// the quality 84 → 60 and then shrinking by 0.86 down to 720 px until they fit.
class ProductImagePreparation
{
public:
    static constexpr qsizetype kSizeLimit = 921600;
    static constexpr int kMaxSide = 1280;
    static constexpr int kMinShrinkSide = 720;
    static constexpr int kFirstQuality = 84;
    static constexpr int kQualityStep = 6;
    static constexpr int kQualityFloor = 62;
    static constexpr int kShrinkQuality = 78;
    static constexpr double kShrinkFactor = 0.86;

    ProductImagePreparation() = delete;

    // Synchronous; throws UserFacingError for an undecodable file above the limit.
    static ProductImageUploadResult prepare(const ProductImageUploadInput &input);
    // prepare() on a worker thread (the input is copied in, the result copied back).
    static QCoro::Task<ProductImageUploadResult> prepareAsync(ProductImageUploadInput input);

    // The text after the last "." lower-cased; empty without a "." or with a final ".".
    static QString extensionOf(const QString &name);
    // The name without its extension (a leading "." is kept), trimmed, "product" when empty,
    // plus ".jpg".
    static QString jpgNameFor(const QString &name);
};

} // namespace mirvanto
