#pragma once

// A stateful stand-in for the server's sales endpoints on a FakeServer: drafts, their lines
// and payment lines, with a fault plan that can fail a request before or after it is applied
// (a 500, a dropped connection, a reply that comes too late). Header-only; the sales tests
// include it.

#include "support/build_speed.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>

namespace mirvanto::test {

class SalesFakeBackend
{
public:
    enum class Fault {
        None,
        Error500,     // answered 500, nothing applied
        DropBefore,   // connection dropped, nothing applied
        DropAfter,    // applied, then the connection dropped: the reply is lost
        TimeoutAfter, // applied, then the reply comes after the client gave up
        Unauthorized, // answered 401 (the token ran out), nothing applied
    };
    using FaultPlan = std::function<Fault(const FakeRequest &)>;

    SalesFakeBackend(FakeServer &server, bool keepsClientIds = true)
        : m_server(server)
        , m_keepsClientIds(keepsClientIds)
    {}

    // Registers the fixed routes; routes of each created sale, line and payment line are added
    // as they are made.
    void install()
    {
        m_server.on("POST", QStringLiteral("sales/"), [this](const FakeRequest &r) {
            return handle(r, [&] { return createSale(r); });
        });
        m_server.on("GET", QStringLiteral("sales/"), [this](const FakeRequest &r) {
            return handle(r, [&] { return listSales(r); });
        });
        m_server.on("POST", QStringLiteral("sale-payment-lines/"), [this](const FakeRequest &r) {
            return handle(r, [&] { return createPaymentLine(r); });
        });
    }

    void setFaultPlan(FaultPlan plan)
    {
        std::lock_guard lock(m_mutex);
        m_plan = std::move(plan);
    }
    // The delay of a TimeoutAfter reply; longer than the client's limit (both given for a plain
    // build, and scaled alike).
    void setLateReplyMs(int ms)
    {
        std::lock_guard lock(m_mutex);
        m_lateMs = scaledMs(ms);
    }
    // Every reply that gets no fault comes this late (after the request was applied).
    void setReplyDelayMs(int ms)
    {
        std::lock_guard lock(m_mutex);
        m_delayMs = ms;
    }
    // Which business each bearer token belongs to; a draft made with a token for another
    // business than its body names is counted as a violation.
    void setTokenBusiness(const QString &token, qint64 business)
    {
        std::lock_guard lock(m_mutex);
        m_tokenBusiness.insert(QStringLiteral("Bearer ") + token, business);
    }

    // Snapshot of every sale with its "items" and "payment_lines".
    QList<QJsonObject> sales() const
    {
        std::lock_guard lock(m_mutex);
        QList<QJsonObject> out;
        for (auto it = m_sales.cbegin(); it != m_sales.cend(); ++it)
            out.push_back(fullSale(it.key()));
        return out;
    }
    QList<QJsonObject> salesWithClientId(const QString &clientId) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &sale : sales()) {
            if (sale.value(QStringLiteral("offline_client_id")).toString() == clientId) out << sale;
        }
        return out;
    }
    int createdDrafts() const
    {
        std::lock_guard lock(m_mutex);
        return m_createdDrafts;
    }
    // Creates of a draft the server already held, answered with that draft.
    int repeatCreates() const
    {
        std::lock_guard lock(m_mutex);
        return m_repeatCreates;
    }
    int addedLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_addedLines;
    }
    int faultsInjected() const
    {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }
    // Every request as handled: method, path and the fault it got.
    QStringList log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    QStringList violations() const
    {
        std::lock_guard lock(m_mutex);
        return m_violations;
    }
    // Adds a sale as if made elsewhere (for invoices that already exist on the server).
    qint64 seedSale(QJsonObject sale)
    {
        std::lock_guard lock(m_mutex);
        const qint64 id = m_nextSale++;
        sale.insert(QStringLiteral("id"), id);
        sale.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
        m_sales.insert(id, sale);
        registerSaleRoutes(id);
        return id;
    }
    qint64 seedPaymentLine(qint64 saleId, QJsonObject line)
    {
        std::lock_guard lock(m_mutex);
        const qint64 id = m_nextPayment++;
        line.insert(QStringLiteral("id"), id);
        line.insert(QStringLiteral("sale"), saleId);
        m_payments.insert(id, line);
        registerPaymentRoutes(id);
        return id;
    }

