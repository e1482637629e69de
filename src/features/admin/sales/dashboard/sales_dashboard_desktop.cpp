// The sales dashboard's desktop layout (from 900 px of page width): the key figures, the
// charts, the best customers and products, the money accounts and the period's counts.

#include "core/theme/theme_roles.h"
#include "features/admin/plans/plans_service.h"
#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/sales/dashboard/sales_dashboard_palette.h"
#include "features/admin/sales/dashboard/sales_dashboard_parts.h"

#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/image_cache.h"
#include "core/network/list_reply.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace mirvanto {

using namespace sales_dashboard;
using namespace sales_dashboard_parts;

namespace {

// The five key-figure cards: one row from (w − 56) ÷ 5 ≥ 190, else two a row.
class KpiStripLayout : public QLayout
{
public:
    explicit KpiStripLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~KpiStripLayout() override
    {
        // The layout owns its items, and QLayout's own destructor does not delete them. takeAt
        // returns null once the list is empty, which ends the loop.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    // 56 is the four gaps of 14 px between five cards, so the single row starts at a width of
    // 1006, where (1006 − 56) ÷ 5 is exactly 190.
    static bool oneRow(int w) { return (w - 56) / 5.0 >= 190; }
    static double cardWidth(int w)
    {
        // Two a row share the width less one gap: 800 gives 393 px each. The floor of 220 holds
        // below 454 px, where two cards no longer fit and place() puts one on each row.
        return oneRow(w) ? (w - 56) / 5.0 : std::max(220.0, (w - 14) / 2.0);
    }
    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    int count() const override { return int(m_items.size()); }
    // QLayout walks the items until it gets null, and value() returns null for an index outside
    // the list, so no range check is needed.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override
    {
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): the same wrapping as setGeometry but nothing is moved, so the height
    // asked for matches the one used. Five cards two a row need three rows, 3 × 124 + 2 × 14 = 400
    // px.
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        place(r, true);
    }
    // The height here is that of a single row; the true height for a narrower page comes from
    // heightForWidth.
    QSize sizeHint() const override { return QSize(1100, 124); }
    QSize minimumSize() const override { return QSize(240, 124); }

private:
    int place(const QRect &r, bool apply) const
    {
        const double w = cardWidth(r.width());
        double x = 0;
        int y = 0;
        for (QLayoutItem *item : m_items) {
            // The first card of a row is placed even if it is too wide, so a row is never left
            // empty. The half pixel absorbs rounding in the fractional widths, without which the
            // last card of an exact fit could drop to a new row.
            if (x > 0 && x + w > r.width() + 0.5) {
                x = 0;
                y += 124 + 14;
            }
            // Only the final rectangle is cut to whole pixels; x keeps its fraction, so the error
            // does not add up along the row.
            if (apply) item->setGeometry(QRect(int(r.x() + x), r.y() + y, int(w), 124));
            x += w + 14;
        }
        // y is the top of the last row, so one card height completes the total; an empty strip
        // takes no height.
        return m_items.isEmpty() ? 0 : y + 124;
    }
    QList<QLayoutItem *> m_items;
};

// The shared frame of the charts, money accounts and top tables: an icon and title over a body.
// The height is fixed so that panels side by side line up whatever they hold, and the body gets
// all the height the heading leaves.
QWidget *panel(const QString &name, const QString &title, const QString &icon, const QColor &accent,
               int height, QWidget *body)
{
    auto *frame = card(name, 8);
    frame->setFixedHeight(height);
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(14);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *glyph = module_kit::glyph(icon, accent, 21, frame);
    head->addWidget(glyph);
    auto *t = text(title, 15, 600, {}, frame);
    // Ignoring the title's own width stops a long title from widening the panel and upsetting the
    // stretch shares of the row.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(t, 1);
    v->addLayout(head);
    // The body may be built without a parent; from here the frame owns it and deletes it.
    body->setParent(frame);
    v->addWidget(body, 1);
    return frame;
}

// Builds one key-figure tile through the shared metric tile and adds its own foot: the change
// against the previous period, when one is passed, followed by the caption.
QWidget *kpiCard(const QColor &accent, const QString &caption, const QString &icon,
                 const QString &title, const QString &value, std::optional<Decimal> change)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = QStringLiteral("salesDashboardKpi");
    spec.label = title;
    spec.value = value;
    spec.labelLine = {13, 500, {}, false, {}, 13};
    spec.valueLine = {24, 700, {}, false, QStringLiteral("salesDashboardKpiValue"), 15};
    spec.withDetail = false;
    spec.margins = {16, 14, 16, 10};
    spec.icon = icon;
    spec.iconColor = accent;
    spec.iconSquare = {48, 24, 12, 0.11, true, true};
    spec.lineSpacing = 2;
    spec.rowSpacing = 14;
    spec.footBar = accent;
    // The foot captures this function's arguments by reference, so it is valid only until kpiCard
    // returns and must not be stored for later use.
    spec.foot = [&](QVBoxLayout *lines, QFrame *tile) {
        auto *foot = new QHBoxLayout;
        foot->setSpacing(4);
        if (change) {
            // The arrow and colour carry the sign and the text shows the size alone: −3.2 is a
            // down arrow in the danger colour with "3.2%". No change counts as up.
            const bool up = !change->isNegative();
            const QColor c = up ? success() : danger();
            foot->addWidget(module_kit::glyph(up ? QStringLiteral("arrow_upward")
                                                 : QStringLiteral("arrow_downward"),
                                              c, 14, tile));
            auto *pct = text(fmtPercent(change->abs()), 12, 600, c, tile);
            pct->setObjectName(QStringLiteral("salesDashboardKpiChange"));
            foot->addWidget(pct);
            foot->addSpacing(10);
        }
        auto *cap = fitText(caption, 12, 12, 400, module_kit::muted, tile);
        // The caption takes what width the change leaves, without forcing the card to grow.
        cap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        foot->addWidget(cap, 1);
        lines->addLayout(foot);
    };
    QFrame *frame = module_kit::metricTile(spec);
    frame->setProperty("kpiTitle", title);
    frame->setProperty("kpiValue", value);
    frame->setProperty("kpiCaption", caption);
    return frame;
}

