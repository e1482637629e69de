/*
 * Shows the totals of the invoice list, as two rows of cards on a wide page or a strip of four
 * tiles on a narrow one. setData turns the summary into card descriptions, rebuild replaces the
 * child widgets with new ones, and place gives them their positions and fixes the height of the
 * whole. A resize goes straight to place, which calls rebuild only if the tiles need another
 * number of columns. The wide cards have no layout object: heightForWidth and place compute the
 * same grid separately and must agree.
 */
#include "features/admin/sales/list/invoice_summary_cards.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/list/invoice_sparkline.h"
#include "features/admin/sales/list/sales_list_palette.h"
#include "shared/ui/tillora_icons.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

namespace mirvanto {

namespace {

// One card: an icon bubble, the label above the value, a faint watermark or the sparkline.
class SummaryCard : public QWidget
{
public:
    SummaryCard(const InvoiceSummaryCards::Card &card, bool metric, bool compact, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
        , m_metric(metric)
        , m_compact(compact)
    {
        setObjectName(metric ? QStringLiteral("metricCard") : QStringLiteral("miniCard"));
        setAccessibleName(card.label);
        if (card.sparkline) {
            m_spark = new InvoiceSparkline(card.color, this);
        }
    }
    // The same four heights are written out in heightForWidth and place, so a change has to be
    // made in all three.
    int cardHeight() const { return m_metric ? (m_compact ? 102 : 122) : (m_compact ? 84 : 108); }
    const InvoiceSummaryCards::Card &card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Sits in the lower right corner, 10 pixels from the side and 8 from the bottom. The
        // value's width in paintEvent is cut by 100 to stay clear of it.
        if (m_spark) m_spark->setGeometry(width() - 110, height() - 44, 100, 36);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one pixel border on pixel centres, which keeps it sharp
        // with antialiasing.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(OperationsThemeColors::operationsBorder());
        p.setBrush(OperationsThemeColors::operationsSurface());
        p.drawRoundedRect(box, 10, 10);
        // A 5% tint laid over the surface colour, so the card takes on its colour in any theme.
        // The watermark, bubble and texts follow and lie on top of it.
        QColor wash = m_card.color;
        wash.setAlphaF(0.05);
        p.setBrush(wash);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, 10, 10);
        if (!m_card.watermark.isEmpty()) {
            QColor faint = m_card.color;
            faint.setAlphaF(0.12);
            const int size = m_metric ? 56 : 40;
            p.drawPixmap(QRect(width() - size - 8, height() - size - 4, size, size),
                         TilloraIcons::pixmap(m_card.watermark, faint, size));
        }
        const int bubble = m_metric ? (m_compact ? 34 : 40) : (m_compact ? 28 : 34);
        const QRect bubbleBox(14, 14, bubble, bubble);
        QColor fill = m_card.color;
        fill.setAlphaF(0.14);
        p.setBrush(fill);
        p.drawEllipse(bubbleBox);
        // One fifth is left on each side and the icon takes three fifths: a bubble of 40 has a
        // margin of 8 and an icon of 24.
        p.drawPixmap(bubbleBox.adjusted(bubble / 5, bubble / 5, -bubble / 5, -bubble / 5),
                     TilloraIcons::pixmap(m_card.icon, m_card.color, bubble * 3 / 5));
        QFont label = font();
        label.setBold(true);
        label.setPixelSize(m_compact ? 11 : 12);
        p.setFont(label);
        p.setPen(OperationsThemeColors::operationsMuted());
        // Starts 10 pixels after the bubble and ends 14 before the card's edge. It is about as
        // tall as the bubble, so a label that wraps stays beside it.
        const QRect labelBox(14 + bubble + 10, 12, width() - bubble - 38, bubble + 6);
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_card.label);
        QFont value = font();
        value.setBold(true);
        int px = m_metric ? (m_compact ? 20 : 24) : (m_compact ? 15 : 18);
        const int valueWidth = width() - 28 - (m_spark ? 100 : 0);
        value.setPixelSize(px);
        // Shrinks the font a pixel at a time until the amount fits, so long totals stay readable
        // in full. It stops at 9 pixels even if the text is still too wide, which also ends the
        // loop on a very narrow card.
        while (px > 9 && QFontMetrics(value).horizontalAdvance(m_card.value) > valueWidth) {
            value.setPixelSize(--px);
        }
        p.setFont(value);
        p.setPen(m_metric ? m_card.color : OperationsThemeColors::operationsText());
        // The font size cancels out, so the box ends 10 pixels above the card's bottom whatever
        // size was chosen.
        p.drawText(QRect(14, height() - px - 22, valueWidth, px + 12),
                   Qt::AlignLeft | Qt::AlignVCenter, m_card.value);
    }

private:
    InvoiceSummaryCards::Card m_card;
    bool m_metric;
    bool m_compact;
    InvoiceSparkline *m_spark = nullptr;
};

