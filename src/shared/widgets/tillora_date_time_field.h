#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraPickerField;

// The date field of screens that keep a timestamp: shows the value's day and returns the chosen
// day at local midnight (`dateTimeChanged`). Icons are always shown.
class TilloraDateTimeField : public QWidget
{
    Q_OBJECT
public:
    TilloraDateTimeField(const QString &label, const QString &placeholder,
                         std::optional<QDateTime> value = {}, QWidget *parent = nullptr);

    std::optional<QDateTime> value() const { return m_value; }
    void setValue(std::optional<QDateTime> value);
    void setFirstDate(std::optional<QDate> first) { m_first = first; }
    void setFieldEnabled(bool enabled);
    TilloraPickerField *pickerField() const { return m_field; }

    QCoro::Task<> pick();

Q_SIGNALS:
    void dateTimeChanged(const QDateTime &value);

private:
    QString m_placeholder;
    std::optional<QDateTime> m_value;
    std::optional<QDate> m_first;
    bool m_enabled = true;
    TilloraPickerField *m_field = nullptr;
};

} // namespace mirvanto