private:
    // Runs `apply` under the lock with the planned fault.
    FakeReply handle(const FakeRequest &request, const std::function<FakeReply()> &apply)
    {
        std::lock_guard lock(m_mutex);
        const Fault fault = m_plan ? m_plan(request) : Fault::None;
        if (fault != Fault::None) ++m_faults;
        m_log << QStringLiteral("%1 %2 fault %3")
                     .arg(QString::fromLatin1(request.method), request.path)
                     .arg(int(fault));
        switch (fault) {
        case Fault::Error500:
            return FakeReply::json(500, QJsonObject{{QStringLiteral("detail"), "Server error."}});
        case Fault::DropBefore:
            return FakeReply::dropped();
        case Fault::DropAfter:
            apply();
            return FakeReply::dropped();
        case Fault::TimeoutAfter:
            return apply().delayed(m_lateMs);
        case Fault::Unauthorized:
            return FakeReply::json(401, QJsonObject{{QStringLiteral("detail"),
                                                     "Given token not valid for any token type"}});
        case Fault::None:
            break;
        }
        return m_delayMs > 0 ? apply().delayed(m_delayMs) : apply();
    }

    static qint64 idOf(const QJsonValue &v)
    {
        if (v.isDouble()) return qint64(v.toDouble());
        if (v.isString()) return v.toString().toLongLong();
        if (v.isObject()) return idOf(v.toObject().value(QStringLiteral("id")));
        return 0;
    }

    QJsonObject fullSale(qint64 id) const
    {
        QJsonObject sale = m_sales.value(id);
        QJsonArray items;
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (idOf(it->value(QStringLiteral("sale"))) == id) items.push_back(*it);
        QJsonArray payments;
        for (auto it = m_payments.cbegin(); it != m_payments.cend(); ++it)
            if (idOf(it->value(QStringLiteral("sale"))) == id) payments.push_back(*it);
        sale.insert(QStringLiteral("items"), items);
        sale.insert(QStringLiteral("payment_lines"), payments);
        return sale;
    }

    FakeReply notFound() const
    {
        return FakeReply::json(404, QJsonObject{{QStringLiteral("detail"), "Not found."}});
    }

    FakeReply createSale(const FakeRequest &request)
    {
        const QJsonObject body = request.jsonObject();
        const QString clientId = body.value(QStringLiteral("offline_client_id")).toString();
        if (m_keepsClientIds && !clientId.isEmpty()) {
            for (auto it = m_sales.cbegin(); it != m_sales.cend(); ++it)
                if (it->value(QStringLiteral("offline_client_id")).toString() == clientId) {
                    ++m_repeatCreates;
                    return FakeReply::json(200, fullSale(it.key()));
                }
        }
        const QString auth = request.header("Authorization");
        if (m_tokenBusiness.contains(auth) &&
            m_tokenBusiness.value(auth) != idOf(body.value(QStringLiteral("business"))))
            m_violations << QStringLiteral("draft for business %1 made with a token of %2")
                                .arg(idOf(body.value(QStringLiteral("business"))))
                                .arg(m_tokenBusiness.value(auth));
        const qint64 id = m_nextSale++;
        QJsonObject sale = body;
        if (!m_keepsClientIds) sale.remove(QStringLiteral("offline_client_id"));
        sale.insert(QStringLiteral("id"), id);
        sale.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
        m_sales.insert(id, sale);
        ++m_createdDrafts;
        registerSaleRoutes(id);
        return FakeReply::json(201, fullSale(id));
    }

    FakeReply listSales(const FakeRequest &request)
    {
        const QString clientId = request.queryValue(QStringLiteral("offline_client_id"));
        QJsonArray rows;
        for (auto it = m_sales.cbegin(); it != m_sales.cend(); ++it) {
            if (m_keepsClientIds && !clientId.isEmpty() &&
                it->value(QStringLiteral("offline_client_id")).toString() != clientId)
                continue;
            rows.push_back(fullSale(it.key()));
        }
        return FakeReply::json(200, QJsonObject{{QStringLiteral("results"), rows},
                                                {QStringLiteral("next"), QJsonValue()}});
    }

    void registerSaleRoutes(qint64 id)
    {
        const QString base = QStringLiteral("sales/%1/").arg(id);
        m_server.on("GET", base, [this, id](const FakeRequest &r) {
            return handle(r, [&] {
                return m_sales.contains(id) ? FakeReply::json(200, fullSale(id)) : notFound();
            });
        });
        m_server.on("PATCH", base, [this, id](const FakeRequest &r) {
            return handle(r, [&] {
                if (!m_sales.contains(id)) return notFound();
                QJsonObject sale = m_sales.value(id);
                const QJsonObject body = r.jsonObject();
                for (auto it = body.begin(); it != body.end(); ++it)
                    sale.insert(it.key(), it.value());
                m_sales.insert(id, sale);
                return FakeReply::json(200, fullSale(id));
            });
        });
        m_server.on("POST", base + QStringLiteral("add_item/"), [this, id](const FakeRequest &r) {
            return handle(r, [&] {
                if (!m_sales.contains(id)) return notFound();
                QJsonObject item = r.jsonObject();
                const qint64 itemId = m_nextItem++;
                item.insert(QStringLiteral("id"), itemId);
                item.insert(QStringLiteral("sale"), id);
                m_items.insert(itemId, item);
                ++m_addedLines;
                registerItemRoutes(itemId);
                return FakeReply::json(201, fullSale(id));
            });
        });
    }

    void registerItemRoutes(qint64 itemId)
    {
        const QString path = QStringLiteral("sale-items/%1/").arg(itemId);
        m_server.on("PATCH", path, [this, itemId](const FakeRequest &r) {
            return handle(r, [&] {
                if (!m_items.contains(itemId)) return notFound();
                QJsonObject item = m_items.value(itemId);
                const QJsonObject body = r.jsonObject();
                for (auto it = body.begin(); it != body.end(); ++it)
                    item.insert(it.key(), it.value());
                m_items.insert(itemId, item);
                return FakeReply::json(200, item);
            });
        });
        m_server.on("DELETE", path, [this, itemId](const FakeRequest &r) {
            return handle(r, [&] {
                if (!m_items.remove(itemId)) return notFound();
                return FakeReply::empty(204);
            });
        });
    }

    FakeReply createPaymentLine(const FakeRequest &request)
    {
        QJsonObject line = request.jsonObject();
        if (!m_sales.contains(idOf(line.value(QStringLiteral("sale"))))) return notFound();
        const qint64 id = m_nextPayment++;
        line.insert(QStringLiteral("id"), id);
        line.insert(QStringLiteral("status"), QStringLiteral("DRAFT"));
        m_payments.insert(id, line);
        registerPaymentRoutes(id);
        return FakeReply::json(201, line);
    }

    void registerPaymentRoutes(qint64 id)
    {
        m_server.on("PATCH", QStringLiteral("sale-payment-lines/%1/").arg(id),
                    [this, id](const FakeRequest &r) {
                        return handle(r, [&] {
                            if (!m_payments.contains(id)) return notFound();
                            QJsonObject line = m_payments.value(id);
                            const QJsonObject body = r.jsonObject();
                            for (auto it = body.begin(); it != body.end(); ++it)
                                if (it.key() != QStringLiteral("id"))
                                    line.insert(it.key(), it.value());
                            m_payments.insert(id, line);
                            return FakeReply::json(200, line);
                        });
                    });
        m_server.on("DELETE", QStringLiteral("sale-payment-lines/%1/").arg(id),
                    [this, id](const FakeRequest &r) {
                        return handle(r, [&] {
                            if (!m_payments.remove(id)) return notFound();
                            return FakeReply::empty(204);
                        });
                    });
    }

    FakeServer &m_server;
    bool m_keepsClientIds;
    mutable std::mutex m_mutex;
    FaultPlan m_plan;
    int m_lateMs = scaledMs(3000);
    int m_delayMs = 0;
    int m_repeatCreates = 0;
    QMap<QString, qint64> m_tokenBusiness;
    QMap<qint64, QJsonObject> m_sales;
    QMap<qint64, QJsonObject> m_items;
    QMap<qint64, QJsonObject> m_payments;
    qint64 m_nextSale = 101;
    qint64 m_nextItem = 1001;
    qint64 m_nextPayment = 5001;
    int m_createdDrafts = 0;
    int m_addedLines = 0;
    int m_faults = 0;
    QStringList m_violations;
    QStringList m_log;
};

} // namespace mirvanto::test