// A small tile of the narrow strip.
class SummaryTile : public QWidget
{
public:
    SummaryTile(const InvoiceSummaryCards::Card &card, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    {
        setObjectName(QStringLiteral("summaryTile"));
        setAccessibleName(card.label);
        // A fixed height lets narrowHeight work out the strip without asking the tiles.
        setFixedHeight(InvoiceSummaryCards::kTileHeight);
        setMinimumWidth(InvoiceSummaryCards::kTileMinWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(OperationsThemeColors::operationsBorder());
        p.setBrush(OperationsThemeColors::operationsSurface());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor fill = m_card.color;
        fill.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRect(8, 15, 28, 28));
        // Centred in the bubble: 18 pixels with 5 on each side make 28.
        p.drawPixmap(QRect(13, 20, 18, 18), TilloraIcons::pixmap(m_card.icon, m_card.color, 18));
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(OperationsThemeColors::operationsMuted());
        // The texts begin 8 pixels after the bubble and end 6 before the edge. Unlike the cards,
        // the tile keeps its font size and elides a long value.
        p.drawText(QRect(44, 8, width() - 50, 18), Qt::AlignLeft | Qt::AlignVCenter, m_card.label);
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(13);
        p.setFont(bold);
        p.setPen(m_card.color);
        p.drawText(QRect(44, 28, width() - 50, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(m_card.value, Qt::ElideRight, width() - 50));
    }

private:
    InvoiceSummaryCards::Card m_card;
};

} // namespace

InvoiceSummaryCards::InvoiceSummaryCards(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceSummaryCards"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Counts how many cards of at least minCard fit in the width, bounded by maxColumns and the number
// of cards. The gap is added to the width because n cards have only n - 1 gaps: 1000 wide with a
// gap of 16 and cards of 270 gives 1016 / 286, so 3, and 800 wide gives 2. The result is at least
// 1, also without cards, since callers divide by it.
int InvoiceSummaryCards::rowColumns(double width, double gap, double minCard, int maxColumns,
                                    int cards)
{
    int columns = std::min(maxColumns, cards);
    const int fit = int(std::floor((width + gap) / (minCard + gap)));
    if (fit < 1) return 1;
    return std::max(1, std::min(columns, fit));
}

// A missing id and one below 1 both give a dash.
QString InvoiceSummaryCards::sessionMetricLabel(std::optional<qint64> sessionId)
{
    if (!sessionId || *sessionId < 1) return QStringLiteral("-");
    return QString::number(*sessionId);
}

// Whole units, rounded down: 59 seconds is "Just now", 150 is "2m ago" and 7200 is "2h ago"; from
// one day on the date is shown. A time later than now gives negative seconds and so "Just now",
// which covers clocks that differ a little.
QString InvoiceSummaryCards::lastUpdatedLabel(std::optional<QDateTime> at, const QDateTime &now)
{
    if (!at) return QStringLiteral("-"); // nothing loaded yet
    const qint64 seconds = at->secsTo(now);
    if (seconds < 60) return QStringLiteral("Just now");
    if (seconds < 3600) return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds < 86400) return QStringLiteral("%1h ago").arg(seconds / 3600);
    return at->toString(QStringLiteral("yyyy-MM-dd"));
}

// Four tiles in a row when they and their three gaps fit at minimum width, otherwise two. Three is
// not used, as it would leave one tile alone.
int InvoiceSummaryCards::narrowColumns(int width)
{
    constexpr int tiles = 4;
    return width >= tiles * kTileMinWidth + (tiles - 1) * kTileGap ? tiles : tiles / 2;
}

int InvoiceSummaryCards::narrowHeight(int width)
{
    // Rounds up: four columns give 7 / 4 = 1 line, two give 5 / 2 = 2.
    const int lines = (4 + narrowColumns(width) - 1) / narrowColumns(width);
    return lines * kTileHeight + (lines - 1) * kTileGap + 4;
}

// Either side being short is enough: 1400 by 800 is compact because of its height.
bool InvoiceSummaryCards::isCompactWindow(const QSize &window)
{
    return window.width() < 1280 || window.height() < 820;
}

void InvoiceSummaryCards::setNarrow(bool narrow)
{
    if (narrow == m_narrow) return;
    m_narrow = narrow;
    rebuild();
}

// Prepares the wide cards even while narrow, so that setNarrow can switch with a rebuild alone.
// The tiles are made in rebuild from the stored data.
void InvoiceSummaryCards::setData(const Data &data)
{
    m_data = data;
    const InvoiceListSummary &s = data.summary;
    const TilloraCurrencyDisplayData &d = data.display;
    const QColor text = OperationsThemeColors::operationsText();
    // Only a positive balance gets the warning colour; a zero or negative one looks like plain
    // text. The narrow tile repeats this rule.
    const QColor balanceColor =
        s.balanceUsd.isPositive() ? sales_list_palette::outstanding() : text;
    // The total has no watermark because its sparkline takes the same corner.
    m_metric = {
        {d.columnLabel(QStringLiteral("Total Sales")), SalesListFigures::baseMoney(s.totalUsd, d),
         QStringLiteral("shopping_bag"), data.accent, QString(), true},
        {d.columnLabel(QStringLiteral("Amount Paid")), SalesListFigures::baseMoney(s.paidUsd, d),
         QStringLiteral("account_balance_wallet"), sales_list_palette::paid(),
         QStringLiteral("payments"), false},
        {d.columnLabel(QStringLiteral("Outstanding Balance")),
         SalesListFigures::baseMoney(s.balanceUsd, d), QStringLiteral("account_balance"),
         balanceColor, QStringLiteral("receipt_long"), false},
    };
    m_mini = {{QStringLiteral("Invoices"), QString::number(s.count), QStringLiteral("receipt"),
               data.accent, QStringLiteral("description"), false}};
    const QList<QColor> cycle = sales_list_palette::currencyTotals();
    const QString base = SalesListFigures::baseCurrencyCode(d);
    CurrencyTotals totals = SalesListFigures::sortedCurrencyTotals(s.nativeTotals, base);
    // Without any totals one card with a default amount in the base currency is added, so the row
    // keeps a currency card.
    if (totals.isEmpty()) totals.push_back({base, Decimal()});
    for (qsizetype i = 0; i < totals.size(); ++i) {
        // The dollar sign marks a total in a dollar currency only: a shilling total has the
        // banknotes.
        const QString money = d.symbolFor(totals[i].code) == QStringLiteral("$")
                                  ? QStringLiteral("attach_money")
                                  : QStringLiteral("payments");
        // Only the first total gets the money icon. The colours repeat when there are more
        // currencies than colours, so the palette list must not be empty.
        m_mini.push_back({totals[i].code + QStringLiteral(" Total"),
                          SalesListFigures::nativeMoney(totals[i].amount, totals[i].code, d),
                          i == 0 ? money : QStringLiteral("storage"), cycle[i % cycle.size()],
                          QStringLiteral("storage"), false});
    }
    m_mini.push_back({QStringLiteral("Session"), data.sessionLabel, QStringLiteral("groups"),
                      sales_list_palette::outstanding(), QStringLiteral("groups"), false});
    m_mini.push_back({QStringLiteral("Last Updated"), data.lastUpdatedLabel,
                      QStringLiteral("schedule"), data.accent, QStringLiteral("schedule"), false});
    rebuild();
}

// Deletes the old widgets at once and builds those of the current mode. The lists and the strip
// pointer are reset straight away, because place reads them at the end. Deleting the strip also
// deletes its grid and tiles, which are its children.
void InvoiceSummaryCards::rebuild()
{
    qDeleteAll(m_metricWidgets);
    qDeleteAll(m_miniWidgets);
    m_metricWidgets.clear();
    m_miniWidgets.clear();
    delete m_strip;
    m_strip = nullptr;
    if (m_narrow) {
        // The tiles share the width in one row, or two rows when a row of four does not fit:
        // nothing scrolls sideways.
        auto *strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("invoiceSummaryStrip"));
        auto *grid = new QGridLayout(strip);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(kTileGap);
        const InvoiceListSummary &s = m_data.summary;
        const QColor text = OperationsThemeColors::operationsText();
        const QList<Card> tiles = {
            {QStringLiteral("Total"),
             SalesListFigures::baseMoney(s.totalUsd, m_data.display),
             QStringLiteral("shopping_bag"),
             m_data.accent,
             {},
             false},
            {QStringLiteral("Paid"),
             SalesListFigures::baseMoney(s.paidUsd, m_data.display),
             QStringLiteral("account_balance_wallet"),
             sales_list_palette::paid(),
             {},
             false},
            {QStringLiteral("Balance"),
             SalesListFigures::baseMoney(s.balanceUsd, m_data.display),
             QStringLiteral("account_balance"),
             s.balanceUsd.isPositive() ? sales_list_palette::outstanding() : text,
             {},
             false},
            {QStringLiteral("Invoices"),
             QString::number(s.count),
             QStringLiteral("receipt"),
             text,
             {},
             false},
        };
        // Fills row by row: with two columns, Total and Paid are above and Balance and Invoices
        // below.
        const int columns = narrowColumns(width());
        for (int i = 0; i < tiles.size(); ++i)
            grid->addWidget(new SummaryTile(tiles.at(i), strip), i / columns, i % columns);
        // Equal stretch keeps the columns the same width whatever the length of their texts.
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1);
        m_strip = strip;
        // Remembered so that place can tell when a new width needs another number of columns.
        m_stripColumns = columns;
        m_strip->show();
    } else {
        const bool compact = m_data.windowCompact;
        for (const Card &c : std::as_const(m_metric)) {
            auto *w = new SummaryCard(c, true, compact, this);
            // A child created after its parent is on screen stays hidden until it is shown.
            w->show();
            m_metricWidgets << w;
        }
        for (const Card &c : std::as_const(m_mini)) {
            auto *w = new SummaryCard(c, false, compact, this);
            w->show();
            m_miniWidgets << w;
        }
    }
    place(width());
    updateGeometry();
}

