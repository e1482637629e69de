#pragma once

#include "shared/widgets/tillora_date_range.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraPickerField;

// A read-only field that shows a range ("Mar 1, 2025 - Mar 7, 2025", or the placeholder) and
// opens the range dialog when tapped. "Apply" sets the range and emits `rangeChanged`; "Clear"
// calls the on-cleared action when there is one (else nothing); cancelling changes nothing.
class TilloraDateRangeField : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDateRangeField(const QString &label,
                                   const QString &placeholder = QStringLiteral("Select date range"),
                                   std::optional<TilloraDateRange> value = {},
                                   QWidget *parent = nullptr);

    std::optional<TilloraDateRange> value() const { return m_value; }
    void setValue(std::optional<TilloraDateRange> value);
    void setBounds(std::optional<QDate> first, std::optional<QDate> last);
    // None: "Clear" does nothing.
    void setOnCleared(std::function<void()> onCleared) { m_onCleared = std::move(onCleared); }
    void setFieldEnabled(bool enabled);
    TilloraPickerField *pickerField() const { return m_field; }

    QCoro::Task<> pick();

Q_SIGNALS:
    void rangeChanged(const mirvanto::TilloraDateRange &range);

private:
    QString m_placeholder;
    std::optional<TilloraDateRange> m_value;
    std::optional<QDate> m_first;
    std::optional<QDate> m_last;
    std::function<void()> m_onCleared;
    bool m_enabled = true;
    TilloraPickerField *m_field = nullptr;
};

} // namespace mirvanto
