/*
 * Holds what daily cash report pages share: one replaceable content widget, a narrow or wide
 * state, and builders for common pieces such as messages, summary cards, filter rows and detail
 * dialogs. resizeEvent() calls rebuild() when the width crosses the limit, and showContent() swaps
 * the old widget tree for a new one. The builders keep no reference to what they make, so text and
 * figures change by building the piece again.
 */
#include "features/admin/daily_cash/daily_cash_report_page.h"

#include "features/admin/daily_cash/daily_cash_tables.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_label.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mirvanto {

using namespace daily_cash_ui;

DailyCashReportPage::DailyCashReportPage(QWidget *parent)
    : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
}

// The page owns one content widget at a time. `content` must be a new widget: passing the current
// one would show it and also leave it marked for deletion.
void DailyCashReportPage::showContent(QWidget *content)
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // Hidden before it loses its parent, because a widget without a parent is a window of its
        // own. deleteLater() leaves it alive until control returns to the event loop, so a button
        // inside the old content can start the swap from its own click.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    m_column->addWidget(content, 1);
    content->show();
}

void DailyCashReportPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of exactly kNarrowWidth counts as wide. Only a change of side rebuilds, so ordinary
    // dragging of the window keeps the present widgets.
    const bool narrow = width() < kNarrowWidth;
    if (narrow != m_narrow) {
        // Stored before rebuild(), so that a resize arriving during it on the same side does not
        // start a second one.
        m_narrow = narrow;
        rebuild();
    }
}

// Call it once, after the column is filled. The stretch has to come last to gather the spare
// height at the bottom, and setWidget() is what gives the body an owner; until then it has no
// parent.
QWidget *DailyCashReportPage::ScrolledBody::finish()
{
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

DailyCashReportPage::ScrolledBody
DailyCashReportPage::scrolledBody(const QString &name, const QMargins &margins, int spacing)
{
    ScrolledBody out;
    out.scroll = new QScrollArea(this);
    out.scroll->setObjectName(name);
    out.scroll->setWidgetResizable(true);
    // The body follows the width of the viewport and there is no sideways scrolling, so what goes
    // into the column must fit the narrow layout.
    out.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    out.scroll->setFrameShape(QFrame::NoFrame);
    out.body = new QWidget;
    out.body->setStyleSheet(QStringLiteral("background: transparent;"));
    out.column = new QVBoxLayout(out.body);
    out.column->setContentsMargins(margins);
    out.column->setSpacing(spacing);
    return out;
}

// The layout always holds three items: the space above at index 0, the label at 1 and the stretch
// below at 2. Without a fixed top spacing the stretches of 1 and 2 put the text a third of the way
// down the free height.
QWidget *DailyCashReportPage::centredMessage(const QString &text, const QColor &color,
                                             const QString &name, int topSpacing)
{
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    if (topSpacing > 0)
        col->addSpacing(topSpacing);
    else
        col->addStretch(1);
    QLabel *l = label(text, 14, 500, color, box);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    col->addWidget(l);
    col->addStretch(2);
    return box;
}

void DailyCashReportPage::addUnderMessage(QWidget *message, QWidget *button)
{
    // Index 2 lies between the label and the last stretch of centredMessage(). The cast holds only
    // for a message built there, or for another widget with a QVBoxLayout. A second button added
    // this way would land above the first.
    static_cast<QVBoxLayout *>(message->layout())->insertWidget(2, button, 0, Qt::AlignCenter);
}

QWidget *DailyCashReportPage::emptyMessage(const QString &text, const QString &name, int topSpacing,
                                           const QString &refreshName,
                                           std::function<void()> refresh)
{
    QWidget *message =
        centredMessage(text, OperationsThemeColors::operationsMuted(), name, topSpacing);
    auto *again =
        new TilloraButton(QStringLiteral("Refresh"), std::move(refresh),
                          TilloraButtonVariant::outline, QStringLiteral("refresh"), message);
    again->setObjectName(refreshName);
    addUnderMessage(message, again);
    return message;
}

// Installs the column as the card's layout, so the card must not have one yet. The column is
// returned for the caller to add the figures under the heading.
QVBoxLayout *DailyCashReportPage::summaryHead(QWidget *card, const QString &range,
                                              const QString &rangeName, qsizetype rows,
                                              const QString &rowsName)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    auto *top = new QHBoxLayout;
    QLabel *rangeLabel = label(range, 13, 500, {}, card);
    rangeLabel->setObjectName(rangeName);
    top->addWidget(rangeLabel, 1);
    QLabel *count =
        label(rows == 1 ? QStringLiteral("1 row") : QString::number(rows) + QStringLiteral(" rows"),
              13, 500, module_kit::muted, card);
    count->setObjectName(rowsName);
    top->addWidget(count);
    column->addLayout(top);
    return column;
}

