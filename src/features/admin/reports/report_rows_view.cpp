#include "features/admin/reports/report_rows_view.h"

#include "features/admin/reports/report_cell_delegate.h"
#include "features/admin/reports/report_rows_accessible.h"
#include "features/admin/reports/report_rows_model.h"
#include "features/admin/reports/report_text_widths.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCache>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace mirvanto {

namespace {

// All a table's header picture is painted from (see ReportRowsView::headerPicture()).
struct HeaderPictureKey
{
    QSize size;
    int offset = 0;
    qreal dpr = 1;
    bool enabled = true;
    bool active = false;
    int direction = 0;
    QString objectName;
    QString labelFont;
    QString font;
    QString appSheet;
    const QStyle *style = nullptr;
    QStringList labels;
    QList<int> widths;
    QStringList sheets;
    QList<QRgb> colors;
    friend bool operator==(const HeaderPictureKey &, const HeaderPictureKey &) = default;
};

size_t qHash(const HeaderPictureKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.size.width(), key.size.height(), key.offset, key.dpr, key.enabled,
                      key.active, key.direction, key.objectName, key.labelFont, key.font,
                      key.appSheet, static_cast<const void *>(key.style), key.labels, key.widths,
                      key.sheets, key.colors);
}

} // namespace

// What a header label's size hint is measured from: the label, the view's font and state, and
// the style and style sheets that reach it (with the widgets they are written for).
struct ReportHeaderHintKey
{
    QString label;
    QString font;
    bool enabled = true;
    int direction = 0;
    QString appSheet;
    const QStyle *style = nullptr;
    // Each widget from the view up: its style sheet, object name and class.
    QStringList chain;
    friend bool operator==(const ReportHeaderHintKey &, const ReportHeaderHintKey &) = default;
};

size_t qHash(const ReportHeaderHintKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.label, key.font, key.enabled, key.direction, key.appSheet,
                      static_cast<const void *>(key.style), key.chain);
}

int reportScrollBarHeight()
{
    // Asked of a scroll bar once for each style and application style sheet.
    static QStyle *style = nullptr;
    static QString sheet;
    static int height = -1;
    if (height < 0 || style != QApplication::style() || sheet != qApp->styleSheet()) {
        style = QApplication::style();
        sheet = qApp->styleSheet();
        QScrollBar bar(Qt::Horizontal);
        height = bar.sizeHint().height();
    }
    return height;
}

const QPalette &reportItemViewPalette()
{
    // Asked of an item view once for each style and application style sheet.
    static QStyle *style = nullptr;
    static QString sheet;
    static std::optional<QPalette> palette;
    if (!palette || style != QApplication::style() || sheet != qApp->styleSheet()) {
        style = QApplication::style();
        sheet = qApp->styleSheet();
        QTableView view;
        view.ensurePolished();
        palette = view.palette();
    }
    return *palette;
}

ReportRowsView::ReportRowsView(ReportRowsModel *model, int rowHeight, int headerHeight,
                               QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_delegate(std::make_unique<ReportCellDelegate>())
    , m_rowHeight(rowHeight)
    , m_headerHeight(headerHeight)
{
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleReportRows);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_widths.fill(0, model ? model->columnCount() : 0);
    if (model) {
        const auto changed = [this] {
            m_widths.resize(m_model->columnCount());
            if (m_currentRow >= m_model->rowCount() || m_currentColumn >= m_model->columnCount())
                m_currentRow = m_currentColumn = -1;
            forgetMeasures();
            placeScrollBar();
            update();
        };
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::headerDataChanged, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, qOverload<>(&QWidget::update));
    }
}

ReportRowsView::~ReportRowsView() = default;

int ReportRowsView::rowHeight(int) const
{
    return m_rowHeight;
}

int ReportRowsView::columnWidth(int column) const
{
    return m_widths.value(column);
}

void ReportRowsView::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_widths.size() || m_widths[column] == width) return;
    m_widths[column] = std::max(0, width);
    placeScrollBar();
    update();
}

