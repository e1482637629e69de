/*
 * Paints a short label centred on a rounded fill and sizes itself to that label. The constructors
 * and set() store the label and colours; sizeHint() and paintEvent() read them and share one font,
 * so the text is measured as it is drawn.
 */
#include "features/admin/inventory/documents/stock_status_pill.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/documents/stock_document_text.h"

#include <QJsonValue>
#include <QPainter>

namespace mirvanto {

namespace {

// Replaces the alpha the colour came with, so a half-transparent text colour still gives a fill at
// 10 %, not 5 %.
QColor atAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont pillFont()
{
    return AppTextStyles::caption().withSize(12).withWeight(600).font();
}

} // namespace

StockStatusPill::StockStatusPill(const QString &label, const QColor &text, QWidget *parent)
    : StockStatusPill(label, text, atAlpha(text, 0.10), parent)
{}

StockStatusPill::StockStatusPill(const QString &label, const QColor &text, const QColor &fill,
                                 QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_text(text)
    , m_fill(fill)
{
    setObjectName(QStringLiteral("stockStatusPill"));
    // Layouts keep the pill at its size hint instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StockStatusPill *StockStatusPill::forDocument(const QJsonValue &status, QWidget *parent)
{
    return new StockStatusPill(stock_document_text::statusTag(status),
                               stock_document_text::statusTagColor(status), parent);
}

void StockStatusPill::set(const QString &label, const QColor &text, const QColor &fill)
{
    m_label = label;
    m_text = text;
    m_fill = fill;
    // A new label can change the width, so layouts must ask for the hint again; update() alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

QSize StockStatusPill::sizeHint() const
{
    const QFontMetrics metrics(pillFont());
    // Leaves 10 px at either side and 4 px above and below: text 40 wide and 15 high gives 60 x
    // 23.
    return QSize(metrics.horizontalAdvance(m_label) + 20, metrics.height() + 8);
}

void StockStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // The fill was drawn without a pen; the text needs one or nothing of it would show.
    p.setPen(m_text);
    p.setFont(pillFont());
    p.drawText(box, Qt::AlignCenter, m_label);
}

} // namespace mirvanto
