/*
 * Builds the centred start-up view and the brand mark that stands above its bar. The constructor
 * stacks the mark, the bar and the message in a column at most 260 wide, held in the middle by a
 * stretch above and below. The mark loads its logo once and scales it at each paint, falling back
 * to a drawn "M" when the pixmap is null. Both widgets read the theme colours while painting, so
 * neither keeps a colour that a theme change would make stale.
 */
#include "shared/ui/tillora_app_loading_screen.h"

#include "platform/app_fonts.h"
#include "platform/bundled_image.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

class LoadingBrand : public QWidget
{
public:
    explicit LoadingBrand(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(82, 82);
        setAccessibleName(QStringLiteral("Mirvanto"));
        // Comes before the load because a ":/" path resolves only once its Qt resource data is
        // registered.
        initAssetResources();
        m_logo = bundledPixmap(QStringLiteral(":/assets/app_logo.png"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_logo.isNull()) {
            // Scaled in device pixels to stay sharp: at a ratio of 2 the 82 x 82 widget asks for
            // 164 x 164, and the division below brings the target back to 82.
            const QPixmap scaled = m_logo.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
            QRectF target(QPointF(0, 0), QSizeF(scaled.size()) / devicePixelRatioF());
            // A logo that is not square comes out smaller one way: 2:1 gives 82 x 41, centred with
            // 20.5 above and below.
            target.moveCenter(QRectF(rect()).center());
            p.drawPixmap(target, scaled, QRectF(scaled.rect()));
            return;
        }
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 20, 20);
        p.fillPath(path, QBrush(colors.palette.brandGradient.toLinearGradient(QRectF(rect()))));
        p.setPen(QColor(0xFFFFFFFF));
        p.setFont(tilloraFont(38, 700));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("M"));
    }

private:
    QPixmap m_logo;
};

} // namespace

QWidget *createTilloraLoadingBrand(QWidget *parent)
{
    return new LoadingBrand(parent);
}

TilloraAppLoadingScreen::TilloraAppLoadingScreen(const QString &message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tilloraAppLoadingScreen"));
    // It paints all of itself (paintEvent): what lies behind it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget;
    column->setMaximumWidth(260);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addWidget(createTilloraLoadingBrand(), 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    auto *bar = new TilloraLoadingBar(4);
    bar->setFixedWidth(150);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    m_message = new TilloraLabel(message, AppTextStyles::body(), [] {
        return withAlpha(TilloraKitColors::current().onSurface, 0.62);
    });
    m_message->setObjectName(QStringLiteral("appLoadingMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    followTheme(this);
}

QString TilloraAppLoadingScreen::message() const
{
    return m_message->plainText();
}

void TilloraAppLoadingScreen::setMessage(const QString &message)
{
    m_message->setPlainText(message);
}

void TilloraAppLoadingScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor background = TilloraKitColors::current().background;
    // The widget promises to fill every pixel, so a translucent background needs the window brush
    // under it; alone it would blend with whatever the buffer held.
    if (background.alpha() < 255) p.fillRect(rect(), palette().window());
    p.fillRect(rect(), background);
}

} // namespace mirvanto
