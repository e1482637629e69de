#pragma once

#include "features/admin/products/editor/product_editor_values.h"
#include "features/admin/products/models/category.h"
#include "features/admin/products/products_service.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>

#include <QCoroTask>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class EditorImagePreview;
class ProductBarcodeCard;
class TilloraButton;

// The modal product editor: name, prices, category, SKU, status, image, barcode (scans only),
// description, product type and base unit, stock levels and the unit rows. "Save" creates or
// updates the product, then uploads or clears the image. One save runs at a time; when the
// product was created but its image step failed, the editor goes on editing that product.
class ProductEditorDialog : public QDialog
{
    Q_OBJECT
public:
    struct Options
    {
        QList<Category> categories;
        bool canViewCost = true;
        bool imagesEnabled = false;
        // The business's base currency, in which product money is kept.
        QString currencyLabel; // none: the captions name no currency
        // The name of the product's own category when it is not among `categories` (an
        // inactive one, say): the editor keeps it as it is.
        QString ownCategoryName;
        // The side-by-side layout; none: decided by the window (wider than 760 px), and
        // switched when the window crosses that width.
        std::optional<bool> wide;
    };

    static constexpr int kWideWindow = 760;

    ProductEditorDialog(ProductEditorValues values, Options options, QWidget *parent = nullptr);

    // The values as the fields hold them now.
    ProductEditorValues values() const;
    bool isSaving() const { return m_saving; }
    std::optional<qint64> editingProductId() const { return m_values.editingProductId; }
    // The field message shown under a field ("name", "category", "factor:<row>", …).
    QString fieldError(const QString &key) const;
    ProductBarcodeCard *barcodeCard() const { return m_barcode; }
    bool isWide() const { return m_wide; }
    // Lays the editor out side by side or in one column; what was typed stays.
    void setWide(bool wide);

    // A scanned code replaces the barcode.
    void applyScannedBarcode(const QString &code);
    // Takes a picked image (already prepared).
    void setPickedImage(const QByteArray &bytes, const QString &name);
    void removeImage();

    QCoro::Task<> save();
    QCoro::Task<> pickImage();

Q_SIGNALS:
    // The save finished; `created` when it made a new product.
    void saved(bool created, const mirvanto::Product &product);
    void stateChanged();

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildContent();
    QWidget *buildImagePanel(QWidget *parent);
    QWidget *buildUnitRowsWide(QWidget *parent);
    QWidget *buildUnitRowsNarrow(QWidget *parent);
    // The unit picker of row `i`; a change resets the row's name and factor and rebuilds.
    QComboBox *unitCodeBox(int i, QWidget *parent);
    // The remove button of row `i`: the row goes and the rows are rebuilt.
    QWidget *unitRemoveButton(int i, QWidget *parent);
    void fitToWindow();
    void setBusy(bool busy);
    void rebuildUnits();
    void refreshBaseUnits();
    void refreshImage();
    void showErrors(const QList<QPair<QString, QString>> &errors);
    // The message label of a field; `input` shows the error border while the message shows.
    QLabel *errorLabel(const QString &key, QWidget *parent, QWidget *input = nullptr);
    QLineEdit *addLine(const QString &objectName, const QString &text);

    ProductEditorValues m_values;
    Options m_options;
    ProductsService m_service;
    bool m_saving = false;
    bool m_updating = false;
    bool m_wide = true;
    bool m_wideFixed = false;
    // This editor created its product (a later save then still counts as the creation).
    bool m_createdHere = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_cost = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_sku = nullptr;
    QAbstractButton *m_active = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_family = nullptr;
    QComboBox *m_baseUnit = nullptr;
    QLineEdit *m_minLevel = nullptr;
    QLineEdit *m_reorder = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_unitsLayout = nullptr;
    QWidget *m_unitRows = nullptr;
    ProductBarcodeCard *m_barcode = nullptr;
    QWidget *m_imagePanel = nullptr;
    EditorImagePreview *m_imagePreview = nullptr;
    TilloraButton *m_removeImage = nullptr;
    TilloraButton *m_save = nullptr;
    TilloraButton *m_close = nullptr;
    QWidget *m_closeIcon = nullptr;
    QHash<QString, QPointer<QLabel>> m_errors;
    QHash<QString, QPointer<QWidget>> m_errorInputs;
};

} // namespace mirvanto
