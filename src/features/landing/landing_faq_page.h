#pragma once

#include "features/landing/landing_subpage.h"

#include <QList>
#include <QWidget>

namespace mirvanto {

// The public site's list of frequently asked questions; each card opens on its own.
class LandingFaqPage : public LandingSubpage
{
    Q_OBJECT
public:
    explicit LandingFaqPage(QWidget *parent = nullptr);
    // The content's greatest width in a size class (0: none).
    static int maxContentWidth(int sizeClass);

private:
    void build() override;

    QList<bool> m_open;
};

} // namespace mirvanto
