/*
 * Supplies the shared building blocks of the accounting screens: status colours and pills, delayed
 * hover tips, a responsive grid, metric tiles, titled sections and note boxes. The grid picks 4, 2
 * or 1 columns from its width, and one routine both measures and places its items, so the height
 * it reports matches what it draws. Widgets handed to a section become children of its frame. A
 * hover tip belongs to the widget it watches and ends with it.
 */
#include "features/admin/accounting/accounting_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_status_pill.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace mirvanto::accounting_ui {

QColor stripe(int row)
{
    return OperationsThemeColors::operationsTableStripe(row);
}

// The comparison is exact and case-sensitive. A status that is not one of the three gets amber, so
// a new one still shows up in a distinct colour.
QColor statusColor(const QString &status)
{
    if (status == QStringLiteral("OPEN")) return kGreen;
    if (status == QStringLiteral("CLOSED")) return kBlue;
    if (status == QStringLiteral("LOCKED")) return muted();
    return kAmber;
}

QLabel *statusPill(const QString &status, QWidget *parent)
{
    return module_kit::statusPill(QStringLiteral("accountingStatusPill"), status,
                                  statusColor(status), false, parent);
}

namespace {

// Shows a tip after a chosen delay by watching its widget's events. It is a child of that widget,
// so the raw pointer it keeps does not outlive its target.
class HoverTip : public QObject
{
public:
    HoverTip(QWidget *widget, const QString &text, int delayMs)
        : QObject(widget)
        , m_widget(widget)
        , m_text(text)
    {
        m_timer.setSingleShot(true);
        // A coarse timer may fire up to 5% early; the tip never shows before its delay.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(delayMs);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { QToolTip::showText(QCursor::pos(), m_text, m_widget); });
        setObjectName(QStringLiteral("accountingHoverTip"));
        widget->setAttribute(Qt::WA_Hover);
        widget->installEventFilter(this);
    }

protected:
    // Enter and hover events may both arrive for one movement; starting the timer again just
    // restarts its single shot, so one tip appears. With a delay of 500, leaving after 300 stops
    // the timer and nothing is shown.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            m_timer.start();
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            m_timer.stop();
            // Comparing the text keeps this object from hiding a tip that another widget has put
            // up in the meantime.
            if (QToolTip::isVisible() && QToolTip::text() == m_text) QToolTip::hideText();
            break;
        case QEvent::ToolTip:
            return true; // the timer shows it
        default:
            break;
        }
        // Returning false passes the event on, so the widget still handles its own hovering.
        return false;
    }

private:
    QWidget *m_widget;
    QString m_text;
    QTimer m_timer;
};

} // namespace

// Sets or replaces the tip of a widget; calling it again does not add a second one.
void setHoverTip(QWidget *widget, const QString &text, int delayMs)
{
    // The old tip goes first, or two filters would run two timers. It is found by name because
    // HoverTip has no Q_OBJECT, so a search by type could not tell it from other children. The
    // search stops at direct children to leave the tips of nested widgets alone. Deleting null,
    // when there is none yet, does nothing.
    delete widget->findChild<QObject *>(QStringLiteral("accountingHoverTip"),
                                        Qt::FindDirectChildrenOnly);
    new HoverTip(widget, text, delayMs);
}

// Both limits are inclusive, and `four` has to be the larger one, since it is tested first.
int gridColumns(int width, int four, int two)
{
    if (width >= four) return 4;
    if (width >= two) return 2;
    return 1;
}

// Takes the gaps of 12 between columns off before dividing: 1000 in 4 columns gives (1000 - 36) /
// 4 = 241. The result stays fractional so that doLayout can round each position by itself.
double tileWidth(int width, int columns)
{
    return (width - (columns - 1) * 12.0) / columns;
}

GridLayout::GridLayout(QWidget *parent, int four, int two)
    : QLayout(parent)
    , m_four(four)
    , m_two(two)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets in them, which belong to their parent widget.
GridLayout::~GridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void GridLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem *GridLayout::takeAt(int index)
{
    // Null for an index out of range is what ends the loop in the destructor. Otherwise the item
    // passes to the caller, and the cached height is dropped because it counted that item.
    if (index < 0 || index >= m_items.size()) return nullptr;
    m_hintWidth = -1;
    return m_items.takeAt(index);
}

int GridLayout::heightForWidth(int width) const
{
    // The height is remembered for one width, as Qt tends to ask for it repeatedly. A width of -1
    // marks the memory as empty.
    if (width != m_hintWidth) {
        m_hintHeight = doLayout(QRect(0, 0, width, 0), false);
        m_hintWidth = width;
    }
    return m_hintHeight;
}

