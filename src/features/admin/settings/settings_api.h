#pragma once

#include "features/admin/settings/models/settings_values.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>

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

    // The text of a failure: "detail", else every field as "key: value" joined by " | ", else
    // the failure's own words, else "Network request failed.".
    static QString message(std::exception_ptr error);
};

} // namespace mirvanto
