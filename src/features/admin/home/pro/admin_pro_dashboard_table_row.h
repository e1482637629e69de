#pragma once

// A row of the owner's dashboard's small tables, painted by itself.

#include "core/theme/operations_theme_colors.h"
#include "features/admin/home/pro/admin_pro_dashboard_parts.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_plain_label.h"

#include <QBoxLayout>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QList>
#include <QMargins>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTextLine>
#include <QToolTip>
#include <QWidget>

#include <vector>

namespace mirvanto::pro_dashboard_parts {

// A row of a small table: a rule along its foot and one line of text in each cell, the cells
// sharing the width as a box layout shares it among labels of those stretches (the layout
// places an empty item for each cell). The row paints its cells itself: a label for each would
// be a widget to make, polish, show, lay out and paint apiece, and the tables have dozens. A
// cell too narrow for its text shows it cut with an ellipsis, the whole text its tooltip; each
// cell is a static text of the row for accessibility.
class TableRow : public QWidget
{
public:
    struct Cell
    {
        QString text;
        QColor color; // the text colour when not the row's
        bool endAligned = false;
        int weight = -1;      // the type's weight when not the row's
        bool natural = false; // as wide as its text (else its share of the width, its text cut)
        QColor dot;           // a dot of this colour in place of a text
    };
    // How a row is set: its type, its margins and spacing, and whether it has a rule.
    struct Form
    {
        int px = 12;
        int weight = 400;
        QColor color;
        QMargins margins;
        int spacing = 8;
        bool rule = true;
        bool capitals = false;
    };

    // A column head: capitals in small bold muted type.
    static Form headForm()
    {
        Form form;
        form.px = 10;
        form.weight = 700;
        form.color = mutedColor();
        form.margins = QMargins(0, 2, 0, 4);
        form.capitals = true;
        return form;
    }
    static Form bodyForm()
    {
        Form form;
        form.color = OperationsThemeColors::operationsText();
        form.margins = QMargins(0, 6, 0, 6);
        return form;
    }

    TableRow(QList<Cell> cells, const QList<int> &shares, const Form &form, QWidget *parent)
        : QWidget(parent)
        , m_cells(std::move(cells))
        , m_rule(form.rule ? module_kit::withAlpha(OperationsThemeColors::operationsBorder(), 0.7)
                           : QColor())
        , m_lines(size_t(m_cells.size()))
        , m_shown(m_cells.size())
        , m_advances(size_t(m_cells.size()), -1)
        , m_cutAt(size_t(m_cells.size()), -1)
    {
        ensureAccessible();
        if (form.rule) setContentsMargins(0, 0, 0, 1); // clear of the rule
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(form.margins);
        h->setSpacing(form.spacing);
        m_fonts.reserve(size_t(m_cells.size()));
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            Cell &cell = m_cells[i];
            if (form.capitals) cell.text = cell.text.toUpper();
            if (!cell.color.isValid()) cell.color = form.color;
            m_fonts.push_back(tilloraFont(form.px, cell.weight >= 0 ? cell.weight : form.weight));
            m_shown[i] = cell.text;
            if (!cell.dot.isValid()) m_texts.push_back(i);
            if (cell.dot.isValid()) {
                h->addItem(new CellPlace(kDot, kDot, QSizePolicy::Fixed));
            } else if (cell.natural) {
                // As a label of one line sizes itself: the whole pixels its line covers.
                const QTextLine *line =
                    m_lines[size_t(i)].line(cell.text, m_fonts.back(), this, Qt::LeftToRight);
                const QSize size = line ? QSize(int(std::ceil(line->naturalTextWidth())),
                                                int(std::ceil(line->ascent() + line->descent())))
                                        : QFontMetrics(m_fonts.back()).size(0, cell.text);
                h->addItem(new CellPlace(size.width(), size.height(), QSizePolicy::Minimum));
            } else {
                h->addItem(
                    new CellPlace(0, QFontMetrics(m_fonts.back()).height(), QSizePolicy::Ignored));
            }
            h->setStretch(int(i), shares.value(i, cell.natural || cell.dot.isValid() ? 0 : 1));
        }
    }

