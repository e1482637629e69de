#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

// The page of a route whose screen is not built yet: the route's title, a line on what it
// opened with, and a way back (or out, on a role's home).
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // The route's own details ("Business 5, section overview").
        QString detail;
        // A role's home: offer "Logout", which ends on the public home.
        bool signOut = false;
    };

    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);
    PlaceholderPage(const QString &title, const Options &options, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> signOut();

    QString m_title;
    QString m_detail;
    TilloraButton *m_back = nullptr;
    TilloraButton *m_logout = nullptr;
};

} // namespace mirvanto
