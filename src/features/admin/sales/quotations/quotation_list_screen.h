#pragma once

#include "core/utils/load_serial.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class QuotationListSummaries;
class TilloraButton;
class TilloraLoadingBar;
class TilloraTextField;

// The business's quotations, loaded in one request (narrowed by a search text) and paged here,
// 20 to a page: summary cards, a table and a pager on wide windows; a summary strip, a compact
// list and a pinned pager on narrow ones. Each row opens in the editor, downloads as PDF or
// PNG, and a draft can be deleted. Of overlapping loads only the latest one shows.
class QuotationListScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit QuotationListScreen(QWidget *parent = nullptr);
    ~QuotationListScreen() override;

    QCoro::Task<> fetch();
    QCoro::Task<> loadBusinessSettings();
    void goToPage(int page);
    QCoro::Task<> openEditor(std::optional<QJsonObject> row = std::nullopt);
    QCoro::Task<> confirmDelete(QJsonObject row);

    int totalPages() const;
    int pageStartIndex() const;
    int pageEndIndex() const;
    QList<QJsonObject> pagedRows() const;
    // The page numbers the pager shows.
    QList<int> pageWindow() const;
    QString pagerText() const;

    const QList<QJsonObject> &rows() const { return m_rows; }
    int currentPage() const { return m_page; }
    bool isLoading() const { return m_loading; }
    QString baseCurrency() const { return m_base; }
    std::optional<QString> loadError() const { return m_loadError; }
    QStringList enabledCurrencies() const { return m_enabled; }
    TilloraTextField *searchField() const { return m_search; }
    bool isNarrow() const;
    // Redraws now instead of after the current event (tests).
    void redrawNow();

    static QString customerName(const QJsonObject &row);
    static QString quotationInitials(const QJsonObject &row);
    static QString statusLabel(const QString &status);
    static QColor statusTone(const QString &status, const QColor &primary);
    static bool isDraftStatus(const QString &status);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRedraw();
    void redraw();
    QuotationListSummaries summaries() const;
    QWidget *buildSummaryCards(bool narrow);
    QWidget *buildTable();
    QWidget *buildList();
    QWidget *buildPager();
    QWidget *actionsMenu(const QJsonObject &row, QWidget *parent);
    QWidget *statusBadge(const QString &status, QWidget *parent);
    // Where the floating "New Quotation" stands: its size, its gaps to the right and bottom
    // edges, and its label, by the window's size.
    struct NewButtonPlace
    {
        QSize size;
        int right = 36;
        int bottom = 18;
        QString label = QStringLiteral("New Quotation");
    };
    NewButtonPlace newButtonPlace() const;
    void placeNewButton();

    QList<QJsonObject> m_rows;
    int m_page = 1;
    bool m_loading = true;
    std::optional<QString> m_loadError; // the last load failed
    bool m_redrawPending = false;
    QString m_base; // blank until read: the summaries then take the device's last-read base
    QStringList m_enabled;
    LoadSerial m_loads;
    TilloraTextField *m_search = nullptr;
    TilloraLoadingBar *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_pinnedPager = nullptr;
    QVBoxLayout *m_pinnedBox = nullptr;
    TilloraButton *m_new = nullptr;
};

} // namespace mirvanto