int ReportRowsView::shownColumnWidth(int column) const
{
    if (column < 0 || column >= m_widths.size()) return 0;
    const int last = int(m_widths.size()) - 1;
    if (column != last) return m_widths[column];
    // As a header whose last section stretches: the width left, when there is some.
    int others = 0;
    for (int c = 0; c < last; ++c)
        others += m_widths[c];
    const int left = width() - others;
    if (left <= 0) return m_widths[column];
    if (!m_minimumSection) {
        ensurePolished();
        m_minimumSection = fontMetrics().maxWidth() +
                           2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    }
    return std::max(left, *m_minimumSection);
}

int ReportRowsView::totalWidth() const
{
    int total = 0;
    for (int c = 0; c < m_widths.size(); ++c)
        total += shownColumnWidth(c);
    return total;
}

void ReportRowsView::setHintRange(int floor, int cap)
{
    m_floor = floor;
    m_cap = cap;
}

int ReportRowsView::fullHeight() const
{
    const int rows = m_model ? m_model->rowCount() : 0;
    return m_headerHeight + rows * m_rowHeight + reportScrollBarHeight() + 2;
}

QSize ReportRowsView::sizeHint() const
{
    // As wide as an item view asks to be: the table takes the width it is given.
    return QSize(256, fullHeight());
}

QSize ReportRowsView::minimumSizeHint() const
{
    return QSize(0, m_headerHeight);
}

QRect ReportRowsView::rowsArea() const
{
    const int bar = m_bar && !m_bar->isHidden() ? m_bar->height() : 0;
    return QRect(0, m_headerHeight, width(), std::max(0, height() - m_headerHeight - bar));
}

QRect ReportRowsView::cellRect(int row, int column) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount() || column < 0 ||
        column >= m_widths.size())
        return {};
    int x = -m_offset;
    for (int c = 0; c < column; ++c)
        x += shownColumnWidth(c);
    return QRect(x, m_headerHeight + row * m_rowHeight, shownColumnWidth(column), m_rowHeight);
}

QRect ReportRowsView::headerRect(int column) const
{
    if (column < 0 || column >= m_widths.size()) return {};
    int x = -m_offset;
    for (int c = 0; c < column; ++c)
        x += shownColumnWidth(c);
    return QRect(x, 0, shownColumnWidth(column), m_headerHeight);
}

QPair<int, int> ReportRowsView::cellAt(QPoint point) const
{
    if (!m_model || !rowsArea().contains(point)) return {-1, -1};
    const int row = (point.y() - m_headerHeight) / m_rowHeight;
    if (row < 0 || row >= m_model->rowCount()) return {-1, -1};
    int x = -m_offset;
    for (int c = 0; c < m_widths.size(); ++c) {
        const int w = shownColumnWidth(c);
        if (point.x() >= x && point.x() < x + w) return {row, c};
        x += w;
    }
    return {-1, -1};
}

void ReportRowsView::initItemOption(QStyleOptionViewItem *option) const
{
    // As QTableView sets up the options of its cells.
    option->initFrom(this);
    option->state &= ~QStyle::State_MouseOver;
    option->font = font();
    if (!hasFocus()) option->state &= ~QStyle::State_Active;
    option->state &= ~QStyle::State_HasFocus;
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    option->decorationSize = QSize(icon, icon);
    option->decorationPosition = QStyleOptionViewItem::Left;
    option->decorationAlignment = Qt::AlignCenter;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->textElideMode = Qt::ElideRight;
    option->rect = QRect();
    option->showDecorationSelected = true;
    option->locale = locale();
    option->locale.setNumberOptions(QLocale::OmitGroupSeparator);
    option->widget = this;
}