// Qt calls this when an item's size needs change, so the remembered height must go even though the
// width is the same.
void GridLayout::invalidate()
{
    m_hintWidth = -1;
    QLayout::invalidate();
}

void GridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QSize GridLayout::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

QSize GridLayout::minimumSize() const
{
    // The tiles are left out of the minimum, so a grid does not hold its window open; the height
    // it really needs comes from heightForWidth.
    return QSize(100, 0);
}

// Goes row by row, finding the tallest item first and then, if `apply` is set, giving that height
// to the whole row. It fills the rectangle as given and does not read the content margins.
int GridLayout::doLayout(const QRect &rect, bool apply) const
{
    const int columns = columnsAt(rect.width());
    const double width = tileWidth(rect.width(), columns);
    int y = rect.y();
    for (qsizetype start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_items.size()); ++i) {
            QLayoutItem *item = m_items.at(i);
            const int w = int(std::floor(width));
            const int h =
                item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, std::max(h, item->minimumSize().height()));
        }
        if (apply) {
            for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_items.size());
                 ++i) {
                const int column = int(i - start);
                // Positions are rounded from the exact width, so errors do not add up. At 1003 in
                // 4 columns a tile is 241.75: the items start at 0, 254, 508 and 761, are 241
                // wide, and the last ends at 1002.
                const int x = rect.x() + int(std::round(column * (width + 12)));
                m_items.at(i)->setGeometry(QRect(x, y, int(std::floor(width)), rowHeight));
            }
        }
        y += rowHeight + 12;
    }
    // Removes the gap added after the last row: two rows of 108 give 240 - 12 = 228. An empty grid
    // would otherwise report -12.
    return m_items.isEmpty() ? 0 : y - 12 - rect.y();
}

QFrame *metricTile(const MetricData &metric, QWidget *parent)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = QStringLiteral("accountingMetric");
    spec.label = metric.label;
    spec.value = metric.value;
    spec.detail = metric.caption;
    spec.valueLine.wrap = true;
    spec.valueLine.objectName = QStringLiteral("accountingMetricValue");
    spec.detailLine.wrap = true;
    spec.detailLine.objectName = QStringLiteral("accountingMetricCaption");
    // The value and the caption take at most two lines each, the second cut with an ellipsis.
    spec.makeLabel = [](const QString &text, const module_kit::MetricLine &look,
                        QWidget *owner) -> QLabel * {
        // The value line is recognised by its object name, so this text must stay equal to the
        // name set on the spec above.
        const bool value = look.objectName == QStringLiteral("accountingMetricValue");
        TilloraLabel *l = tilloraText(text, int(look.px), look.weight, !value, owner);
        l->setMaxLines(look.wrap ? 2 : 1);
        // Ignoring the text's width lets the grid alone decide how wide a tile is; long text is
        // wrapped or cut.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return l;
    };
    QFrame *tile = module_kit::metricTile(spec, parent);
    tile->setMinimumHeight(82);
    return tile;
}

QWidget *metricGrid(const QList<MetricData> &metrics, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("accountingMetricGrid"));
    auto *layout = new GridLayout(grid);
    for (const MetricData &metric : metrics)
        layout->addWidget(metricTile(metric, grid));
    return grid;
}

// Either widget may be null, which leaves that part out. Both are taken over by the frame, so
// callers can create them without a parent.
QFrame *section(const QString &title, const QString &icon, QWidget *content, QWidget *headerAction,
                QWidget *parent)
{
    auto *frame = box(QStringLiteral("accountingSection"), 12, {}, {}, parent);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(glyph(icon, iconColor(), 20, frame));
    auto *titleLabel = label(title, 15, 700, {}, frame);
    header->addWidget(titleLabel, 1);
    if (headerAction) {
        // The header row has not joined the frame's layout yet, so the parent is set explicitly.
        headerAction->setParent(frame);
        header->addWidget(headerAction);
    }
    column->addLayout(header);
    if (content) {
        content->setParent(frame);
        column->addWidget(content);
    }
    return frame;
}

QFrame *noteBox(const QString &message, const QColor &color, const QString &icon, QWidget *parent)
{
    auto *frame = box(QStringLiteral("accountingNote"), 8, withAlpha(color, 0.08),
                      withAlpha(color, 0.3), parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Top alignment keeps the icon beside the first line when the message wraps.
    if (!icon.isEmpty()) row->addWidget(glyph(icon, color, 18, frame), 0, Qt::AlignTop);
    auto *textLabel = label(message, 13, 500, color, frame);
    textLabel->setObjectName(QStringLiteral("accountingNoteText"));
    textLabel->setWordWrap(true);
    row->addWidget(textLabel, 1);
    return frame;
}

} // namespace mirvanto::accounting_ui
