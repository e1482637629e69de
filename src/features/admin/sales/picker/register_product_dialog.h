#pragma once

#include "core/money/decimal.h"
#include "features/admin/products/models/category.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QScrollArea;
class QWidget;

namespace mirvanto {

struct Product;
class TilloraBarcodeScanField;
class TilloraButton;
class TilloraLoadingBar;
class TilloraTextField;

// Creates a catalogue product on the spot (one "pcs" unit, an existing category or a new one by
// name) and closes with the created product as a picked product line without the currency keys
// (the caller adds its own). Without the cost right there is no cost field, no cost is sent and
// the result carries no cost. It cannot be dismissed by a click outside.
class RegisterProductDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 620;

    RegisterProductDialog(QWidget *context, bool showCost, std::optional<QString> lookupCode = {},
                          std::optional<QString> initialName = {});

    std::optional<QJsonObject> result() const { return m_result; }
    bool isSaving() const { return m_saving; }
    bool isLoadingCategories() const { return m_loadingCategories; }
    bool isNewCategoryMode() const { return m_newCategoryMode; }
    std::optional<QString> errorText() const { return m_error; }

    void setNewCategoryMode(bool on);
    QCoro::Task<> save();

    // "1,250.50" reads 1250.5 exactly; empty, signed, with an exponent or not a number: none.
    static std::optional<Decimal> parseMoneyInput(const QString &text);
    // The created product as the dialog returns it; with showCost off it carries no cost
    // ("standing_raw" null, no "product_last_purchase_cost" / "product_avg_cost").
    static QJsonObject normalizeProductModel(const Product &product, bool showCost);

private:
    void build();
    void redraw();
    QCoro::Task<> loadCategories();
    QCoro::Task<std::optional<qint64>> resolveCategoryId();

    bool m_showCost;
    std::optional<QJsonObject> m_result;
    QList<Category> m_categories;
    std::optional<qint64> m_categoryId;
    bool m_loadingCategories = true;
    bool m_newCategoryMode = false;
    // A category this dialog already created (a failed product save is retried with it).
    std::optional<std::pair<QString, qint64>> m_createdCategory;
    bool m_saving = false;
    std::optional<QString> m_error;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_errorBox = nullptr;
    TilloraTextField *m_name = nullptr;
    TilloraBarcodeScanField *m_barcode = nullptr;
    TilloraTextField *m_sku = nullptr;
    TilloraLoadingBar *m_categoryLoading = nullptr;
    QWidget *m_categoryPick = nullptr;
    QComboBox *m_categoryBox = nullptr;
    QWidget *m_categoryNew = nullptr;
    TilloraTextField *m_categoryName = nullptr;
    TilloraButton *m_useExisting = nullptr;
    TilloraTextField *m_cost = nullptr;
    TilloraTextField *m_selling = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_saveButton = nullptr;
    QWidget *m_closeButton = nullptr;
    QWidget *m_newCategoryButton = nullptr;
};

// Opens the register dialog over `context`; the created product's record, or none.
QCoro::Task<std::optional<QJsonObject>>
showRegisterProductDialog(QWidget *context, bool showCost, std::optional<QString> lookupCode = {},
                          std::optional<QString> initialName = {});

} // namespace mirvanto
