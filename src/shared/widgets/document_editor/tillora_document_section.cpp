/*
 * Draws one bordered block of a side rail and lets its control be exchanged while the heading
 * stays. The constructor lays out the optional heading and takes the section's widget as its
 * child; setChild later swaps that widget and hands the earlier one back. The current control is
 * also kept in a guarded pointer, so one deleted elsewhere reads as null. Colours come from the
 * current theme at each paint.
 */
#include "shared/widgets/document_editor/tillora_document_section.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_text.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The heading's glyph, in primary.
class SectionIcon : public QWidget
{
public:
    SectionIcon(QString icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
    {
        setFixedSize(18, 18);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), m_icon, DocumentTheme::current().primary, 18);
    }

private:
    QString m_icon;
};

} // namespace

TilloraDocumentSection::TilloraDocumentSection(const TilloraDocumentSideSection &section,
                                               QWidget *parent)
    : QWidget(parent)
    , m_section(section)
{
    setObjectName(QStringLiteral("documentSection"));
    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    if (hasHeading()) {
        auto *heading = new QHBoxLayout;
        heading->setContentsMargins(0, 0, 0, 0);
        heading->setSpacing(0);
        if (!section.icon.isEmpty()) {
            heading->addWidget(new SectionIcon(section.icon, this));
            heading->addSpacing(8);
        }
        auto *title = new DocumentText(
            section.title, AppTextStyles::body().withWeight(600),
            [] { return DocumentTheme::current().text; }, this);
        title->setObjectName(QStringLiteral("documentSectionTitle"));
        heading->addWidget(title, 1);
        column->addLayout(heading);
        column->addSpacing(12);
    }
    m_child = section.child;
    if (section.child) {
        section.child->setParent(this);
        column->addWidget(section.child);
        // Changing a widget's parent hides it, so it has to be shown again; setChild does the
        // same.
        section.child->show();
    }
    followTheme(this);
}

bool TilloraDocumentSection::hasHeading() const
{
    return !m_section.title.trimmed().isEmpty();
}

QWidget *TilloraDocumentSection::setChild(QWidget *child)
{
    QWidget *previous = m_child;
    m_section.child = child;
    m_child = child;
    // The same control passed again was not replaced: null tells the caller there is nothing to
    // delete.
    if (previous == child) previous = nullptr;
    // A control that another block has taken meanwhile is left alone, as hiding it would blank it
    // there.
    if (previous && previous->parentWidget() == this) {
        m_column->removeWidget(previous);
        previous->hide();
    }
    // Also the same control again, when another rail has had it meanwhile.
    if (child && child->parentWidget() != this) {
        child->setParent(this);
        m_column->addWidget(child);
        child->show();
    }
    return previous;
}

void TilloraDocumentSection::paintEvent(QPaintEvent *)
{
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width, so the 1 px border falls on whole pixels: a box 100 px wide is
    // stroked from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.surface);
    p.drawRoundedRect(box, 8, 8);
}

} // namespace mirvanto
