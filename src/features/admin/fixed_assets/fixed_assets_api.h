#pragma once

#include "core/money/decimal.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class HttpClient;

// The REST client of the fixed-assets module: one request per call on the shared client, the
// reply as plain maps (only the first page of a list). Failures reach the caller as the HTTP
// client's failure; callers word them.
class FixedAssetsApi
{
public:
    FixedAssetsApi();

    // The rows of a list reply: a bare list or a page's "results", map elements only. A reply
    // that holds no list throws (HttpFailure, BadData).
    static QList<QJsonObject> rows(const QJsonValue &body);
    // A map reply, or an empty map.
    static QJsonObject map(const QJsonValue &body);

    QCoro::Task<QList<QJsonObject>> assets(QString search, QString status) const;
    QCoro::Task<QList<QJsonObject>> categories(bool activeOnly = false) const;
    QCoro::Task<QList<QJsonObject>> depreciationRuns() const;
    QCoro::Task<QList<QJsonObject>> counts() const;
    QCoro::Task<QList<QJsonObject>> maintenance() const;
    QCoro::Task<QList<QJsonObject>> journals() const;
    QCoro::Task<QList<QJsonObject>> custodians() const;
    QCoro::Task<QList<QJsonObject>> branches() const;
    QCoro::Task<QList<QJsonObject>> documents(qint64 assetId) const;
    QCoro::Task<QList<QJsonObject>> moneyAccounts() const;
    QCoro::Task<QJsonObject> dashboard() const;

    QCoro::Task<QJsonObject> createAsset(QJsonObject payload) const;
    QCoro::Task<QJsonObject> updateAsset(qint64 id, QJsonObject payload) const;
    QCoro::Task<> deleteAsset(qint64 id, QString confirmation) const;
    QCoro::Task<QJsonObject> uploadAssetImage(qint64 id, QByteArray bytes, QString fileName) const;
    QCoro::Task<QJsonObject> deleteAssetImage(qint64 id) const;
    QCoro::Task<QJsonObject> activate(qint64 id, QString availableForUseDate, QString note) const;
    QCoro::Task<QJsonObject> transfer(qint64 id, qint64 branchId, std::optional<qint64> custodianId,
                                      QString effectiveDate, QString location, QString note) const;
    // Amounts go out rounded to `decimals`, the base currency's places.
    QCoro::Task<QJsonObject> impair(qint64 id, QString effectiveDate, QString note, Decimal amount,
                                    int decimals = 2) const;
    QCoro::Task<QJsonObject> dispose(qint64 id, QString effectiveDate,
                                     std::optional<qint64> moneyAccountId, QString note,
                                     bool writeOff, Decimal proceeds, int decimals = 2) const;
    QCoro::Task<QJsonObject> saveCategory(QJsonObject payload, std::optional<qint64> id) const;
    QCoro::Task<QJsonObject> depreciationPreview(QString throughDate) const;
    QCoro::Task<QJsonObject> createDepreciationRun(QString throughDate) const;
    QCoro::Task<QJsonObject> postDepreciationRun(qint64 id) const;
    QCoro::Task<QJsonObject> reverseDepreciationRun(qint64 id) const;
    QCoro::Task<QJsonObject> populateCount(qint64 id) const;
    QCoro::Task<QJsonObject> submitCount(qint64 id) const;
    QCoro::Task<QJsonObject> approveCount(qint64 id) const;
    QCoro::Task<QJsonObject> updateCountItem(qint64 id, QJsonObject payload) const;
    QCoro::Task<QJsonObject> saveMaintenance(QJsonObject payload, std::optional<qint64> id) const;
    QCoro::Task<QJsonObject> uploadDocument(qint64 assetId, QByteArray bytes, QString fileName,
                                            QString title) const;
    QCoro::Task<> deleteDocument(qint64 id) const;

    // A JSON body with its keys in the given order.
    static QByteArray orderedBody(const QList<QPair<QString, QJsonValue>> &members);

private:
    HttpClient &client() const;
};

} // namespace mirvanto
