#include "features/admin/employees/employees_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_toasts.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirvanto::employees_ui {

Panel::Panel(QWidget *parent, int padding)
    : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
    p.setBrush(OperationsThemeColors::operationsSurface());
    p.drawRoundedRect(box, 8, 8);
}

TilloraLabel *title(const QString &text, int size, QWidget *parent)
{
    auto *label = new TilloraLabel(text, TilloraTextStyle{}.withSize(size).withWeight(600),
                                   TilloraLabel::onSurface(), parent);
    label->setWordWrap(true);
    return label;
}

TilloraLabel *muted(const QString &text, int size, QWidget *parent)
{
    auto *label = new TilloraLabel(text, TilloraTextStyle{}.withSize(size).withWeight(400),
                                   TilloraLabel::onSurfaceVariant(), parent);
    label->setWordWrap(true);
    return label;
}

QWidget *labelled(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(muted(caption, 12, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QComboBox *dropdown(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setMinimumHeight(40);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    styleTilloraInput(box, 14);
    return box;
}

void replaceBody(QScrollArea *area, QWidget *body)
{
    const int scroll = area->verticalScrollBar()->value();
    QWidget *old = area->takeWidget();
    area->setWidget(body);
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    area->verticalScrollBar()->setValue(scroll);
}

void message(QWidget *context, const QString &text, bool error)
{
    if (error)
        showTilloraError(context, text);
    else
        showTilloraSuccess(context, text);
}

} // namespace mirvanto::employees_ui
