#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraButton;

// The initials of a party: the first user-perceived character of the first word and, with two
// words or more, of the last word, upper-cased; "?" for a blank name.
QString initialsFor(const QString &name);

// The customer or supplier card of the side rail: the document caption and number in large type,
// a divider, then an initials avatar beside the party's name and contact lines, and an "Edit"
// button when the caller gives `onEdit`.
class TilloraDocumentPartySummaryPanel : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        QString name;
        std::optional<QString> contactLine;       // the callers give the e-mail
        std::optional<QString> secondContactLine; // the callers give the phone
        QStringList infoLines;                    // warehouse, payment state, balance ...
        QString documentLabel;                    // "Invoice", "Quotation" ...
        QString documentNumber;
        std::optional<QColor> numberColor; // none: the document text colour
        std::function<void()> onEdit;      // opens the caller's header dialog
    };

    explicit TilloraDocumentPartySummaryPanel(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    // The info lines shown, in order: the two contact lines, then the further ones; each
    // trimmed, empty ones left out.
    QStringList shownInfoLines() const;
    TilloraButton *editButton() const { return m_edit; }

private:
    Fields m_fields;
    TilloraButton *m_edit = nullptr;
};

} // namespace mirvanto
