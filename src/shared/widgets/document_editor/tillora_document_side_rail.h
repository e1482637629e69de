#pragma once

#include "shared/widgets/document_editor/tillora_document_side_section.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace mirvanto {

class TilloraDocumentSection;

// The column of the caller's side sections, each drawn as a TilloraDocumentSection, 12 px apart.
//
// The rail holds the sections' controls while it shows them. Given new sections it takes every
// control over (also from another rail, such as the details sheet's); a control that is in no
// new section and still in this rail is deleted (later, so a control may replace itself from
// its own click).
class TilloraDocumentSideRail : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDocumentSideRail(const QList<TilloraDocumentSideSection> &sections = {},
                                     QWidget *parent = nullptr);

    const QList<TilloraDocumentSideSection> &sections() const { return m_sections; }
    void setSections(const QList<TilloraDocumentSideSection> &sections);
    // Hands every control back to `newParent` (hidden) and empties the rail.
    void releaseSections(QWidget *newParent);

    QList<TilloraDocumentSection *> sectionWidgets() const;

private:
    QVBoxLayout *m_column = nullptr;
    QList<TilloraDocumentSideSection> m_sections;
    QList<QPointer<TilloraDocumentSection>> m_blocks;
};

} // namespace mirvanto
