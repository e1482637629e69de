/*
 * Provides the frame of a dashboard panel and the small widgets that fill its rows. The frame
 * builds its header once and keeps its column layout, so that the body below can be exchanged
 * later without touching the title. The pill, the icon and the thumbnail paint themselves: first a
 * background in their colour at 12 % opacity, then the text, glyph or picture on top.
 */
#include "features/admin/inventory/dashboard/dashboard_panel.h"

#include "core/network/image_cache.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/inventory_image_url.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Works on a copy, so the caller's colour keeps its own alpha. The opacity replaces an alpha
// already in the colour rather than multiplying it.
QColor tinted(QColor color, double opacity)
{
    color.setAlphaF(opacity);
    return color;
}

} // namespace

DashboardPanel::DashboardPanel(const QString &title, const QString &subtitle, QWidget *trailing,
                               QWidget *content, QWidget *parent)
    : InventoryPanel(nullptr, QMargins(12, 12, 12, 12), parent)
{
    setObjectName(QStringLiteral("dashboardPanel"));
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new TilloraLabel(
        title, AppTextStyles::body().withWeight(700), [] { return inventoryText(); }, box);
    m_title->setObjectName(QStringLiteral("dashboardPanelTitle"));
    texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        auto *sub = new TilloraLabel(
            subtitle, AppTextStyles::caption(), [] { return inventoryMutedText(); }, box);
        sub->setObjectName(QStringLiteral("dashboardPanelSubtitle"));
        texts->addWidget(sub);
    }
    head->addLayout(texts, 1);
    // Top alignment keeps the trailing widget level with the title when a subtitle makes the
    // header taller.
    if (trailing) head->addWidget(trailing, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addSpacing(6);
    // A null content becomes an empty widget, so m_body is never null and setBody has something to
    // replace.
    m_body = content ? content : new QWidget;
    column->addWidget(m_body, 1);
    setContent(box);
}

QString DashboardPanel::title() const
{
    return m_title->plainText();
}

void DashboardPanel::setBody(QWidget *content)
{
    // Passing the current body again must do nothing, since the steps below would delete the
    // widget just put in.
    if (!content || content == m_body) return;
    // replaceWidget returns the old layout item, which now belongs to the caller; deleting it does
    // not delete the old body. The new body takes over the place in the column together with its
    // stretch.
    delete m_column->replaceWidget(m_body, content);
    m_body->hide();
    // Detaching at once takes the old body out of the panel's children, although its deletion
    // waits for the event loop.
    m_body->setParent(nullptr);
    m_body->deleteLater();
    m_body = content;
    // A child added to a visible parent stays hidden until it is shown. In a hidden panel this is
    // left out, and the body appears along with the panel.
    if (m_column->parentWidget()->isVisible()) m_body->show();
}

PanelEmpty::PanelEmpty(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    setObjectName(QStringLiteral("panelEmpty"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new TilloraLabel(
        message, AppTextStyles::caption(), [] { return inventoryMutedText(); }, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

StatusPill::StatusPill(const QString &label, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
{
    setObjectName(QStringLiteral("statusPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics metrics(AppTextStyles::caption().withSize(11).withWeight(700).font());
    // Leaves 9 px on either side of the text and 4 px above and below: a text of 40 by 14 px gives
    // a pill of 58 by 22. The font must match the one in paintEvent, or the text no longer fits.
    return QSize(metrics.horizontalAdvance(m_label) + 18, metrics.height() + 8);
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(tinted(m_color, 0.12));
    // Half the height as radius makes the ends full half circles.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(m_color);
    p.setFont(AppTextStyles::caption().withSize(11).withWeight(700).font());
    p.drawText(box, Qt::AlignCenter, m_label);
}

TintedIcon::TintedIcon(const QString &icon, const QColor &color, int size, int glyphSize,
                       bool circle, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_glyph(glyphSize)
    , m_circle(circle)
{
    setFixedSize(size, size);
}

void TintedIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tinted(m_color, 0.12));
    if (m_circle)
        p.drawEllipse(rect());
    else
        p.drawRoundedRect(rect(), 7, 7);
    const QPixmap glyph = TilloraIcons::pixmap(m_icon, m_color, m_glyph, devicePixelRatioF());
    // Centres by the logical glyph size, because a pixmap's own width counts device pixels. A
    // glyph of 18 in a widget of 32 starts at 7.
    p.drawPixmap((width() - m_glyph) / 2, (height() - m_glyph) / 2, glyph);
}

ProductThumbnail::ProductThumbnail(const QJsonObject &row, int size, const QString &fallbackIcon,
                                   const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_url(InventoryImageUrl::forRow(row))
    , m_icon(fallbackIcon)
    , m_color(color)
{
    setObjectName(QStringLiteral("productThumbnail"));
    setFixedSize(size, size);
    if (m_url) {
        // Asks for twice the widget's size, so a thumbnail of 40 px requests 80 by 80.
        const QSize decode(size * 2, size * 2);
        m_image = ImageCache::instance().cached(*m_url, decode);
        // A cached picture is there for the first paint. Otherwise the fallback glyph shows until
        // the callback stores an image; a null image leaves the glyph in place.
        if (m_image.isNull())
            ImageCache::instance().fetch(*m_url, decode, this, [this](const QImage &image) {
                m_image = image;
                update();
            });
    }
}

void ProductThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = width() > 24 ? 7 : 5;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(clip, tinted(m_color, 0.12));
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        // Scales until the shorter side fills the square and lets the clip cut the rest. A picture
        // of 200 by 100 in a 40 px square becomes 80 by 40 and is drawn from x = -20, losing 20 px
        // on either side.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2,
                           scaled.width(), scaled.height());
        p.drawImage(target, m_image);
        return;
    }
    const int glyph = qRound(width() * 0.56);
    const QPixmap pix = TilloraIcons::pixmap(m_icon, m_color, glyph, devicePixelRatioF());
    p.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2, pix);
}

} // namespace mirvanto
