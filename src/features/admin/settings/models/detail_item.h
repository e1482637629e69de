#pragma once

#include <QString>

namespace mirvanto {

// One line of a details table: its icon, what it is and its value.
struct DetailItem
{
    QString icon;
    QString label;
    QString value;
};

} // namespace mirvanto
