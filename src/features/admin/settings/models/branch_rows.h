#pragma once

#include "core/branch/branch_model.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// The branches section's reading of branch, employee and warehouse rows.
namespace branch_rows {

// An id: an integer, or a text of a decimal integer; none otherwise (also a nested object).
std::optional<qint64> idOf(const QJsonValue &value);
QString textOrDash(const QJsonValue &value);
QString textOrDash(const std::optional<QString> &value);

struct Stats
{
    int staff = 0;
    int warehouses = 0;
};
QHash<qint64, Stats> statsByBranch(const QList<BranchModel> &branches,
                                   const QList<QJsonObject> &employees,
                                   const QList<QJsonObject> &warehouses);

struct Overview
{
    int branches = 0;
    int activeBranches = 0;
    int employees = 0;
    int employeesWithBranch = 0;
    int warehouses = 0;
    int warehousesWithBranch = 0;
};
Overview overviewOf(const QList<BranchModel> &branches, const QList<QJsonObject> &employees,
                    const QList<QJsonObject> &warehouses);

QString subline(const BranchModel &branch);
QString locationText(const BranchModel &branch);
// "Main (HQ)", "Old Town (inactive)".
QString entryLabel(const BranchModel &branch);
// The branch a new warehouse starts on: the first active head office, else the first active
// branch, else the first branch; none without branches.
std::optional<qint64> defaultBranchId(const QList<BranchModel> &branches);
std::optional<QString> branchName(const QList<BranchModel> &branches,
                                  const std::optional<qint64> &id);

// What the editors give back.
struct BranchDraft
{
    QString name;
    QString code;
    QString phone;
    QString email;
    QString address;
    bool active = true;

    static BranchDraft of(const BranchModel &branch);
    QJsonObject toBody(std::optional<qint64> businessId) const;
};
struct WarehouseDraft
{
    QString name;
    QString code;
    std::optional<qint64> branch;
    bool active = true;

    QJsonObject toBody() const;
};

// A loaded row with the same id replaced by `row` written over it, else `row` put first.
void upsert(QList<QJsonObject> &rows, const QJsonObject &row);
// Every row of that id with `changes` written over it.
void merge(QList<QJsonObject> &rows, qint64 id, const QJsonObject &changes);

// The staff table's texts.
QString roleText(const QJsonObject &employee);
QString contactText(const QJsonObject &employee);
QString permissionsText(const QJsonObject &employee);
QString statusText(const QJsonObject &employee);

} // namespace branch_rows

} // namespace mirvanto