// Takes its minimum widths, column limits, gaps and heights from the same figures as place. At
// 1000 wide and not compact, three metric cards fill one line and five small ones need two of four
// columns: 122 + 8 + 2 * 108 + 16 = 362.
int InvoiceSummaryCards::heightForWidth(int width) const
{
    if (m_narrow) return narrowHeight(width);
    const bool compact = m_data.windowCompact;
    const double gap = compact ? 8 : 16;
    const int metricColumns = rowColumns(width, gap, compact ? 230 : 270, 3, int(m_metric.size()));
    const int miniColumns = rowColumns(width, gap, compact ? 158 : 210, 5, int(m_mini.size()));
    const int metricLines = int((m_metric.size() + metricColumns - 1) / metricColumns);
    const int miniLines = int((m_mini.size() + miniColumns - 1) / miniColumns);
    const int metricHeight = compact ? 102 : 122;
    const int miniHeight = compact ? 84 : 108;
    return metricLines * metricHeight + (metricLines - 1) * int(gap) + 8 + miniLines * miniHeight +
           (miniLines - 1) * int(gap);
}

QSize InvoiceSummaryCards::sizeHint() const
{
    // Before the first layout there is no width, so 1000 stands in for it.
    const int w = width() > 0 ? width() : 1000;
    return QSize(w, heightForWidth(w));
}

