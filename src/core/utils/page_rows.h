#pragma once

#include <QJsonArray>
#include <QJsonValue>

namespace mirvanto::lenient {

// A page holds at most the rows it asked for, however many the server sent (a server that
// ignores the page size sends them all). No bound when pageSize < 1.

// The first `pageSize` rows.
QJsonArray pageRows(const QJsonArray &rows, int pageSize);
// A list reply with its rows (a bare list, or a page object's "results" and "data" lists) cut
// to `pageSize`, for readers that take the whole reply; anything else in it stays as it was.
QJsonValue withPageRows(const QJsonValue &reply, int pageSize);

} // namespace mirvanto::lenient
