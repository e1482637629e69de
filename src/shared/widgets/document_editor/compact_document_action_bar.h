#pragma once

#include "shared/widgets/document_editor/document_action_item.h"

#include <QList>
#include <QWidget>

namespace mirvanto {

// An item of the navigation-style bar: a wide pill with icon and label when featured, else an
// icon pill over a small label; the first item's pill is stronger.
class CompactDocumentNavigationItem : public DocumentActionItem
{
    Q_OBJECT
public:
    CompactDocumentNavigationItem(const TilloraDocumentAction &action, bool first,
                                  QWidget *parent = nullptr);
    bool isFirst() const { return m_first; }
    QColor contentColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_first;
};

// An item of the gradient bar: white icon over an upper-cased 8 px label; an enabled primary
// action carries the top indicator and a white tint.
class CompactDocumentActionBarItem : public DocumentActionItem
{
    Q_OBJECT
public:
    explicit CompactDocumentActionBarItem(const TilloraDocumentAction &action,
                                          QWidget *parent = nullptr);

    // The top indicator and the tint are drawn (enabled primary action).
    bool showsIndicator() const;
    // The bar's rounded box in this item's coordinates, to clip the tint to its corners.
    void setClipBox(const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_clipBox;
};

// The bottom action bar of a footer whose right-group actions are all compact: the navigation
// style (compact footer, no invoice concept; at most 520 wide, 60 high in a narrow window, else
// 50; featured actions take two shares) or the gradient bar (narrow footer; at most 420 wide, 48
// high, brand gradient, equal shares with thin separators).
class CompactDocumentActionBar : public QWidget
{
    Q_OBJECT
public:
    enum class Style { navigation, bar };

    CompactDocumentActionBar(const QList<TilloraDocumentAction> &actions, Style style,
                             QWidget *parent = nullptr);

    Style barStyle() const { return m_style; }
    QList<DocumentActionItem *> items() const { return m_items; }
    // The centred box the bar draws in.
    QRect boxRect() const;
    int maxBoxWidth() const;
    int barHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void layoutItems();

    Style m_style;
    QList<DocumentActionItem *> m_items;
};

} // namespace mirvanto
