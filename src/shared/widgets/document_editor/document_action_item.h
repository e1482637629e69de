#pragma once

#include "shared/widgets/document_editor/tillora_document_action.h"

#include <QAbstractButton>

namespace mirvanto {

class DocumentSpinPhase;

// The base of the footer's own action controls (compact button, bar items): it holds the
// action, is enabled exactly when the action is (an action and not loading), calls a copy of
// `onPressed` when clicked, tracks hover and runs a spinner phase while loading.
class DocumentActionItem : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DocumentActionItem(const TilloraDocumentAction &action, QWidget *parent = nullptr);

    const TilloraDocumentAction &action() const { return m_action; }
    bool isFeatured() const { return m_action.isFeatured(); }
    // The window is narrower than 720 (the bars' sizes follow it).
    bool narrowWindow() const;

protected:
    bool hovered() const { return m_hovered; }
    qreal spinPhase() const;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TilloraDocumentAction m_action;
    DocumentSpinPhase *m_spin = nullptr;
    bool m_hovered = false;
};

} // namespace mirvanto
