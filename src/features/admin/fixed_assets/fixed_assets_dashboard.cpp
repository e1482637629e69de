/*
 * Builds the dashboard view of the fixed-assets page: metric cards, a category and a branch panel,
 * the recent assets and a maintenance panel, stacked in one scrolling column. It sends no request;
 * dashboardView reads what the page already holds, lets the fixed_assets functions turn it into
 * figures, slices and rows, and hands those to the free functions here, which only build widgets.
 * The available width is measured once at the start and decides card sizes, whether panels stand
 * side by side, and whether slices appear as lists and bars or as small cards. A changed width or
 * changed data therefore needs a new call.
 */
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QMargins>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// Fills a tile spec and fixes the card at 112 px high; a width of 0 or less leaves the width to
// the layout. The value's type size goes by its length: "1,250" starts at 24, while "1,234,567.00"
// with its 12 characters starts at 19.
QFrame *metricCard(const QString &name, const QString &value, const QString &detail,
                   const QString &icon, const QColor &color, int width)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = QStringLiteral("faMetricCard");
    spec.label = name;
    spec.value = value;
    spec.detail = detail;
    spec.labelLine = {12, 600, {}};
    // A long amount keeps to its one line in the card: its type shrinks, then it is elided.
    spec.valueLine = {double(value.size() > 10 ? 19 : 24), 700, {},  false,
                      QStringLiteral("faMetricValue"),     13,  true};
    spec.detailLine.objectName = QStringLiteral("faMetricDetail");
    spec.margins = QMargins(14, 12, 14, 12);
    spec.linesAtTop = false;
    spec.icon = icon;
    spec.iconColor = color;
    QFrame *card = module_kit::metricTile(spec);
    card->setFixedHeight(112);
    if (width > 0) card->setFixedWidth(width);
    return card;
}

// Frames any content under a title. With a height above 0 the card is fixed, and the content,
// having the sole stretch, gets what the title, the 12 px margins and the 10 px gap leave over;
// with 0 or less the card takes its natural height.
QFrame *panelCard(const QString &name, const QString &title, QWidget *content, int height)
{
    auto *card = ui::box(name, 8);
    card->setProperty("panelTitle", title);
    if (height > 0) card->setFixedHeight(height);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(ui::label(title, 16, 700, {}, card));
    // The content arrives without a parent; from here on the card owns it and deletes it with
    // itself.
    content->setParent(card);
    column->addWidget(content, 1);
    return card;
}

QLabel *centredMuted(const QString &text, const QString &name)
{
    auto *l = ui::label(text, 13, 400, ui::muted);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Lists the slices as dot, label, count and share. The share is taken of the total passed in, not
// of the slices' sum, so a list cut to its largest entries may add up to less than 100%: 10 of 40
// assets reads "10 (25.0%)" whatever the other slices hold. The widget comes back without a
// parent, for panelCard to adopt.
QWidget *breakdown(const QList<fa::Slice> &slices, qint64 total, const QString &emptyText,
                   const QString &name)
{
    qint64 sumOf = 0;
    for (const fa::Slice &s : slices)
        sumOf += s.value;
    // A total below 1 means the caller has no figure of its own, so the slices' sum stands in:
    // slices of 3 and 1 give 4, hence 75.0% and 25.0%. If that sum is not positive either, the
    // next check returns the empty text, which also keeps the division below away from zero.
    if (total < 1) total = sumOf;
    if (slices.isEmpty() || total <= 0)
        return centredMuted(emptyText, name + QStringLiteral("Empty"));
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const fa::Slice &s : slices) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *dot = new QFrame;
        dot->setFixedSize(9, 9);
        // The colour is captured by value because s refers to an element of the caller's list,
        // which a kept lambda could outlive.
        module_kit::themedSheet(dot, [color = s.color] {
            return QStringLiteral("background: %1; border-radius: 4px;").arg(color.name());
        });
        row->addWidget(dot);
        auto *label = ui::label(s.label, 13, 500);
        label->setObjectName(QStringLiteral("faSliceLabel"));
        row->addWidget(label, 1);
        // Multiplying before dividing keeps the precision until the end: 1 of 3 becomes 100 / 3
        // and is shown as 33.3.
        const Decimal percent =
            Decimal::fromInt(s.value) * Decimal::fromInt(100) / Decimal::fromInt(total);
        auto *value = ui::label(QString::number(s.value) + QStringLiteral(" (") + percent.fixed(1) +
                                    QStringLiteral("%)"),
                                13, 600);
        value->setObjectName(QStringLiteral("faSliceValue"));
        row->addWidget(value);
        column->addLayout(row);
    }
    // Takes up the spare height so that a few rows stay together at the top of a fixed-height
    // panel.
    column->addStretch(1);
    return w;
}