void ReportRowsView::initHeaderOption(QStyleOptionHeader *option, int column) const
{
    // As QHeaderView sets up a section's options.
    option->initFrom(this);
    option->state = QStyle::State_Horizontal;
    if (isEnabled()) option->state |= QStyle::State_Enabled;
    if (window()->isActiveWindow()) option->state |= QStyle::State_Active;
    option->orientation = Qt::Horizontal;
    option->section = column;
    option->textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->iconAlignment = Qt::AlignVCenter;
    option->text = m_model ? m_model->labels().value(column) : QString();
    const int last = int(m_widths.size()) - 1;
    option->position = last == 0        ? QStyleOptionHeader::OnlyOneSection
                       : column == 0    ? QStyleOptionHeader::Beginning
                       : column == last ? QStyleOptionHeader::End
                                        : QStyleOptionHeader::Middle;
    option->selectedPosition = QStyleOptionHeader::NotAdjacent;
}

int ReportRowsView::headerSizeHint(int column) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount()) return -1;
    if (m_headerHints.size() != m_model->columnCount())
        m_headerHints.fill(-1, m_model->columnCount());
    int &hint = m_headerHints[column];
    if (hint >= 0) return hint;
    // Kept for labels alike: the same label in the same font and state, under the same style
    // and style sheets (and the widgets they are written for), has the same size; a report
    // opened again measures none of its labels.
    ReportHeaderHintKey key = measureScope();
    key.label = m_model->labels().value(column);
    static QCache<ReportHeaderHintKey, int> kept(512);
    if (const int *found = kept.object(key)) {
        hint = *found;
        return hint;
    }
    QStyleOptionHeaderV2 opt;
    initHeaderOption(&opt, column);
    opt.state =
        QStyle::State_Horizontal | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
    opt.position = QStyleOptionHeader::Beginning;
    // As QHeaderView measures a label: in the header's own font, whatever font the model or
    // the style sheet give the label.
    const QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    if (!m_minimumSection) {
        m_minimumSection = fontMetrics().maxWidth() +
                           2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    }
    hint = std::max(*m_minimumSection, size.width());
    kept.insert(key, new int(hint));
    return hint;
}

const ReportHeaderHintKey &ReportRowsView::measureScope() const
{
    ensurePolished();
    if (!m_measureScope) {
        ReportHeaderHintKey scope{{},
                                  font().key(),
                                  isEnabled(),
                                  int(layoutDirection()),
                                  qApp->styleSheet(),
                                  QApplication::style(),
                                  {}};
        for (const QWidget *w = this; w; w = w->parentWidget())
            scope.chain << w->styleSheet() << w->objectName()
                        << QLatin1StringView(w->metaObject()->className());
        m_measureScope = std::make_shared<const ReportHeaderHintKey>(std::move(scope));
    }
    return *m_measureScope;
}

void ReportRowsView::fitColumns(int rows, int gap, int floor, int cap)
{
    setHintRange(floor - gap, cap - gap);
    for (int c = 0; c < m_widths.size(); ++c) {
        const int content = std::max(sizeHintForColumn(c, rows), headerSizeHint(c));
        m_widths[c] = std::clamp(content + gap, floor, cap);
    }
    placeScrollBar();
    update();
}

void ReportRowsView::forgetMeasures()
{
    m_extra.reset();
    m_headerHints.clear();
    m_measureScope.reset();
    m_minimumSection.reset();
    m_delegate->forgetTextBoxes();
    m_rowLine.reset();
}

void ReportRowsView::changeEvent(QEvent *event)
{
    // What the style adds to a text may change with the style or font.
    if (event->type() == QEvent::PaletteChange) m_rowLine.reset();
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        forgetMeasures();
        placeScrollBar();
    }
    QWidget::changeEvent(event);
}

bool ReportRowsView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto [row, column] = cellAt(help->pos());
        const QString text = row >= 0 ? m_model->text(row, column) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this, cellRect(row, column));
        }
        return true;
    }
    case QEvent::Polish:
    case QEvent::PolishRequest:
        forgetMeasures();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ReportRowsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resized = true;
    placeScrollBar();
}

