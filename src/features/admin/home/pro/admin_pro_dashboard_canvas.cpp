// The owner's dashboard's canvas: its key figures, panels, tables and quick actions.

#include "features/admin/home/pro/admin_pro_dashboard_parts.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_table_row.h"

#include "core/business/business_id_detector.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_charts.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_plain_label.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_currency_selector.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_sidebar_item.h"
#include "shared/widgets/tillora_theme_mode_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace mirvanto {

using namespace pro_dashboard;
using namespace pro_dashboard_parts;

namespace {

// The expenses' donut beside its legend: the donut gives way, down to its smallest, so the
// legend's names show whole.
class DonutBesideLegend : public QWidget
{
public:
    // `largest` must not be below `smallest`: both go to std::clamp, which is undefined when its
    // bounds are crossed. buildCanvas passes 136 or 156 over 112.
    DonutBesideLegend(int largest, int smallest, QWidget *parent)
        : QWidget(parent)
        , m_largest(largest)
        , m_smallest(smallest)
    {}
    // Call this once the box has its layout and the legend rows are measured, because fitDonut
    // reads the layout's spacing without a null check. The donut is only borrowed: it must live as
    // long as this widget, which holds here because it is the box's own child.
    void setParts(QWidget *donut, int legendWidth)
    {
        m_donut = donut;
        m_legendWidth = legendWidth;
        fitDonut();
    }

protected:
    // The legend's width stays as measured, so a change of the box's width goes wholly to the
    // donut until it meets one of its bounds.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        fitDonut();
    }

private:
    // Works out the donut's side from what the legend leaves: the box's width less the legend, the
    // spacing and the ring's overflow on both sides, held between the two bounds. With bounds 112
    // and 136, a remainder of 100 gives 112, one of 125 gives 125 and one of 200 gives 136. At the
    // lower bound the donut shrinks no more, and it is the legend that loses width.
    void fitDonut()
    {
        // A resize can come before setParts, when there is no donut to fit yet.
        if (!m_donut) return;
        const int room = width() - m_legendWidth - layout()->spacing();
        const int side = std::clamp(room - 2 * ExpenseDonut::kRingOverflow, m_smallest, m_largest);
        // The overflow was taken off before the clamp and is added back here, so the bounds apply
        // to the ring itself and not to the widget that has to hold its overflow too.
        const int full = side + 2 * ExpenseDonut::kRingOverflow;
        // Comparing the width is enough since the donut is kept square. An unchanged size is not
        // set again, because this also runs from resizeEvent and a new fixed size makes the layout
        // work again.
        if (m_donut->width() != full) m_donut->setFixedSize(full, full);
    }

    // Both bounds are for the ring without its overflow.
    int m_largest;
    int m_smallest;
    QWidget *m_donut = nullptr;
    // The width of the widest legend row at its full length, not the width the legend has been
    // given.
    int m_legendWidth = 0;
};

} // namespace

// Packs the layout choices for a viewport into one number: bit 0 wide, bit 1 the paired lists, bit
// 2 a short canvas, bit 3 a narrow expenses body. Two sizes with the same number get the same
// choices in buildCanvas, while a different number means another arrangement. A new breakpoint in
// buildCanvas therefore needs its own bit here, and the thresholds in both places must stay equal.
int AdminProDashboardScreen::canvasForm(const QSize &viewport)
{
    const int canvasWidth = std::max(300, viewport.width() - 32);
    const bool wide = canvasWidth >= kWideCanvasFrom;
    // A height of zero does not count as short, so a viewport that has no height yet gets the
    // normal panel heights.
    const bool shortCanvas = viewport.height() > 0 && viewport.height() < 760;
    // 4/15 is the expenses panel's part of the wide charts row, whose stretches are 6, 4 and 5. In
    // a wide canvas 1350 gives 360, which is not narrow, and 1349 gives 359, which is. In the
    // other form the panel has the whole width.
    const bool narrowBody = (wide ? canvasWidth * 4 / 15 : canvasWidth) < 360;
    const bool pair = canvasWidth >= 820;
    return int(wide) | int(pair) << 1 | int(shortCanvas) << 2 | int(narrowBody) << 3;
}

