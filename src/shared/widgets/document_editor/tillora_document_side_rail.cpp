/*
 * Keeps a column of section blocks in step with a list of sections. setSections either swaps the
 * controls inside the existing blocks or builds new blocks and retires the old ones;
 * releaseSections hands the controls to another parent and empties the rail. m_sections and
 * m_blocks run in parallel, index by index. Controls move by reparenting, so the order in which
 * blocks take and lose them matters.
 */
#include "shared/widgets/document_editor/tillora_document_side_rail.h"

#include "shared/widgets/document_editor/tillora_document_section.h"

#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// This form of std::equal also compares the lengths. The controls are left out, as they may differ
// while the blocks stay.
bool sameHeadings(const QList<TilloraDocumentSideSection> &a,
                  const QList<TilloraDocumentSideSection> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const TilloraDocumentSideSection &x, const TilloraDocumentSideSection &y) {
                          return x.title == y.title && x.icon == y.icon;
                      });
}

bool holds(const QList<TilloraDocumentSideSection> &sections, const QWidget *child)
{
    return std::any_of(sections.cbegin(), sections.cend(),
                       [child](const TilloraDocumentSideSection &s) { return s.child == child; });
}

} // namespace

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
    // The same headings in the same order: each block stays and only swaps its control, so a
    // change of one section's content lays out that section alone.
    if (sameHeadings(m_sections, sections) && m_blocks.size() == sections.size() &&
        std::all_of(
            m_blocks.cbegin(), m_blocks.cend(),
            [](const QPointer<TilloraDocumentSection> &block) { return !block.isNull(); })) {
        m_sections = sections;
        // Collected first and judged after all swaps: when two sections trade controls, the first
        // block gives back a control that the second takes only in the next step.
        QList<QPointer<QWidget>> replaced;
        for (qsizetype i = 0; i < sections.size(); ++i)
            if (QWidget *previous = m_blocks[i]->setChild(sections[i].child))
                replaced.append(previous);
        // A replaced control that no block took back is deleted (later: it may be what was
        // clicked).
        for (const QPointer<QWidget> &child : std::as_const(replaced)) {
            // Left alone are a control deleted meanwhile, one that a section still holds, and one
            // that has moved out of this rail to another parent.
            if (!child || holds(sections, child) || !isAncestorOf(child)) continue;
            child->hide();
            child->deleteLater();
        }
        return;
    }
    const QList<QPointer<TilloraDocumentSection>> old = m_blocks;
    m_blocks.clear();
    m_sections = sections;
    // New blocks first: they take the controls out of the old ones.
    for (const TilloraDocumentSideSection &section : sections) {
        auto *block = new TilloraDocumentSection(section, this);
        m_column->addWidget(block);
        m_blocks.append(block);
    }
    // A control that no new block took is still a child of its old block and is deleted with it.
    for (const QPointer<TilloraDocumentSection> &block : old) {
        if (!block) continue;
        m_column->removeWidget(block);
        block->hide();
        block->deleteLater();
    }
}

void TilloraDocumentSideRail::releaseSections(QWidget *newParent)
{
    // The controls leave before the blocks go, since a block deletes the children it still has.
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

// Blocks deleted elsewhere are skipped, so an index here can differ from the one in sections().
QList<TilloraDocumentSection *> TilloraDocumentSideRail::sectionWidgets() const
{
    QList<TilloraDocumentSection *> out;
    for (const QPointer<TilloraDocumentSection> &block : m_blocks)
        if (block) out.append(block);
    return out;
}

} // namespace mirvanto
