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
    // The rights of every page below change at once.
    void setAccess(SalesAccessPtr access);
    SalesAccessScope *scope() const { return m_scope; }

    static QString titleFor(const QString &route);

private:
    QWidget *generate(const QString &route);
    void rebuildChrome();

    QPointer<Navigator> m_navigator;
    TilloraModuleFrame *m_frame = nullptr;
    SalesAccessScope *m_scope = nullptr;
    QString m_route;
};

// The factory of the admin route "/admin/sessions": the owner holds every right; other admitted
// roles approve counts only with the approval right of their own permission snapshot.
QWidget *createDailyCashModule(const QString &initialRoute = QString(), QWidget *parent = nullptr);

} // namespace mirvanto
