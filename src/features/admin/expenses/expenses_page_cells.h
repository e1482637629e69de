#pragma once

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

class QComboBox;
class QLabel;
class QWidget;

namespace mirvanto::expenses_cells {

// A key figure's card: its icon on a tinted dot, the title, the value and a caption.
QWidget *kpiCard(const QString &title, const QString &icon, const QColor &accent, QLabel **value,
                 QLabel **caption, QWidget *parent);
// A drop-down of the list's toolbar.
QComboBox *toolbarBox(const QString &name, QWidget *parent);

// A table row's badges and its action button, painted.
class ExpenseCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace mirvanto::expenses_cells
