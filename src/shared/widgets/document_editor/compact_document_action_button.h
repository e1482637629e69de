#pragma once

#include "shared/widgets/document_editor/document_action_item.h"

namespace mirvanto {

// The small 32 px button of a compact action in a footer row or wrap: caption text on one line
// after an optional 15 px icon, a spinner while loading, on a rounded box whose fill and border
// follow the variant (gradient for primary and secondary, red tint for danger, surface for
// outline and ghost, a grey box when disabled).
class CompactDocumentActionButton : public DocumentActionItem
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    explicit CompactDocumentActionButton(const TilloraDocumentAction &action,
                                         QWidget *parent = nullptr);

    QColor foreground() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace mirvanto
