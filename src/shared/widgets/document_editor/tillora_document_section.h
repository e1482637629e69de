#pragma once

#include "shared/widgets/document_editor/tillora_document_side_section.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace mirvanto {

// One block of the side rail: a bordered surface box (padding 12, radius 8) holding the
// optional heading (icon in primary, title at weight 600) above the section's control.
class TilloraDocumentSection : public QWidget
{
    Q_OBJECT
public:
    // Takes the section's control into the box.
    explicit TilloraDocumentSection(const TilloraDocumentSideSection &section,
                                    QWidget *parent = nullptr);

    const TilloraDocumentSideSection &section() const { return m_section; }
    // Whether the heading row is drawn (a title that is not blank).
    bool hasHeading() const;
    // Shows `child` as the block's control in place of the one it had, under the same heading,
    // and returns that one (null if it is gone): it is left hidden in the block, for the caller
    // to delete or to give to another block.
    QWidget *setChild(QWidget *child);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraDocumentSideSection m_section;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_child;
};

} // namespace mirvanto
