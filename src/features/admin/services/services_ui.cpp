#include "features/admin/services/services_ui.h"

#include <QColor>
#include <QLabel>
#include <QVBoxLayout>

namespace mirvanto::services_ui {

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
