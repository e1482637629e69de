#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace mirvanto {

class AppUpdateGate;
class Navigator;

// The root application: the one root navigator with every route of the program, opened at the
// first route, inside the app-update check.
class MirvantoApp : public QWidget
{
    Q_OBJECT
public:
    explicit MirvantoApp(QString initialRoute, QWidget *parent = nullptr);
    ~MirvantoApp() override;

    Navigator *navigator() const { return m_navigator; }
    AppUpdateGate *updateGate() const { return m_gate; }
    QString initialRoute() const { return m_initialRoute; }

    // The root navigator of the running application (rootNavigatorKey), or nullptr.
    static Navigator *rootNavigator();

private:
    QString m_initialRoute;
    Navigator *m_navigator = nullptr;
    AppUpdateGate *m_gate = nullptr;
};

} // namespace mirvanto
