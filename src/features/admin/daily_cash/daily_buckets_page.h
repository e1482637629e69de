#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;

namespace mirvanto {

class TilloraButton;
class TilloraLoadingBar;

// The cash buckets of the business: filtered, searched and sorted cards, with a dialog to create
// or edit one, and deactivate / restore from each card's menu.
class DailyBucketsPage : public QWidget
{
    Q_OBJECT
public:
    explicit DailyBucketsPage(QWidget *parent = nullptr);

    const QList<QJsonObject> &buckets() const { return m_buckets; }
    const QList<QJsonObject> &accounts() const { return m_accounts; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    QList<QJsonObject> filtered() const;

    void setSearch(const QString &text);
    void setCurrencyFilter(const QString &filter);
    void setStatusFilter(const QString &filter);
    void setSortAscending(bool ascending);

    QCoro::Task<> loadAll();
    QCoro::Task<> openForm(std::optional<QJsonObject> bucket);
    QCoro::Task<> deactivate(QJsonObject bucket);
    QCoro::Task<> restore(QJsonObject bucket);

    // "—" when the bucket has no account or it is not among the loaded ones.
    QString accountName(const QJsonObject &bucket) const;
    static bool isActive(const QJsonObject &bucket);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> openFilterSheet();
    void rebuildCards();
    void placeFab();
    QWidget *cardFor(const QJsonObject &bucket, QWidget *parent);
    void snack(const QString &text);

    QList<QJsonObject> m_buckets;
    QList<QJsonObject> m_accounts;
    // The business's enabled currencies, the base first; empty until the settings are read.
    QStringList m_currencies;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QString> m_loadError;
    QString m_search;
    QString m_currencyFilter = QStringLiteral("ALL");
    QString m_statusFilter = QStringLiteral("ACTIVE");
    bool m_ascending = true;
    bool m_narrow = false;

    QWidget *m_narrowHeader = nullptr;
    QWidget *m_filterBar = nullptr;
    QLineEdit *m_searchField = nullptr;
    QComboBox *m_currencyBox = nullptr;
    QComboBox *m_statusBox = nullptr;
    TilloraButton *m_sortButton = nullptr;
    TilloraLoadingBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_message = nullptr;
    TilloraButton *m_fab = nullptr;
    TilloraButton *m_retry = nullptr;
};

} // namespace mirvanto