// Sets the position of each child and then the widget's own height.
void InvoiceSummaryCards::place(int width)
{
    // rebuild calls place again, but by then the column count matches, so this goes only one level
    // deep. It reads width() itself, which already holds the new size during a resize event.
    if (m_narrow) {
        // A width that changes the tiles' rows builds them again (rebuild places them).
        if (m_strip && narrowColumns(width) != m_stripColumns) return rebuild();
        const int height = narrowHeight(width);
        if (m_strip) m_strip->setGeometry(0, 0, width, height);
        setFixedHeight(height);
        return;
    }
    const bool compact = m_data.windowCompact;
    const double gap = compact ? 8 : 16;
    int y = 0;
    // Lays one group of cards and moves y below it, so the order of the two calls is the order on
    // screen.
    auto layRow = [&](const QList<QWidget *> &cards, double minCard, int maxColumns, int h) {
        if (cards.isEmpty()) return;
        const int columns = rowColumns(width, gap, minCard, maxColumns, int(cards.size()));
        const double cardWidth = (width - (columns - 1) * gap) / columns;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const int line = int(i / columns);
            const int column = int(i % columns);
            // The left edge is rounded and the width rounded down, so cards do not overlap or pass
            // the right edge. At 1000 wide with three columns a card is 322.67: they start at 0,
            // 339 and 677, each 322 wide, and the last ends at 999.
            cards[i]->setGeometry(int(std::round(column * (cardWidth + gap))),
                                  y + line * int(h + gap), int(std::floor(cardWidth)), h);
        }
        const int lines = int((cards.size() + columns - 1) / columns);
        y += lines * h + (lines - 1) * int(gap);
    };
    layRow(m_metricWidgets, compact ? 230 : 270, 3, compact ? 102 : 122);
    y += 8;
    layRow(m_miniWidgets, compact ? 158 : 210, 5, compact ? 84 : 108);
    // The new height may bring another resize event, but the width is unchanged and gives the same
    // height, so it settles.
    setFixedHeight(heightForWidth(width));
}

void InvoiceSummaryCards::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width());
}

} // namespace mirvanto
