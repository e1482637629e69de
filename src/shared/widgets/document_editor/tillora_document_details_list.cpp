/*
 * Stacks detail rows in a column with gaps and dividers between them. setRows either hands the new
 * texts to the row widgets already there, when the row count and the dividers match, or takes
 * everything down and builds it again. m_items holds rows and dividers in display order, while the
 * gaps live in the layout alone; rowWidgets and dividers sort m_items by type.
 */
#include "shared/widgets/document_editor/tillora_document_details_list.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

class DetailDivider : public QWidget
{
public:
    explicit DetailDivider(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentDetailDivider"));
        setFixedHeight(1);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DocumentTheme::current().border);
    }
};

// Rows with the same dividers can show new texts in the widgets they have.
bool sameShape(const QList<TilloraDocumentDetail> &a, const QList<TilloraDocumentDetail> &b)
{
    if (a.size() != b.size()) return false;
    // The last row is left out: its dividerAfter draws nothing, so a change there needs no
    // rebuild.
    for (qsizetype i = 0; i + 1 < a.size(); ++i)
        if (a[i].dividerAfter != b[i].dividerAfter) return false;
    return true;
}

} // namespace

TilloraDocumentDetailsList::TilloraDocumentDetailsList(const QList<TilloraDocumentDetail> &rows,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentDetailsList"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setRows(rows);
}

void TilloraDocumentDetailsList::setRows(const QList<TilloraDocumentDetail> &rows)
{
    if (!m_items.isEmpty() && sameShape(rows, m_rows)) {
        const QList<TilloraDocumentDetailRow *> shown = rowWidgets();
        for (qsizetype i = 0; i < rows.size(); ++i)
            shown[i]->setDetail(rows[i]);
        m_rows = rows;
        return;
    }
    for (QWidget *item : std::as_const(m_items)) {
        m_column->removeWidget(item);
        // Hidden at once because deleteLater destroys it later, from the event loop.
        item->hide();
        item->deleteLater();
    }
    m_items.clear();
    // Just the spacers are left by now; takeAt hands them over, so they are deleted here.
    while (m_column->count() > 0)
        delete m_column->takeAt(0);
    m_rows = rows;
    for (int i = 0; i < rows.size(); ++i) {
        auto *row = new TilloraDocumentDetailRow(rows[i], this);
        m_column->addWidget(row);
        m_items.append(row);
        if (i == rows.size() - 1) break;
        // Three rows with a divider after the first become row, 8, divider, 8, row, 4, row: seven
        // layout items, four of them in m_items.
        if (rows[i].dividerAfter) {
            m_column->addSpacing(8);
            auto *divider = new DetailDivider(this);
            m_column->addWidget(divider);
            m_items.append(divider);
            m_column->addSpacing(8);
        } else {
            m_column->addSpacing(4);
        }
    }
}

QList<TilloraDocumentDetailRow *> TilloraDocumentDetailsList::rowWidgets() const
{
    QList<TilloraDocumentDetailRow *> out;
    for (QWidget *item : m_items)
        if (auto *row = qobject_cast<TilloraDocumentDetailRow *>(item)) out.append(row);
    return out;
}

QList<QWidget *> TilloraDocumentDetailsList::dividers() const
{
    QList<QWidget *> out;
    // DetailDivider has no Q_OBJECT to cast to, so a divider is whatever is not a row.
    for (QWidget *item : m_items)
        if (!qobject_cast<TilloraDocumentDetailRow *>(item)) out.append(item);
    return out;
}

} // namespace mirvanto
