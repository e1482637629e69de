#pragma once

#include <QColor>
#include <QModelIndex>
#include <QString>

class QListView;
class QTableView;
class QWidget;

namespace mirvanto {

class QualityRowsModel;

// The colours of an error and of a warning: the issue chips and the footer's counts.

// The wide table: flex columns sharing the width beside the fixed image and edit columns,
// stripes, a hover tint, the issue chips with their messages as tooltips.
QTableView *newQualityTableView(QualityRowsModel *model, QWidget *parent = nullptr);
// The narrow list: one card per product with its avatar, name, pencil, up to four chips and a
// muted line of category and SKU.
QListView *newQualityCardsView(QualityRowsModel *model, QWidget *parent = nullptr);

// The texts of the card of `index`: the product's name and the muted line of category and SKU.
struct QualityCardTexts
{
    QString name;
    QString line;
};
QualityCardTexts qualityCardTexts(const QualityRowsModel *model, const QModelIndex &index);

} // namespace mirvanto