void ReportRowsView::placeScrollBar()
{
    // Until the table has had its first resize, that resize places the bar: a table laid out
    // wide enough for its columns never makes one.
    if (!m_resized) return;
    const int total = totalWidth();
    const bool needed = total > width();
    if (!needed) {
        if (m_bar) m_bar->hide();
        setOffset(0);
        return;
    }
    if (!m_bar) {
        m_bar = new QScrollBar(Qt::Horizontal, this);
        m_bar->setObjectName(QStringLiteral("reportSectionRowsScrollBar"));
        m_bar->setFocusPolicy(Qt::NoFocus);
        connect(m_bar, &QScrollBar::valueChanged, this, &ReportRowsView::setOffset);
    }
    const int h = reportScrollBarHeight();
    m_bar->setGeometry(0, height() - h, width(), h);
    m_bar->setRange(0, total - width());
    m_bar->setPageStep(width());
    m_bar->setSingleStep(20);
    m_bar->show();
    setOffset(std::clamp(m_offset, 0, total - width()));
}

void ReportRowsView::setOffset(int offset)
{
    if (offset == m_offset) return;
    m_offset = offset;
    if (m_bar && m_bar->value() != offset) m_bar->setValue(offset);
    update();
}

void ReportRowsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    if (exposed.top() < m_headerHeight) paintHeader(painter, exposed);
    paintRows(painter, exposed);
}

void ReportRowsView::paintHeader(QPainter &painter, const QRect &exposed) const
{
    if (!m_model) return;
    const QPixmap picture = headerPicture();
    if (picture.isNull()) {
        drawHeader(painter, exposed);
        return;
    }
    const QRect shown = QRect(0, 0, width(), m_headerHeight) & exposed;
    const qreal dpr = picture.devicePixelRatio();
    painter.drawPixmap(
        shown, picture,
        QRectF(shown.x() * dpr, shown.y() * dpr, shown.width() * dpr, shown.height() * dpr));
}

QPixmap ReportRowsView::headerPicture() const
{
    // The header as the style paints it, kept for headers alike: a report opened again (or
    // shown anew for another period, or scrolled) shows the same labels at the same widths. A
    // header is alike when its labels, widths, fonts, state, palette and the style sheets that
    // reach it are; one with pixels the page shows through is painted each time.
    const qreal dpr = devicePixelRatioF();
    if (dpr != std::floor(dpr) || width() <= 0 || m_headerHeight <= 0) return {};
    const QFont labelFont = m_model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>();
    HeaderPictureKey key{QSize(width(), m_headerHeight),
                         m_offset,
                         dpr,
                         isEnabled(),
                         window()->isActiveWindow(),
                         int(layoutDirection()),
                         objectName(),
                         labelFont.key(),
                         font().key(),
                         qApp->styleSheet(),
                         QApplication::style(),
                         {},
                         {},
                         {},
                         {}};
    key.labels.reserve(m_widths.size());
    key.widths.reserve(m_widths.size());
    for (int c = 0; c < m_widths.size(); ++c) {
        key.labels.push_back(m_model->labels().value(c));
        key.widths.push_back(shownColumnWidth(c));
    }
    for (const QWidget *w = this; w; w = w->parentWidget())
        key.sheets.push_back(w->styleSheet());
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
          QPalette::Base, QPalette::Text, QPalette::Light, QPalette::Midlight, QPalette::Mid,
          QPalette::Dark, QPalette::Shadow, QPalette::Highlight, QPalette::HighlightedText})
        key.colors.push_back(palette().color(role).rgba());
    static QCache<HeaderPictureKey, QPixmap> pictures(8);
    if (const QPixmap *found = pictures.object(key)) return *found;
    QPixmap picture(QSize(width(), m_headerHeight) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // As a painter on the table starts.
        QPainter painter(&picture);
        painter.setPen(palette().color(foregroundRole()));
        painter.setBackground(palette().brush(backgroundRole()));
        painter.setFont(font());
        painter.setLayoutDirection(layoutDirection());
        drawHeader(painter, QRect(0, 0, width(), m_headerHeight));
    }
    const QImage image = picture.toImage();
    bool opaque = image.format() == QImage::Format_ARGB32_Premultiplied ||
                  image.format() == QImage::Format_ARGB32;
    for (int y = 0; y < image.height() && opaque; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        opaque =
            std::all_of(pixels, pixels + image.width(), [](QRgb p) { return qAlpha(p) == 255; });
    }
    if (!opaque) picture = QPixmap();
    pictures.insert(std::move(key), new QPixmap(picture));
    return picture;
}

