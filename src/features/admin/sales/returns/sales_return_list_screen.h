#pragma once

#include "core/utils/load_serial.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraDateRangeField;

// The sales returns of a date range (the current month at first), 20 to a page: a table on wide
// windows and cards on narrow ones. A draft is approved (one at a time) or deleted from its
// row; any row opens in the return editor; the create button turns an approved invoice into a
// new draft return. Of overlapping loads only the latest one shows.
class SalesReturnListScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit SalesReturnListScreen(QWidget *parent = nullptr);
    ~SalesReturnListScreen() override;

    QCoro::Task<> fetch();
    void setRange(QDate from, QDate to);
    void resetToCurrentMonth();
    QCoro::Task<> approveReturn(QJsonObject row);
    QCoro::Task<> deleteReturn(QJsonObject row);
    QCoro::Task<> openReturn(QJsonObject row);
    QCoro::Task<> createReturn();
    void goToPage(int page);

    QDate dateFrom() const { return m_from; }
    QDate dateTo() const { return m_to; }
    bool rangeIsCurrentMonth() const;
    const QList<QJsonObject> &rows() const { return m_rows; }
    QList<QJsonObject> pagedRows() const;
    int currentPage() const { return m_page; }
    int totalPages() const;
    bool isLoading() const { return m_loading; }
    std::optional<qint64> approvingId() const { return m_approvingId; }
    bool isNarrow() const;
    // Redraws now instead of after the current event (tests).
    void redrawNow();

    // Tests: today's date (none: the clock).
    static void setTodayForTests(std::optional<QDate> today);

Q_SIGNALS:
    // An approval has been sent for the return `id`; approvingId() holds it until it ends.
    void approvalStarted(qint64 id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRedraw();
    void redraw();
    QWidget *failurePanel(QWidget *parent);
    QWidget *buildTable();
    QWidget *buildCards();
    QWidget *buildPager();
    QWidget *actionCell(const QJsonObject &row, QWidget *parent);
    QWidget *statusPill(const QString &status, QWidget *parent);
    void placeCreateButton();

    bool m_loading = false;
    std::optional<QString> m_loadError; // the last load failed
    std::optional<qint64> m_approvingId;
    bool m_confirming = false;
    bool m_creating = false;
    QList<QJsonObject> m_rows;
    QDate m_from;
    QDate m_to;
    int m_page = 1;
    bool m_redrawPending = false;
    LoadSerial m_loads;
    QLabel *m_title = nullptr;
    TilloraDateRangeField *m_range = nullptr;
    TilloraButton *m_thisMonth = nullptr;
    QScrollArea *m_scroll = nullptr;
    TilloraButton *m_create = nullptr;
};

} // namespace mirvanto
