#pragma once

#include "core/utils/load_serial.h"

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
class EmployeesListTab : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeesListTab(QWidget *parent = nullptr);

    static constexpr int kWideCardWidth = 720;

    bool isLoading() const { return m_loading; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    std::optional<QString> loadError() const { return m_error; }
    bool isBusy(qint64 id) const { return m_busy.contains(id); }

    QCoro::Task<> reload();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *card(const QJsonObject &row, int index, QWidget *parent);
    QCoro::Task<> switchActive(qint64 id, QString name, bool on);
    QCoro::Task<> switchLogin(qint64 id, QString name, bool on);
    QCoro::Task<> withRowBusy(qint64 id, QString title, QString message,
                              std::function<QCoro::Task<>()> action);
    QCoro::Task<> deleteRow(qint64 id, QString name);

    bool m_loading = false;
    bool m_wide = false;
    QList<QJsonObject> m_rows;
    std::optional<QString> m_error; // the last load's failure, shown with Retry
    QSet<qint64> m_busy;
    LoadSerial m_loads;
    QScrollArea *m_scroll = nullptr;
};

} // namespace mirvanto
