#pragma once

#include <QWidget>

#include <optional>

namespace mirvanto {

// A stand-in for the stock balances page: its title over an empty panel.
class BalancesPage : public QWidget
{
    Q_OBJECT
public:
    BalancesPage(std::optional<qint64> warehouseId, bool canViewCost, QWidget *parent = nullptr);

    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    bool canViewCost() const { return m_canViewCost; }

private:
    std::optional<qint64> m_warehouseId;
    bool m_canViewCost = false;
};

} // namespace mirvanto
