#pragma once

#include "features/admin/purchases/purchases_api.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QDate>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QPlainTextEdit;

namespace mirvanto {

class TilloraButton;
class TilloraDateField;
class TilloraTextField;

// The new-purchase dialog: supplier (with "Add"), warehouse, the invoice number and date or
// the order number, the currency and a note. "Create" is enabled once a supplier and a
// warehouse are chosen; the body() is what the module posts. It asks the fields the editor's
// header dialog asks, but starts a document from the module's lists, where that one edits
// the header of the document the editor holds, so each keeps its own form.
class PurchaseNewDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    PurchaseNewDialog(QWidget *context, bool order, QList<PurchaseIdLabel> suppliers,
                      QList<PurchaseIdLabel> warehouses, QStringList currencies,
                      QString baseCurrency,
                      std::function<QCoro::Task<std::optional<PurchaseIdLabel>>()> addSupplier);

    QJsonObject body() const;
    bool canCreate() const;
    // "Create" hands the body to `submit` and keeps the dialog open and busy until it answers:
    // true closes it, false leaves every field as typed for another try. Without one "Create"
    // just closes the dialog.
    void setSubmit(std::function<QCoro::Task<bool>(QJsonObject)> submit);
    QCoro::Task<> create();
    bool isSaving() const { return m_saving; }
    void reject() override;
    void selectSupplier(qint64 id);
    QCoro::Task<> addSupplier();

    QComboBox *supplierBox() const { return m_supplier; }
    QComboBox *warehouseBox() const { return m_warehouse; }
    QComboBox *currencyBox() const { return m_currency; }
    TilloraTextField *numberField() const { return m_number; }
    TilloraButton *createButton() const { return m_create; }

private:
    void refresh();

    bool m_order = false;
    QString m_baseCurrency;
    std::function<QCoro::Task<std::optional<PurchaseIdLabel>>()> m_addSupplier;
    QComboBox *m_supplier = nullptr;
    QComboBox *m_warehouse = nullptr;
    QComboBox *m_currency = nullptr;
    TilloraTextField *m_number = nullptr;
    TilloraDateField *m_date = nullptr;
    QPlainTextEdit *m_note = nullptr;
    TilloraButton *m_create = nullptr;
    TilloraButton *m_cancel = nullptr;
    std::function<QCoro::Task<bool>(QJsonObject)> m_submit;
    bool m_saving = false;
};

} // namespace mirvanto
