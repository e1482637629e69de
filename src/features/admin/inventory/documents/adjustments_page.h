#pragma once

#include <QWidget>

namespace mirvanto {

// The stock adjustments page of the inventory module. For now it says where the documents will be
// shown; the flags are kept for the page that lists them.
class AdjustmentsPage : public QWidget
{
    Q_OBJECT
public:
    AdjustmentsPage(bool canAdjust, bool canViewCost, QWidget *parent = nullptr);

    bool canAdjust() const { return m_canAdjust; }
    bool canViewCost() const { return m_canViewCost; }

private:
    bool m_canAdjust = false;
    bool m_canViewCost = false;
};

} // namespace mirvanto
