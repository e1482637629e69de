#include "features/admin/services/services_ui.h"

#include "core/theme/operations_theme_colors.h"

#include <QFrame>
#include <QProgressBar>
#include <QVBoxLayout>

namespace mirvanto::services_ui {

QLabel *label(const QString &text, int px, int weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    const QColor c = color.isValid() ? color : OperationsThemeColors::operationsText();
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                         .arg(c.name(QColor::HexArgb)));
    return l;
}

QColor withAlpha(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(alpha));
    return c;
}

QFrame *box(const QString &objectName, int radius, const QColor &fill, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    styleBox(frame, radius, fill);
    return frame;
}

void styleBox(QFrame *frame, int radius, const QColor &fill, const QColor &border)
{
    const QColor f = fill.isValid() ? fill : OperationsThemeColors::operationsSurface();
    const QColor b = border.isValid() ? border : OperationsThemeColors::operationsBorder();
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                       "border-radius: %4px; }")
            .arg(frame->objectName(), f.name(QColor::HexArgb), b.name(QColor::HexArgb))
            .arg(radius));
}

QWidget *spinner(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("servicesSpinner"));
    auto *layout = new QVBoxLayout(holder);
    auto *bar = new QProgressBar(holder);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 4);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

QWidget *businessMissing(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *text =
        label(QStringLiteral("Business could not be resolved. Select a business and try again."),
              14, 500, QColor(0xE6, 0x51, 0x00), holder);
    text->setObjectName(QStringLiteral("servicesBusinessMissing"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text, 0, Qt::AlignCenter);
    return holder;
}

} // namespace mirvanto::services_ui
