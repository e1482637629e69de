/*
 * Shows a date in a picker field and changes it through the date dialog. The inner field is
 * replaced by rebuild() when icons are switched, so the value and enabled state live here and are
 * applied to the new field. Only pick() emits dateChanged; setValue() stays silent.
 */
#include "shared/widgets/tillora_date_field.h"

#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_picker_field.h"

#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

TilloraDateField::TilloraDateField(const QString &label, const QString &placeholder,
                                   std::optional<QDate> value, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_placeholder(placeholder)
    , m_value(value)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void TilloraDateField::rebuild()
{
    if (m_field) m_field->deleteLater();
    m_field = new TilloraPickerField(m_label, QStringLiteral("calendar_today"), m_showIcons, this);
    m_field->setObjectName(QStringLiteral("dateField"));
    layout()->addWidget(m_field);
    setFocusProxy(m_field);
    connect(m_field, &TilloraPickerField::tapped, this, [this] { pick(); });
    setValue(m_value);
    m_field->setFieldEnabled(m_enabled);
}

// Needs m_field, so rebuild() creates the field before calling this. An empty value shows the
// placeholder.
void TilloraDateField::setValue(std::optional<QDate> value)
{
    m_value = value;
    if (value)
        m_field->setText(tilloraDateText(*value), false);
    else
        m_field->setText(m_placeholder, true);
}

void TilloraDateField::setFieldEnabled(bool enabled)
{
    m_enabled = enabled;
    m_field->setFieldEnabled(enabled);
}

void TilloraDateField::setShowIcons(bool show)
{
    if (show == m_showIcons) return;
    m_showIcons = show;
    rebuild();
}

QCoro::Task<> TilloraDateField::pick()
{
    if (!m_enabled) co_return;
    // The field can be deleted while the dialog is open, so members must not be touched after the
    // await unless self is still set.
    QPointer<TilloraDateField> self(this);
    // The empty last date gives the dialog's default, 31 December five years ahead.
    const std::optional<QDate> picked = co_await showTilloraDatePicker(this, m_first, m_value, {});
    if (!self || !picked) co_return;
    setValue(*picked);
    Q_EMIT dateChanged(*picked);
}

} // namespace mirvanto