void ReportRowsView::drawHeader(QPainter &painter, const QRect &exposed) const
{
    painter.save();
    painter.setClipRect(QRect(0, 0, width(), m_headerHeight) & exposed);
    const QFont font = m_model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>();
    painter.setFont(font);
    QStyle *style = this->style();
    int x = -m_offset;
    for (int c = 0; c < m_widths.size(); ++c) {
        const int w = shownColumnWidth(c);
        const QRect rect(x, 0, w, m_headerHeight);
        x += w;
        if (rect.right() < exposed.left() || rect.left() > exposed.right() || w <= 0) continue;
        QStyleOptionHeaderV2 opt;
        initHeaderOption(&opt, c);
        opt.rect = rect;
        const QRect text = style->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
        opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text.width());
        style->drawControl(QStyle::CE_Header, &opt, &painter, this);
    }
    if (x <= exposed.right()) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.state =
            QStyle::State_Horizontal | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        opt.orientation = Qt::Horizontal;
        opt.rect = QRect(x, 0, exposed.right() - x + 1, m_headerHeight);
        style->drawControl(QStyle::CE_HeaderEmptyArea, &opt, &painter, this);
    }
    painter.restore();
}

template <typename Cell>
void ReportRowsView::forEachCellIn(const QRect &area, int y, Cell &&cell) const
{
    int x = -m_offset;
    for (int c = 0; c < m_widths.size(); ++c) {
        const int w = shownColumnWidth(c);
        const QRect rect(x, y, w, m_rowHeight);
        x += w;
        if (rect.right() < area.left() || rect.left() > area.right() || w <= 0) continue;
        cell(c, rect);
    }
}

