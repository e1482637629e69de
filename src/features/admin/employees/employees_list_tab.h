#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/employees/models/employee_row_list.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;

namespace mirvanto {

// The "Employee List" section: one card per employee with switches for "Active" and "Login"
// and a delete button, each asking first. Refresh (button, F5) reloads; the newest load wins.
// The cards come in pages of kPageSize, so a list of any length opens at once; a page's first
// kCardsPerTurn cards (a window's worth) are made at once and the rest kLaterCardsPerTurn an
// event-loop turn.
class EmployeesListTab : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeesListTab(QWidget *parent = nullptr);

    static constexpr int kWideCardWidth = 720;
    static constexpr int kPageSize = 50;
    static constexpr int kCardsPerTurn = 12;
    static constexpr int kLaterCardsPerTurn = 2;

    bool isLoading() const { return m_loading; }
    const EmployeeRowList &rows() const { return m_rows; }
    std::optional<QString> loadError() const { return m_error; }
    bool isBusy(qint64 id) const { return m_busy.contains(id); }
    // The page shown, from 0, and how many there are (at least one).
    int page() const { return m_page; }
    int pageCount() const;
    void showPage(int page);

    QCoro::Task<> reload();
    // Shows these rows as a good load would (the first page when `fromStart`).
    void showRows(EmployeeRowList rows, bool fromStart = false);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *card(const QJsonObject &row, int index, QWidget *parent);
    void addCards(QWidget *body, int from, int end);
    QWidget *pager(int first, int end, QWidget *parent);
    QCoro::Task<> switchActive(qint64 id, QString name, bool on);
    QCoro::Task<> switchLogin(qint64 id, QString name, bool on);
    QCoro::Task<> withRowBusy(qint64 id, QString title, QString message,
                              std::function<QCoro::Task<>()> action);
    QCoro::Task<> deleteRow(qint64 id, QString name);

    bool m_loading = false;
    bool m_wide = false;
    int m_page = 0;
    EmployeeRowList m_rows;
    std::optional<QString> m_error; // the last load's failure, shown with Retry
    QSet<qint64> m_busy;
    LoadSerial m_loads;
    QScrollArea *m_scroll = nullptr;
};

} // namespace mirvanto
