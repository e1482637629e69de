#pragma once

#include <QJsonObject>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace mirvanto::plans_created {

// A create sent once speaks in JSON records; a form that needs the typed record the create or its
// read-back got (the task form hands it to the report) keeps it here.
template <typename Item> using Slot = std::shared_ptr<std::optional<Item>>;

// Runs `send` (a create) and keeps what it made in `slot`, when one is given. `send` is held by
// value in this frame: whatever it captures lives as long as the request, which may outlast its
// caller's wait.
template <typename Item, typename Send>
QCoro::Task<QJsonObject> keepMade(Send send, Slot<Item> slot = {})
{
    QCoro::Task<Item> sending = send();
    Item made = co_await std::move(sending);
    if (slot) *slot = std::move(made);
    co_return QJsonObject{};
}

// Runs `find` (the read-back) and keeps the record it found, if any, in `slot` when one is given.
template <typename Item, typename Find>
QCoro::Task<std::optional<QJsonObject>> keepFound(Find find, Slot<Item> slot = {})
{
    QCoro::Task<std::optional<Item>> reading = find();
    std::optional<Item> found = co_await std::move(reading);
    if (!found) co_return std::nullopt;
    if (slot) *slot = std::move(found);
    co_return QJsonObject{};
}

} // namespace mirvanto::plans_created