void ReportRowsView::paintRows(QPainter &painter, const QRect &exposed) const
{
    if (!m_model || m_model->rowCount() == 0) return;
    const QRect area = rowsArea() & exposed;
    if (area.isEmpty()) return;
    painter.save();
    painter.setClipRect(area);
    QStyleOptionViewItem option;
    initItemOption(&option);
    const int first = std::max(0, (area.top() - m_headerHeight) / m_rowHeight);
    const int last =
        std::min(m_model->rowCount() - 1, (area.bottom() - m_headerHeight) / m_rowHeight);
    const bool focus = hasFocus();
    const RowLine &line = rowLine(option);
    for (int row = first; row <= last; ++row) {
        const int y = m_headerHeight + row * m_rowHeight;
        // The cells' panels as one line across the row, then each cell's text over it; the
        // current cell's row, drawn with its focus frame, cell by cell as the style draws them.
        if (line.usable && !(focus && row == m_currentRow)) {
            paintRow(painter, area, option, row, y, line);
            continue;
        }
        forEachCellIn(area, y, [&](int c, const QRect &rect) {
            QStyleOptionViewItem opt = option;
            opt.rect = rect;
            opt.palette.setCurrentColorGroup(QPalette::Normal);
            if (focus && row == m_currentRow && c == m_currentColumn) {
                opt.state |= QStyle::State_HasFocus;
                // The focus frame in an item view's selection colours.
                const QPalette &view = reportItemViewPalette();
                for (const QPalette::ColorGroup group :
                     {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    for (const QPalette::ColorRole role :
                         {QPalette::Highlight, QPalette::HighlightedText})
                        opt.palette.setBrush(group, role, view.brush(group, role));
            }
            m_delegate->paint(&painter, opt, m_model->index(row, c));
        });
    }
    painter.restore();
}

void ReportRowsView::paintRow(QPainter &painter, const QRect &area,
                              const QStyleOptionViewItem &option, int row, int y,
                              const RowLine &line) const
{
    int left = INT_MAX;
    int right = INT_MIN;
    forEachCellIn(area, y, [&](int, const QRect &rect) {
        left = std::min(left, rect.left());
        right = std::max(right, rect.right());
    });
    if (left > right) return;
    if (line.drawn)
        painter.fillRect(QRect(left, y + m_rowHeight - 1, right - left + 1, 1),
                         QColor::fromRgba(line.colour));
    // The model gives a row's cells one font and alignment and nothing else but their texts
    // apart: the delegate makes the options of the row's first cell shown, the others take
    // those with their own place and text.
    QStyleOptionViewItem cell = option;
    cell.palette.setCurrentColorGroup(QPalette::Normal);
    bool made = false;
    forEachCellIn(area, y, [&](int c, const QRect &rect) {
        const QModelIndex index = m_model->index(row, c);
        if (!made) {
            cell = m_delegate->cellOption(cell, index);
            made = true;
        } else {
            cell.index = index;
            cell.text = m_delegate->displayText(m_model->text(row, c), cell.locale);
        }
        cell.rect = rect;
        m_delegate->paintOverRowLine(&painter, cell);
    });
}

const ReportRowsView::RowLine &ReportRowsView::rowLine(const QStyleOptionViewItem &option) const
{
    if (m_rowLine) return *m_rowLine;
    // The style's panel of a cell, painted on its own: when all it paints is an opaque line of
    // one colour along the cell's bottom, the row's cells can share one line.
    RowLine line;
    constexpr int kProbeWidth = 32;
    QImage image(kProbeWidth, m_rowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (m_model && m_model->rowCount() > 0 && m_model->columnCount() > 0 && m_rowHeight > 1) {
        QStyleOptionViewItem opt = m_delegate->cellOption(option, m_model->index(0, 0));
        opt.rect = image.rect();
        opt.palette.setCurrentColorGroup(QPalette::Normal);
        {
            QPainter painter(&image);
            style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, &painter, this);
        }
        bool clear = true;
        for (int y = 0; y < m_rowHeight - 1 && clear; ++y) {
            const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            clear = std::all_of(pixels, pixels + kProbeWidth, [](QRgb p) { return p == 0; });
        }
        const auto *bottom = reinterpret_cast<const QRgb *>(image.constScanLine(m_rowHeight - 1));
        const QRgb colour = bottom[0];
        const bool even =
            std::all_of(bottom, bottom + kProbeWidth, [colour](QRgb p) { return p == colour; });
        line.usable = clear && even && (colour == 0 || qAlpha(colour) == 255);
        line.drawn = colour != 0;
        line.colour = colour;
    }
    m_rowLine = line;
    return *m_rowLine;
}

void ReportRowsView::setCurrentCell(int row, int column)
{
    if (!m_model || m_model->rowCount() == 0 || m_model->columnCount() == 0) return;
    row = std::clamp(row, 0, m_model->rowCount() - 1);
    column = std::clamp(column, 0, m_model->columnCount() - 1);
    if (row != m_currentRow || column != m_currentColumn) {
        const QRect before = cellRect(m_currentRow, m_currentColumn);
        m_currentRow = row;
        m_currentColumn = column;
        update(before);
        update(cellRect(row, column));
        if (hasFocus() && QAccessible::isActive()) {
            QAccessibleEvent focused(this, QAccessible::Focus);
            focused.setChild((row + 1) * m_model->columnCount() + column);
            QAccessible::updateAccessibility(&focused);
        }
    }
    showCurrent();
}

void ReportRowsView::showCurrent()
{
    const QRect cell = cellRect(m_currentRow, m_currentColumn);
    if (cell.isEmpty()) return;
    // Sideways in the table.
    if (cell.left() < 0)
        setOffset(m_offset + cell.left());
    else if (cell.right() >= width() && cell.width() <= width())
        setOffset(m_offset + cell.right() - width() + 1);
    // Up and down by the scroll area the table lies in.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
        const QRect shown = cellRect(m_currentRow, m_currentColumn);
        const QPoint centre = mapTo(area->widget(), shown.center());
        // The margins reach a pixel past the cell's edges from its centre.
        area->ensureVisible(centre.x(), centre.y(), std::min(shown.width() / 2 + 1, 50),
                            shown.height() / 2 + 1);
        break;
    }
}

int ReportRowsView::rowsPerPage() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return std::max(1, area->viewport()->height() / m_rowHeight);
    return std::max(1, rowsArea().height() / m_rowHeight);
}

