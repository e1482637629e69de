#pragma once

#include <QWidget>

namespace mirvanto {

// A stand-in for the historical stock page: its title over an empty panel.
class HistoricalInventoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit HistoricalInventoryPage(bool canViewCost, QWidget *parent = nullptr);

    bool canViewCost() const { return m_canViewCost; }

private:
    bool m_canViewCost = false;
};

} // namespace mirvanto
