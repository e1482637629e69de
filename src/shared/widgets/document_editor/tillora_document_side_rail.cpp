#include "shared/widgets/document_editor/tillora_document_side_rail.h"

#include "shared/widgets/document_editor/tillora_document_section.h"

#include <QVBoxLayout>

namespace mirvanto {

TilloraDocumentSideRail::TilloraDocumentSideRail(const QList<TilloraDocumentSideSection> &sections,
                                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentSideRail"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    setSections(sections);
}

void TilloraDocumentSideRail::setSections(const QList<TilloraDocumentSideSection> &sections)
{
    const QList<QPointer<TilloraDocumentSection>> old = m_blocks;
    m_blocks.clear();
    m_sections = sections;
    // New blocks first: they take the controls out of the old ones.
    for (const TilloraDocumentSideSection &section : sections) {
        auto *block = new TilloraDocumentSection(section, this);
        m_column->addWidget(block);
        m_blocks.append(block);
    }
    for (const QPointer<TilloraDocumentSection> &block : old) {
        if (!block) continue;
        m_column->removeWidget(block);
        block->hide();
        block->deleteLater();
    }
}

void TilloraDocumentSideRail::releaseSections(QWidget *newParent)
{
    for (const TilloraDocumentSideSection &section : std::as_const(m_sections)) {
        if (!section.child) continue;
        section.child->hide();
        section.child->setParent(newParent);
    }
    m_sections.clear();
    for (const QPointer<TilloraDocumentSection> &block : std::as_const(m_blocks)) {
        if (!block) continue;
        m_column->removeWidget(block);
        block->hide();
        block->deleteLater();
    }
    m_blocks.clear();
}

QList<TilloraDocumentSection *> TilloraDocumentSideRail::sectionWidgets() const
{
    QList<TilloraDocumentSection *> out;
    for (const QPointer<TilloraDocumentSection> &block : m_blocks)
        if (block) out.append(block);
    return out;
}

} // namespace mirvanto
