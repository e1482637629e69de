#pragma once

#include "features/admin/sales/list/sales_list_figures.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>

namespace mirvanto {

// The summary above the invoices. Wide: a row of three metric cards (total, paid, outstanding,
// the first with the sparkline) and a row of mini cards (invoice count, one card per currency,
// session, last updated). Narrow: four small tiles sharing the width, in one row where four fit
// and in two rows of two otherwise, so nothing scrolls sideways.
class InvoiceSummaryCards : public QWidget
{
    Q_OBJECT
public:
    struct Data
    {
        InvoiceListSummary summary;
        TilloraCurrencyDisplayData display;
        QColor accent;
        QString sessionLabel;
        QString lastUpdatedLabel;
        bool windowCompact = false;
    };

    // One card of a row.
    struct Card
    {
        QString label;
        QString value;
        QString icon;
        QColor color;
        QString watermark;
        bool sparkline = false;
    };

    explicit InvoiceSummaryCards(QWidget *parent = nullptr);

    void setNarrow(bool narrow);
    bool isNarrow() const { return m_narrow; }
    void setData(const Data &data);
    const QList<Card> &metricCards() const { return m_metric; }
    const QList<Card> &miniCards() const { return m_mini; }

    // The columns of a row of n cards in a width W with gap g, smallest card m and at most k
    // columns; every card is (W - (c - 1) g) / c wide.
    static int rowColumns(double width, double gap, double minCard, int maxColumns, int cards);
    // "-" without a session above 0, else its id.
    static QString sessionMetricLabel(std::optional<qint64> sessionId);
    // "Just now", "12m ago", "3h ago", else the day.
    static QString lastUpdatedLabel(std::optional<QDateTime> at, const QDateTime &now);
    // The narrow tiles: their height, smallest width and gap; columns (4 or 2) and the
    // strip's height for a width.
    static constexpr int kTileHeight = 58;
    static constexpr int kTileMinWidth = 120;
    static constexpr int kTileGap = 4;
    static int narrowColumns(int width);
    static int narrowHeight(int width);
    // Compact window: narrower than 1280 or lower than 820.
    static bool isCompactWindow(const QSize &window);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void place(int width);

    Data m_data;
    bool m_narrow = false;
    QList<Card> m_metric;
    QList<Card> m_mini;
    QList<QWidget *> m_metricWidgets;
    QList<QWidget *> m_miniWidgets;
    QWidget *m_strip = nullptr;
    int m_stripColumns = 0;
};

} // namespace mirvanto