// The labels belong to `parent`, but the grid itself has no owner until the caller adds it to a
// layout. With `side`, three figures fill columns 0 to 2 of one row; otherwise they fill rows 0 to
// 2 of one column.
QGridLayout *DailyCashReportPage::figureGrid(QWidget *parent, const QList<Figure> &figures,
                                             bool side, int valuePx)
{
    auto *grid = new QGridLayout;
    int i = 0;
    for (const Figure &f : figures) {
        auto *cell = new QVBoxLayout;
        cell->addWidget(label(f.caption, 11, 400, module_kit::muted, parent));
        QLabel *v = label(f.value, valuePx, 600, f.color, parent);
        v->setObjectName(f.name);
        cell->addWidget(v);
        if (side)
            grid->addLayout(cell, 0, i);
        else
            grid->addLayout(cell, i, 0);
        ++i;
    }
    return grid;
}

QWidget *DailyCashReportPage::figureCard(QWidget *parent, const QString &cardName,
                                         const Figure &figure)
{
    QWidget *box = surfaceCard(parent, cardName);
    auto *column = new QVBoxLayout(box);
    column->addWidget(label(figure.caption, 11, 400, module_kit::muted, box));
    // A large figure takes a smaller type to stay whole in a card of half a narrow window.
    auto *v = new TilloraFitLabel(figure.value, 15, 10, 600, box);
    // palette() returns a constant reference, so a copy is changed and set back; only the text
    // colour differs from the inherited tones.
    QPalette tone = v->palette();
    tone.setColor(QPalette::WindowText, figure.color);
    v->setPalette(tone);
    v->setObjectName(figure.name);
    column->addWidget(v);
    return box;
}

// The caption is settled when the button is built and a click does not alter it. The caller's
// `toggled` has to change the state and build the button again.
TilloraButton *DailyCashReportPage::detailToggle(QWidget *parent, bool shown, const QString &name,
                                                 std::function<void()> toggled)
{
    auto *toggle =
        new TilloraButton(shown ? QStringLiteral("Hide Detail") : QStringLiteral("Show Detail"),
                          std::move(toggled), TilloraButtonVariant::outline, QString(), parent);
    toggle->setObjectName(name);
    toggle->setExpanded(true);
    return toggle;
}

void DailyCashReportPage::openRowsOnClick(QTableWidget *table, std::function<void(int)> open)
{
    QPointer self(this);
    // The count is taken now, so the table must be filled first; a row added later does not
    // respond to clicks. `open` receives the table's row index, so the caller's list must be in
    // the same order.
    const int rows = table->rowCount();
    connect(table, &QTableWidget::cellClicked, this, [self, rows, open](int r, int) {
        if (self && r >= 0 && r < rows) open(r);
    });
}

QComboBox *DailyCashReportPage::addFilterChoice(TitledCard *dialog, const QString &caption,
                                                const QString &all, const QStringList &choices,
                                                const QString &current, const QString &name)
{
    QWidget *c = dialog->card();
    dialog->column()->addWidget(label(caption, 13, 600, {}, c));
    auto *box = new QComboBox(c);
    box->setObjectName(name);
    // The entry for all choices carries an empty text as its data, so reading the current data
    // gives the filter value directly, with empty meaning no filter.
    box->addItem(all, QString());
    for (const QString &choice : choices)
        box->addItem(choice, choice);
    // findData() gives -1 for a value no longer on offer, which qMax turns into the first entry.
    // With the choices A and B, a current B selects index 2 and an unknown C selects 0.
    box->setCurrentIndex(qMax(0, box->findData(current)));
    dialog->column()->addWidget(box);
    return box;
}

// Apply accepts the dialog and Cancel rejects it, so the caller learns from the result whether to
// read the choices. `reset` is made by the caller, which decides what it clears; adding the row to
// the dialog's column gives the button its place in the card.
void DailyCashReportPage::addFilterActions(TitledCard *dialog, TilloraButton *reset,
                                           const QString &applyName)
{
    QWidget *c = dialog->card();
    auto *actions = new QHBoxLayout;
    actions->addWidget(new TilloraButton(
        QStringLiteral("Cancel"), [dialog] { dialog->reject(); }, TilloraButtonVariant::ghost,
        QString(), c));
    actions->addStretch(1);
    actions->addWidget(reset);
    auto *apply = new TilloraButton(
        QStringLiteral("Apply"), [dialog] { dialog->accept(); }, TilloraButtonVariant::primary,
        QString(), c);
    apply->setObjectName(applyName);
    actions->addWidget(apply);
    dialog->column()->addLayout(actions);
}

// The Close button is appended to the column, so the caller must add the details before the call.
// The task finishes when the dialog does, and its result is dropped: closing by the button or in
// another way means the same. `dialog` is not used after the wait.
QCoro::Task<> DailyCashReportPage::showDetails(TitledCard *dialog)
{
    auto *close = new TilloraButton(
        QStringLiteral("Close"), [dialog] { dialog->accept(); }, TilloraButtonVariant::primary,
        QString(), dialog->card());
    dialog->column()->addWidget(close, 0, Qt::AlignRight);
    QCoro::Task<int> shown = awaitDialog(dialog);
    co_await shown;
}

} // namespace mirvanto
