#pragma once

#include "shared/data/tillora_currency_display_data.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

class QWidget;

namespace mirvanto {

// The main panels of four reports, each built from one section of the reply: cash and bank
// balances, revenue by customer, the accounts payable schedule and the highest inventory
// values.
namespace report_panels {

QWidget *cashBankBalances(const QJsonObject &section, const QDate &asAt, const QString &branch,
                          const TilloraCurrencyDisplayData &data);
QWidget *salesPerformance(const QJsonObject &section, const QString &branch,
                          const TilloraCurrencyDisplayData &data);
QWidget *accountsPayable(const QJsonObject &section, const QDate &asAt, const QString &branch,
                         const TilloraCurrencyDisplayData &data);
QWidget *inventoryValuation(const QJsonObject &section, const QDate &asAt, const QString &branch,
                            const TilloraCurrencyDisplayData &data);

// The share of the largest value each value's bar fills (0 when the largest is 0 or less).
QList<double> barFractions(const QList<QJsonObject> &rows, const QString &key);
// The eight rows with the highest "valuation_usd", highest first (equal ones keep their order).
QList<QJsonObject> topInventoryRows(const QList<QJsonObject> &rows);

} // namespace report_panels

} // namespace mirvanto
