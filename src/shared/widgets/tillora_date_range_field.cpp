/*
 * Shows a date range as text and lets the user change it in the range dialog. A tap runs pick(),
 * which waits for the answer and, on Apply, stores the range through setValue() before emitting
 * rangeChanged. setValue() itself emits nothing, and bounds count from the next pick() on.
 */
#include "shared/widgets/tillora_date_range_field.h"

#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_picker_field.h"

#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

TilloraDateRangeField::TilloraDateRangeField(const QString &label, const QString &placeholder,
                                             std::optional<TilloraDateRange> value, QWidget *parent)
    : QWidget(parent)
    , m_placeholder(placeholder)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new TilloraPickerField(label, QStringLiteral("date_range"), true, this);
    m_field->setObjectName(QStringLiteral("dateRangeField"));
    layout->addWidget(m_field);
    setFocusProxy(m_field);
    connect(m_field, &TilloraPickerField::tapped, this, [this] { pick(); });
    // Needs m_field, so it follows the field's creation.
    setValue(value);
}

void TilloraDateRangeField::setValue(std::optional<TilloraDateRange> value)
{
    m_value = value;
    if (value)
        m_field->setText(tilloraRangeText(*value), false);
    else
        m_field->setText(m_placeholder, true);
}

void TilloraDateRangeField::setBounds(std::optional<QDate> first, std::optional<QDate> last)
{
    m_first = first;
    m_last = last;
}

void TilloraDateRangeField::setFieldEnabled(bool enabled)
{
    m_enabled = enabled;
    m_field->setFieldEnabled(enabled);
}

QCoro::Task<> TilloraDateRangeField::pick()
{
    if (!m_enabled) co_return;
    // The field may be destroyed while the dialog is open, so `self` is checked before members are
    // used again.
    QPointer<TilloraDateRangeField> self(this);
    const auto result = co_await showTilloraDateRangePickerResult(this, m_first, m_value, m_last);
    if (!self || !result) co_return;
    if (result->cleared) {
        // m_value is left alone: the old range stays on show unless the action calls setValue().
        if (m_onCleared) m_onCleared();
        co_return;
    }
    if (result->range) {
        setValue(result->range);
        Q_EMIT rangeChanged(*result->range);
    }
}

} // namespace mirvanto
