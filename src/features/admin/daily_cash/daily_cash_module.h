#pragma once

#include "features/admin/sales/sales_access.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace mirvanto {

class Navigator;
class TilloraModuleFrame;

// The daily cash screen: its sidebar ("Sessions", "Session Closing", "Buckets", "Back Home"),
// a header with the section's title and the nested navigator with the section's page, all
// inside the sales access scope it is given (the admin workspace passes full access).
class DailyCashModule : public QWidget
{
    Q_OBJECT
public:
    DailyCashModule(SalesAccessPtr access, const QString &initialRoute, QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }
    TilloraModuleFrame *frame() const { return m_frame; }
    QString currentRoute() const { return m_route; }
    void go(const QString &route);

    static QString titleFor(const QString &route);

private:
    QWidget *generate(const QString &route);
    void rebuildChrome();

    QPointer<Navigator> m_navigator;
    TilloraModuleFrame *m_frame = nullptr;
    QString m_route;
};

// The factory of the admin route "/admin/sessions".
QWidget *createDailyCashModule(const QString &initialRoute = QString(), QWidget *parent = nullptr);

} // namespace mirvanto
