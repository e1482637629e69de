#include "features/admin/accounting/accounting_period_dialogs.h"

#include "features/admin/accounting/accounting_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_time_field.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace mirvanto {

namespace ui = accounting_ui;

namespace {

void frameDialog(TilloraDialogShell *dialog, int maxWidth)
{
    dialog->setCardRadius(16);
    dialog->setCardColor(ui::surface());
    dialog->setCardBorder(ui::border(), 1);
    dialog->setFillWidth(true);
    dialog->setFollowContent(true);
    dialog->setMaximumCardSize([maxWidth](const QSize &window) {
        return QSize(std::min(maxWidth, window.width() - 32), window.height() - 32);
    });
}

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
    heading->addWidget(ui::label(subtitle, 12, 400, ui::muted(), dialog->card()));
    column->addLayout(heading);
    return column;
}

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

NewPeriodDialog::NewPeriodDialog(QWidget *context)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("newPeriodDialog"));
    frameDialog(this, 520);
    auto *column = dialogColumn(this, QStringLiteral("Open Accounting Period"),
                                QStringLiteral("Set the reporting dates for the next period."));
    m_name = textField(QStringLiteral("Period Name"), QStringLiteral("Example: 2026-06"), 1, 1,
                       QStringLiteral("periodNameField"));
    connect(m_name, &TilloraTextField::changed, this, [this] { refresh(); });
    column->addWidget(m_name);

    m_dates = new QWidget(card());
    m_start = new TilloraDateTimeField(QStringLiteral("Start Date"), QStringLiteral("Select date"),
                                       std::nullopt, m_dates);
    m_start->setObjectName(QStringLiteral("periodStartField"));
    m_end = new TilloraDateTimeField(QStringLiteral("End Date"), QStringLiteral("Select date"),
                                     std::nullopt, m_dates);
    m_end->setObjectName(QStringLiteral("periodEndField"));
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

    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    cancel->setObjectName(QStringLiteral("periodCancelButton"));
    m_open = new TilloraButton(QStringLiteral("Open Period"), {}, TilloraButtonVariant::primary,
                               QStringLiteral("add"));
    m_open->setObjectName(QStringLiteral("periodOpenButton"));
    column->addWidget(buttonRow(card(), {cancel, m_open}));
    refresh();
}

void NewPeriodDialog::resizeEvent(QResizeEvent *event)
{
    TilloraDialogShell::resizeEvent(event);
    auto *dates = static_cast<QBoxLayout *>(m_dates->layout());
    const auto direction =
        m_dates->width() >= 460 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (dates->direction() != direction) dates->setDirection(direction);
}

void NewPeriodDialog::setStartDate(const QDate &date)
{
    m_startDate = date;
    m_start->setValue(QDateTime(date, QTime(0, 0)));
    m_end->setFirstDate(date);
    refresh();
}

void NewPeriodDialog::setEndDate(const QDate &date)
{
    m_endDate = date;
    m_end->setValue(QDateTime(date, QTime(0, 0)));
    refresh();
}

bool NewPeriodDialog::showsReversedDates() const
{
    return m_startDate && m_endDate && *m_endDate < *m_startDate;
}

bool NewPeriodDialog::canSubmit() const
{
    return !m_name->text().trimmed().isEmpty() && m_startDate && m_endDate &&
           !(*m_endDate < *m_startDate);
}

NewPeriodRequest NewPeriodDialog::request() const
{
    return {m_name->text().trimmed(), m_startDate.value_or(QDate()), m_endDate.value_or(QDate()),
            m_note->text().trimmed()};
}

void NewPeriodDialog::submit()
{
    if (canSubmit()) accept();
}

void NewPeriodDialog::refresh()
{
    m_reversed->setVisible(showsReversedDates());
    if (canSubmit())
        m_open->setOnPressed([this] { submit(); });
    else
        m_open->setOnPressed({});
}

QCoro::Task<std::optional<NewPeriodRequest>> NewPeriodDialog::ask(QWidget *context)
{
    co_return co_await awaitDialogResult(new NewPeriodDialog(context),
                                         [](NewPeriodDialog *d) { return d->request(); });
}

ReasonDialog::ReasonDialog(QWidget *context, const QString &periodName)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("reopenReasonDialog"));
    frameDialog(this, 480);
    auto *column =
        dialogColumn(this, QStringLiteral("Reopen ") + periodName,
                     QStringLiteral("Record why this closed period needs a correction."));
    m_reason = textField(QStringLiteral("Reason"), {}, 2, 4, QStringLiteral("reopenReasonField"));
    connect(m_reason, &TilloraTextField::changed, this, [this] { refresh(); });
    column->addWidget(m_reason);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    cancel->setObjectName(QStringLiteral("reopenCancelButton"));
    m_reopen = new TilloraButton(QStringLiteral("Reopen Period"), {}, TilloraButtonVariant::primary,
                                 QStringLiteral("lock_open"));
    m_reopen->setObjectName(QStringLiteral("reopenConfirmButton"));
    column->addWidget(buttonRow(card(), {cancel, m_reopen}));
    refresh();
}

QString ReasonDialog::reason() const
{
    return m_reason->text().trimmed();
}

void ReasonDialog::refresh()
{
    if (reason().isEmpty())
        m_reopen->setOnPressed({});
    else
        m_reopen->setOnPressed([this] {
            if (!reason().isEmpty()) accept();
        });
}

QCoro::Task<std::optional<QString>> ReasonDialog::ask(QWidget *context, QString periodName)
{
    co_return co_await awaitDialogResult(new ReasonDialog(context, periodName),
                                         [](ReasonDialog *d) { return d->reason(); });
}

} // namespace mirvanto
