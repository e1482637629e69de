#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;
class TilloraLoadFailurePanel;

// One customer's invoices, by default only those not fully paid, as a paged table with a page
// size of 10 to 50 and a CSV export.
class CustomerInvoicesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerInvoicesPanel(QJsonObject customer, QWidget *parent = nullptr);

    QCoro::Task<> fetch();
    void setOnlyUnpaid(bool on);
    void setPageSize(int size);
    void goToPage(int page);
    QCoro::Task<> exportCsv();

    bool onlyUnpaid() const { return m_onlyUnpaid; }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    int count() const { return m_count; }
    int pages() const;
    const QList<QJsonObject> &rows() const { return m_rows; }

    // The reply read strictly: an object whose "count" is an integer and whose "results" are
    // objects; anything else throws.
    static std::pair<int, QList<QJsonObject>> readReply(const QJsonValue &reply);
    // The tone of a status chip.
    static QColor statusTone(const QString &status);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeToolbar();
    void stretchTable();
    void render();

    QJsonObject m_customer;
    bool m_loading = false;
    // The last load failed (the rows shown, if any, are from before).
    bool m_failed = false;
    bool m_onlyUnpaid = true;
    int m_page = 1;
    int m_pageSize = 20;
    int m_count = 0;
    QList<QJsonObject> m_rows;
    int m_serial = 0;

    QCheckBox *m_unpaid = nullptr;
    QLabel *m_heading = nullptr;
    TilloraButton *m_export = nullptr;
    QGridLayout *m_toolbar = nullptr;
    std::optional<bool> m_toolbarNarrow;
    TilloraButton *m_sizes = nullptr;
    QStackedWidget *m_body = nullptr;
    TilloraLoadFailurePanel *m_failure = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_pager = nullptr;
    QLabel *m_pagerText = nullptr;
    QLabel *m_pageText = nullptr;
    TilloraIconButton *m_first = nullptr;
    TilloraIconButton *m_prev = nullptr;
    TilloraIconButton *m_next = nullptr;
    TilloraIconButton *m_last = nullptr;
};

} // namespace mirvanto
