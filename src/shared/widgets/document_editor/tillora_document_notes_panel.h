#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QTextDocument;

namespace mirvanto {

class TilloraTextField;

// The notes box of a side section: a 4 to 6 line text field on the caller's document. The text
// lives in the caller's QTextDocument (the caller reads and saves it); the panel neither saves
// nor checks it.
class TilloraDocumentNotesPanel : public QWidget
{
    Q_OBJECT
public:
    // `controller` stays the caller's; it must outlive the panel or be given as null.
    TilloraDocumentNotesPanel(QTextDocument *controller, bool enabled, const QString &hint,
                              QWidget *parent = nullptr);

    TilloraTextField *field() const { return m_field; }
    QTextDocument *controller() const { return m_controller; }

private:
    TilloraTextField *m_field = nullptr;
    QPointer<QTextDocument> m_controller;
};

} // namespace mirvanto
