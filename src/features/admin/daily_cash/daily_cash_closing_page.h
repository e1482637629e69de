#pragma once

#include "features/admin/daily_cash/daily_cash_count_list_page.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <QCoroTask>

class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

// The session closing page: the list of cash counts, and "New Session Closing" (for users who
// may count) that opens the cash count editor in a dialog. However the dialog closes, the list
// is built anew and loads again.
class DailyCashSessionClosingPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kExtendedFabWidth = 620;

    explicit DailyCashSessionClosingPage(QWidget *parent = nullptr);

    DailyCashCountListPage *countList() const { return m_list; }
    int rebuildCounter() const { return m_rebuild; }
    // Checks the right; opens the count editor and returns when its dialog closed.
    QCoro::Task<> openNewCountDialog();
    // The dialog's largest size for a screen size.
    static QSize dialogMaximum(const QSize &screen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildList();
    void placeFab();
    bool mayCount() const;

    int m_rebuild = 0;
    QVBoxLayout *m_column = nullptr;
    QPointer<DailyCashCountListPage> m_list;
    QPointer<TilloraButton> m_fab;
};

} // namespace mirvanto