// Paints one vertical bar per slice, with its count above and its label below. It keeps its own
// copy of the slices and works out all positions from the current size at each paint, so resizing
// needs no extra code.
class BarOverview : public QWidget
{
public:
    explicit BarOverview(QList<fa::Slice> bars)
        : m_bars(std::move(bars))
    {
        setObjectName(QStringLiteral("faBranchBars"));
        // At 90 px, height() - 30 in paintEvent comes to 60, exactly the floor set there, so bars
        // and labels still have room.
        setMinimumHeight(90);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Starting at 1 keeps the division by scale valid when the list is empty or holds nothing
        // but zeros.
        qint64 scale = 1;
        for (const fa::Slice &b : m_bars)
            scale = std::max(scale, b.value);
        const int labelsHeight = 18;
        const int available = std::max(60, height() - 30);
        // Each bar gets an equal share of the width: 420 px and 6 bars make slots of 70 px. The
        // inner maximum avoids dividing by zero for an empty list, the outer one keeps the slot at
        // 1 px or more.
        const int slot = std::max(1, width() / int(std::max<qsizetype>(1, m_bars.size())));
        for (qsizetype i = 0; i < m_bars.size(); ++i) {
            const fa::Slice &b = m_bars.at(i);
            // Heights are relative to the largest value, less room for the label and the number.
            // At a widget height of 160 the space is 130 - 18 - 26 = 86 px: with a scale of 10, a
            // value of 10 gets 86, 5 gets 43, and 1 would get 8 but is raised to 16 so that it
            // stays visible.
            const int barHeight = std::max(
                16, int(double(b.value) / double(scale) * (available - labelsHeight - 26)));
            // Centres the 42 px bar in its slot; a 70 px slot leaves 14 px on either side.
            const int x = int(i) * slot + (slot - 42) / 2;
            const int bottom = height() - labelsHeight - 8;
            const QRectF bar(x, bottom - barHeight, 42, barHeight);
            QLinearGradient g(bar.topLeft(), bar.bottomLeft());
            g.setColorAt(0, ui::withAlpha(b.color, 0.78));
            g.setColorAt(1, b.color);
            QPainterPath path;
            // The rounded shape reaches 6 px below the bar and the clip cuts that part off, so the
            // top corners are round and the foot is straight. The save and restore around it
            // confine the clip to the bar; without them the number and the label, which lie
            // outside it, would not be drawn.
            path.addRoundedRect(bar.adjusted(0, 0, 0, 6), 6, 6);
            p.save();
            p.setClipRect(QRectF(bar.left(), bar.top(), bar.width(), bar.height()));
            p.fillPath(path, g);
            p.restore();
            p.setPen(ui::text());
            p.setFont(tilloraFont(12, 600));
            p.drawText(QRectF(int(i) * slot, bar.top() - 20, slot, 16), Qt::AlignCenter,
                       QString::number(b.value));
            p.setPen(ui::muted());
            p.setFont(tilloraFont(12, 400));
            // The label is elided to its slot less 4 px, 66 px for a 70 px slot, so neighbours do
            // not run together. The metrics come from the painter's font, so the font has to be
            // set first.
            p.drawText(QRectF(int(i) * slot, height() - labelsHeight, slot, labelsHeight),
                       Qt::AlignCenter,
                       QFontMetrics(p.font()).elidedText(b.label, Qt::ElideRight, slot - 4));
        }
    }

private:
    QList<fa::Slice> m_bars;
};

