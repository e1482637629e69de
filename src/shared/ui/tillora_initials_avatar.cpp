/*
 * Draws a round avatar from a picture or, while there is none, from initials on a tinted disc, and
 * holds the text helpers that cut a name down to its initials. Setting a new URL drops the picture
 * and starts a fetch, whose callback stores the image and asks for a repaint. A load counter
 * shared by these steps tells a current answer from an outdated one.
 */
#include "shared/ui/tillora_initials_avatar.h"

#include "core/network/image_cache.h"
#include "shared/ui/tillora_kit_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace mirvanto {

QString tilloraLeadingGraphemes(const QString &text, int count)
{
    if (count <= 0 || text.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the last boundary, so a text with fewer clusters than asked
        // for is returned whole.
        if (next < 0) break;
        end = int(next);
    }
    return text.left(end);
}

QString tilloraInitials(const QString &displayName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Direction marks and overrides draw nothing: a name that opens with one still gives its
    // first letter. (The joiner inside an emoji sequence stays: it belongs to the character.)
    static const QRegularExpression directionMarks(
        QStringLiteral("[\\x{061C}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    QString name = displayName;
    name.remove(directionMarks);
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("U");
    // Upper-casing comes after the cut, so a letter that grows, such as "ß" to "SS", can make the
    // result longer than two.
    if (parts.size() == 1) return tilloraLeadingGraphemes(parts.first(), 2).toUpper();
    return (tilloraLeadingGraphemes(parts.first(), 1) + tilloraLeadingGraphemes(parts.last(), 1))
        .toUpper();
}

const QList<QColor> &TilloraInitialsAvatar::colors()
{
    static const QList<QColor> list{QColor(0xFF2563EB), QColor(0xFF16A34A), QColor(0xFFD97706),
                                    QColor(0xFF7C3AED), QColor(0xFFDB2777), QColor(0xFF0891B2)};
    return list;
}

QString TilloraInitialsAvatar::displayText(const QString &initials)
{
    const QString text = initials.trimmed();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

QColor TilloraInitialsAvatar::colorFor(const QString &text)
{
    quint64 sum = 0;
    for (const QChar unit : text)
        sum += unit.unicode();
    // "AB" sums to 65 + 66 = 131, and 131 % 6 = 5 picks the last colour. The divisor has to match
    // the length of colors().
    return colors().at(int(sum % 6));
}

int TilloraInitialsAvatar::decodeSize(int size, qreal devicePixelRatio)
{
    // Size 40 at ratio 1.5 decodes at 60; size 24 at ratio 1 is raised to 48, and size 200 at
    // ratio 2 is held at 320.
    return std::clamp(int(std::lround(devicePixelRatio * size)), 48, 320);
}

TilloraInitialsAvatar::TilloraInitialsAvatar(const QString &initials, int size,
                                             const QString &imageUrl, QWidget *parent)
    : QWidget(parent)
    , m_initials(initials)
    , m_imageUrl(imageUrl)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(displayText(initials));
    loadPicture();
}

void TilloraInitialsAvatar::setInitials(const QString &initials)
{
    m_initials = initials;
    setAccessibleName(displayText(initials));
    update();
}

void TilloraInitialsAvatar::setImageUrl(const QString &url)
{
    if (url == m_imageUrl) return;
    m_imageUrl = url;
    // Cleared at once, so the initials show and not the picture of the former URL.
    m_picture = QImage();
    loadPicture();
    update();
}

void TilloraInitialsAvatar::loadPicture()
{
    // Raised before the blank check, so clearing the URL also makes a running download outdated.
    const int serial = ++m_loadSerial;
    const QString url = m_imageUrl.trimmed();
    if (url.isEmpty()) return; // a blank URL never starts a download
    const int side = decodeSize(m_size, devicePixelRatioF());
    ImageCache::instance().fetch(QUrl(url), QSize(side, side), this,
                                 [this, serial](const QImage &image) {
                                     // If load 1 is still running when a new URL starts load 2,
                                     // the answer to 1 no longer matches and is dropped.
                                     if (serial != m_loadSerial) return;
                                     m_picture = image;
                                     update();
                                 });
}

void TilloraInitialsAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false); // low filter quality
    const QRectF circle(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (!m_picture.isNull()) {
        p.setClipPath(clip);
        // The picture covers the circle without distortion: 80 x 60 in a 40 px avatar becomes
        // about 53 x 40, and centring it lets the clip cut some 7 px on either side.
        const QSizeF cover =
            QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), cover);
        target.moveCenter(circle.center());
        p.drawImage(target, m_picture);
        return;
    }
    const QString text = displayText(m_initials);
    const QColor color = colorFor(text);
    p.fillPath(clip, withAlpha(color, 0.12));
    p.setClipPath(clip);
    p.setPen(color);
    p.setFont(tilloraFont(0.34 * m_size, 800));
    p.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace mirvanto