QString previousPeriodLabel(const QJsonObject &comparison)
{
    const QString start =
        lenient::textForm(comparison.value(QLatin1String("previous_period_start")));
    const QString end = lenient::textForm(comparison.value(QLatin1String("previous_period_end")));
    // Ten characters are a full ISO date; with less on either side the general wording is used,
    // because cutting off the year would leave a broken text.
    if (start.size() < 10 || end.size() < 10) return QStringLiteral("vs previous period");
    // Dropping the first five characters removes the year and its dash: 2025-02-01 and 2025-02-28
    // give "vs 02-01 - 02-28".
    return QStringLiteral("vs ") + start.mid(5) + QStringLiteral(" - ") + end.mid(5);
}

QString thumbnailInitial(const QString &name)
{
    const QString t = name.trimmed();
    // A lone dash is treated as no name, so thumbnail() draws the icon instead of "-" as an
    // initial.
    if (t.isEmpty() || t == QLatin1String("-")) return {};
    return t.left(1).toUpper();
}

// A square picture, or the name's initial (the icon without one) on the accent's tint; the
// accent is read again on a theme change.
QLabel *thumbnail(const module_kit::KitColor &accent, const QString &icon,
                  const std::optional<QUrl> &url, const QString &name, int size, int radius,
                  QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setObjectName(QStringLiteral("salesDashboardThumb"));
    box->setFixedSize(size, size);
    box->setAlignment(Qt::AlignCenter);
    module_kit::themedSheet(box, [accent, radius] {
        const QColor tone = accent.resolve(primary);
        // A tenth of the accent for the ground and the full accent for the initial. The colour is
        // resolved inside the callback; resolved outside, it would stay that of the old theme.
        return QStringLiteral("background: %1; border-radius: %2px; border: none; color: %3;")
            .arg(module_kit::withAlpha(tone, 0.10).name(QColor::HexArgb))
            .arg(radius)
            .arg(tone.name());
    });
    const QString initial = thumbnailInitial(name);
    if (initial.isEmpty()) {
        // Until a picture replaces it.
        const auto paintIcon = [box, accent, icon, size] {
            // The theme callback outlives the first painting. Without this check a theme change
            // after the picture has arrived would put the icon back over it.
            if (box->property("pictured").toBool()) return;
            box->setPixmap(
                TilloraIcons::pixmap(icon, accent.resolve(primary), size > 40 ? 32 : 16));
        };
        paintIcon();
        followTheme(box, paintIcon);
    } else {
        box->setText(initial);
        // Two sizes are in use, 30 px in a table row and 96 px in the detail dialog; 40 divides
        // them for the initial as well as for the icon.
        box->setFont(tilloraFont(size > 40 ? 30 : 12, 700));
    }
    box->setProperty("initial", initial);
    // Pictures come through the one image cache: http and https only, the session's headers
    // only to the API's own origin.
    if (url && ImageCache::isAllowed(*url)) {
        // The picture can arrive after the table was rebuilt or the dialog closed, so the callback
        // holds a guarded pointer and gives up when the label is gone. A null image leaves the
        // initial or icon in place.
        QPointer<QLabel> guard(box);
        ImageCache::instance().fetch(
            *url, QSize(size, size), box, [guard, size, radius](const QImage &image) {
                if (!guard || image.isNull()) return;
                QPixmap rounded(size, size);
                // A new QPixmap has undefined content; without the fill the corners outside the
                // rounded clip would show it.
                rounded.fill(Qt::transparent);
                QPainter p(&rounded);
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
                p.setClipPath(clip);
                p.drawImage(QRect(0, 0, size, size),
                            image.scaled(size, size, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation));
                // Painting has to end before the pixmap is handed to the label, since a painter
                // must not stay active on a pixmap that is being copied.
                p.end();
                guard->setText(QString());
                // Set so that the icon painter leaves the label alone on later theme changes.
                guard->setProperty("pictured", true);
                guard->setPixmap(rounded);
            });
    }
    return box;
}

