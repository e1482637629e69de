#pragma once

#include "core/utils/load_serial.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace mirvanto {

// What one load of an inventory list gave: the ticket it ran under and the reply, none when the
// request failed.
template <typename T> struct InventoryLoaded
{
    int ticket = 0;
    std::optional<T> value;
};

// The one way an inventory list page loads: the load takes a ticket of `tickets`, marks the page
// `loading`, clears its last `error` and shows that (`show`), then awaits the request that
// `request` makes. When the request fails while the page lives and the load is still the newest,
// `error` takes the failure's text. The caller checks the page and the ticket before it keeps
// the reply, and ends the load its own way.
template <typename T>
QCoro::Task<InventoryLoaded<T>>
runInventoryLoad(QObject *page, LoadSerial &tickets, bool &loading, std::optional<QString> &error,
                 std::function<void()> show, std::function<QCoro::Task<T>()> request,
                 std::function<QString(std::exception_ptr)> failureText)
{
    QPointer<QObject> self(page);
    InventoryLoaded<T> out;
    out.ticket = tickets.next();
    loading = true;
    error.reset();
    show();
    try {
        QCoro::Task<T> asking = request();
        out.value = co_await std::move(asking);
    } catch (...) {
        if (self && tickets.isCurrent(out.ticket)) error = failureText(std::current_exception());
    }
    co_return out;
}

// The first load of a list filtered by warehouse: the warehouses are read as runInventoryLoad
// reads a list; when they fail, the load ends and `show` shows the failure. Otherwise `keep`
// takes them and, while the load is still the newest, `list` loads the list itself.
inline QCoro::Task<> runWarehousesThenList(QObject *page, LoadSerial &tickets, bool &loading,
                                           std::optional<QString> &error,
                                           std::function<void()> show,
                                           std::function<QCoro::Task<QList<QJsonObject>>()> request,
                                           std::function<QString(std::exception_ptr)> failureText,
                                           std::function<void(QList<QJsonObject>)> keep,
                                           std::function<QCoro::Task<>()> list)
{
    QPointer<QObject> self(page);
    QCoro::Task<InventoryLoaded<QList<QJsonObject>>> reading = runInventoryLoad<QList<QJsonObject>>(
        page, tickets, loading, error, show, std::move(request), std::move(failureText));
    InventoryLoaded<QList<QJsonObject>> warehouses = co_await std::move(reading);
    if (!self) co_return;
    if (!warehouses.value) {
        if (!tickets.isCurrent(warehouses.ticket)) co_return;
        loading = false;
        show();
        co_return;
    }
    keep(std::move(*warehouses.value));
    if (!self || !tickets.isCurrent(warehouses.ticket)) co_return;
    QCoro::Task<> first = list();
    co_await std::move(first);
}

} // namespace mirvanto
