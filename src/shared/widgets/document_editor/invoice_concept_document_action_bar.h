#pragma once

#include "shared/widgets/document_editor/document_action_item.h"

#include <QList>
#include <QWidget>

namespace mirvanto {

// A button of the concept bar: an icon bubble (a raised gradient circle when featured, a tinted
// square otherwise, a spinner while loading) over a small label in the accent.
class InvoiceConceptDocumentActionButton : public DocumentActionItem
{
    Q_OBJECT
public:
    InvoiceConceptDocumentActionButton(const TilloraDocumentAction &action, int verticalPadding,
                                       int horizontalPadding, QWidget *parent = nullptr);

    // 0xFFDC2626 for the danger variant, else primary.
    QColor accent() const;
    QColor labelColor() const;
    // The bubble's box in this button (empty when no bubble is drawn).
    QRectF bubbleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF bubbleSize() const;
    void paintBubble(QPainter &p, const QRectF &box) const;

    int m_padY;
    int m_padX;
};

// The bottom bar of a compact invoice-concept footer: a rounded surface (radius 24) at most
// 560 wide, 58 high (66 in a narrow window), its actions sharing the width equally.
class InvoiceConceptDocumentActionBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;

    explicit InvoiceConceptDocumentActionBar(const QList<TilloraDocumentAction> &actions,
                                             QWidget *parent = nullptr);

    QList<InvoiceConceptDocumentActionButton *> buttons() const { return m_buttons; }
    QRect boxRect() const;
    int barHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_narrow;
    QList<InvoiceConceptDocumentActionButton *> m_buttons;
};

} // namespace mirvanto
