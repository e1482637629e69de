#pragma once

#include "features/admin/services/services_usage_rules.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mirvanto {

class ServicesTabExpenseNew;
class TilloraButton;
class TilloraLabel;
class TilloraTextField;

// One line of a product expense: the product (and the service when the editor asks for one),
// the quantity, the unit price and total in any enabled currency (kept in the row as the unit
// cost in the base currency, two decimals), a keypad for the three amounts and a note. Edits go
// into the row as they are typed; the editor puts the row back when they are not kept.
class UsageLineDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    UsageLineDialog(ServicesTabExpenseNew *editor, std::shared_ptr<UsageRow> row, bool addMode,
                    QStringList currencies, QString currency);

    QString editorCurrency() const { return m_currency; }
    UsageField activeField() const { return m_keypad.field; }
    QString nativeUnitText() const;
    QString nativeTotalText() const;
    QString qtyText() const;
    bool isValid() const;
    bool isEditable() const;
    const UsageRow &row() const { return *m_row; }

    // The keypad's keys and the fields, as a user would press and type them.
    void pressKey(const QString &key);
    void setActiveField(UsageField field);
    void typeQty(const QString &text);
    void typeUnitPrice(const QString &text);
    void typeTotal(const QString &text);
    QCoro::Task<> changeEditorCurrency(QString code);
    // "Add" / "Apply": closes accepted when the line is valid, else warns.
    void apply();

    void done(int result) override;

private:
    void build();
    void rebuild();
    void syncNativeControllers();
    void syncRowUnitFromNative();
    void refreshTotal();
    void syncUnitFromTotal();
    Decimal toNative(Decimal base) const;
    Decimal fromNative(Decimal native) const;
    QString nativeFormat(Decimal value) const;
    int moneyDecimals() const;
    QLineEdit *active() const;
    void setText(QLineEdit *edit, const QString &text);

    QPointer<ServicesTabExpenseNew> m_editor;
    std::shared_ptr<UsageRow> m_row;
    bool m_addMode = false;
    QStringList m_currencies;
    QString m_currency;
    services_usage_rules::Keypad m_keypad;
    bool m_syncing = false;

    TilloraLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_currencyRow = nullptr;
    // A picker box of the product or the service: its parts, restyled on every rebuild.
    struct PickerParts
    {
        QPushButton *button = nullptr;
        QString icon;
        QLabel *glyph = nullptr;
        QLabel *caption = nullptr;
        TilloraLabel *value = nullptr;
        QLabel *chevron = nullptr;
    };
    PickerParts m_productPicker;
    PickerParts m_servicePicker;
    QPushButton *m_productButton = nullptr;
    QPushButton *m_serviceButton = nullptr;
    QBoxLayout *m_amountRow = nullptr;
    QLabel *m_qtyLabel = nullptr;
    QLabel *m_unitLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLineEdit *m_qty = nullptr;
    QLineEdit *m_unit = nullptr;
    QLineEdit *m_total = nullptr;
    QWidget *m_keypadBox = nullptr;
    QList<QPushButton *> m_fieldButtons;
    QPushButton *m_pointKey = nullptr;
    TilloraTextField *m_note = nullptr;
    QLabel *m_registered = nullptr;
    QLabel *m_notice = nullptr;
};

} // namespace mirvanto
