#include "shared/ui/tillora_module_kit.h"

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QEvent>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSize>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto::module_kit {

namespace {

class BorderLine : public QWidget
{
public:
    explicit BorderLine(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followTheme(this);
    }
    BorderLine(QSize size, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(size);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), border());
    }
};

// Keeps a label's full text and shows it elided to the label's width.
class Elider : public QObject
{
public:
    Elider(QLabel *label)
        : QObject(label)
        , m_full(label->text())
    {
        label->installEventFilter(this);
        label->setMinimumWidth(12);
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        label->setToolTip(m_full);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *l = static_cast<QLabel *>(watched);
            const int width = static_cast<QResizeEvent *>(event)->size().width();
            l->setText(l->fontMetrics().elidedText(m_full, Qt::ElideRight, width));
        }
        return false;
    }

private:
    QString m_full;
};

} // namespace

void elide(QLabel *label)
{
    new Elider(label);
}

QColor primary()
{
    return TilloraKitColors::current().palette.primary;
}

QColor iconColor()
{
    return TilloraKitColors::current().palette.icon;
}

QColor text()
{
    return OperationsThemeColors::operationsText();
}

QColor muted()
{
    return OperationsThemeColors::operationsMuted();
}

QColor surface()
{
    return OperationsThemeColors::operationsSurface();
}

QColor border()
{
    return OperationsThemeColors::operationsBorder();
}

QColor tableHeader()
{
    return OperationsThemeColors::operationsTableHeader();
}

QColor withAlpha(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(alpha));
    return c;
}

QColor fade(const QColor &color, double share)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(share, 0.0, 1.0) * color.alphaF()));
    return c;
}

QLabel *dressLabel(QLabel *l, double px, int weight, const QColor &color)
{
    l->setTextFormat(Qt::PlainText);
    l->setFont(tilloraFont(px, weight));
    const QColor c = color.isValid() ? color : text();
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                         .arg(c.name(QColor::HexArgb)));
    return l;
}

QLabel *label(const QString &value, double px, int weight, const QColor &color, QWidget *parent)
{
    return dressLabel(new QLabel(value, parent), px, weight, color);
}

void styleBox(QFrame *frame, int radius, const QColor &fill, const QColor &borderColor)
{
    const QColor f = fill.isValid() ? fill : surface();
    const QColor b = borderColor.isValid() ? borderColor : border();
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                       "border-radius: %4px; }")
            .arg(frame->objectName(), f.name(QColor::HexArgb), b.name(QColor::HexArgb))
            .arg(radius));
}

QFrame *box(const QString &objectName, int radius, const QColor &fill, const QColor &borderColor,
            QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    styleBox(frame, radius, fill, borderColor);
    return frame;
}

QLabel *glyph(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(TilloraIcons::pixmap(name, color, size));
    l->setFixedSize(size, size);
    l->setProperty("glyph", name);
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return l;
}

QWidget *spinner(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("moduleSpinner"));
    auto *layout = new QVBoxLayout(holder);
    auto *bar = new QProgressBar(holder);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 4);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

QWidget *divider(QWidget *parent)
{
    return new BorderLine(parent);
}

QWidget *verticalDivider(int length, int thickness, QWidget *parent)
{
    return new BorderLine(QSize(thickness, length), parent);
}

} // namespace mirvanto::module_kit
