#include "features/admin/accounting/accounting_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>

#include <cmath>

namespace mirvanto::accounting_ui {

QColor stripe(int row)
{
    return OperationsThemeColors::operationsTableStripe(row);
}

QColor statusColor(const QString &status)
{
    if (status == QStringLiteral("OPEN")) return kGreen;
    if (status == QStringLiteral("CLOSED")) return kBlue;
    if (status == QStringLiteral("LOCKED")) return muted();
    return kAmber;
}

QLabel *statusPill(const QString &status, QWidget *parent)
{
    const QColor color = statusColor(status);
    auto *pill = new QLabel(status, parent);
    pill->setObjectName(QStringLiteral("accountingStatusPill"));
    pill->setTextFormat(Qt::PlainText);
    pill->setFont(tilloraFont(12, 600));
    pill->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; "
                       "padding: 4px 8px; }")
            .arg(color.name(QColor::HexArgb), withAlpha(color, 0.10).name(QColor::HexArgb)));
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

QFrame *errorPanel(const QString &message, std::function<void()> retry, QWidget *parent)
{
    auto *panel = box(QStringLiteral("accountingErrorPanel"), 16, {}, {}, parent);
    auto *flow = new TilloraFlowLayout(panel, 12);
    flow->setContentsMargins(16, 16, 16, 16);
    flow->addWidget(glyph(QStringLiteral("error_outline"), kRed, 22, panel));
    auto *textLabel = label(message, 14, 500, {}, panel);
    textLabel->setObjectName(QStringLiteral("accountingErrorText"));
    textLabel->setWordWrap(true);
    flow->addWidget(textLabel);
    auto *button =
        new TilloraButton(QStringLiteral("Retry"), std::move(retry), TilloraButtonVariant::primary,
                          QStringLiteral("refresh"), panel);
    button->setObjectName(QStringLiteral("accountingRetryButton"));
    button->setButtonHeight(38);
    flow->addWidget(button);
    return panel;
}

int gridColumns(int width, int four, int two)
{
    if (width >= four) return 4;
    if (width >= two) return 2;
    return 1;
}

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
    if (index < 0 || index >= m_items.size()) return nullptr;
    m_hintWidth = -1;
    return m_items.takeAt(index);
}

int GridLayout::heightForWidth(int width) const
{
    if (width != m_hintWidth) {
        m_hintHeight = doLayout(QRect(0, 0, width, 0), false);
        m_hintWidth = width;
    }
    return m_hintHeight;
}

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
    return QSize(100, 0);
}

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
                const int x = rect.x() + int(std::round(column * (width + 12)));
                m_items.at(i)->setGeometry(QRect(x, y, int(std::floor(width)), rowHeight));
            }
        }
        y += rowHeight + 12;
    }
    return m_items.isEmpty() ? 0 : y - 12 - rect.y();
}

QFrame *metricTile(const MetricData &metric, QWidget *parent)
{
    auto *tile = box(QStringLiteral("accountingMetric"), 8, {}, {}, parent);
    tile->setMinimumHeight(82);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(label(metric.label, 12, 400, muted(), tile));
    auto *value = label(metric.value, 16, 500, {}, tile);
    value->setObjectName(QStringLiteral("accountingMetricValue"));
    value->setWordWrap(true);
    column->addWidget(value);
    auto *caption = label(metric.caption, 12, 400, muted(), tile);
    caption->setWordWrap(true);
    column->addWidget(caption);
    column->addStretch(1);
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
    if (!icon.isEmpty()) row->addWidget(glyph(icon, color, 18, frame), 0, Qt::AlignTop);
    auto *textLabel = label(message, 13, 500, color, frame);
    textLabel->setObjectName(QStringLiteral("accountingNoteText"));
    textLabel->setWordWrap(true);
    row->addWidget(textLabel, 1);
    return frame;
}

} // namespace mirvanto::accounting_ui
