#pragma once

#include "features/admin/employees/models/employee_row_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The REST client of "hr/employees/" and the account checks that go with creating an
// employee. Every failure is the HTTP client's HttpFailure; replies come back as they are
// (JSON values), and the readers in models/employee_rows.h make rows of them.
class EmployeesApi
{
public:
    EmployeesApi() = delete;

    static constexpr int kFetchAllPageSize = 500;
    static constexpr int kFetchAllMaxRequests = 40;

    // GET "hr/employees/" (one reply: a list or a page object).
    static QCoro::Task<QJsonValue> list(QUrlQuery query = {});
    // The rows of GET "hr/employees/" with `query`, as employeeRowsOf reads them (a reply
    // without a list, or a row without a valid id, fails). The reply is parsed off the GUI
    // thread, and screens that ask for the same list while it travels share one request and
    // one copy of its rows (kept as EmployeeRowList keeps them).
    static QCoro::Task<EmployeeRowList> rows(QUrlQuery query = {});
    // Every page of the list, following "next" (moved onto the API's address) for at most
    // kFetchAllMaxRequests requests and stopping at a link already asked for.
    static QCoro::Task<QList<QJsonObject>> fetchAll(QUrlQuery query = {});

    // Row actions (POST without a body, DELETE).
    static QCoro::Task<> activate(qint64 id);
    static QCoro::Task<> suspend(qint64 id);
    static QCoro::Task<> enableLogin(qint64 id);
    static QCoro::Task<> disableLogin(qint64 id);
    static QCoro::Task<> remove(qint64 id);

    // POST {id}/set-password/ {"new_password"}.
    static QCoro::Task<> setPassword(qint64 id, QString newPassword);

    // The access rule and the temporary block.
    static QCoro::Task<QJsonValue> accessRule(qint64 id);
    static QCoro::Task<> saveAccessRule(qint64 id, QJsonObject body);
    static QCoro::Task<> blockUntil(qint64 id, QString blockedUntil, QString reason);
    static QCoro::Task<> unblock(qint64 id);
    // The weekly windows.
    static QCoro::Task<> replaceShifts(qint64 id, QJsonArray windows);
    static QCoro::Task<> clearShifts(qint64 id);

    // POST "hr/employees/" with the new employee; the reply as it came.
    static QCoro::Task<QJsonValue> create(QJsonObject body);
    // PATCH {id}/ (a branch, say); the reply as it came.
    static QCoro::Task<QJsonValue> update(qint64 id, QJsonObject body);

    // "accounts/check-username/" and "accounts/check-email/": true only for {"available": true}.
    static QCoro::Task<bool> usernameAvailable(QString username);
    static QCoro::Task<bool> emailAvailable(QString email);

    // "permissions/catalog/", {id}/permissions/ and its PATCH (codes sorted, "role" when set).
    static QCoro::Task<QJsonValue> permissionCatalog();
    static QCoro::Task<QJsonValue> permissions(qint64 id);
    static QCoro::Task<QJsonValue> savePermissions(qint64 id, QStringList codes,
                                                   std::optional<QString> role);
    // PATCH {id}/permissions/ with {"role"} alone: the server gives the role's own codes.
    static QCoro::Task<QJsonValue> setRole(qint64 id, QString role);

    // The body savePermissions sends.
    static QJsonObject permissionsBody(QStringList codes, const std::optional<QString> &role);
    // "12/access-rule/" and the like: the id as one path segment, then the rest.
    static QString itemPath(qint64 id, const QString &rest = {});
};

} // namespace mirvanto
