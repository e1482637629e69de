#pragma once

#include "features/admin/notifications/tillora_notification.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

// The rules that give every notification its icon, colour, type label, detail rows and the
// actions it offers (where a tap on it can lead).
namespace mirvanto::notification_rules {

// The time format of the inbox ("Mar 5, 3:07 PM") and the date format of dates ("Mar 5, 2026").
QString formatTime(const QDateTime &time);
QString formatDate(const QDate &date);

// A metadata value's text trimmed; none when missing, null or blank.
std::optional<QString> metadataText(const TilloraNotification &n, const QString &key);
// An integer unchanged, another number truncated, a text parsed as a whole number; none when
// missing or unparsable.
std::optional<qint64> metadataInt(const TilloraNotification &n, const QString &key);

// The icon-font name of the notification's kind.
QString iconName(const TilloraNotification &n);
// The colour of its kind; the active palette's primary when nothing else matches.
QColor color(const TilloraNotification &n);
QString typeLabel(const TilloraNotification &n);

// One action button of the notification's sheet: a route to open with its arguments.
struct Action
{
    QString label;
    QString icon;
    QString routeName;
    QVariantMap arguments; // empty: the route opens without arguments

    bool operator==(const Action &other) const = default;
};

// Which workspace the signed-in user's routes live in.
enum class Workspace {
    none,     // no usable workspace (signed out, operator): no route is offered
    admin,    // "/admin/..."
    employee, // "/employee/..."
};

struct RouteContext
{
    Workspace workspace = Workspace::none;
    // The session's business, handed to the payments page of the sales module.
    std::optional<qint64> businessId;

    // The signed-in session's workspace (by its role) and business id.
    static RouteContext current();
};

// The actions as the admin workspace offers them, in order.
QList<Action> adminActions(const TilloraNotification &n, std::optional<qint64> businessId = {});
// The actions for a workspace: the admin ones, or those of them the employee workspace has a
// page for (moved onto "/employee/..."), or none.
QList<Action> actions(const TilloraNotification &n, const RouteContext &context);

// Whether the sheet offers "Set due date": an overdue or due-today invoice with a sale id.
bool canRescheduleInvoice(const TilloraNotification &n);

// The detail rows (label, value), in order, each only when it has a value.
QList<QPair<QString, QString>> details(const TilloraNotification &n);

} // namespace mirvanto::notification_rules