// The narrow counterpart of panelCard with breakdown or BarOverview: each slice becomes a small
// card with an icon, its label and its count, without a share. No height is fixed, so the panel
// grows with its cards. The width passed in is the panel's outer width.
QWidget *mobileCards(const QString &name, const QString &title, const QList<fa::Slice> &slices,
                     const QString &icon, const QString &emptyText, int width)
{
    auto *panel = ui::box(name, 8);
    panel->setProperty("panelTitle", title);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(ui::label(title, 16, 700, {}, panel));
    // The panel and its title stay when there is nothing to list; the message takes the place of
    // the cards.
    if (slices.isEmpty()) {
        auto *empty = centredMuted(emptyText, name + QStringLiteral("Empty"));
        empty->setContentsMargins(0, 16, 0, 16);
        column->addWidget(empty);
        return panel;
    }
    auto *holder = new QWidget(panel);
    auto *flow = new TilloraFlowLayout(holder, 8);
    // The 24 px are the panel's two side margins. From an inner width of 430 two cards share a
    // row: a width of 560 gives 536 inside and cards of (536 - 8) / 2 = 264, which with the 8 px
    // gap fill the row exactly. A width of 400 gives one card of 376.
    const int inner = width - 24;
    const int cardWidth = inner >= 430 ? (inner - 8) / 2 : inner;
    for (const fa::Slice &s : slices) {
        auto *card = ui::box(QStringLiteral("faMobileCard"), 8, ui::tableHeader, ui::tableHeader);
        card->setFixedWidth(std::max(120, cardWidth));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto *square = new QLabel(card);
        square->setFixedSize(38, 38);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(TilloraIcons::pixmap(icon, s.color, 21));
        // The square is a 12% tint of the icon's own colour. HexArgb is needed because the plain
        // colour name leaves the alpha out, and the square would then be as solid as the icon on
        // it.
        module_kit::themedSheet(square, [color = s.color] {
            return QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                .arg(ui::withAlpha(color, 0.12).name(QColor::HexArgb));
        });
        row->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::label(s.label, 12, 400, ui::muted, card));
        texts->addWidget(ui::label(QString::number(s.value), 16, 700, {}, card));
        row->addLayout(texts, 1);
        flow->addWidget(card);
    }
    column->addWidget(holder);
    return panel;
}

// Blank text, including mere spaces, becomes "-"; other text is returned untrimmed.
QString dash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

// Shows the rows in the order given, as a seven-column table or as two-line entries for narrow
// panels. The page's money format comes in as a function, which is called while the cells are
// built and not kept.
QWidget *recentTable(const QList<QJsonObject> &rows, bool table,
                     const std::function<QString(const QJsonValue &)> &money)
{
    if (rows.isEmpty())
        return centredMuted(QStringLiteral("No fixed assets have been recorded yet."),
                            QStringLiteral("faRecentEmpty"));
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("faRecentAssets"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto firstOf = [](const QJsonObject &row, std::initializer_list<const char *> keys) {
        return lenient::firstPresent(row, keys);
    };
    if (table) {
        // The numbers are stretch factors and have to match those of the cell calls below, in the
        // same order. Header and rows also share the 8 px side margins; if either differs, the
        // headings no longer stand above their columns.
        const QList<QPair<QString, int>> heads{
            {QStringLiteral("Asset ID"), 2}, {QStringLiteral("Asset Name"), 3},
            {QStringLiteral("Category"), 2}, {QStringLiteral("Location"), 2},
            {QStringLiteral("Status"), 2},   {QStringLiteral("Acquired"), 2},
            {QStringLiteral("Value"), 2}};
        auto *header =
            ui::box(QStringLiteral("faRecentHeader"), 0, ui::tableHeader, ui::tableHeader);
        header->setFixedHeight(36);
        auto *hr = new QHBoxLayout(header);
        hr->setContentsMargins(8, 0, 8, 0);
        for (const auto &[text, flex] : heads) {
            auto *l = ui::label(text, 12, 600, {}, header);
            if (text == QStringLiteral("Value")) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            hr->addWidget(l, flex);
        }
        column->addWidget(header);
        for (const QJsonObject &row : rows) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("faRecentRow"));
            line->setFixedHeight(43);
            // The selector names the row itself, so the labels inside it do not take on the border
            // as well.
            module_kit::themedSheet(line, [] {
                return QStringLiteral("QWidget#faRecentRow { border-bottom: 1px solid %1; }")
                    .arg(ui::border().name());
            });
            auto *r = new QHBoxLayout(line);
            r->setContentsMargins(8, 0, 8, 0);
            // The small minimum width lets a label become narrower than its text. Without it a
            // long name would push its column wider in that one row and out of line with the
            // header.
            auto cell = [&](const QString &text, int flex, bool strong = false, bool end = false) {
                auto *l = ui::label(dash(text), 13, strong ? 700 : 400, {}, line);
                l->setAlignment((end ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                l->setMinimumWidth(10);
                r->addWidget(l, flex);
            };
            cell(fa::text(row, "asset_number"), 2);
            cell(fa::text(row, "name"), 3);
            // Where the row has no category name, whatever "category" holds is shown as text, and
            // the cell turns a blank into "-".
            QString category = fa::text(row, "category_name");
            if (category.isEmpty())
                category = lenient::textForm(row.value(QStringLiteral("category")));
            cell(category, 2);
            cell(fa::rowLocation(row), 2);
            // The holder takes the column's stretch and the spacer inside it the rest of the
            // space, so the pill keeps its own width instead of filling the column.
            auto *pillHolder = new QWidget(line);
            auto *ph = new QHBoxLayout(pillHolder);
            ph->setContentsMargins(0, 0, 0, 0);
            ph->addWidget(ui::statusPill(lenient::toString(row.value(QStringLiteral("status")))));
            ph->addStretch(1);
            r->addWidget(pillHolder, 2);
            // Keys are tried from left to right: the acquisition date goes before the date of
            // first use, and in the next cell the carrying amount goes before the costs.
            cell(lenient::toString(firstOf(row, {"acquisition_date", "available_for_use_date"})),
                 2);
            cell(money(firstOf(row, {"carrying_amount", "acquisition_cost", "gross_cost"})), 2,
                 true, true);
            column->addWidget(line);
        }
    } else {
        for (const QJsonObject &row : rows) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("faRecentRow"));
            auto *r = new QHBoxLayout(line);
            r->setContentsMargins(4, 6, 4, 6);
            r->setSpacing(10);
            r->addWidget(ui::statusIcon(lenient::toString(row.value(QStringLiteral("status")))));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // A long name or place is elided to the row's width, not widening the page.
            QLabel *name = ui::label(fa::text(row, "asset_number") + QStringLiteral(" - ") +
                                         fa::text(row, "name"),
                                     13, 600, {}, line);
            module_kit::elide(name);
            texts->addWidget(name);
            QLabel *place = ui::label(fa::rowLocation(row), 12, 400, ui::muted, line);
            module_kit::elide(place);
            texts->addWidget(place);
            r->addLayout(texts, 1);
            r->addWidget(ui::label(money(firstOf(row, {"carrying_amount", "acquisition_cost"})), 13,
                                   600, {}, line));
            column->addWidget(line);
        }
    }
    column->addStretch(1);
    return w;
}

} // namespace

