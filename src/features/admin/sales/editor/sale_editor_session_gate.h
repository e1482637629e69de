#pragma once

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace mirvanto {

class TilloraButton;

// What a new invoice shows while no cash session is open: a card saying so, "Open Session"
// (the cash sessions screen) and "Back". Empty while the check runs.
class SaleEditorSessionGate : public QWidget
{
    Q_OBJECT
public:
    explicit SaleEditorSessionGate(QWidget *parent = nullptr);

    // Empty while checking, the card otherwise.
    void setChecking(bool checking);
    bool checking() const { return m_checking; }

    // Asks the server whether a cash session is open. True only for a clearly open session, or
    // when the server cannot be reached (the invoice is then made offline; a warning says so);
    // false for a clear "none open". A failed check (an error, an odd reply) shows its error
    // and gives none.
    static QCoro::Task<std::optional<bool>> hasOpenSession(QWidget *context);

Q_SIGNALS:
    void openSessionRequested();
    void backRequested();

private:
    QWidget *m_card = nullptr;
    bool m_checking = false;
};

} // namespace mirvanto
