#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// The two small forms of the special-items screen: a quotation of one line with a typed
// customer name, and a special-order item. Both send what was typed as it is (the server checks
// it) and stay open with every value after a failed save.
class SpecialItemsFormDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    enum class Kind { quotation, specialItem };

    SpecialItemsFormDialog(QWidget *context, Kind kind);

    Kind kind() const { return m_kind; }
    QString source() const { return m_source; }
    void setSource(const QString &source);
    // The unit currencies offered: the base, then the enabled ones (the dialog reads them from
    // the business's settings when it opens). A code not offered falls back to the base.
    void setCurrencies(const QString &base, const QStringList &enabled);
    QStringList currencies() const { return m_currencies; }
    void setUnitCurrency(const QString &currency);
    void selectProduct(const std::optional<QJsonObject> &product);
    QJsonObject body() const;
    bool isSaving() const { return m_saving; }
    QCoro::Task<> save();
    QCoro::Task<> searchProducts();

    TilloraTextField *field(const QString &name) const;

    void done(int result) override;

private:
    void refresh();
    QCoro::Task<> loadCurrencies();

    Kind m_kind;
    QString m_source = QStringLiteral("MANUAL");
    QString m_unitCurrency;
    QStringList m_currencies;
    std::optional<QJsonObject> m_product;
    QList<QJsonObject> m_results;
    bool m_saving = false;
    bool m_closed = false;
    QComboBox *m_sourceBox = nullptr;
    QComboBox *m_currencyBox = nullptr;
    QComboBox *m_productBox = nullptr;
    QWidget *m_productPicker = nullptr;
    TilloraTextField *m_productSearch = nullptr;
    TilloraTextField *m_customer = nullptr;
    TilloraTextField *m_manualName = nullptr;
    TilloraTextField *m_qty = nullptr;
    TilloraTextField *m_price = nullptr;
    TilloraTextField *m_uom = nullptr;
    TilloraTextField *m_supplier = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraButton *m_save = nullptr;
};

} // namespace mirvanto
