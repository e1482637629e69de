#pragma once

#include "features/admin/settings/models/session_shift.h"
#include "features/admin/settings/models/settings_values.h"

#include <QByteArray>

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>

namespace mirvanto {

// The settings page's REST client: the company row, the business settings object and the
// warehouse and money-account choices. Failures are the HTTP client's; message() words them.
class SettingsApi
{
public:
    SettingsApi() = delete;

    static constexpr int kOptionsPageSize = 500;

    // The first row of "businesses/"; fails with "No business is assigned to this account."
    // when there is none.
    static QCoro::Task<QJsonObject> business();
    static QCoro::Task<QJsonObject> settings();
    static QCoro::Task<QJsonObject> patchSettings(QJsonObject body);
    static QCoro::Task<QList<SettingsOption>> warehouses();
    static QCoro::Task<QList<SettingsOption>> accounts();

    // The company row: PATCH "businesses/{id}/" as JSON (nulls kept), and the logo alone as a
    // multipart upload ("business-logo.jpg" when the pick had no name).
    static QCoro::Task<QJsonObject> patchBusiness(qint64 id, QJsonObject body);
    static QCoro::Task<QJsonObject> uploadBusinessLogo(qint64 id, QByteArray bytes,
                                                       QString fileName);

    // The encrypted backup as the server makes it.
    static QCoro::Task<QByteArray> downloadBackup();
    static constexpr int kRestoreReceiveMs = 3600 * 1000;
    static constexpr int kRestoreSendMs = 600 * 1000;
    // Sends a backup file back with the owner's password (as typed) under "owner_password" and
    // "password". `onSendProgress` is told the bytes sent so far and the body's size.
    static QCoro::Task<QJsonObject>
    restoreBackup(QByteArray bytes, QString fileName, QString password,
                  std::function<void(qint64 sent, qint64 total)> onSendProgress = {});

    // Session shifts: every shift, active or not (a reply that is no list fails), and writes.
    static QCoro::Task<QList<SessionShift>> shifts();
    static QCoro::Task<> createShift(QJsonObject body);
    static QCoro::Task<> updateShift(qint64 id, QJsonObject body);

    // The text of a failure: "detail", else every field as "key: value" joined by " | ", else
    // the failure's own words, else "Network request failed.".
    static QString message(std::exception_ptr error);
};

} // namespace mirvanto
