#pragma once

#include <QWidget>

namespace mirvanto {

// A stand-in for the movements page: its title over an empty panel.
class MovementsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MovementsPage(bool canViewCost, QWidget *parent = nullptr);

    bool canViewCost() const { return m_canViewCost; }

private:
    bool m_canViewCost = false;
};

} // namespace mirvanto
