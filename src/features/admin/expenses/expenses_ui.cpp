#include "features/admin/expenses/expenses_ui.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"

#include <QFrame>
#include <QProgressBar>
#include <QVBoxLayout>

namespace mirvanto::expenses_ui {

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

void styleCard(QFrame *frame, int radius, const QColor &fill, const QColor &border)
{
    const QColor f = fill.isValid() ? fill : OperationsThemeColors::operationsSurface();
    const QColor b = border.isValid() ? border : OperationsThemeColors::operationsBorder();
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                       "border-radius: %4px; }")
            .arg(frame->objectName(), f.name(QColor::HexArgb), b.name(QColor::HexArgb))
            .arg(radius));
}

QFrame *card(const QString &objectName, int radius, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    styleCard(frame, radius);
    return frame;
}

QWidget *spinner(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("expensesSpinner"));
    auto *layout = new QVBoxLayout(holder);
    auto *bar = new QProgressBar(holder);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 4);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

QLabel *filterLabel(const QString &text, QWidget *parent)
{
    return label(text, 12, 700, OperationsThemeColors::operationsMuted(), parent);
}

QString errorText(std::exception_ptr error, const QString &fallback)
{
    QString text = tilloraErrorMessage(error, fallback);
    if (text.startsWith(QStringLiteral("Exception:")))
        text = text.mid(int(qstrlen("Exception:"))).trimmed();
    return text;
}

} // namespace mirvanto::expenses_ui
