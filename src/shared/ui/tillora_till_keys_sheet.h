#pragma once

#include <QCoroTask>

class QWidget;

namespace mirvanto {

// The sheet of the till's keys over `context`: every key of TilloraTillKeys with what it does,
// and "Close" (Escape and Enter close it too). Dialog: "tillKeysSheet"; rows "tillKeysRow_N",
// each with the labels "key" and "action".
QCoro::Task<> showTilloraTillKeysSheet(QWidget *context);

} // namespace mirvanto
