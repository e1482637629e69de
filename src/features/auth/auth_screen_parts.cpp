/*
 * Layout helpers for the auth screens: one builds a scrolling column in an existing layout, the
 * other empties a layout for refilling.
 */
#include "features/auth/auth_screen_parts.h"

#include <QFrame>
#include <QLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace mirvanto::auth_screen {

QVBoxLayout *scrolledColumn(QVBoxLayout *outer, int vertical)
{
    auto *scroll = new QScrollArea(outer->parentWidget());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, vertical, 16, vertical);
    return column;
}

void emptyLayout(QLayout *layout)
{
    // takeAt hands the item to the caller. Deleting it does not delete its widget, so the widget
    // is dealt with first.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace mirvanto::auth_screen