// Assembles a new scroll area from the page's present data and leaves placing it to the caller.
// The panels differ by width: below 720 px slices become cards, from 720 px they become lists and
// bars stacked in one column, and from 1020 px the panels stand in pairs.
QWidget *FixedAssetsPage::dashboardView()
{
    // The body's width less its layout margins and 12 px more: a body of 1080 with margins of 16
    // gives 1036. The floor of 280 keeps the sizes below usable while the body is still very
    // narrow.
    const int width = std::max(280, m_body->width() - m_bodyLayout->contentsMargins().left() -
                                        m_bodyLayout->contentsMargins().right() - 12);
    // The same rows feed the figures, the branch bars and the recent list, so these parts describe
    // one set of assets.
    const QList<QJsonObject> rows = fa::dashboardRows(m_dashboard, m_assets);
    const fa::DashboardFigures f = fa::dashboardFigures(m_dashboard, rows);
    const QList<QColor> colors = fa::chartColors(ui::primary());

    const ui::ClearScroll area = ui::clearScroll(QStringLiteral("dashboardView"));
    QScrollArea *scroll = area.scroll;
    QWidget *content = area.content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (m_access.viewOnly()) column->addWidget(ui::accessBanner());

    auto *metrics = new QWidget;
    metrics->setObjectName(QStringLiteral("faMetrics"));
    auto *flow = new TilloraFlowLayout(metrics, 12);
    // Below 560 px a card fills the row. From there on half a row is at least 274 px, so the clamp
    // settles at 228; four cards and their gaps need 948 px and the fifth wraps.
    const int cardWidth = width < 560 ? width : std::clamp((width - 12) / 2, 214, 228);
    flow->addWidget(metricCard(QStringLiteral("Total Assets"), QString::number(f.count),
                               QStringLiteral("All assets"), QStringLiteral("inventory_2"),
                               ui::primary(), cardWidth));
    // Shares are taken of f.base, not of the total shown on the first card: base falls back to the
    // number of rows when the reply carries no count.
    flow->addWidget(metricCard(QStringLiteral("Active Assets"), QString::number(f.active),
                               fa::percentDetail(f.active, f.base), QStringLiteral("check_circle"),
                               fa::kGreen, cardWidth));
    flow->addWidget(metricCard(QStringLiteral("Under Maintenance"), QString::number(f.due),
                               fa::percentDetail(f.due, f.base), QStringLiteral("build"),
                               fa::kAmber, cardWidth));
    flow->addWidget(metricCard(QStringLiteral("Retired Assets"), QString::number(f.retired),
                               fa::percentDetail(f.retired, f.base), QStringLiteral("delete"),
                               fa::kRed, cardWidth));
    flow->addWidget(metricCard(QStringLiteral("Total Value"), money(f.carrying),
                               QStringLiteral("Book value"), QStringLiteral("payments"),
                               fa::kIndigo, cardWidth));
    column->addWidget(metrics);

    const QList<fa::Slice> categories = fa::categorySlices(m_dashboard, colors);
    const QList<fa::Slice> bars = fa::branchBars(rows, colors);
    // A branch panel appears from two named branches up, in the wide and the narrow layout alike.
    const bool showBranches = bars.size() >= 2;
    if (width >= 720) {
        auto *categoryPanel =
            panelCard(QStringLiteral("faCategoryPanel"), QStringLiteral("Assets by Category"),
                      breakdown(categories, f.count, QStringLiteral("No category data yet."),
                                QStringLiteral("faCategoryBreakdown")),
                      205);
        QFrame *branchPanel = nullptr;
        if (showBranches)
            branchPanel = panelCard(QStringLiteral("faBranchPanel"),
                                    QStringLiteral("Assets by Branch"), new BarOverview(bars), 205);
        auto *holder = new QWidget;
        auto *box = new QBoxLayout(
            width >= 1020 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        // Side by side the two panels share the width 9 to 10, about 477 and 530 px of 1008.
        // Without a branch panel the category panel takes the whole row.
        box->addWidget(categoryPanel, 9);
        if (branchPanel) box->addWidget(branchPanel, 10);
        column->addWidget(holder);
    } else {
        column->addWidget(mobileCards(
            QStringLiteral("faCategoryPanel"), QStringLiteral("Assets by Category"), categories,
            QStringLiteral("category"), QStringLiteral("No category data yet."), width));
        if (showBranches)
            column->addWidget(mobileCards(
                QStringLiteral("faBranchPanel"), QStringLiteral("Assets by Branch"), bars,
                QStringLiteral("store"), QStringLiteral("No branch data yet."), width));
    }

    const QList<fa::Slice> maintenance =
        fa::maintenanceSlices(m_maintenance, f.due, QDate::currentDate(), colors);
    // Shown in place of the slices when there are none; warranties about to expire are then
    // mentioned rather than leaving the panel without news.
    const QString maintenanceEmpty =
        f.warranties < 1
            ? QStringLiteral("No maintenance data yet.")
            : QString::number(f.warranties) + QStringLiteral(" warranties expiring soon.");
    const bool side = width >= 1020;
    // Works out ahead of layout the width the recent panel will get; 13 / 20 mirrors the 13 to 7
    // stretch set further down, and the two have to change together. The table needs 720 px inside
    // the margins, so it appears for widths from 744 to 1019 and again from 1157; between them the
    // shared row is too narrow and the compact list is used.
    const int recentWidth = side ? (width - 12) * 13 / 20 : width;
    // The guarded pointer lets the money function return an empty string, not touch a deleted
    // page, should it be called after the page is gone.
    QPointer<FixedAssetsPage> self(this);
    auto moneyOf = [self](const QJsonValue &v) { return self ? self->money(v) : QString(); };
    // The fixed 330 px suit the five rows recentAssets returns at most: as a table they take 36 +
    // 5 × 43 = 251 px.
    auto *recent =
        panelCard(QStringLiteral("faRecentPanel"), QStringLiteral("Recent Assets"),
                  recentTable(fa::recentAssets(rows), recentWidth - 24 >= 720, moneyOf), 330);
    QWidget *overview = nullptr;
    if (width >= 720) {
        qint64 total = 0;
        for (const fa::Slice &s : maintenance)
            total += s.value;
        overview =
            panelCard(QStringLiteral("faMaintenancePanel"), QStringLiteral("Maintenance Overview"),
                      breakdown(maintenance, total, maintenanceEmpty,
                                QStringLiteral("faMaintenanceBreakdown")),
                      330);
    } else {
        overview = mobileCards(QStringLiteral("faMaintenancePanel"),
                               QStringLiteral("Maintenance Overview"), maintenance,
                               QStringLiteral("build"), maintenanceEmpty, width);
    }
    auto *lower = new QWidget;
    auto *lowerBox =
        new QBoxLayout(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, lower);
    lowerBox->setContentsMargins(0, 0, 0, 0);
    lowerBox->setSpacing(12);
    lowerBox->addWidget(recent, 13);
    lowerBox->addWidget(overview, 7);
    column->addWidget(lower);
    column->addStretch(1);
    // Comes last because a scroll area expects its widget to have its layout already; it also
    // takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}

} // namespace mirvanto
