#pragma once

#include <QWidget>

namespace mirvanto {

// The stock transfers page of the inventory module. For now it says where the documents will be
// shown; the flags are kept for the page that lists them.
class TransfersPage : public QWidget
{
    Q_OBJECT
public:
    TransfersPage(bool canTransfer, bool canViewCost, QWidget *parent = nullptr);

    bool canTransfer() const { return m_canTransfer; }
    bool canViewCost() const { return m_canViewCost; }

private:
    bool m_canTransfer = false;
    bool m_canViewCost = false;
};

} // namespace mirvanto
