#pragma once

// What several benchmarks share: a small local HTTP responder that answers at once (also on a
// thread of its own), the
// 200-line invoice the sale editor opens, and the picker's catalogue of 10,000 products.

#include "features/admin/sales/picker/picker_catalogue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace mirvanto::bench {

// Answers every request (one a connection) with the body a handler gives for its method, path
// and body, 200 OK; a handler's empty answer is a 404.
class Responder : public QTcpServer
{
public:
    using Handler = std::function<QByteArray(const QByteArray &method, const QByteArray &path,
                                             const QByteArray &body)>;

    explicit Responder(Handler handler)
        : m_handler(std::move(handler))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket] { onReadable(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void onReadable(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length) return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        const QByteArray answer = m_handler(requestLine.value(0), requestLine.value(1), body);
        m_buffers.remove(socket);
        const QByteArray status = answer.isEmpty() ? "404 Not Found" : "200 OK";
        const QByteArray sent = answer.isEmpty() ? QByteArray("{}") : answer;
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" +
                      "Connection: close\r\nContent-Length: " + QByteArray::number(sent.size()) +
                      "\r\n\r\n" + sent);
        socket->disconnectFromHost();
    }

    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A responder on a thread of its own, as a real server runs beside the client: it answers at
// once instead of waiting for the client's event loop to come round, and its own work is not
// counted as the client's.
class ServerThread
{
public:
    explicit ServerThread(Responder::Handler handler)
        : m_responder(new Responder(std::move(handler)))
        , m_url(m_responder->url())
    {
        m_responder->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_responder, &QObject::deleteLater);
        m_thread.start();
    }
    ~ServerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QString url() const { return m_url; }

private:
    QThread m_thread;
    Responder *m_responder;
    QString m_url;
};

// The lines of a sale invoice as the server sends them; every fourth line in shillings.
inline QJsonArray invoiceItems(int lines)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i) {
        QJsonObject item{{"id", 1000 + i},
                         {"line_type", "PRODUCT"},
                         {"product", 1 + i},
                         {"product_name", QStringLiteral("Product %1 of the catalogue").arg(i)},
                         {"qty", QString::number(1 + i % 5)},
                         {"unit_code", "pcs"},
                         {"unit_name", "pcs"},
                         {"product_base_unit", "pcs"},
                         {"product_units",
                          QJsonArray{QJsonObject{{"unit_code", "pcs"},
                                                 {"factor_to_base", 1},
                                                 {"is_base", true},
                                                 {"selling_price", "3.00"}},
                                     QJsonObject{{"unit_code", "box"}, {"factor_to_base", 12}}}}};
        if (i % 4 == 3) {
            item.insert("unit_currency", "SLSH");
            item.insert("unit_price", "25500");
        } else {
            item.insert("unit_currency", "USD");
            item.insert("unit_price_usd", QString::number(2.5 + i % 7));
        }
        items.append(item);
    }
    return items;
}

// A draft invoice (id 1) with its lines.
inline QJsonObject invoice(const QJsonArray &items)
{
    return QJsonObject{{"id", 1},
                       {"status", "DRAFT"},
                       {"invoice_no", "INV-1"},
                       {"currency", "USD"},
                       {"warehouse", 1},
                       {"warehouse_name", "Main Store"},
                       {"customer", 2},
                       {"customer_name", "Amina Hassan"},
                       {"items", items}};
}

// What the sale editor asks besides the invoice, answered as a two-currency business.
inline QByteArray editorSettingsBody(const QByteArray &path)
{
    if (path.startsWith("/api/business-settings/me/"))
        return R"({"base_currency":"USD","secondary_currency":"SLSH",)"
               R"("enabled_currencies":["USD","SLSH"]})";
    if (path.startsWith("/api/payments/fxrates/latest/"))
        return R"({"base":"USD","quote":"SLSH","rate":"8500"})";
    if (path.startsWith("/api/payments/accounts/"))
        return R"([{"id":1,"name":"Till","currency":"USD","branch":1,"is_active":true}])";
    return {};
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The picker's cache of 10,000 products, as the catalogue normalises them.
inline const QList<QJsonObject> &pickerCatalogue()
{
    static const QList<QJsonObject> rows = [] {
        constexpr int kProducts = 10000;
        const QStringList words{"Green", "Black", "Tea",   "Coffee", "Rice",  "Sugar", "Soap",
                                "Milk",  "Oil",   "Dates", "Pen",    "Cable", "Bulb",  "Bag"};
        QList<QJsonObject> out;
        out.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            const QString name = words.at(i % words.size()) + ' ' +
                                 words.at((i * 7 + 3) % words.size()) + ' ' + QString::number(i);
            out.push_back(PickerCatalogue::normalizeProduct(QJsonObject{
                {"id", i + 1},
                {"name", name},
                {"sku", QStringLiteral("SKU-%1").arg(i, 5, 10, QChar('0'))},
                {"barcode", QStringLiteral("6150%1").arg(i, 9, 10, QChar('0'))},
                {"category", QJsonObject{{"id", 1 + i % 12}, {"name", words.at(i % 12)}}},
                {"uom", "pcs"},
                {"is_active", true},
                {"selling_price", QString::number(1.0 + (i % 500) * 0.25, 'f', 2)},
                {"last_purchase_cost", QString::number(0.5 + (i % 400) * 0.2, 'f', 2)},
                {"price_currency", "USD"}}));
        }
        return out;
    }();
    return rows;
}

} // namespace mirvanto::bench
