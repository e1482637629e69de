#pragma once

// State and readers shared by the two halves of SalesOfflineStore (its caches and its queue of
// invoices).

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace mirvanto {

class RecordJournal;

Q_DECLARE_LOGGING_CATEGORY(lcSalesOffline)

namespace sales_offline {

inline const QString kSuffix = QStringLiteral(":v1");
// The prefix of the keys under which earlier versions kept the queue in the preferences.
inline const QString kPendingPrefix = QStringLiteral("sales:offline:pending_");

QJsonValue readJson(const QString &key);
QList<QJsonObject> objectsOf(const QJsonArray &array);
QList<QJsonObject> getList(const QString &key);

struct PendingMirror
{
    bool loaded = false;
    quint64 generation = 0; // the journal's read these entries come from
    QStringList order;
    QHash<QString, QJsonObject> records;
    // Stored records that could not be read: shown by a stand-in, never written over, never
    // pushed, and kept as they are until a user removes them.
    QSet<QString> damaged;
    // The queue's file was saved by a newer version: nothing of it is read or written.
    bool newer = false;
    // Copies of the file kept because some of its records could not be read.
    QStringList unreadableCopies;
    // What the server holds for invoices that left the queue, the oldest first.
    QHash<QString, QJsonObject> pushed;
    QStringList pushedOrder;
};

PendingMirror &mirror();
std::unique_ptr<RecordJournal> &journalHolder();
quint64 &epochCounter();

} // namespace sales_offline

} // namespace mirvanto
