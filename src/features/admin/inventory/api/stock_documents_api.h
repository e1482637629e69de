#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The client of one collection of stock documents ("inventory/transfers/",
// "inventory/adjustments/", "inventory/counts/"): the calls every kind of document answers,
// sent through InventoryRequests (one session renewal on 401). Replies stay plain maps. The
// clients of each kind build their bodies and filters and hand them here.
class StockDocumentsApi
{
public:
    explicit StockDocumentsApi(QString collection);

    const QString &collection() const { return m_collection; }

    // GET the collection with `query`: the rows of the first page only.
    QCoro::Task<QList<QJsonObject>> list(QUrlQuery query) const;
    // GET "<collection><id>/".
    QCoro::Task<QJsonObject> get(qint64 id) const;
    // POST the collection with `body`: the created document.
    QCoro::Task<QJsonObject> create(QJsonObject body) const;
    // PATCH "<collection><id>/" with `body`.
    QCoro::Task<QJsonObject> patch(qint64 id, QJsonObject body) const;
    // POST "<collection><id>/<action>/" with `body` (none: no body); the reply must be an object.
    QCoro::Task<QJsonObject> act(qint64 id, QString action, QJsonValue body = {}) const;
    // The same, with the reply left unread.
    QCoro::Task<> actIgnoringReply(qint64 id, QString action) const;

    // {"page": 1, "page_size": 100, "ordering": "-created_at"}: the newest hundred.
    static QUrlQuery newestHundred();
    // Adds "search" with the trimmed text, when it is not blank.
    static void addSearch(QUrlQuery &query, const std::optional<QString> &search);
    // Adds `key` with the text, when it is given and not empty.
    static void addText(QUrlQuery &query, const QString &key, const std::optional<QString> &text);
    // Adds `key` with the id, when given.
    static void addId(QUrlQuery &query, const QString &key, std::optional<qint64> id);
    // Adds "note" with the trimmed text, when it is given and not blank.
    static void addNote(QJsonObject &body, const std::optional<QString> &note);

    // GET "inventory/warehouses/" {"page_size", "ordering": "name"}: every page.
    static QCoro::Task<QList<QJsonObject>> listWarehouses(int pageSize);

private:
    QString m_collection;
};

} // namespace mirvanto
