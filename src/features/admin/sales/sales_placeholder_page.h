#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace mirvanto {

// The page of a sales route whose screen is not built yet: the route's title, its name and the
// arguments it opened with.
class SalesPlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    SalesPlaceholderPage(const QString &title, const QString &route, const QVariantMap &args,
                         QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString route() const { return m_route; }
    QVariantMap arguments() const { return m_args; }

    // "saleId: 12, offlineClientId: offline-1", keys in order.
    static QString describe(const QVariantMap &args);

private:
    QString m_title;
    QString m_route;
    QVariantMap m_args;
};

} // namespace mirvanto
