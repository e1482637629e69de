#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

class QVBoxLayout;

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto {

class TilloraButton;

// Small building blocks of the accounting screens: labels, boxes and colours in the module's
// look, the status pill and the metric grid.
namespace accounting_ui {

inline const QColor kRed{0xFFDC2626};
inline const QColor kAmber{0xFFF59E0B};
inline const QColor kBlue{0xFF2563EB};
inline const QColor kGreen{0xFF16A34A};
// A period of another year than the current one.
inline const QColor kBlueGrey{0xFF607D8B};

using module_kit::border;
using module_kit::box;
using module_kit::glyph;
using module_kit::iconColor;
using module_kit::label;
using module_kit::muted;
using module_kit::primary;
using module_kit::surface;
using module_kit::tableHeader;
using module_kit::text;
using module_kit::themedSheet;
using module_kit::withAlpha;
QColor stripe(int row);

// The colour of a period status: OPEN green, CLOSED blue, LOCKED muted, anything else amber.
QColor statusColor(const QString &status);
// The status text as it came, in its colour on a 10 % tint, in a pill.
QLabel *statusPill(const QString &status, QWidget *parent = nullptr);

// The columns of a grid `width` wide: 4 from `four`, 2 from `two`, else 1.
int gridColumns(int width, int four = 920, int two = 520);

// Shows `text` as the tooltip of `widget` once the pointer has rested on it for `delayMs`
// (in place of the style's own wake-up delay); leaving the widget hides it.
void setHoverTip(QWidget *widget, const QString &text, int delayMs);
// The width of one tile of `columns` over `width`, 12 apart.
double tileWidth(int width, int columns);

// Lays its items out in columns by the rule of gridColumns, 12 apart both ways; a row is as
// tall as its tallest item.
class GridLayout : public QLayout
{
public:
    explicit GridLayout(QWidget *parent = nullptr, int four = 920, int two = 520);
    ~GridLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    // Forgets the heights worked out, as any change of the items or their contents asks.
    void invalidate() override;
    // The columns it lays out at `width`.
    int columnsAt(int width) const { return gridColumns(width, m_four, m_two); }

private:
    int doLayout(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_four;
    int m_two;
    // The height at the width last asked for: a layout pass asks for the same one many times,
    // and each answer asks every item (wrapped labels lay their text out to answer).
    mutable int m_hintWidth = -1;
    mutable int m_hintHeight = 0;
};

// One figure of a metric grid.
struct MetricData
{
    QString label;
    QString value;
    QString caption;
};
// A tile: the label, the value (two lines at most) and the caption.
QFrame *metricTile(const MetricData &metric, QWidget *parent = nullptr);
// The tiles of `metrics` in a grid (4, 2 or 1 columns at 920 and 520 px).
QWidget *metricGrid(const QList<MetricData> &metrics, QWidget *parent = nullptr);

// A bordered section: the icon, the bold title, an optional header action, then the content.
QFrame *section(const QString &title, const QString &icon, QWidget *content,
                QWidget *headerAction = nullptr, QWidget *parent = nullptr);

// A coloured note box (the colour at 8 % with a 30 % border) with the text in that colour.
QFrame *noteBox(const QString &text, const QColor &color, const QString &icon = {},
                QWidget *parent = nullptr);

// A scroll area that asks for all the height a dialog allows, so the dialog takes its full size.
class FillScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return QSize(800, 100000); }
};

} // namespace accounting_ui

} // namespace mirvanto
