/*
 * Builds a centred message page once, in its constructor, and paints its own background. The texts
 * go to the labels there and are also kept as members for the getters, so the page has no way to
 * change them later. The action is handed to the button, and the page itself keeps no copy of it.
 */
#include "features/employee/employee_operations_access_message.h"

#include "core/theme/app_text_styles.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

EmployeeOperationsAccessMessage::EmployeeOperationsAccessMessage(
    const QString &icon, const QString &title, const QString &message, const QString &actionLabel,
    std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_message(message)
{
    setObjectName(QStringLiteral("employeeAccessMessage"));
    // The background is painted in the theme's colour of the moment (paintEvent): a palette of
    // the page's own would keep its children in the colours of the theme it was opened in.
    followTheme(this);

    auto *outer = new QVBoxLayout(this);
    // This stretch and the equal one added last share the spare height, which keeps the box in the
    // vertical middle.
    outer->addStretch(1);
    auto *box = new QWidget(this);
    box->setMaximumWidth(420);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addWidget(new TilloraIcon(icon, 42, false, box), 0, Qt::AlignHCenter);
    // A copy of the shared style, so the heavier weight applies to this title alone.
    TilloraTextStyle bold = AppTextStyles::subtitle();
    bold.weight = 700;
    auto *t = new TilloraLabel(title, bold, TilloraLabel::onSurface(), box);
    t->setObjectName(QStringLiteral("employeeAccessMessageTitle"));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    column->addWidget(t);
    auto *m =
        new TilloraLabel(message, AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), box);
    m->setObjectName(QStringLiteral("employeeAccessMessageText"));
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    column->addWidget(m);
    auto *button = new TilloraButton(actionLabel, std::move(action), TilloraButtonVariant::primary,
                                     QString(), box);
    button->setObjectName(QStringLiteral("employeeAccessMessageAction"));
    column->addSpacing(6);
    column->addWidget(button, 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void EmployeeOperationsAccessMessage::paintEvent(QPaintEvent *)
{
    // The colour is read at each paint, not stored, so a repaint after a theme change already uses
    // the new one.
    QPainter(this).fillRect(rect(), TilloraKitColors::current().background);
}

} // namespace mirvanto
