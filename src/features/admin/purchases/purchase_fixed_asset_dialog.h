#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class ProductPickerHost;

// The fixed asset a purchase line buys, as "Add Fixed Asset" holds it.
struct PurchaseAssetValues
{
    QString name;
    QString description;
    QString quantity = QStringLiteral("1");
    QString unitCost;
    QString usefulLife;
    QString residual = QStringLiteral("0");
    qint64 categoryId = 0;
    QString method;
    QString currency;
    QDate availableForUse;
};

// Fields side by side with an 8 px gap when at least 520 px are there, else stacked.
QWidget *twoColumnFields(QWidget *first, QWidget *second, int availableWidth, QWidget *parent);
// Lays such a row out again for another width.
void fitTwoColumnFields(QWidget *row, int availableWidth);

// The picker's "Asset" tab: it closes the picker with {"line_type": "FIXED_ASSET_REQUEST"}.
QWidget *buildPurchaseAssetPickerTab(ProductPickerHost *host);

// "Add Fixed Asset": name, description, category with its defaults, method, quantity and unit
// cost, useful life and residual value, currency and the available-for-use date.
class PurchaseFixedAssetDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    PurchaseFixedAssetDialog(QWidget *context, QList<QJsonObject> categories,
                             QStringList currencies, QString currency, QDate available,
                             std::function<void(const QString &code)> onCurrencyChosen);

    // The values as the dialog starts them from the first category.
    static PurchaseAssetValues initialValues(const QList<QJsonObject> &categories,
                                             const QString &currency, const QDate &available);
    // A category's shown name: "name", else "code".
    static QString categoryName(const QJsonObject &category);

    PurchaseAssetValues values() const;
    // "Add Asset" hands the values to `submit` and keeps the dialog open and busy until it
    // answers: true closes it, false leaves every field as typed. Without one it just closes.
    void setSubmit(std::function<QCoro::Task<bool>(PurchaseAssetValues)> submit);
    QCoro::Task<> add();
    bool isSaving() const { return m_saving; }
    void reject() override;
    void chooseCategory(int index);
    void chooseCurrency(const QString &code);
    void chooseMethod(const QString &method);
    QCoro::Task<> pickDate();

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *quantityField() const { return m_qty; }
    QLineEdit *unitCostField() const { return m_cost; }
    QLineEdit *usefulLifeField() const { return m_life; }
    QLineEdit *residualField() const { return m_residual; }
    QComboBox *methodBox() const { return m_method; }

private:
    void refreshCurrency();
    QString shownCurrency() const;
    int availableWidth() const;
    QWidget *keepRow(QWidget *row);

    QList<QWidget *> m_rows;
    QList<QJsonObject> m_categories;
    QStringList m_currencies;
    PurchaseAssetValues m_values;
    std::function<void(const QString &)> m_onCurrencyChosen;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_method = nullptr;
    QLineEdit *m_qty = nullptr;
    QLineEdit *m_cost = nullptr;
    QLineEdit *m_life = nullptr;
    QLineEdit *m_residual = nullptr;
    QComboBox *m_currency = nullptr;
    TilloraButton *m_date = nullptr;
    TilloraLabel *m_costLabel = nullptr;
    TilloraButton *m_add = nullptr;
    TilloraButton *m_cancel = nullptr;
    std::function<QCoro::Task<bool>(PurchaseAssetValues)> m_submit;
    bool m_saving = false;
};

} // namespace mirvanto
