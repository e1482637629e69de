/*
 * Keeps a page's content matched to its width by rebuilding it whole. start() and resizeEvent()
 * store the size class and then call the page's build(); newList() and contentWidth() read the
 * stored class. The holder stays inside the scaffold throughout, and only what lies in it is
 * replaced.
 */
#include "features/landing/landing_subpage.h"

#include "features/landing/landing_kit.h"
#include "features/landing/landing_scaffold.h"

#include <QLayout>
#include <QLayoutItem>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

LandingSubpage::LandingSubpage(const QString &objectName, int menuIndex, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    m_holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(m_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new LandingScaffold(m_holder, menuIndex, this);
    layout->addWidget(m_scaffold);
}

int LandingSubpage::sizeClassOf(int width)
{
    return width < 700 ? 0 : (width < 1100 ? 1 : 2);
}

void LandingSubpage::start()
{
    // The class must be set before build(), because the margins from newList() depend on it.
    m_class = sizeClassOf(width());
    build();
}

QVBoxLayout *LandingSubpage::newList()
{
    QLayout *holderLayout = m_holder->layout();
    while (QLayoutItem *item = holderLayout->takeAt(0)) {
        // takeAt() only detaches the item, leaving both it and its widget to be deleted here.
        delete item->widget();
        delete item;
    }
    const bool compact = m_class == 0;
    auto *list = new QWidget;
    auto *c = new QVBoxLayout(list);
    c->setContentsMargins(compact ? 16 : 24, compact ? 18 : 28, compact ? 16 : 24,
                          compact ? 18 : 28);
    c->setSpacing(0);
    return c;
}

void LandingSubpage::showList(QWidget *list, int maxWidth)
{
    m_holder->layout()->addWidget(landingScroll(landingCentred(list, maxWidth), m_holder));
}

int LandingSubpage::contentWidth(int wide) const
{
    return m_class == 0 ? 0 : (m_class == 1 ? 980 : wide);
}

void LandingSubpage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int cls = sizeClassOf(event->size().width());
    // Going from 800 to 1000 px stays in class 1 and keeps the widgets; 1099 to 1100 px enters
    // class 2 and rebuilds.
    if (cls == m_class) return;
    m_class = cls;
    build();
}

} // namespace mirvanto
