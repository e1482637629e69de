#pragma once

#include <QWidget>

namespace mirvanto {

// The stock counts page of the inventory module. For now it says where the documents will be
// shown; the flags are kept for the page that lists them.
class CountsPage : public QWidget
{
    Q_OBJECT
public:
    CountsPage(bool canCount, bool canViewCost, QWidget *parent = nullptr);

    bool canCount() const { return m_canCount; }
    bool canViewCost() const { return m_canViewCost; }

private:
    bool m_canCount = false;
    bool m_canViewCost = false;
};

} // namespace mirvanto
