#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace mirvanto {

// Initials of a display name, by user-perceived characters (grapheme clusters, so accents and
// emoji stay whole): no word gives "U"; one word its first two characters; more words the
// first character of the first and of the last word; upper-cased.
QString tilloraInitials(const QString &displayName);
// The first `count` grapheme clusters of `text`.
QString tilloraLeadingGraphemes(const QString &text, int count);

// A round avatar: the picture at `imageUrl` (through the image cache, decoded at the shown size)
// cropped to a circle, or, without one, while it loads and when it fails, the initials on a
// colour picked from them.
class TilloraInitialsAvatar : public QWidget
{
    Q_OBJECT
public:
    TilloraInitialsAvatar(const QString &initials, int size, const QString &imageUrl = {},
                          QWidget *parent = nullptr);

    // The six avatar colours, in index order.
    static const QList<QColor> &colors();
    // The text shown: the initials trimmed, "?" when blank.
    static QString displayText(const QString &initials);
    // The colour of a shown text: the sum of its UTF-16 code units, modulo 6.
    static QColor colorFor(const QString &text);
    // The decode size of a picture shown at `size` on a screen of `devicePixelRatio`.
    static int decodeSize(int size, qreal devicePixelRatio);

    QString initials() const { return m_initials; }
    void setInitials(const QString &initials);
    QString imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QString &url);
    int avatarSize() const { return m_size; }
    // Whether the picture is shown (loaded) rather than the initials.
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture();

    QString m_initials;
    QString m_imageUrl;
    int m_size;
    QImage m_picture;
    int m_loadSerial = 0;
};

} // namespace mirvanto