    // The cells with a text (a dot is none), as accessibility sees them.
    qsizetype textCount() const { return m_texts.size(); }
    QString textOf(qsizetype k) const { return m_cells.value(m_texts.value(k, -1)).text; }
    QRect textRect(qsizetype k) const { return cellRect(m_texts.value(k, -1)); }
    // The width the row needs to show each of its cells whole.
    int wholeWidth()
    {
        const QMargins margins = layout()->contentsMargins();
        int width = margins.left() + margins.right();
        for (qsizetype i = 0; i < m_cells.size(); ++i)
            width += (i > 0 ? layout()->spacing() : 0) +
                     (m_cells[i].dot.isValid() ? kDot : advance(i) + 1);
        return width;
    }
    // Where cell `i` is, in the row.
    QRect cellRect(qsizetype i) const
    {
        QLayoutItem *item = i >= 0 ? layout()->itemAt(int(i)) : nullptr;
        return item ? item->geometry() : QRect();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Laid out now, so the cells are cut for the width they have.
        layout()->activate();
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const int room = cellRect(i).width();
            const QString &text = m_cells[i].text;
            if (m_cells[i].natural || m_cells[i].dot.isValid() || advance(i) <= room)
                m_shown[i] = text;
            else if (room != m_cutAt[size_t(i)] || m_shown[i] == text)
                m_shown[i] =
                    QFontMetrics(m_fonts[size_t(i)]).elidedText(text, Qt::ElideRight, room);
            m_cutAt[size_t(i)] = room;
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_rule.isValid()) p.fillRect(0, height() - 1, width(), 1, m_rule);
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            if (m_cells[i].dot.isValid()) {
                // Centred down its place, as a layout centres a widget shorter than its row.
                const QRect place = cellRect(i);
                p.save();
                paintBox(p, QRect(place.x(), place.y() + (place.height() - kDot) / 2, kDot, kDot),
                         devicePixelRatioF(), {m_cells[i].dot, {}, 4});
                p.restore();
                continue;
            }
            const QString &shown = m_shown[i];
            if (shown.isEmpty()) continue;
            p.setFont(m_fonts[size_t(i)]);
            // As a label draws its one line: in the text's own direction, forced.
            const Qt::LayoutDirection direction =
                shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
            const Qt::Alignment align =
                (m_cells[i].endAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            const int flags = int(QStyle::visualAlignment(direction, align)) |
                              (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight
                                                            : Qt::TextForceRightToLeft);
            p.setPen(QPen(m_cells[i].color, p.pen().widthF()));
            m_lines[size_t(i)].draw(p, QRectF(cellRect(i)), flags, shown);
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(event);
            for (qsizetype i = 0; i < m_cells.size(); ++i) {
                const QRect cell = cellRect(i);
                if (!cell.contains(help->pos())) continue;
                if (m_shown[i] != m_cells[i].text) {
                    QToolTip::showText(help->globalPos(), m_cells[i].text, this, cell);
                    return true;
                }
                break;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

private:
    // The width of cell `i`'s whole text, as a label measures it: from the line kept to draw it.
    int advance(qsizetype i)
    {
        int &known = m_advances[size_t(i)];
        if (known >= 0) return known;
        const QString &text = m_cells[i].text;
        const QFont &font = m_fonts[size_t(i)];
        const QTextLine *line = text.isRightToLeft()
                                    ? nullptr
                                    : m_lines[size_t(i)].line(text, font, this, Qt::LeftToRight);
        known =
            line ? qRound(line->naturalTextWidth()) : QFontMetrics(font).horizontalAdvance(text);
        return known;
    }

    // A cell's place, as the layout sees a label of one line whose width is ignored: no width of
    // its own, its line's height at least, and spaced from its neighbours (an empty item would
    // not be).
    class CellPlace : public QSpacerItem
    {
    public:
        CellPlace(int width, int height, QSizePolicy::Policy horizontal)
            : QSpacerItem(width, height, horizontal, QSizePolicy::Minimum)
        {}
        bool isEmpty() const override { return false; }
    };

    static void ensureAccessible();

    static constexpr int kDot = 9;
    QList<Cell> m_cells;
    QList<qsizetype> m_texts;             // the cells with a text
    std::vector<QFont> m_fonts;           // each cell's type
    QColor m_rule;                        // none for a row without one
    std::vector<TilloraTextLine> m_lines; // one kept line for each cell
    QList<QString> m_shown;               // each cell's text as it fits
    std::vector<int> m_advances;          // each cell's whole text's width; -1 until measured
    std::vector<int> m_cutAt;             // the room each cell was last fitted to
};

// Column heads in capitals with width shares; the rows below use the same shares.
QWidget *tableRow(QWidget *parent, const QStringList &cells, const QList<int> &shares, bool head,
                  const QList<QColor> &colors = {}, const QList<bool> &endAligned = {});

} // namespace mirvanto::pro_dashboard_parts
