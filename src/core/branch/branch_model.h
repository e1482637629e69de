#pragma once

// A branch of the business (`BranchModel`) and the reply of "branches/me/" (`BranchSnapshot`).

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

struct BranchModel
{
    qint64 id = 0;
    std::optional<qint64> business;
    std::optional<QString> businessName;
    QString name = QStringLiteral("Branch");
    std::optional<QString> code;
    std::optional<QString> country;
    std::optional<QString> area;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<qint64> manager;
    std::optional<QString> managerName;
    std::optional<QString> managerUsername;
    bool isHeadOffice = false;
    bool isActive = true;

    static BranchModel fromJson(const QJsonObject &json);
    // "Name (CODE)" when the trimmed code is not empty, else the name.
    QString displayName() const;

    bool operator==(const BranchModel &other) const = default;
};

struct BranchSnapshot
{
    std::optional<qint64> primaryBranchId;
    QList<BranchModel> branches;

    static BranchSnapshot fromJson(const QJsonObject &json);
    // A reply of any shape: a map, a bare list of branch maps, or anything else (empty).
    static BranchSnapshot fromReply(const QJsonValue &reply);
};

} // namespace mirvanto