// Shows a top row's details in a dialog and finishes when it closes. The arguments are taken by
// value because they live in the coroutine's frame across the wait; a reference to a caller's
// temporary would dangle after the first suspension.
QCoro::Task<> showTopDetail(QWidget *context, module_kit::KitColor accent, QString icon,
                            std::optional<QUrl> url, QString kind, QString name,
                            QList<QPair<QString, QString>> rows)
{
    auto *shell = new TilloraDialogShell(context);
    shell->setObjectName(QStringLiteral("salesDashboardTopDetail"));
    shell->setCardRadius(12);
    shell->setBarrierColor(QColor(0, 0, 0, 82));
    shell->setBarrierLabel(QStringLiteral("Close"));
    shell->setGrowIn(180);
    shell->setDismissible(false);
    shell->setMaximumCardSize([](const QSize &window) {
        // At most 360 px wide, and at least 18 px from each window edge: a window 380 px wide
        // allows 344.
        return QSize(std::min(360, window.width() - 36), window.height() - 36);
    });
    auto *v = new QVBoxLayout(shell->card());
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(thumbnail(accent, icon, url, name, 96, 14, shell->card()));
    auto *col = new QVBoxLayout;
    col->addWidget(muted(kind, 12, 400, shell->card()));
    auto *n = text(name, 19, 700, {}, shell->card());
    n->setObjectName(QStringLiteral("salesDashboardTopDetailName"));
    // The table row gives the name a single line; here a long name wraps and shows in full.
    n->setWordWrap(true);
    col->addWidget(n);
    col->addStretch();
    top->addLayout(col, 1);
    // The button's callback lives as long as the button, so it checks that the dialog still exists
    // before rejecting it.
    QPointer<TilloraDialogShell> guard(shell);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"),
        [guard] {
            if (guard) guard->reject();
        },
        shell->card());
    close->setObjectName(QStringLiteral("salesDashboardTopDetailClose"));
    top->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(top);
    for (int i = 0; i < rows.size(); ++i) {
        // A line goes between two entries, not above the first, where it would only repeat the gap
        // under the heading.
        if (i > 0) v->addWidget(rule(shell->card()));
        auto *line = new QHBoxLayout;
        line->addWidget(muted(rows[i].first, 12, 400, shell->card()), 1);
        auto *value = text(rows[i].second, 13, 700, {}, shell->card());
        value->setObjectName(QStringLiteral("salesDashboardTopDetailValue"));
        line->addWidget(value);
        v->addLayout(line);
    }
    co_await awaitDialog(shell);
}

// What differs between the two top tables: texts, colour and the reply's keys. It is filled by
// position and nearly all fields are QString, so swapping or inserting a field still compiles and
// puts values in the wrong place; change the field order and both calls in buildDesktop together.
struct TopTable
{
    QString title;
    QString icon;
    module_kit::KitColor accent;
    QString nameHeading;
    // Heads the count column, while countLabel names the same figure in the detail dialog; the
    // products use "Sold" and "Qty sold".
    QString countHeading;
    QString nameKey;
    QString countKey;
    // Joined straight to the number, so it brings its own leading space: 12 and " sold" give "12
    // sold".
    QString countUnit;
    QString amountKey;
    // Tried in order by topImageUrl, the preferred key first.
    QStringList imageKeys;
    QString emptyText;
    QString kind;
    QString countLabel;
    QString amountLabel;
};

