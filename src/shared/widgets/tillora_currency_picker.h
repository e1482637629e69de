#pragma once

// Choosing one currency: the searchable dialog (`showTilloraCurrencyPicker`) and the form field
// that shows the chosen currency with its flag and opens that dialog (`TilloraCurrencyPicker`).

#include "shared/data/tillora_currencies.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraInputFrame;
class TilloraCurrencyFlag;
class TilloraLabel;

// Opens the "Select Currency" dialog over `context` (its parent, so scopes are found through
// it): a search field and the options filtered by what is typed (matched against each option's
// searchText). Gives the code of the option tapped, or none when the dialog is dismissed.
// The dialog's object name is "currencyPickerDialog"; its search field "currencySearchField",
// its list "currencyList" and the empty state "currencyPickerEmpty".
QCoro::Task<std::optional<QString>>
showTilloraCurrencyPicker(QWidget *context, QList<TilloraCurrencyOption> options,
                          std::optional<QString> selectedCode = std::nullopt);

// The options whose searchText contains the query (trimmed, lower-cased), in their order; all
// of them for an empty query.
QList<TilloraCurrencyOption>
filterTilloraCurrencyOptions(const QList<TilloraCurrencyOption> &options, const QString &query);

// A form field showing the chosen currency (flag, country and name, or "CODE - Country" when
// compact). It holds no value of its own: a pick is reported through onChanged / `changed`, and
// the caller sets the new value.
class TilloraCurrencyPicker : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString label;
        std::optional<QString> value;
        QList<TilloraCurrencyOption> options;
        std::function<void(const QString &code)> onChanged;
        bool enabled = true;
        bool compact = false;
    };

    explicit TilloraCurrencyPicker(Options options, QWidget *parent = nullptr);

    void setValue(const std::optional<QString> &value);
    std::optional<QString> value() const { return m_options.value; }
    void setCurrencyOptions(const QList<TilloraCurrencyOption> &options);
    const QList<TilloraCurrencyOption> &currencyOptions() const { return m_options.options; }
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_options.enabled; }
    void setOnChanged(std::function<void(const QString &code)> onChanged);

    // The first option whose code equals the value exactly, or none.
    const TilloraCurrencyOption *selectedOption() const;
    // Enabled and with options: a tap opens the dialog.
    bool isUsable() const;
    // What the field shows: "Loading currencies...", "Select currency", or the selection's text.
    QString displayText() const;
    TilloraInputFrame *frame() const { return m_frame; }

    // Opens the dialog (when usable) and reports a pick.
    QCoro::Task<> open();

Q_SIGNALS:
    void changed(const QString &code);

private:
    void rebuild();

    Options m_options;
    TilloraInputFrame *m_frame = nullptr;
    QWidget *m_content = nullptr;
    bool m_opening = false;
};

} // namespace mirvanto
