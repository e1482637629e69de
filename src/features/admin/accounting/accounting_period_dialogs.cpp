/*
 * Builds the dialogs that open an accounting period and reopen a closed one, and sends what they
 * collect. Each constructor lays its widgets out in one column and ends with refresh(), which
 * derives the enabled, busy and pressable state from the fields and m_sending. Edits run refresh()
 * again, so the confirm button holds a press handler only while the input is complete and nothing
 * is being sent. A press hands the input to the sender and its task to runSend(), which closes the
 * dialog on success or shows the failure and lets the user retry. Without a sender, a press simply
 * accepts.
 */
#include "features/admin/accounting/accounting_period_dialogs.h"

#include "features/admin/accounting/accounting_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_time_field.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include <utility>

namespace mirvanto {

namespace ui = accounting_ui;

namespace {

// The colours sit in a lambda so the same code can paint the card now and be handed to followTheme
// for later theme changes.
void frameDialog(TilloraDialogShell *dialog, int maxWidth)
{
    dialog->setCardRadius(16);
    const auto paintCard = [dialog] {
        dialog->setCardColor(ui::surface());
        dialog->setCardBorder(ui::border(), 1);
    };
    paintCard();
    followTheme(dialog, paintCard);
    dialog->setFillWidth(true);
    dialog->setFollowContent(true);
    // The card stays 32 px smaller than the window in both directions. With maxWidth 520, a window
    // 1000 wide gives 520, and one 400 wide gives 368.
    dialog->setMaximumCardSize([maxWidth](const QSize &window) {
        return QSize(std::min(maxWidth, window.width() - 32), window.height() - 32);
    });
}

// Installs the column as the card's own layout, so it can be called only once per dialog: a Qt
// widget takes a single layout. The caller appends its rows to the returned column.
QVBoxLayout *dialogColumn(TilloraDialogShell *dialog, const QString &title, const QString &subtitle)
{
    auto *column = new QVBoxLayout(dialog->card());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    auto *titleLabel = ui::label(title, 20, 700, {}, dialog->card());
    titleLabel->setObjectName(QStringLiteral("accountingDialogTitle"));
    titleLabel->setWordWrap(true);
    heading->addWidget(titleLabel);
    heading->addWidget(ui::label(subtitle, 12, 400, ui::muted, dialog->card()));
    column->addLayout(heading);
    return column;
}

// The field is created without a parent; adding it to the card's column is what gives it one.
TilloraTextField *textField(const QString &label, const QString &hint, int minLines, int maxLines,
                            const QString &name)
{
    TilloraTextField::Options options;
    options.label = label;
    options.hint = hint;
    options.minLines = minLines;
    options.maxLines = maxLines;
    auto *field = new TilloraTextField(options);
    field->setObjectName(name);
    return field;
}

// Starts hidden and without text; runSend() fills and shows it when a send fails.
QLabel *errorLine(QWidget *parent, const QString &name)
{
    auto *label = ui::label({}, 13, 500, ui::kRed, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QWidget *buttonRow(QWidget *parent, const QList<TilloraButton *> &buttons)
{
    auto *row = new QWidget(parent);
    auto *flow = new TilloraFlowLayout(row, 8);
    flow->setRowAlignment(Qt::AlignRight);
    for (TilloraButton *button : buttons) {
        button->setButtonHeight(40);
        flow->addWidget(button);
    }
    return row;
}

} // namespace

NewPeriodDialog::NewPeriodDialog(QWidget *context, PeriodDialogSender<NewPeriodRequest> sender)
    : SendingPeriodDialog(context)
    , m_sender(std::move(sender))
{
    setObjectName(QStringLiteral("newPeriodDialog"));
    frameDialog(this, 520);
    auto *column = dialogColumn(this, QStringLiteral("Open Accounting Period"),
                                QStringLiteral("Set the reporting dates for the next period."));
    m_name = textField(QStringLiteral("Period Name"), QStringLiteral("Example: 2026-06"), 1, 1,
                       QStringLiteral("periodNameField"));
    // refresh() touches widgets created further down, so this must not fire before the constructor
    // has finished building them.
    connect(m_name, &TilloraTextField::changed, this, [this] { refresh(); });
    column->addWidget(m_name);

    m_dates = new QWidget(card());
    m_start = new TilloraDateTimeField(QStringLiteral("Start Date"), QStringLiteral("Select date"),
                                       std::nullopt, m_dates);
    m_start->setObjectName(QStringLiteral("periodStartField"));
    m_end = new TilloraDateTimeField(QStringLiteral("End Date"), QStringLiteral("Select date"),
                                     std::nullopt, m_dates);
    m_end->setObjectName(QStringLiteral("periodEndField"));
    // Only the day of the picked value is kept. Picks and direct calls to setStartDate() take the
    // same path, so m_startDate and the field stay in step.
    connect(m_start, &TilloraDateTimeField::dateTimeChanged, this,
            [this](const QDateTime &value) { setStartDate(value.date()); });
    connect(m_end, &TilloraDateTimeField::dateTimeChanged, this,
            [this](const QDateTime &value) { setEndDate(value.date()); });
    auto *dates = new QBoxLayout(QBoxLayout::LeftToRight, m_dates);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setSpacing(12);
    dates->addWidget(m_start, 1);
    dates->addWidget(m_end, 1);
    column->addWidget(m_dates);

    m_reversed = ui::label(QStringLiteral("End date must be after the start date."), 12, 400,
                           ui::kRed, card());
    m_reversed->setObjectName(QStringLiteral("periodDatesReversed"));
    column->addWidget(m_reversed);

    m_note = textField(QStringLiteral("Opening Note"), QStringLiteral("Optional"), 2, 3,
                       QStringLiteral("periodNoteField"));
    column->addWidget(m_note);
    m_error = errorLine(card(), QStringLiteral("periodErrorLine"));
    column->addWidget(m_error);

    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    m_cancel->setObjectName(QStringLiteral("periodCancelButton"));
    // Created with an empty press handler; refresh() installs submit() once the input is complete.
    m_open = new TilloraButton(QStringLiteral("Open Period"), {}, TilloraButtonVariant::primary,
                               QStringLiteral("add"));
    m_open->setObjectName(QStringLiteral("periodOpenButton"));
    column->addWidget(buttonRow(card(), {m_cancel, m_open}));
    // Has to come last, since refresh() dereferences the fields, the reversed-dates line and both
    // buttons.
    refresh();
}

// A retry hides the label but leaves the old text in it, so visibility decides whether there is a
// failure. isVisibleTo(card()) asks about the label within the card, so the answer holds even when
// the dialog itself is not on screen.
QString SendingPeriodDialog::errorText() const
{
    return m_error && m_error->isVisibleTo(card()) ? m_error->text() : QString();
}

// The Cancel button also comes through here, so a running send blocks it even if the press gets
// past the disabled state.
void SendingPeriodDialog::reject()
{
    if (m_sending) return;
    TilloraDialogShell::reject();
}

// Escape is accepted while sending so that it stops here and does not travel on to a parent
// widget. Other keys still reach the shell.
void SendingPeriodDialog::keyPressEvent(QKeyEvent *event)
{
    if (m_sending && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TilloraDialogShell::keyPressEvent(event);
}

// Needs m_error to be set by the derived constructor. refresh() is called after m_sending changes,
// because it reads that flag to lock or unlock the controls.
QCoro::Task<> SendingPeriodDialog::runSend(QCoro::Task<std::optional<QString>> sending)
{
    // The dialog can be destroyed while the coroutine is suspended; after the await no member may
    // be touched until this pointer has been checked.
    QPointer self(this);
    m_sending = true;
    m_error->hide();
    refresh();
    const std::optional<QString> failure = co_await std::move(sending);
    if (!self) co_return;
    // Cleared before accept() so the dialog no longer counts as sending when it closes.
    m_sending = false;
    if (!failure) {
        accept();
        co_return;
    }
    m_error->setText(*failure);
    m_error->show();
    refresh();
}

// Puts the two dates side by side from 460 px and stacks them below that. A 520 px card less its
// 16 px side margins leaves 488, so they share a row; a 448 px card leaves 416, so they stack. The
// cast relies on the constructor giving m_dates a QBoxLayout.
void NewPeriodDialog::resizeEvent(QResizeEvent *event)
{
    TilloraDialogShell::resizeEvent(event);
    auto *dates = static_cast<QBoxLayout *>(m_dates->layout());
    const auto direction =
        m_dates->width() >= 460 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (dates->direction() != direction) dates->setDirection(direction);
}

// Passes the start on to the end field as its first date but leaves an end already chosen alone.
// With the end on 10 June, moving the start to 15 June keeps both, and refresh() then shows the
// reversed-dates line.
void NewPeriodDialog::setStartDate(const QDate &date)
{
    m_startDate = date;
    m_start->setValue(QDateTime(date, QTime(0, 0)));
    m_end->setFirstDate(date);
    refresh();
}

// An end before the start is stored as well; canSubmit() is what holds it back.
void NewPeriodDialog::setEndDate(const QDate &date)
{
    m_endDate = date;
    m_end->setValue(QDateTime(date, QTime(0, 0)));
    refresh();
}

// False until both dates are set. Equal dates are not reversed, so a period of one day passes.
bool NewPeriodDialog::showsReversedDates() const
{
    return m_startDate && m_endDate && *m_endDate < *m_startDate;
}

// The name is trimmed first, so one made only of spaces counts as missing.
bool NewPeriodDialog::canSubmit() const
{
    return !m_name->text().trimmed().isEmpty() && m_startDate && m_endDate &&
           !(*m_endDate < *m_startDate);
}

// A date not yet chosen comes out as an invalid QDate, so the result is complete only when
// canSubmit() holds.
NewPeriodRequest NewPeriodDialog::request() const
{
    return {m_name->text().trimmed(), m_startDate.value_or(QDate()), m_endDate.value_or(QDate()),
            m_note->text().trimmed()};
}

// Repeats the checks behind the button because it is public and can be called without a press.
void NewPeriodDialog::submit()
{
    if (m_sending || !canSubmit()) return;
    if (!m_sender) {
        accept();
        return;
    }
    QCoro::Task<std::optional<QString>> sending = m_sender(request());
    runSend(std::move(sending));
}

void NewPeriodDialog::refresh()
{
    m_reversed->setVisible(showsReversedDates());
    TilloraDialogShell::setBusy(m_sending);
    m_open->setLoading(m_sending);
    m_cancel->setEnabled(!m_sending);
    // The casts give the list one element type. Locking the fields during a send also keeps
    // request(), read again after closing, equal to what was sent.
    for (QWidget *field : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_note),
                           static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_end)})
        field->setEnabled(!m_sending);
    if (m_sending)
        m_open->setOnPressed({});
    else if (canSubmit())
        m_open->setOnPressed([this] { submit(); });
    else
        m_open->setOnPressed({});
}

// The lambda reads the result from the dialog's own fields, so the caller gets the same trimmed
// values the sender was given.
QCoro::Task<std::optional<NewPeriodRequest>>
NewPeriodDialog::ask(QWidget *context, PeriodDialogSender<NewPeriodRequest> sender)
{
    co_return co_await awaitDialogResult(new NewPeriodDialog(context, std::move(sender)),
                                         [](NewPeriodDialog *d) { return d->request(); });
}

ReasonDialog::ReasonDialog(QWidget *context, const QString &periodName,
                           PeriodDialogSender<QString> sender)
    : SendingPeriodDialog(context)
    , m_sender(std::move(sender))
{
    setObjectName(QStringLiteral("reopenReasonDialog"));
    frameDialog(this, 480);
    auto *column =
        dialogColumn(this, QStringLiteral("Reopen ") + periodName,
                     QStringLiteral("Record why this closed period needs a correction."));
    m_reason = textField(QStringLiteral("Reason"), {}, 2, 4, QStringLiteral("reopenReasonField"));
    connect(m_reason, &TilloraTextField::changed, this, [this] { refresh(); });
    column->addWidget(m_reason);
    m_error = errorLine(card(), QStringLiteral("reopenErrorLine"));
    column->addWidget(m_error);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    m_cancel->setObjectName(QStringLiteral("reopenCancelButton"));
    m_reopen = new TilloraButton(QStringLiteral("Reopen Period"), {}, TilloraButtonVariant::primary,
                                 QStringLiteral("lock_open"));
    m_reopen->setObjectName(QStringLiteral("reopenConfirmButton"));
    column->addWidget(buttonRow(card(), {m_cancel, m_reopen}));
    refresh();
}

// Trimmed here once, so the emptiness check, the sender and ask() all work on the same text.
QString ReasonDialog::reason() const
{
    return m_reason->text().trimmed();
}

// Runs on each edit of the reason and around each send; a reason of spaces alone leaves the button
// without a handler.
void ReasonDialog::refresh()
{
    TilloraDialogShell::setBusy(m_sending);
    m_reopen->setLoading(m_sending);
    m_cancel->setEnabled(!m_sending);
    m_reason->setEnabled(!m_sending);
    if (m_sending || reason().isEmpty())
        m_reopen->setOnPressed({});
    else
        m_reopen->setOnPressed([this] {
            // Checked again at press time, so a handler installed earlier cannot start a second
            // send or pass on an empty reason.
            if (m_sending || reason().isEmpty()) return;
            if (!m_sender) {
                accept();
                return;
            }
            QCoro::Task<std::optional<QString>> sending = m_sender(reason());
            runSend(std::move(sending));
        });
}

// periodName is taken by value so that the coroutine owns its copy and does not depend on the
// caller's string.
QCoro::Task<std::optional<QString>> ReasonDialog::ask(QWidget *context, QString periodName,
                                                      PeriodDialogSender<QString> sender)
{
    co_return co_await awaitDialogResult(new ReasonDialog(context, periodName, std::move(sender)),
                                         [](ReasonDialog *d) { return d->reason(); });
}

} // namespace mirvanto