// Builds a ranked table of at most ten rows in the order the reply gives them; nothing is sorted
// here, so the rank is simply the position. A click on a row opens showTopDetail with the texts
// already made for that row.
QWidget *topTable(QWidget *context, const TopTable &t, const QList<QJsonObject> &rows,
                  const TilloraCurrencyDisplayData &data)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (rows.isEmpty()) {
        auto *none = muted(t.emptyText, 13, 400, body);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1);
    } else {
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 4);
        // The rank column, the thumbnail and the gap after it, so that the name heading starts
        // above the names. Change these together with the row's widths below.
        head->addSpacing(18 + 30 + 8);
        head->addWidget(muted(t.nameHeading, 10, 500, body), 1);
        auto *count = muted(t.countHeading, 10, 500, body);
        // The count and amount columns have the same fixed widths, 74 and 96, in the heading and
        // in each row; each row is its own layout, so nothing else keeps them aligned.
        count->setFixedWidth(74);
        count->setAlignment(Qt::AlignRight);
        head->addWidget(count);
        head->addSpacing(8);
        auto *amount = muted(QStringLiteral("Amount"), 10, 500, body);
        amount->setFixedWidth(96);
        amount->setAlignment(Qt::AlignRight);
        head->addWidget(amount);
        v->addLayout(head);
        v->addWidget(rule(body));
        QPointer<QWidget> ctx(context);
        // The element type is given because the literal 10 is an int and size() is a qsizetype,
        // which std::min cannot deduce to one type.
        for (int i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
            const QJsonObject &row = rows[i];
            QString name = lenient::textForm(row.value(t.nameKey));
            // An empty name is replaced before the thumbnail is made, so such a row gets the
            // initial "U" and not the icon.
            if (name.isEmpty()) name = QStringLiteral("Unspecified");
            const QString countValue = countText(asNum(row.value(t.countKey)));
            const QString money = fmtMoney(data, asNum(row.value(t.amountKey)));
            const auto url = topImageUrl(row, t.imageKeys);
            const QList<QPair<QString, QString>> info{
                {QStringLiteral("Rank"), QStringLiteral("#%1").arg(i + 1)},
                {t.countLabel, countValue},
                {t.amountLabel, money}};
            // The table description is copied into the click handler, because the one passed in is
            // a temporary that ends with the call to topTable. The page is held by a guarded
            // pointer, so a click does nothing once it is gone.
            auto *line = new Clickable([ctx, t, url, name, info] {
                // The returned task is dropped on purpose: a QCoro task starts at once and keeps
                // running without its handle.
                if (ctx) showTopDetail(ctx, t.accent, t.icon, url, t.kind, name, info);
            });
            line->setObjectName(QStringLiteral("salesDashboardTopRow"));
            line->setFixedHeight(30);
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            auto *rank = muted(QString::number(i + 1), 12, 500, line);
            rank->setFixedWidth(18);
            h->setSpacing(0);
            h->addWidget(rank);
            h->addWidget(thumbnail(t.accent, t.icon, url, name, 30, 8, line));
            h->addSpacing(8);
            auto *n = text(name, 13, 500, {}, line);
            // The name takes the width left by the fixed columns; with its own width counted, a
            // long product name would push the figures out of line.
            n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(n, 1);
            h->addSpacing(8);
            auto *c = muted(countValue + t.countUnit, 12, 400, line);
            c->setFixedWidth(74);
            c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(c);
            h->addSpacing(8);
            auto *a = text(money, 13, 700, {}, line);
            a->setFixedWidth(96);
            a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(a);
            if (i > 0) v->addWidget(rule(body));
            v->addWidget(line);
        }
        // Fewer than ten rows stay at the top of the fixed-height panel instead of spreading over
        // it.
        v->addStretch();
    }
    return panel(QStringLiteral("salesDashboardTopTable"), t.title, t.icon,
                 t.accent.resolve(primary), 430, body);
}

// One line of the revenue breakdown. The percent and the bar have different bases: the caller
// works out the percent, while the bar is the amount against a scale common to all rows. With a
// scale of 200 and 150 collected, invoice payments of 120 read 80.0% beside a bar filled to 0.6.
QWidget *breakdownRow(const module_kit::KitColor &accent, const QString &icon, const QString &label,
                      Decimal percent, Decimal amount, Decimal scale, bool subtle,
                      const TilloraCurrencyDisplayData &data, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardBreakdownRow"));
    row->setProperty("label", label);
    row->setProperty("percent", fmtPercent(percent));
    auto *h = new QHBoxLayout(row);
    // The subtle form, used for the parts of the collected total, is smaller and paler throughout,
    // so the two lines read as belonging to the one above.
    h->setContentsMargins(0, subtle ? 2 : 3, 0, subtle ? 2 : 3);
    h->setSpacing(10);
    h->addWidget(iconTile(icon, accent.resolve(primary), subtle ? 24 : 28, subtle ? 14 : 16,
                          subtle ? 0.07 : 0.11, 8, row));
    h->addSpacing(1);
    // The label takes its whole width first; the bar gives way (and the label is cut last).
    auto *l = subtle ? fitText(label, 12, 12, 400, module_kit::muted, row)
                     : fitText(label, 13, 13, 400, {}, row);
    // Fixing the minimum at the wanted width makes the layout shrink the bar, which may go down to
    // 12 px, before it touches the label.
    l->setMinimumWidth(l->sizeHint().width());
    h->addWidget(l, 5);
    auto *bar = new QWidget(row);
    bar->setFixedHeight(5);
    bar->setMinimumWidth(12);
    const double progress = safeProgress(amount, scale);
    bar->setProperty("progress", progress);
    // One widget draws both parts of the bar. Two gradient stops almost on top of each other give
    // a sharp edge: a progress of 0.6 puts them at 0.5999 and 0.6001. The limits keep the stops
    // inside 0..1 for an empty or a full bar.
    module_kit::themedSheet(bar, [accent, progress] {
        return QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %1, "
                              "stop:%2 %1, stop:%3 %4, stop:1 %4); border-radius: 2px;")
            .arg(accent.resolve(primary).name())
            .arg(std::max(0.0, progress - 0.0001))
            .arg(std::min(1.0, progress + 0.0001))
            .arg(module_kit::withAlpha(OperationsThemeColors::operationsBorder(), 0.55)
                     .name(QColor::HexArgb));
    });
    h->addWidget(bar, 4);
    auto *p = muted(fmtPercent(percent), 12, 400, row);
    // Fixed widths for the percent and the amount keep the bars of all rows ending at the same
    // place.
    p->setFixedWidth(48);
    p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(p);
    auto *m = text(fmtMoney(data, amount), 12, 500, {}, row);
    m->setFixedWidth(82);
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(m);
    return row;
}

} // namespace

