#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace mirvanto {

class TilloraLabel;

// A labelled dropdown of an inventory filter bar: the caption over a kit-styled combo box
// with a leading icon. Items carry a value (an invalid QVariant for "all").
class InventoryFilterSelect : public QWidget
{
    Q_OBJECT
public:
    using Item = QPair<QString, QVariant>;

    InventoryFilterSelect(const QString &label, const QString &icon, QWidget *parent = nullptr);

    // `first` (no value), then each warehouse with a whole-number id by its "name" (`nameless`
    // when it has none), leaving out the one `without` names.
    static QList<Item> warehouseItems(const QList<QJsonObject> &warehouses,
                                      const QString &first = QStringLiteral("All Warehouses"),
                                      std::optional<qint64> without = std::nullopt,
                                      const QString &nameless = QStringLiteral("-"));

    // Replaces the items and shows the one holding `current` (the first when none does).
    void setItems(const QList<Item> &items, const QVariant &current = {});
    // Shows the item holding `value` (the first when none does); tells nobody.
    void setCurrentValue(const QVariant &value);
    QVariant currentValue() const;
    QString currentText() const;
    QStringList itemTexts() const;
    QComboBox *combo() const { return m_combo; }
    // Picks the item at `index` as the user would.
    void choose(int index);

Q_SIGNALS:
    // The user picked an item.
    void chosen(const QVariant &value);

private:
    QComboBox *m_combo = nullptr;
};

} // namespace mirvanto
