#pragma once

#include "../demo_server.h"

#include <QJsonObject>

namespace mirvanto::demo {

// The sale as the server shows it (GET sales/<id>/, and the reply of every action on a whole
// invoice): its lines with their totals and names, its payment lines, the warehouse and
// customer names and the invoice's figures.
QJsonObject fullSaleView(DemoServer &server, QJsonObject sale);

} // namespace mirvanto::demo