// Builds the whole desktop page from one set of figures, top to bottom: header, key figures, three
// panels, two tables and the counts. Nothing here is updated afterwards; new figures or another
// currency need a new page. The returned widget has no parent, so the caller must place it or
// delete it.
QWidget *SalesDashboardPage::buildDesktop(const DashboardFigures &f)
{
    // A copy taken once, so all amounts on the page use the same currency data, including the
    // chart's tooltip, which formats its text later.
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplayScope::of(this);
    QPointer<SalesDashboardPage> self(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("salesDashboardDesktop"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *logo = new QLabel(page);
    logo->setFixedSize(36, 36);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(TilloraIcons::pixmap(QStringLiteral("bar_chart"), Qt::white, 20));
    module_kit::themedSheet(logo, [] {
        return QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, "
                              "stop:1 %2); border-radius: 10px;")
            .arg(primary().name(), secondary().name());
    });
    header->addWidget(logo);
    auto *title = text(QStringLiteral("Sales Dashboard"), 26, 700, {}, page);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    header->addSpacing(4);
    // Both header buttons open the same range picker; they differ in icon, text, least width and
    // object name.
    const auto headerButton = [&](const QString &icon, const QString &label, int minWidth,
                                  const QString &name) {
        auto *button = new Clickable(
            [self] {
                if (self) self->pickCustomRange();
            },
            page);
        button->setObjectName(name);
        button->setProperty("text", label);
        module_kit::styleBox(button, 8, {}, {});
        button->setFixedHeight(42);
        button->setMinimumWidth(minWidth);
        button->setMaximumWidth(270);
        auto *h = new QHBoxLayout(button);
        h->setContentsMargins(12, 0, 10, 0);
        auto *glyph = module_kit::glyph(icon, OperationsThemeColors::operationsMuted(), 18, button);
        h->addWidget(glyph);
        auto *t = text(label, 13, 500, {}, button);
        // The label adapts to the button, which stays between its least width and 270 px however
        // long a custom range's text is.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(t, 1);
        auto *chevron = module_kit::glyph(QStringLiteral("expand_more"),
                                          OperationsThemeColors::operationsMuted(), 18, button);
        h->addWidget(chevron);
        return button;
    };
    header->addWidget(headerButton(QStringLiteral("calendar_today"), m_range.label(), 220,
                                   QStringLiteral("salesDashboardRangeButton")));
    header->addWidget(headerButton(QStringLiteral("filter_list"), QStringLiteral("Filter"), 118,
                                   QStringLiteral("salesDashboardFilterButton")));
    header->addWidget(refreshButton(QStringLiteral("salesDashboardRefresh"), 42, page));
    v->addLayout(header);
    v->addSpacing(18);

    // Key figures.
    auto *strip = new QWidget(page);
    strip->setObjectName(QStringLiteral("salesDashboardKpiStrip"));
    auto *kpis = new KpiStripLayout(strip);
    const Decimal sales = f.totalSales();
    // The only card with a change line. A reply without a comparison gives a change of 0, so the
    // card then shows the up arrow and the general previous-period wording.
    kpis->addWidget(kpiCard(primary(), previousPeriodLabel(f.comparison),
                            QStringLiteral("shopping_cart"), QStringLiteral("Total Sales"),
                            fmtMoney(data, sales), f.salesChange()));
    // Revenue and line count come from the product and service split, not from the sales summary
    // behind the first card, so the two amounts need not be equal.
    kpis->addWidget(kpiCard(
        theme_role::info(),
        countText(asNum(f.productVsService.value(QLatin1String("product_lines")))) +
            QStringLiteral(" lines"),
        QStringLiteral("sell"), QStringLiteral("Products"),
        fmtMoney(data, asNum(f.productVsService.value(QLatin1String("product_revenue_usd")))),
        std::nullopt));
    kpis->addWidget(kpiCard(success(), QStringLiteral("Rate ") + fmtPercent(f.collectionRate()),
                            QStringLiteral("account_balance_wallet"), QStringLiteral("Collected"),
                            fmtMoney(data, f.collected()), std::nullopt));
    kpis->addWidget(kpiCard(warning(), QStringLiteral("Open balance"),
                            QStringLiteral("error_outline"), QStringLiteral("Outstanding"),
                            fmtMoney(data, f.outstanding()), std::nullopt));
    // The caption and title follow the same hasService flag that profit() uses, so the words match
    // what the sum contains.
    kpis->addWidget(
        kpiCard(secondary(),
                f.hasService ? QStringLiteral("Sales + service") : QStringLiteral("Sales only"),
                QStringLiteral("paid"),
                f.hasService ? QStringLiteral("Profit") : QStringLiteral("Gross Profit"),
                fmtMoney(data, f.profit()), std::nullopt));
    v->addWidget(strip);
    v->addSpacing(16);

    // Sales trend, revenue breakdown, money accounts.
    auto *panels = new QHBoxLayout;
    panels->setSpacing(14);
    QWidget *trendBody = nullptr;
    // An empty trend gets a text in place of the chart, so the code below can count on at least
    // one value.
    if (f.salesTrends.isEmpty()) {
        auto *none = muted(QStringLiteral("No trend data"), 13);
        none->setAlignment(Qt::AlignCenter);
        trendBody = none;
    } else {
        QList<double> values;
        QStringList dates;
        for (const QJsonObject &row : f.salesTrends) {
            values.push_back(asNum(row.value(QLatin1String("sales"))).toDouble());
            dates.push_back(lenient::textForm(row.value(QLatin1String("date"))));
        }
        const int n = int(values.size());
        // Up to eight points are all labelled; beyond that about six are. For 31 points the step
        // is ceil(31 ÷ 6) = 6, which labels 0, 6, 12, 18, 24 and 30.
        const int step = n > 8 ? int(std::ceil(n / 6.0)) : 1;
        ChartBars bars;
        bars.series = {ChartBarSeries{values, primary(), {}}};
        bars.top = topOf(values, 1.18);
        // Narrower bars above 25 points, so that a trend with a point for each day of a month
        // still has gaps between them.
        bars.barPixels = n <= 25 ? 10 : 7;
        bars.yLabels = quarterLabels(0, bars.top, [](double v) {
            // Where there is no compact form for an axis value, it is written as a whole number.
            return NumberFormat::compact(v).value_or(NumberFormat::formatFixed(v, 0));
        });
        for (int i = 0; i < n; ++i) {
            // The first and last points are labelled whatever the step, so both ends of the period
            // can be read: 28 points with a step of 5 give 0, 5, 10, 15, 20, 25 and also 27.
            if (!(i == 0 || i == n - 1 || i % step == 0)) continue;
            const QString d = dates.value(i);
            bars.xLabels.push_back(
                {d.size() >= 10 ? dayOf(d, QStringLiteral("MMM d")) : d, double(i)});
        }
        bars.labelsFont = tilloraFont(10, 400);
        // The trend is one of three panels across the page, 42 px of it the value axis.
        const double plotWidth = (width() - 48 - 28) / 3.0 - 32 - 50;
        bars.xLabels = spacedLabels(bars.xLabels, plotWidth / std::max(1, n), bars.labelsFont);
        bars.grid = OperationsThemeColors::operationsBorder();
        bars.labels = OperationsThemeColors::operationsMuted();
        bars.margins = QMargins(0, 4, 4, 0);
        // Runs when the pointer is over a bar, long after this function has returned, so it holds
        // copies. The values passed through asNum, which has already turned unreadable figures
        // into 0.
        bars.tooltip = [dates, values, data](int, int i) {
            return dates.value(i) + QLatin1Char('\n') +
                   fmtMoney(data, *Decimal::fromDouble(values.value(i)));
        };
        auto *box = new QWidget;
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(0, 0, 0, 0);
        QWidget *chart = nullptr;
        // Charts come from a module loaded at run time; when it is not available a placeholder
        // takes the chart's place and the panel keeps its legend and size.
        if (const ChartsApi *api = charts())
            chart = api->createBars(bars, kChartAnimationMs, box);
        else
            chart = chartUnavailable(QStringLiteral("salesDashboardTrendUnavailable"));
        chart->setObjectName(QStringLiteral("salesDashboardTrendChart"));
        bv->addWidget(chart, 1);
        auto *legend = new QHBoxLayout;
        legend->addStretch();
        auto *dot = new QLabel(box);
        dot->setFixedSize(9, 9);
        module_kit::themedSheet(dot, [] {
            return QStringLiteral("background: %1; border-radius: 4px;").arg(primary().name());
        });
        legend->addWidget(dot);
        legend->addSpacing(8);
        legend->addWidget(muted(QStringLiteral("Net Sales"), 12, 400, box));
        legend->addStretch();
        bv->addLayout(legend);
        trendBody = box;
    }
    // The three panels share the width 7 : 6 : 6. The stretch factors work as intended only while
    // no panel demands a large width of its own.
    panels->addWidget(panel(QStringLiteral("salesDashboardTrend"), QStringLiteral("Sales Trend"),
                            QStringLiteral("show_chart"), primary(), 340, trendBody),
                      7);

    auto *breakdown = new QWidget;
    auto *bl = new QVBoxLayout(breakdown);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    const Decimal collected = f.collected();
    // All bars share this scale, so their lengths can be compared. Collected money can exceed the
    // period's sales, for instance through payments of older debts: with sales of 100 and 150
    // collected, the sales bar is two thirds full and the collected bar is full.
    const Decimal scale = std::max(sales, collected);
    const Decimal products = asNum(f.productVsService.value(QLatin1String("product_revenue_usd")));
    const Decimal services = asNum(f.productVsService.value(QLatin1String("service_revenue_usd")));
    // The colour functions are passed uncalled, so that the bar can read the accent again after a
    // theme change. Sales are the whole of which the other main rows are shares, hence 100, or 0
    // when nothing was sold.
    bl->addWidget(breakdownRow(primary, QStringLiteral("storefront"), QStringLiteral("Sales"),
                               sales.isPositive() ? Decimal::fromInt(100) : Decimal(), sales, scale,
                               false, data, breakdown));
    bl->addWidget(breakdownRow(theme_role::info, QStringLiteral("inventory_2"),
                               QStringLiteral("Products"), safePercent(products, sales), products,
                               scale, false, data, breakdown));
    bl->addWidget(breakdownRow(sales_dashboard_palette::services, QStringLiteral("design_services"),
                               QStringLiteral("Services"), safePercent(services, sales), services,
                               scale, false, data, breakdown));
    bl->addSpacing(4);
    bl->addWidget(rule(breakdown));
    bl->addSpacing(4);
    bl->addWidget(breakdownRow(success, QStringLiteral("check_circle"), QStringLiteral("Collected"),
                               safePercent(collected, sales), collected, scale, false, data,
                               breakdown));
    // This row and the next split the collected money, so their percents are shares of it and not
    // of sales, although their bars keep the common scale.
    bl->addWidget(breakdownRow(success, QStringLiteral("receipt_long"),
                               QStringLiteral("Invoice payments"),
                               safePercent(f.invoicePayments(), collected), f.invoicePayments(),
                               scale, true, data, breakdown));
    bl->addWidget(breakdownRow(warning, QStringLiteral("history"), QStringLiteral("Debt payments"),
                               safePercent(f.debtPayments(), collected), f.debtPayments(), scale,
                               true, data, breakdown));
    // Back to a share of sales: with 200 sold, 50 outstanding reads 25.0%.
    bl->addWidget(breakdownRow(secondary, QStringLiteral("account_balance_wallet"),
                               QStringLiteral("Outstanding"), safePercent(f.outstanding(), sales),
                               f.outstanding(), scale, false, data, breakdown));
    bl->addStretch();
    panels->addWidget(panel(QStringLiteral("salesDashboardBreakdown"),
                            QStringLiteral("Revenue Breakdown"), QStringLiteral("pie_chart"),
                            primary(), 340, breakdown),
                      6);

    auto *money = new QWidget;
    auto *ml = new QVBoxLayout(money);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(8);
    auto *minis = new QHBoxLayout;
    minis->setSpacing(10);
    // Taken from the closings as the server reports it, not worked out from the two figures beside
    // it. Without closing data all three read 0.
    const Decimal diff = asNum(f.closing.value(QLatin1String("difference_usd")));
    const auto mini = [&](const QString &label, const QString &value, const QColor &color) {
        auto *col = new QVBoxLayout;
        col->addWidget(muted(label, 11, 400, money));
        // A long figure takes smaller type, then an ellipsis, within its third of the panel.
        auto *val = fitText(value, 13, 10, 600, color, money);
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(val);
        minis->addLayout(col, 1);
    };
    mini(QStringLiteral("Counted"),
         fmtBaseMoney(data, asNum(f.closing.value(QLatin1String("counted_usd")))), {});
    mini(QStringLiteral("Expected"),
         fmtBaseMoney(data, asNum(f.closing.value(QLatin1String("expected_usd")))), {});
    mini(QStringLiteral("Diff"), fmtBaseMoney(data, diff),
         diff.isPositive()   ? success()
         : diff.isNegative() ? danger()
                             : QColor());
    ml->addLayout(minis);
    ml->addWidget(rule(money));
    // fromReply has already dropped the rows without activity, so this text also appears when the
    // reply lists accounts but none of them received anything.
    if (f.moneyRows.isEmpty()) {
        auto *none = muted(QStringLiteral("No money collected"), 13, 400, money);
        none->setAlignment(Qt::AlignCenter);
        ml->addWidget(none, 1);
    } else {
        // Only the first six accounts are listed, because the panel has a fixed height and does
        // not scroll.
        for (int i = 0; i < std::min<qsizetype>(6, f.moneyRows.size()); ++i) {
            const QJsonObject &row = f.moneyRows[i];
            if (i > 0) ml->addWidget(rule(money));
            auto *h = new QHBoxLayout;
            moneyAccountLine(h, row, data, 1, 700, money);
            ml->addLayout(h);
        }
        ml->addStretch();
    }
    panels->addWidget(panel(QStringLiteral("salesDashboardMoney"), QStringLiteral("Money Accounts"),
                            QStringLiteral("account_balance_wallet"), theme_role::info(), 340,
                            money),
                      6);
    v->addLayout(panels);
    v->addSpacing(16);

    // Top tables.
    auto *tables = new QHBoxLayout;
    tables->setSpacing(14);
    // The braces fill TopTable in the order of its fields. The picture keys run from the product's
    // own to the general ones, and the first with a usable value wins.
    tables->addWidget(topTable(this,
                               {QStringLiteral("Top 10 Products"),
                                QStringLiteral("inventory_2"),
                                primary,
                                QStringLiteral("Product"),
                                QStringLiteral("Sold"),
                                QStringLiteral("product"),
                                QStringLiteral("qty"),
                                QStringLiteral(" sold"),
                                QStringLiteral("sales_usd"),
                                {QStringLiteral("product_image_url"), QStringLiteral("image_url"),
                                 QStringLiteral("thumbnail_url"), QStringLiteral("image")},
                                QStringLiteral("No product sales"),
                                QStringLiteral("Top product"),
                                QStringLiteral("Qty sold"),
                                QStringLiteral("Revenue")},
                               f.topProducts, data),
                      6);
    // The same table with the customers' keys. Its larger stretch, 7 against 6, gives it slightly
    // more of the width than the products.
    tables->addWidget(
        topTable(this,
                 {QStringLiteral("Top 10 Customers"),
                  QStringLiteral("group"),
                  secondary,
                  QStringLiteral("Customer"),
                  QStringLiteral("Invoices"),
                  QStringLiteral("customer"),
                  QStringLiteral("invoice_count"),
                  QStringLiteral(" inv"),
                  QStringLiteral("total_sales_usd"),
                  {QStringLiteral("customer_avatar_url"), QStringLiteral("avatar_url"),
                   QStringLiteral("profile_thumbnail_url"), QStringLiteral("profile_image_url")},
                  QStringLiteral("No customer sales"),
                  QStringLiteral("Top customer"),
                  QStringLiteral("Invoices"),
                  QStringLiteral("Total sales")},
                 f.topCustomers, data),
        7);
    v->addLayout(tables);
    v->addSpacing(16);

    // Statistics strip.
    auto *stats = card(QStringLiteral("salesDashboardStats"), 8, page);
    auto *sh = new QHBoxLayout(stats);
    sh->setContentsMargins(16, 14, 16, 14);
    sh->setSpacing(16);
    const auto stat = [&](const QColor &accent, const QString &icon, const QString &label,
                          const QString &value, bool first) {
        // Each entry brings the divider on its left, so the first one must pass true or the strip
        // would open with a line.
        if (!first) {
            auto *line = rule(stats, true);
            line->setFixedHeight(48);
            sh->addWidget(line);
        }
        auto *h = new QHBoxLayout;
        h->setSpacing(12);
        h->addWidget(iconTile(icon, accent, 44, 22, 0.10, 10, stats));
        auto *col = new QVBoxLayout;
        col->addWidget(text(label, 12, 400, {}, stats));
        auto *val = text(value, 20, 700, {}, stats);
        // The five entries share the strip evenly; ignoring the figure's own width stops a long
        // amount from taking space from its neighbours.
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(val);
        h->addLayout(col, 1);
        sh->addLayout(h, 1);
    };
    stat(primary(), QStringLiteral("receipt_long"), QStringLiteral("Invoices"),
         countText(f.invoiceCount()), true);
    // The average is the server's figure, not total sales divided by the invoice count shown
    // beside it.
    stat(theme_role::info(), QStringLiteral("shopping_cart"), QStringLiteral("Average Invoice"),
         fmtMoney(data, asNum(f.sales.value(QLatin1String("average_invoice_usd")))), false);
    // Follows profit(), so it includes service profit when there is service activity, in step with
    // the profit card above.
    stat(success(), QStringLiteral("trending_up"), QStringLiteral("Profit Margin"),
         fmtPercent(f.profitMargin()), false);
    stat(success(), QStringLiteral("pie_chart"), QStringLiteral("Collection Rate"),
         fmtPercent(f.collectionRate()), false);
    stat(warning(), QStringLiteral("receipt"), QStringLiteral("Debt Receipts"),
         countText(asNum(f.sales.value(QLatin1String("debt_payment_count")))), false);
    v->addWidget(stats);
    return page;
}

} // namespace mirvanto
