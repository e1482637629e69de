/*
 * Shows the day of a timestamp and lets the user choose another through the date picker. A tap
 * runs pick(), which stores the answer through setValue() and then emits dateTimeChanged;
 * setValue() alone emits nothing.
 */
#include "shared/widgets/tillora_date_time_field.h"

#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_picker_field.h"

#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

TilloraDateTimeField::TilloraDateTimeField(const QString &label, const QString &placeholder,
                                           std::optional<QDateTime> value, QWidget *parent)
    : QWidget(parent)
    , m_placeholder(placeholder)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new TilloraPickerField(label, QStringLiteral("calendar_today"), true, this);
    m_field->setObjectName(QStringLiteral("dateTimeField"));
    layout->addWidget(m_field);
    setFocusProxy(m_field);
    connect(m_field, &TilloraPickerField::tapped, this, [this] { pick(); });
    setValue(value);
}

void TilloraDateTimeField::setValue(std::optional<QDateTime> value)
{
    m_value = value;
    // The day is read in the value's own time zone, without conversion: 23:30 UTC on 7 March shows
    // 7 March, even where local time is already 8 March.
    if (value)
        m_field->setText(tilloraDateText(value->date()), false);
    else
        m_field->setText(m_placeholder, true);
}

void TilloraDateTimeField::setFieldEnabled(bool enabled)
{
    m_enabled = enabled;
    m_field->setFieldEnabled(enabled);
}

QCoro::Task<> TilloraDateTimeField::pick()
{
    if (!m_enabled) co_return;
    // Turns null if the field is destroyed during the wait.
    QPointer<TilloraDateTimeField> self(this);
    const std::optional<QDateTime> picked =
        co_await showTilloraDateTimePicker(this, m_value, m_first);
    if (!self || !picked) co_return;
    setValue(*picked);
    Q_EMIT dateTimeChanged(*picked);
}

} // namespace mirvanto
