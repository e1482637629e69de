/*
 * Turns a picked picture into bytes and a name fit for upload, re-encoding it as JPEG only when
 * its size or extension calls for that. The synchronous path decodes, caps the size, lowers the
 * quality and finally shrinks the picture. The asynchronous path runs the same work on a pool
 * thread and brings a failure back as text, which is thrown again on the awaiting side.
 */
#include "features/admin/products/editor/product_image_preparation.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrent>

#include <QCoroFuture>

#include <cmath>
#include <exception>
#include <variant>

namespace mirvanto {

namespace {

int scaled(int side, double factor)
{
    // A very thin picture would otherwise round to a zero side and scale to a null image: 5000 x 1
    // at 0.256 gives 1280 x 1.
    return std::max(1, int(std::lround(side * factor)));
}

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

QImage shrink(const QImage &image, double factor)
{
    return image.scaled(scaled(image.width(), factor), scaled(image.height(), factor),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isAccepted(const QString &ext)
{
    return ext == QStringLiteral("jpg") || ext == QStringLiteral("jpeg") ||
           ext == QStringLiteral("png") || ext == QStringLiteral("webp");
}

// A failure must not cross the thread as an exception object of the worker; carry its text.
using Outcome = std::variant<ProductImageUploadResult, QString>;

Outcome prepareInWorker(ProductImageUploadInput input)
{
    try {
        return ProductImagePreparation::prepare(input);
    } catch (const std::exception &e) {
        return tilloraErrorMessage(e, QStringLiteral("Image could not be prepared."));
    }
}

} // namespace

QString ProductImagePreparation::extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

QString ProductImagePreparation::jpgNameFor(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = (dot > 0 ? name.left(dot) : name).trimmed();
    if (base.isEmpty()) base = QStringLiteral("product");
    return base + QStringLiteral(".jpg");
}

ProductImageUploadResult ProductImagePreparation::prepare(const ProductImageUploadInput &input)
{
    QString name = input.name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("product.jpg");
    const QString ext = extensionOf(name);
    // Both conditions are needed to skip decoding, and the format is judged by the name's
    // extension alone.
    if (input.bytes.size() <= kSizeLimit && isAccepted(ext)) return {input.bytes, name, false};

    QByteArray source = input.bytes;
    // QBuffer takes a pointer to a non-const array, hence the local copy of the const input.
    QBuffer buffer(&source);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The orientation has to be turned into pixels here, because the JPEG written later carries no
    // orientation tag.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        if (input.bytes.size() > kSizeLimit)
            throw UserFacingError(QStringLiteral(
                "Image is too large and could not be optimized. Please choose a JPG or PNG "
                "under 900 KB."));
        // Reached only by a file within the limit whose extension is not accepted; it goes out as
        // picked.
        return {input.bytes, name, false};
    }

    const int longest = std::max(image.width(), image.height());
    if (longest > kMaxSide) image = shrink(image, double(kMaxSide) / longest);

    int quality = kFirstQuality;
    QByteArray out = encodeJpeg(image, quality);
    // Encodes at 84, 78, 72, 66 and 60: the test precedes the step, so 66 still leads to a last
    // try below kQualityFloor.
    while (out.size() > kSizeLimit && quality > kQualityFloor) {
        quality -= kQualityStep;
        out = encodeJpeg(image, quality);
    }
    while (out.size() > kSizeLimit) {
        if (std::max(image.width(), image.height()) <= kMinShrinkSide) break;
        // From a longest side of 1280 the steps are 1101, 947, 814 and 700; the check comes before
        // the shrink, so the last one may land under kMinShrinkSide.
        image = shrink(image, kShrinkFactor);
        out = encodeJpeg(image, kShrinkQuality);
    }

    const QString newName = jpgNameFor(name);
    // A changed name alone counts, so "photo.JPG" sent as "photo.jpg" is reported as optimized.
    const bool optimized = out.size() < input.bytes.size() || newName != name;
    return {out, newName, optimized};
}

QCoro::Task<ProductImageUploadResult>
ProductImagePreparation::prepareAsync(ProductImageUploadInput input)
{
    QFuture<Outcome> future = QtConcurrent::run(&prepareInWorker, std::move(input));
    Outcome outcome = co_await future;
    if (auto *text = std::get_if<QString>(&outcome)) throw UserFacingError(*text);
    co_return std::get<ProductImageUploadResult>(std::move(outcome));
}

} // namespace mirvanto
