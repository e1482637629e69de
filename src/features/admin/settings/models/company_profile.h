#pragma once

#include "features/admin/settings/models/detail_item.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace mirvanto {

using BusinessDetailItem = DetailItem;

// The company profile as the settings page edits it: filled from the business row, scored,
// and written back as the body of the business update.
struct CompanyProfileValues
{
    QString name;
    QString phone1;
    QString phone2;
    QString phone3;
    QString phone4;
    QString address;
    QString email;
    QString website;
    std::optional<QString> country;
    std::optional<QString> area;
    QString language = QStringLiteral("somali");
    std::optional<QString> logoUrl;
    QByteArray logoBytes;
    std::optional<QString> logoFileName;

    // Refills every field from the business row; a picked logo is dropped. A relative logo path
    // is put under the API's origin (`apiBase`).
    void hydrate(const QJsonObject &business, const QUrl &apiBase);

    static const QStringList &countries();
    static QStringList areasOf(const std::optional<QString> &country);
    // The 17 language codes with their names, in order.
    static const QList<QPair<QString, QString>> &languages();
    static QString languageName(const QString &code);
    // The languages the business record keeps: "somali", "arabic" and "english".
    static bool isSavedLanguage(const QString &code);
    // What the edit form offers: the three kept languages and, when the profile holds another,
    // that one too, labelled as what a save keeps ("French (saved as English)").
    static QList<QPair<QString, QString>> languageChoices(const QString &current);

    QStringList currentAreas() const { return areasOf(country); }
    void setCountry(const std::optional<QString> &value);
    void setLanguage(const std::optional<QString> &code);

    int score() const;
    QString status() const { return statusOf(score()); }
    static QString statusOf(int score);
    QStringList missing() const;
    QString cardName() const;
    // The country and area that are set joined by ", "; empty when neither is.
    QString location() const;
    QList<BusinessDetailItem> detailItems() const;
    QList<BusinessDetailItem> contactItems() const;
    // The update body, keys in the server's order; blank optional fields as JSON null.
    QJsonObject body() const;

    // The value as trimmed text; empty or "null" gives the fallback.
    static QString shown(const QString &value, const QString &fallback = QStringLiteral("-"));
    static bool filled(const QString &value) { return !shown(value, QString()).isEmpty(); }
};

} // namespace mirvanto
