#pragma once

#include <QString>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;

// The form pieces the purchase dialogs share.
namespace purchase_form {

// A field's caption: the caption style in the surface's secondary text colour.
TilloraLabel *fieldCaption(const QString &text, QWidget *parent);
// `field` under its caption, 4 apart; the caption is handed back through `caption` when asked.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent,
                  TilloraLabel **caption = nullptr);

// The last row of a dialog that creates: "Cancel" (ghost) and "Create" (primary, with
// `createIcon`) at the right, named `namePrefix` + "Cancel" / "Create".
struct CreateRow
{
    QHBoxLayout *row = nullptr;
    TilloraButton *cancel = nullptr;
    TilloraButton *create = nullptr;
};
CreateRow cancelCreateRow(const QString &namePrefix, const QString &createIcon,
                          std::function<void()> onCancel, std::function<void()> onCreate,
                          QWidget *parent);

// The input filter of an amount in a currency, which `currency` gives at each edit: for a
// currency without decimals digits only, grouped; else digits and one ".", grouped, cut to
// 4 decimals for a unit price and to `decimalRange` otherwise.
void attachMoneyFormatters(QLineEdit *field, std::function<QString()> currency,
                           int decimalRange = 3, bool isUnitPrice = false);
// A quantity: digits and one ".", grouped, cut to 4 decimals whatever the currency.
void attachQtyFormatters(QLineEdit *field);

// A drop-down named `objectName` in the kit's input style.
QComboBox *choiceBox(const QString &objectName, QWidget *parent);

// The supplier line of a purchase dialog: the "Supplier" drop-down (`namePrefix` + "Supplier")
// and beside it, at the bottom, the outline "Add" button (`namePrefix` + "AddSupplier") that runs
// `add`. The caller fills the drop-down.
struct SupplierRow
{
    QHBoxLayout *row = nullptr;
    QComboBox *supplier = nullptr;
};
SupplierRow supplierRow(const QString &namePrefix, std::function<void()> add, QWidget *parent);

} // namespace purchase_form

} // namespace mirvanto