void ReportRowsView::keyPressEvent(QKeyEvent *event)
{
    if (!m_model || m_model->rowCount() == 0 || event->modifiers() & Qt::AltModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    int row = std::max(0, m_currentRow);
    int column = std::max(0, m_currentColumn);
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left:
        --column;
        break;
    case Qt::Key_Right:
        ++column;
        break;
    case Qt::Key_Home:
        if (control) row = 0;
        column = 0;
        break;
    case Qt::Key_End:
        if (control) row = m_model->rowCount() - 1;
        column = m_model->columnCount() - 1;
        break;
    case Qt::Key_PageUp:
        row -= rowsPerPage();
        break;
    case Qt::Key_PageDown:
        row += rowsPerPage();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrentCell(row, column);
    event->accept();
}

void ReportRowsView::mousePressEvent(QMouseEvent *event)
{
    const auto [row, column] = cellAt(event->position().toPoint());
    if (row >= 0 && event->button() == Qt::LeftButton) setCurrentCell(row, column);
    QWidget::mousePressEvent(event);
}

void ReportRowsView::wheelEvent(QWheelEvent *event)
{
    // Sideways wheels (and Shift with an upright one) scroll the columns; the others the page.
    const QPoint delta = event->angleDelta();
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y());
    const bool shifted = !sideways && event->modifiers() & Qt::ShiftModifier;
    if (m_bar && !m_bar->isHidden() && (sideways || shifted)) {
        const int steps = (sideways ? delta.x() : delta.y()) / 120.0 * 3 * m_bar->singleStep();
        const int before = m_offset;
        m_bar->setValue(m_bar->value() - steps);
        if (m_offset != before) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

void ReportRowsView::focusInEvent(QFocusEvent *event)
{
    // As an item view: the first cell is current once the table has the focus, unless a click
    // gave it (the click makes its own cell current).
    if (m_currentRow < 0 && event->reason() != Qt::MouseFocusReason)
        setCurrentCell(0, 0);
    else
        update(cellRect(m_currentRow, m_currentColumn));
    QWidget::focusInEvent(event);
}

void ReportRowsView::focusOutEvent(QFocusEvent *event)
{
    update(cellRect(m_currentRow, m_currentColumn));
    QWidget::focusOutEvent(event);
}

int ReportRowsView::sizeHintForColumn(int column, int rows) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount()) return 0;
    ensurePolished();
    rows = rows > 0 ? std::min(rows, m_model->rowCount()) : m_model->rowCount();
    QStyleOptionViewItem option;
    initItemOption(&option);

    // The cells' fonts as the delegate resolves them.
    std::array<std::optional<QFont>, 2> fonts;
    std::array<ReportTextWidths *, 2> widths{};
    const auto fontSlot = [&](int row) -> int {
        const int slot = m_model->isStrongRow(row) ? 1 : 0;
        if (!fonts[slot]) {
            fonts[slot] = m_model->font(row).resolve(option.font);
            widths[slot] = &reportTextWidthsOf(*fonts[slot]);
        }
        return slot;
    };

    // The delegate's hint of a one-line text is its shaped width rounded up plus what the
    // delegate adds (padding, margins), found from the first such text measured both ways and
    // kept for the other columns, and for tables alike: what is added depends on the cells'
    // font, the table's font and state, and the style and style sheets that reach the table.
    std::optional<int> &extra = m_extra;
    // Keyed as the header's labels are, the cells' font in place of a label.
    static QCache<ReportHeaderHintKey, int> extras(64);
    // A cell's hint: its text's shaped width plus what the delegate adds, or the delegate's own.
    const auto measure = [&](int row, int slot, const QString &text, bool plain) {
        std::optional<ReportHeaderHintKey> key;
        if (plain && !extra) {
            key = measureScope();
            key->label = fonts[slot]->key();
            if (const int *found = extras.object(*key)) extra = *found;
        }
        if (plain && extra) return int(std::ceil(widths[slot]->natural(text))) + *extra;
        const QModelIndex index = m_model->index(row, column);
        const int width = m_delegate->sizeHint(option, index).width();
        if (plain) {
            extra = width - int(std::ceil(widths[slot]->natural(text)));
            extras.insert(std::move(*key), new int(*extra));
        }
        return width;
    };
    const auto result = [](int hint) { return hint; };

    // Each cell's text with the widest its shaped line could be (infinite when that cannot be
    // told unshaped): first from the advances alone, then, for the cells that come up for
    // measuring, from the advances and kerning. A cell's hint depends on nothing but its text
    // and font (the model gives every cell the same alignment, and no decoration or check
    // state), and a column's dates, names and amounts repeat: of the cells of one text and font,
    // only the first to come up is kerned and measured. A cell that may reach the cap (or whose
    // width cannot be told) is measured at once: when it reaches the cap, no other cell can
    // widen the column.
    struct Cell
    {
        int row;
        int slot;
        bool kerned;
        bool measured;
        QString text;
    };
    QList<Cell> cells;
    cells.reserve(rows);
    // The texts taken up, measured or kerned, of each font.
    std::array<QSet<QString>, 2> seen;
    const auto takeUp = [&seen](int slot, const QString &text) {
        const qsizetype known = seen[slot].size();
        seen[slot].insert(text);
        return seen[slot].size() != known;
    };
    using Bound = QPair<qreal, int>;
    QList<Bound> bounds;
    bounds.reserve(rows);
    int hint = 0;
    for (int row = 0; row < rows; ++row) {
        const int slot = fontSlot(row);
        QString text = m_model->text(row, column);
        const std::optional<qreal> sum = widths[slot]->advances(text);
        const qreal bound = sum ? *sum + reportAdvancesAllowance(*fonts[slot], text.size())
                                : std::numeric_limits<qreal>::infinity();
        bool measured = false;
        if (!sum || int(std::ceil(bound)) + extra.value_or(0) >= m_cap) {
            if (takeUp(slot, text)) hint = std::max(hint, measure(row, slot, text, bool(sum)));
            if (hint >= m_cap) return result(hint);
            measured = true;
        }
        bounds.push_back({bound, row});
        cells.push_back({row, slot, !sum, measured, std::move(text)});
    }
    // The widest bound on top; of equal ones the first row.
    const auto lower = [](const Bound &a, const Bound &b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    };
    std::make_heap(bounds.begin(), bounds.end(), lower);

    while (!bounds.isEmpty() && hint < m_cap) {
        std::pop_heap(bounds.begin(), bounds.end(), lower);
        const auto [bound, row] = bounds.takeLast();
        Cell &cell = cells[row];
        const bool plain = std::isfinite(bound);
        if (plain && extra && int(std::ceil(bound)) + *extra <= std::max(hint, m_floor)) break;
        if (!cell.kerned) {
            if (cell.measured || !takeUp(cell.slot, cell.text)) continue;
            cell.kerned = true;
            const qreal estimate = *widths[cell.slot]->estimate(cell.text);
            bounds.push_back(
                {estimate + reportEstimateAllowance(*fonts[cell.slot], cell.text.size()), row});
            std::push_heap(bounds.begin(), bounds.end(), lower);
            continue;
        }
        if (!cell.measured) {
            cell.measured = true;
            hint = std::max(hint, measure(cell.row, cell.slot, cell.text, plain));
        }
    }
    return result(hint);
}

} // namespace mirvanto