// Builds the whole canvas anew from one set of loaded data and the viewport's present size.
// Nothing in it is updated in place: the currency data, the theme colours and the breakpoints are
// read once here, so a change in any of them shows only in a new canvas. The result is a child of
// `parent`. The body lambdas below capture locals by reference and must all have run before this
// returns.
QWidget *AdminProDashboardScreen::buildCanvas(const Data &d, QWidget *parent)
{
    const TilloraCurrencyDisplayData money = m_scope->data();
    const int canvasWidth = std::max(300, m_scroll->viewport()->width() - 32);
    // Keeps the form this canvas was built for. It is taken from the same viewport size as the
    // width and height tests around it, so the stored number and the layout agree.
    m_canvasForm = canvasForm(m_scroll->viewport()->size());
    const bool wide = canvasWidth >= kWideCanvasFrom;
    const bool shortCanvas =
        m_scroll->viewport()->height() > 0 && m_scroll->viewport()->height() < 760;
    const int gap = wide ? 10 : 12;
    // The button callbacks outlive this call and can fire when the screen is already gone, so they
    // hold this guarded pointer and test it, not a plain `this`.
    QPointer<AdminProDashboardScreen> self(this);
    auto *canvas = new QWidget(parent);
    canvas->setObjectName(QStringLiteral("proCanvas"));
    canvas->setProperty("wide", wide);
    auto *v = new QVBoxLayout(canvas);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(gap);

    // Key figures.
    const Metrics m = d.metrics(money);
    auto *kpis = new QWidget(canvas);
    kpis->setObjectName(QStringLiteral("proKpiGrid"));
    // The cells' ratio depends on the column count: 2.35 for five columns, 2.55 for any other
    // count from two up, and 3.35 for a single column.
    auto *grid = new TilloraRatioGridLayout(
        &AdminProDashboardScreen::kpiColumns,
        [](int columns) { return columns == 5   ? 2.35
                                 : columns >= 2 ? 2.55
                                                : 3.35; }, 12, kpis);
    // `lowerIsBetter` turns round the judgement of the change, as for expenses, where a rise is
    // bad news. It does not touch the arrow, which follows the sign alone.
    struct Kpi
    {
        QString icon, label;
        Decimal value, change;
        QColor accent;
        bool lowerIsBetter;
    };
    // One change figure serves both the gross and the net profit card. The purchases card is given
    // none and keeps a default Decimal.
    const Decimal profitChange = d.profitChange();
    const QList<Kpi> cards{
        {QStringLiteral("shopping_cart"), QStringLiteral("Total Sales"), m.totalSales,
         d.salesChange(), primary(), false},
        {QStringLiteral("local_mall"),
         QStringLiteral("Total Purchases"),
         m.totalPurchases,
         {},
         info(),
         false},
        {QStringLiteral("account_balance_wallet"), QStringLiteral("Gross Profit"), m.grossProfit,
         profitChange, success(), false},
        {QStringLiteral("receipt_long"), QStringLiteral("Total Expenses"), m.totalExpenses,
         d.expensesChange(), warning(), true},
        {QStringLiteral("trending_up"), QStringLiteral("Net Profit"), m.netProfit, profitChange,
         m.netProfit.isNegative() ? danger() : secondary(), false},
    };
    // Without the profit-and-loss report and the sales figures the key figures cannot be read:
    // the failure with Retry stands in their place, never a month of zeros.
    const bool keyFiguresFailed = d.keyFiguresFailed() || d.keyFigureListsFailed();
    // On failure the loop runs over an empty list, so no card is made from figures that could not
    // be read.
    for (const Kpi &k : keyFiguresFailed ? QList<Kpi>() : cards) {
        auto *card = new KpiCard({OperationsThemeColors::operationsSurface(),
                                  OperationsThemeColors::operationsBorder(), 8},
                                 {module_kit::withAlpha(k.accent, 0.12), {}, 10},
                                 TilloraIcons::pixmap(k.icon, k.accent, 24), kpis);
        card->setObjectName(QStringLiteral("proKpiCard"));
        // The properties repeat what the card shows, with the value and the change in their
        // formatted form, so they can be read from the card without going through its labels.
        card->setProperty("kpiLabel", k.label);
        const QString value = moneyCompact(money, k.value);
        card->setProperty("kpiValue", value);
        card->setProperty("kpiChange", changeText(k.change));
        // No change counts as good in either case, since zero is neither positive nor negative.
        // Expenses up by 5 are not good and get the danger colour with an upward arrow; sales down
        // by 3 get the same colour with a downward one.
        const bool good = k.lowerIsBetter ? !k.change.isPositive() : !k.change.isNegative();
        card->setProperty("kpiGood", good);
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(14, 10, 14, 10);
        h->setSpacing(12);
        h->addItem(card->tilePlace());
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        col->addStretch();
        col->addWidget(label(k.label.toUpper(), 11, 600, mutedColor(), card));
        auto *val = fitLabel(value, 20, 13, 700, {}, card);
        // With the Ignored policy the text's own width no longer counts in the layout. A long
        // amount then has to fit the card instead of pushing the card wider than its grid cell.
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(val);
        auto *changeRow = new QHBoxLayout;
        const QColor c = good ? success() : danger();
        // Its arrow before it, the column's spacing apart.
        auto *change = new MarkedLabel(changeText(k.change), QSize(14, 14), col->spacing(),
                                       MarkedLabel::Side::before, card);
        change->setFont(tilloraFont(12, 600));
        setTextColor(change, c);
        change->setMarkPixmap(TilloraIcons::pixmap(k.change.isNegative()
                                                       ? QStringLiteral("arrow_downward")
                                                       : QStringLiteral("arrow_upward"),
                                                   c, 14));
        changeRow->addWidget(change);
        changeRow->addStretch();
        col->addLayout(changeRow);
        col->addStretch();
        h->addLayout(col, 1);
        grid->addWidget(card);
    }
    if (keyFiguresFailed) {
        // The grid is already a child of the canvas but in no layout yet. Left alive, it would
        // stay on the canvas as an unplaced empty widget beside the failure panel.
        delete kpis;
        auto *failure = new TilloraLoadFailurePanel(
            QStringLiteral("Could not load the key figures"), 120, canvas);
        failure->setObjectName(QStringLiteral("proKpiFailure"));
        // The first message covers the report and the sales figures both missing from the answer;
        // the other covers a failed list of expenses or purchases. When both hold, the first one
        // wins.
        failure->setMessage(d.keyFiguresFailed()
                                ? QStringLiteral("The server's answer holds no profit and loss "
                                                 "report and no sales figures for this month.")
                                : QStringLiteral("This month's expenses or purchases could not be "
                                                 "read, so the totals cannot be made."));
        // From the event loop: the load replaces this canvas, button and all.
        failure->setOnRetry([self] {
            // The screen is also the timer's context, so a call still waiting when the screen is
            // destroyed is dropped.
            QTimer::singleShot(0, self, [self] {
                if (self) self->refresh();
            });
        });
        v->addWidget(failure);
    } else {
        v->addWidget(kpis);
    }
    // Amounts in a currency the loaded rates cannot convert are left out, never added as base.
    const int leftOut = d.unconvertedExpenses(money) + d.unconvertedPurchases(money);
    if (leftOut > 0) {
        auto *note = wrappedLabel(
            (leftOut == 1 ? QStringLiteral("1 expense or purchase is")
                          : QStringLiteral("%1 expenses and purchases are").arg(leftOut)) +
                QStringLiteral(" in a currency without an exchange rate and left out of these "
                               "figures."),
            12, 400, mutedColor(), canvas);
        note->setObjectName(QStringLiteral("proLeftOutNote"));
        v->addWidget(note);
    }

    // Charts: cash flow, expenses, money accounts.
    const auto bodyHeight = [&](int wideHeight, int shortHeight, int narrowHeight) {
        return wide ? (shortCanvas ? shortHeight : wideHeight) : narrowHeight;
    };
    const int chartsHeight = bodyHeight(228, 208, 240);

    // The body builders share one shape: the panel's body is made as a child of the `parent` they
    // are given, which hides buildCanvas's own `parent`. Each shows the failed body when its read
    // failed, so that a failure is not taken for a month without data.
    const auto cashFlowBody = [&](QWidget *parent) -> QWidget * {
        auto *flow = new QWidget(parent);
        auto *fv = new QVBoxLayout(flow);
        fv->setContentsMargins(0, 0, 0, 0);
        if (d.cashFlowFailed()) {
            fv->addWidget(failedBody(flow));
        } else {
            // The layout has no parent widget while it is being filled, so each legend item is
            // made a child of `flow` directly. addLayout then hands the layout itself to the
            // column.
            auto *legend = new TilloraFlowLayout(nullptr, 12);
            for (const auto &[name, colour] :
                 QList<QPair<QString, QColor>>{{QStringLiteral("Cash In"), success()},
                                               {QStringLiteral("Cash Out"), danger()},
                                               {QStringLiteral("Net Cash Flow"), secondary()}}) {
                auto *item =
                    new MarkedLabel(name, QSize(18, 3), 6, MarkedLabel::Side::before, flow);
                item->setFont(tilloraFont(12, 400));
                setTextColor(item, mutedColor());
                item->setSwatch(colour);
                legend->addWidget(item);
            }
            fv->addLayout(legend);
            // The first three colours must stay in the legend's order, cash in, cash out, net, or
            // the names would point at the wrong series. The stretch gives the chart all the
            // height the legend leaves.
            fv->addWidget(new CashFlowChart(d.cashFlowPoints(money),
                                            {success(), danger(), secondary(),
                                             module_kit::withAlpha(
                                                 OperationsThemeColors::operationsBorder(), 0.8),
                                             mutedColor()},
                                            flow),
                          1);
        }
        return flow;
    };
    QWidget *cashPanel =
        panel(canvas, QStringLiteral("proCashFlowPanel"), QStringLiteral("Cash Flow Overview"),
              smallSelect, cashFlowBody, chartsHeight);

    // The colours are set once here, before the slices go to the donut and the legend, so a slice
    // has the same colour in both.
    QList<ExpenseSlice> slices = d.expenseBreakdown(money);
    const QList<QColor> palette{primary(), secondary(), warning(), success(), info(), danger()};
    Decimal total;
    for (int i = 0; i < slices.size(); ++i) {
        // The palette repeats after its six colours, so a seventh slice is `primary()` again. The
        // 6 must follow the palette's length if a colour is added or removed.
        slices[i].color = palette[i % 6];
        // The total runs over every slice, including those that get no legend row. The legend's
        // percentages can therefore add up to less than 100.
        total += slices[i].amount;
    }
    const auto expenseBody = [&](QWidget *parent) -> QWidget * {
        if (slices.isEmpty()) {
            // The read's failure is asked about only when there is nothing to show, and before the
            // quiet text, which would otherwise claim a month without expenses.
            if (d.readFailed(Read::Expenses)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No expenses in this month"), parent);
        }
        {
            // The same test as the narrow body bit in canvasForm; the two have to change together.
            // It decides both the donut's largest side and the number of legend rows.
            const bool narrowBody = (wide ? canvasWidth * 4 / 15 : canvasWidth) < 360;
            const int side = narrowBody ? 136 : 156;
            auto *box = new DonutBesideLegend(side, 112, parent);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            auto *donut = new ExpenseDonut(slices, box);
            // A first size at the upper bound, with room for the ring's overflow on both sides.
            // setParts corrects it once the legend's width is known.
            donut->setFixedSize(side + 2 * ExpenseDonut::kRingOverflow,
                                side + 2 * ExpenseDonut::kRingOverflow);
            // A layout on the donut itself puts the currency and the total over the painted ring,
            // with equal stretches above and below to keep them in the middle.
            auto *centre = new QVBoxLayout(donut);
            centre->addStretch();
            auto *code = label(money.displayCurrencyLabel(), 11, 600, mutedColor(), donut);
            code->setAlignment(Qt::AlignCenter);
            centre->addWidget(code);
            auto *sum = label(moneyCompact(money, total), 13, 700, {}, donut);
            sum->setObjectName(QStringLiteral("proDonutTotal"));
            sum->setAlignment(Qt::AlignCenter);
            centre->addWidget(sum);
            centre->addStretch();
            h->addWidget(donut);
            auto *list = new QVBoxLayout;
            list->setSpacing(7);
            // A slice's dot, its name in the width left and its share, set as the list sets
            // its rows (its spacing between them).
            TableRow::Form form;
            form.color = OperationsThemeColors::operationsText();
            form.spacing = list->spacing();
            form.rule = false;
            int legendWidth = 0;
            // The legend stops at five or six rows to stay within the panel's height, though the
            // donut is given all the slices.
            for (int i = 0; i < std::min<qsizetype>(narrowBody ? 5 : 6, slices.size()); ++i) {
                // A slice of 50 in a total of 200 shows as 25.0%. With a total of zero or less a
                // share has no meaning, and dividing by zero must not happen, so the default
                // Decimal stands in.
                const Decimal share = total.isPositive()
                                          ? slices[i].amount * Decimal::fromInt(100) / total
                                          : Decimal();
                TableRow::Cell dot;
                dot.dot = slices[i].color;
                TableRow::Cell name;
                name.text = slices[i].label;
                TableRow::Cell part;
                part.text = share.fixed(1) + QLatin1Char('%');
                part.weight = 600;
                part.natural = true;
                auto *row = new TableRow({dot, name, part}, {0, 1, 0}, form, box);
                row->setObjectName(QStringLiteral("proSliceRow"));
                list->addWidget(row);
                // The widest row decides, so the donut gives way far enough for the longest name
                // shown.
                legendWidth = std::max(legendWidth, row->wholeWidth());
            }
            list->addStretch();
            h->addLayout(list, 1);
            box->setParts(donut, legendWidth);
            return box;
        }
    };
    QWidget *expensePanel =
        panel(canvas, QStringLiteral("proExpensePanel"), QStringLiteral("Expenses by Category"),
              smallSelect, expenseBody, chartsHeight);

    // The sort works on a copy and leaves the loaded data in its order. The largest balance comes
    // first, and being stable it keeps accounts with equal balances as they were loaded.
    QList<QJsonObject> accounts = d.accounts;
    std::stable_sort(
        accounts.begin(), accounts.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return num(a.value(QLatin1String("balance"))) > num(b.value(QLatin1String("balance")));
        });
    const auto accountsBody = [&](QWidget *parent) -> QWidget * {
        if (accounts.isEmpty()) {
            if (d.readFailed(Read::Accounts)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No money accounts found"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            auto *scroll = new QScrollArea(box);
            // The panel's own surface shows through the list.
            scroll->setObjectName(QStringLiteral("proAccountsScroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->viewport()->setAutoFillBackground(false);
            // With no horizontal scroll bar and a resizable widget, the rows have to fit the
            // panel's width, so the name is the cell that gives way to the balance.
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *list = new QWidget(scroll->viewport());
            list->setObjectName(QStringLiteral("proAccountsList"));
            list->setContentsMargins(0, 0, 12, 0); // clear of the scroll bar
            auto *lv = new QVBoxLayout(list);
            lv->setContentsMargins(0, 0, 0, 0);
            lv->setSpacing(4);
            Decimal sum;
            int unconverted = 0;
            const QString base = money.baseCurrencyLabel();
            for (const QJsonObject &a : accounts) {
                // An account without a currency is taken to be in the base currency, for its row
                // as well as for the total.
                const QString code = text(a.value(QLatin1String("currency")), base);
                const Decimal balance = num(a.value(QLatin1String("balance")));
                // An account that cannot be converted still gets its row in its own currency; only
                // the total goes without it, and the note under the total says how many were
                // skipped. Of three accounts with one lacking a rate, the total holds two and the
                // note reads "Without 1 account".
                if (const auto inBase = toBase(money, balance, code))
                    sum += *inBase;
                else
                    ++unconverted;
                // The account's name in the width left by its balance, set as the list sets
                // its rows (its spacing between the two).
                TableRow::Form form;
                form.color = OperationsThemeColors::operationsText();
                form.spacing = lv->spacing();
                form.rule = false;
                TableRow::Cell name;
                name.text = text(a.value(QLatin1String("name")), QStringLiteral("Account")) +
                            QStringLiteral(" (") + code + QLatin1Char(')');
                TableRow::Cell amount;
                amount.text = nativeMoney(money, code, balance);
                amount.color = balance.isNegative() ? danger() : success();
                amount.weight = 600;
                amount.natural = true;
                auto *row = new TableRow({name, amount}, {1, 0}, form, list);
                row->setObjectName(QStringLiteral("proAccountRow"));
                lv->addWidget(row);
            }
            lv->addStretch();
            scroll->setWidget(list);
            list->setAutoFillBackground(false); // set by setWidget
            // Only the list scrolls. The total and its note are outside the scroll area, so they
            // stay in view however many accounts there are.
            bv->addWidget(scroll, 1);
            bv->addWidget(tableRow(box, {}, {}, false));
            auto *totalRow = new QHBoxLayout;
            totalRow->addWidget(
                label(QStringLiteral("Total (") + base + QLatin1Char(')'), 13, 700, {}, box), 1);
            // The sum is in the base currency and is written as such, to match the currency named
            // in its label.
            auto *totalValue = label(nativeMoney(money, base, sum), 13, 700,
                                     sum.isNegative() ? danger() : success(), box);
            totalValue->setObjectName(QStringLiteral("proAccountsTotal"));
            totalRow->addWidget(totalValue);
            bv->addLayout(totalRow);
            if (unconverted > 0) {
                auto *note = wrappedLabel(
                    QStringLiteral("Without %1 in a currency with no exchange rate.")
                        .arg(unconverted == 1 ? QStringLiteral("1 account")
                                              : QStringLiteral("%1 accounts").arg(unconverted)),
                    11, 400, mutedColor(), box);
                note->setObjectName(QStringLiteral("proAccountsLeftOut"));
                bv->addWidget(note);
            }
            return box;
        }
    };

    if (wide) {
        // The narrow canvas has no money accounts panel.
        QWidget *accountsPanel =
            panel(canvas, QStringLiteral("proAccountsPanel"), QStringLiteral("Money Accounts"),
                  textLink(QString::number(accounts.size()) + QStringLiteral(" total")),
                  accountsBody, chartsHeight);
        auto *row = new QHBoxLayout;
        v->addLayout(row);
        row->setSpacing(gap);
        // The expenses panel's 4 out of 15 is written into the narrow body tests here and in
        // canvasForm, so new stretches need a new fraction there as well.
        row->addWidget(cashPanel, 6);
        row->addWidget(expensePanel, 4);
        row->addWidget(accountsPanel, 5);
    } else {
        v->addWidget(cashPanel);
        v->addWidget(expensePanel);
    }

    // Lists: transactions, top customers, overdue receivables.
    const int listHeight = wide ? (shortCanvas ? 204 : 224) : 260;
    // The row count goes with the body height chosen above it: 4 rows in 204, 5 in 224 and 6 in
    // 260. Change one and the rows may no longer fill the panel or may not fit it.
    const int txnRows = wide ? (shortCanvas ? 4 : 5) : 6;
    const auto txBody = [&](QWidget *parent) -> QWidget * {
        if (d.transactions.isEmpty()) {
            if (d.readFailed(Read::Transactions)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No recent transactions"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            // The header and every row use the same shares, which is what keeps the columns in
            // line, as each row is laid out on its own.
            const QList<int> shares{2, 2, 3, 3, 2, 2};
            bv->addWidget(tableRow(box,
                                   {QStringLiteral("Date"), QStringLiteral("Type"),
                                    QStringLiteral("Reference"), QStringLiteral("Party"),
                                    QStringLiteral("Amount"), QStringLiteral("Status")},
                                   shares, true, {}, {false, false, false, false, true, false}));
            for (int i = 0; i < std::min<qsizetype>(txnRows, d.transactions.size()); ++i) {
                const QJsonObject &t = d.transactions[i];
                const QString type = text(t.value(QLatin1String("txn_type")));
                const Decimal from = num(t.value(QLatin1String("amount_from")));
                const Decimal to = num(t.value(QLatin1String("amount_to")));
                const bool incoming = type.toUpper().contains(QLatin1String("IN")) || to >= from;
                // The currency must come from the same side of the transaction as the amount shown
                // further down. A transaction with 100 from and 0 to whose type has no "IN" counts
                // as outgoing and shows 100 in `currency_from`; equal amounts count as incoming.
                const QString currency = text(t.value(incoming ? QLatin1String("currency_to")
                                                               : QLatin1String("currency_from")),
                                              money.baseCurrencyLabel());
                // The first name that is filled in wins: the customer, then the receiving account,
                // then the paying one, and a dash when there is none.
                QString party = text(t.value(QLatin1String("customer_name")));
                if (party.isEmpty()) party = text(t.value(QLatin1String("to_account_name")));
                if (party.isEmpty())
                    party = text(t.value(QLatin1String("from_account_name")), QStringLiteral("-"));
                // A transaction without a status is shown as pending. Only approved and paid, in
                // any letter case, get the success colour; whatever else the server sends gets the
                // warning colour.
                const QString status =
                    text(t.value(QLatin1String("status")), QStringLiteral("PENDING"));
                const bool done = status.toUpper() == QLatin1String("APPROVED") ||
                                  status.toUpper() == QLatin1String("PAID");
                bv->addWidget(
                    tableRow(box,
                             {dateText(t.value(QLatin1String("created_at"))), titleCase(type),
                              text(t.value(QLatin1String("reference")), QStringLiteral("-")), party,
                              money.money(incoming ? to : from, currency, true), titleCase(status)},
                             shares, false,
                             {QColor(), QColor(), QColor(), QColor(), QColor(),
                              done ? success() : warning()},
                             {false, false, false, false, true, false}));
            }
            bv->addStretch();
            return box;
        }
    };
    QWidget *txPanel =
        panel(canvas, QStringLiteral("proTransactionsPanel"), QStringLiteral("Recent Transactions"),
              textLink(QStringLiteral("View All")), txBody, listHeight);

    // At most five customers, in the order the dashboard's answer gives them; a shorter list is
    // taken as it is.
    const QList<QJsonObject> customers =
        rows(d.dashboard.value(QLatin1String("top_customers"))).mid(0, 5);
    const auto customersBody = [&](QWidget *parent) -> QWidget * {
        if (customers.isEmpty()) {
            if (d.readFailed(Read::Dashboard)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No sales this month"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            bv->addWidget(tableRow(box, {QStringLiteral("Customer"), QStringLiteral("Sales")},
                                   {3, 2}, true, {}, {false, true}));
            for (const QJsonObject &c : customers)
                bv->addWidget(
                    tableRow(box,
                             {text(c.value(QLatin1String("customer")), QStringLiteral("Customer")),
                              moneyCompact(money, num(c.value(QLatin1String("total_sales_usd"))))},
                             {3, 2}, false, {}, {false, true}));
            bv->addStretch();
            return box;
        }
    };
    QWidget *customersPanel =
        panel(canvas, QStringLiteral("proTopCustomersPanel"), QStringLiteral("Top Customers"),
              textLink(QStringLiteral("View All")), customersBody, listHeight);

    // The top customers and the ageing come from the same dashboard read, so when it fails both
    // panels show the failure.
    const QJsonObject aging = asMap(d.dashboard.value(QLatin1String("aging")));
    QList<QPair<QString, Decimal>> buckets;
    for (const auto &[key, name] :
         QList<QPair<QString, QString>>{{QStringLiteral("0-30"), QStringLiteral("0-30 days")},
                                        {QStringLiteral("31-60"), QStringLiteral("31-60 days")},
                                        {QStringLiteral("61-90"), QStringLiteral("61-90 days")},
                                        {QStringLiteral("90+"), QStringLiteral("90+ days")}}) {
        const Decimal amount = num(aging.value(key));
        // Only buckets with something owed get a row, from the youngest to the oldest. With 0 in
        // 0-30 and 120 in 31-60 the panel has the single row "31-60 days"; with nothing in any of
        // them the list is empty and the body falls back to its quiet text.
        if (amount.isPositive()) buckets.push_back({name, amount});
    }
    const auto agingBody = [&](QWidget *parent) -> QWidget * {
        if (buckets.isEmpty()) {
            if (d.readFailed(Read::Dashboard)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No overdue receivables"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            bv->addWidget(tableRow(box, {QStringLiteral("Age"), QStringLiteral("Amount")}, {2, 2},
                                   true, {}, {false, true}));
            for (const auto &[name, amount] : buckets)
                bv->addWidget(tableRow(box, {name, moneyCompact(money, amount)}, {2, 2}, false,
                                       {QColor(), danger()}, {false, true}));
            bv->addStretch();
            return box;
        }
    };
    QWidget *agingPanel =
        panel(canvas, QStringLiteral("proOverduePanel"), QStringLiteral("Overdue Invoices"),
              textLink(QStringLiteral("View All")), agingBody, listHeight);
    if (wide) {
        auto *row = new QHBoxLayout;
        v->addLayout(row);
        row->setSpacing(gap);
        row->addWidget(txPanel, 7);
        row->addWidget(customersPanel, 4);
        row->addWidget(agingPanel, 4);
    } else {
        v->addWidget(txPanel);
        // Outside the wide form the two short lists share a row from a width of 820, the same
        // limit as the pair bit in canvasForm, and stand one above the other below it. Equal
        // stretches give them equal halves of the row.
        auto *pair =
            new QBoxLayout(canvasWidth >= 820 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        v->addLayout(pair);
        pair->setSpacing(gap);
        pair->addWidget(customersPanel, 1);
        pair->addWidget(agingPanel, 1);
    }

    // Quick actions.
    auto *quick = surface(QStringLiteral("proQuickActions"), canvas);
    auto *qh = new QHBoxLayout(quick);
    qh->setContentsMargins(14, 12, 14, 12);
    qh->addWidget(label(QStringLiteral("Quick Actions"), 14, 700, {}, quick));
    auto *actions = new TilloraFlowLayout(nullptr, 8);
    // `args` is a QVariant because the routes take different things: a path string for a new
    // expense, a map for a new purchase, and an invalid QVariant where the route needs nothing.
    struct Action
    {
        QString icon, name, route;
        QVariant args;
    };
    for (const Action &a :
         QList<Action>{{QStringLiteral("post_add"),
                        QStringLiteral("New Invoice"),
                        QStringLiteral("/admin/sales"),
                        {}},
                       {QStringLiteral("receipt_long"), QStringLiteral("New Expense"),
                        QStringLiteral("/admin/expenses"), QStringLiteral("/expenses/new")},
                       {QStringLiteral("local_shipping"), QStringLiteral("New Purchase"),
                        QStringLiteral("/admin/purchases"),
                        QVariantMap{{QStringLiteral("openNewInvoice"), true}}},
                       {QStringLiteral("person_add_alt_1"),
                        QStringLiteral("Add Supplier"),
                        QStringLiteral("/admin/suppliers"),
                        {}},
                       {QStringLiteral("group_add"),
                        QStringLiteral("Add Customer"),
                        QStringLiteral("/admin/customers"),
                        {}},
                       {QStringLiteral("query_stats"),
                        QStringLiteral("View Reports"),
                        QStringLiteral("/admin/reports"),
                        {}}}) {
        // The action is captured by value: `a` refers into a temporary list that is gone once the
        // loop ends, long before a click.
        auto *button = new TilloraButton(
            a.name,
            [self, a] {
                if (self) self->openRoute(a.route, a.args);
            },
            TilloraButtonVariant::outline, a.icon, quick);
        button->setObjectName(QStringLiteral("proQuickAction"));
        button->setButtonHeight(38);
        actions->addWidget(button);
    }
    // The stretch gives the buttons all the width beside the title, so they wrap onto another line
    // only when that width runs out.
    qh->addLayout(actions, 1);
    v->addWidget(quick);
    return canvas;
}

} // namespace mirvanto
