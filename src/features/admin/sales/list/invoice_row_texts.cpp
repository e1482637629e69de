/*
 * Turns the raw JSON of an invoice into the texts, colours and icon names of its row. Fields may
 * arrive under several names, so each reader looks through a list of keys in order of preference
 * and falls back to a placeholder or an empty string. The status functions share one rule: the
 * case of the code does not matter, and an unknown code counts as not approved. Nothing is stored
 * here; createdUser also reads the preferences for invoices not yet synced.
 */
#include "features/admin/sales/list/invoice_row_texts.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/list/sales_list_palette.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_initials_avatar.h"

#include <QDateTime>
#include <QRegularExpression>

namespace mirvanto {

// The fallback to the row's id is for a missing field only: a row with id 42 and no number shows
// INV#42.
QString InvoiceRowTexts::invoiceNumber(const QJsonObject &row)
{
    const QJsonValue v = lenient::firstPresent(row, {"invoice_no", "invoiceNo"});
    if (!v.isUndefined()) return lenient::textForm(v);
    return QStringLiteral("INV#%1").arg(SalesListRows::asInt(row.value(QStringLiteral("id"))));
}

// Cuts or converts to yyyy-MM-dd, preferring the issue date to the creation date.
QString InvoiceRowTexts::pickDate(const QJsonObject &row)
{
    const QString text = lenient::textForm(
        lenient::firstPresent(row, {"issue_date", "issueDate", "created_at", "createdAt"}));
    if (text.isEmpty()) return QStringLiteral("-");
    // Ten characters or more are taken to start with the date and are not parsed:
    // "2024-03-05T10:20:00" becomes "2024-03-05". No time zone is applied, so the day is the one
    // written in the row.
    if (text.size() >= 10) return text.left(10);
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (dt.isValid()) return dt.toString(QStringLiteral("yyyy-MM-dd"));
    QDate d = QDate::fromString(text, Qt::ISODate);
    // Covers the compact form: "20240305" becomes "2024-03-05". Text that no format fits is
    // returned as it came.
    if (!d.isValid()) d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    return text;
}

QString InvoiceRowTexts::customerName(const QJsonObject &row)
{
    const QJsonValue v =
        lenient::firstPresent(row, {"customer_name", "customerName", "customer_display"});
    return v.isUndefined() ? QStringLiteral("-") : lenient::textForm(v);
}

// A blank phone counts as missing, unlike the name above, which gets the dash only when no field
// is there. The text itself is returned untrimmed.
QString InvoiceRowTexts::customerPhone(const QJsonObject &row)
{
    const QJsonValue v = lenient::firstPresent(
        row, {"customer_phone", "customerPhone", "phone", "customer_mobile", "customerMobile"});
    const QString text = lenient::textForm(v);
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

// Uses the first and last words: "north river shop" gives "NS" and "shop" gives "S". The dash that
// customerName returns for a missing name gives "?", so the two placeholders must stay in step.
QString InvoiceRowTexts::customerInitials(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("-")) return QStringLiteral("?");
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = trimmed.split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = tilloraLeadingGraphemes(parts.first(), 1);
    // Taken by grapheme and not by QChar, since one visible letter can be made of several code
    // units.
    if (parts.size() >= 2) out += tilloraLeadingGraphemes(parts.last(), 1);
    return out.toUpper();
}

// Empty when the row has no picture.
QString InvoiceRowTexts::customerAvatarUrl(const QJsonObject &row)
{
    const QJsonValue v =
        lenient::firstPresent(row, {"customer_avatar_url", "avatar_url", "profile_thumbnail_url",
                                    "profile_image_url", "profile_image"});
    return lenient::textForm(v).trimmed();
}

// Tries the sources from best to weakest: a ready name, the signed-in user for an unsynced
// invoice, a name inside the created_by object, and last a number such as "User #7". An id below 1
// gives a dash.
QString InvoiceRowTexts::createdUser(const QJsonObject &row)
{
    const QJsonValue named =
        lenient::firstPresent(row, {"created_by_name", "createdByName", "created_user",
                                    "createdUser", "created_by_display", "createdByDisplay"});
    const QString namedText = lenient::textForm(named);
    if (!namedText.trimmed().isEmpty()) return namedText;
    const QJsonValue by = lenient::firstPresent(row, {"created_by", "createdBy"});
    // An invoice waiting on this device for its push was made here, by the cashier signed in.
    if ((by.isUndefined() || by.isNull()) &&
        row.value(QStringLiteral("offline_pending_sync")).toBool()) {
        // The full name is preferred to the username. If both are blank the code goes on to the id
        // check below.
        for (const char *key : {"full_name", "username"}) {
            const QString name =
                PreferencesStore::getString(QLatin1String(key)).value_or(QString()).trimmed();
            if (!name.isEmpty()) return name;
        }
    }
    if (by.isObject()) {
        const QJsonObject user = by.toObject();
        const QString name = lenient::textForm(
            lenient::firstPresent(user, {"full_name", "username", "email", "name"}));
        if (!name.trimmed().isEmpty()) return name;
        const qint64 id = SalesListRows::asInt(user.value(QStringLiteral("id")));
        return id > 0 ? QStringLiteral("User #%1").arg(id) : QStringLiteral("-");
    }
    const qint64 id = SalesListRows::asInt(by);
    return id >= 1 ? QStringLiteral("User #%1").arg(id) : QStringLiteral("-");
}

// An empty or unknown code is shown as not approved, so a new status needs its own case here, in
// statusTone and in statusIcon.
QString InvoiceRowTexts::statusLabel(const QString &status)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("APPROVED")) return QStringLiteral("Approved");
    if (s == QStringLiteral("DRAFT")) return QStringLiteral("Draft");
    if (s == QStringLiteral("PENDING_SYNC")) return QStringLiteral("Pending Sync");
    if (s == QStringLiteral("CANCELLED")) return QStringLiteral("Cancelled");
    return QStringLiteral("Not Approved");
}

// PENDING_SYNC has no case here and shares the tone of not approved, though its label and icon are
// its own.
QColor InvoiceRowTexts::statusTone(const QString &status, const QColor &accent)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("APPROVED")) return sales_list_palette::approved();
    if (s == QStringLiteral("DRAFT")) return accent;
    if (s == QStringLiteral("CANCELLED")) return sales_list_palette::cancelled();
    return sales_list_palette::notApproved();
}

QString InvoiceRowTexts::statusIcon(const QString &status)
{
    const QString s = status.toUpper();
    if (s == QStringLiteral("APPROVED")) return QStringLiteral("verified");
    if (s == QStringLiteral("DRAFT")) return QStringLiteral("schedule");
    if (s == QStringLiteral("PENDING_SYNC")) return QStringLiteral("sync");
    if (s == QStringLiteral("CANCELLED")) return QStringLiteral("highlight_off");
    return QStringLiteral("info_outline");
}

} // namespace mirvanto
