#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraPickerField;

// A read-only field that shows a date ("MMM d, yyyy", or the placeholder) and opens the date
// dialog when tapped. A chosen date becomes the value and is announced with `dateChanged`;
// cancelling changes nothing.
class TilloraDateField : public QWidget
{
    Q_OBJECT
public:
    TilloraDateField(const QString &label, const QString &placeholder,
                     std::optional<QDate> value = {}, QWidget *parent = nullptr);

    std::optional<QDate> value() const { return m_value; }
    void setValue(std::optional<QDate> value);
    void setFirstDate(std::optional<QDate> first) { m_first = first; }
    void setFieldEnabled(bool enabled);
    void setShowIcons(bool show);
    TilloraPickerField *pickerField() const { return m_field; }

    // Opens the dialog as a tap does.
    QCoro::Task<> pick();

Q_SIGNALS:
    void dateChanged(const QDate &date);

private:
    void rebuild();

    QString m_label;
    QString m_placeholder;
    std::optional<QDate> m_value;
    std::optional<QDate> m_first;
    bool m_enabled = true;
    bool m_showIcons = true;
    TilloraPickerField *m_field = nullptr;
};

} // namespace mirvanto
