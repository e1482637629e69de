#include "features/admin/products/editor/product_editor_dialog.h"

#include "features/admin/products/editor/product_barcode_card.h"
#include "features/admin/products/editor/product_image_preparation.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_page.h"
#include "features/admin/products/products_scan_buffer.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_message.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:#4b5563;font-size:12px;"));
    return label;
}

QWidget *section(const QString &title, QWidget *parent, QVBoxLayout **body)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("editorSection"));
    card->setStyleSheet(QStringLiteral(
        "#editorSection{border:1px solid #e5e7eb;border-radius:12px;background:#ffffff;}"));
    *body = new QVBoxLayout(card);
    (*body)->setContentsMargins(14, 12, 14, 12);
    if (!title.isEmpty()) {
        auto *head = new QLabel(title, card);
        head->setStyleSheet(QStringLiteral("font-weight:600;color:#6d28d9;border:none;"));
        (*body)->addWidget(head);
    }
    return card;
}

QString friendly(std::exception_ptr error)
{
    return ProductDisplay::friendlyError(error);
}

} // namespace

ProductEditorDialog::ProductEditorDialog(ProductEditorValues values, Options options,
                                         QWidget *parent)
    : QDialog(parent)
    , m_values(std::move(values))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("productEditorDialog"));
    setWindowTitle(m_values.editingProductId ? QStringLiteral("Edit Product")
                                             : QStringLiteral("New Product"));
    setModal(true);
    build();
}

QLineEdit *ProductEditorDialog::addLine(const QString &objectName, const QString &text)
{
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(objectName);
    return edit;
}

QLabel *ProductEditorDialog::errorLabel(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("error_") + key);
    label->setStyleSheet(QStringLiteral("color:#dc2626;font-size:11px;border:none;"));
    label->hide();
    m_errors.insert(key, label);
    return label;
}

void ProductEditorDialog::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;color:#6d28d9;"));
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *col = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Overview: fields on the left, image and barcode on the right.
    QVBoxLayout *ov = nullptr;
    col->addWidget(section({}, content, &ov));
    auto *overview = new QHBoxLayout;
    ov->addLayout(overview);
    auto *fields = new QVBoxLayout;
    overview->addLayout(fields, 1);

    fields->addWidget(caption(QStringLiteral("Product name"), content));
    m_name = addLine(QStringLiteral("editorName"), m_values.name);
    m_name->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    fields->addWidget(m_name);
    fields->addWidget(errorLabel(QStringLiteral("name"), content));

    auto *prices = new QHBoxLayout;
    auto *priceCol = new QVBoxLayout;
    priceCol->addWidget(
        caption(QStringLiteral("Sales (%1)").arg(m_options.currencyLabel), content));
    m_price = addLine(QStringLiteral("editorPrice"), m_values.price);
    priceCol->addWidget(m_price);
    priceCol->addWidget(errorLabel(QStringLiteral("price"), content));
    prices->addLayout(priceCol);
    if (m_options.canViewCost) {
        auto *costCol = new QVBoxLayout;
        costCol->addWidget(
            caption(QStringLiteral("Cost (%1)").arg(m_options.currencyLabel), content));
        m_cost = addLine(QStringLiteral("editorCost"), m_values.cost);
        costCol->addWidget(m_cost);
        costCol->addWidget(errorLabel(QStringLiteral("cost"), content));
        prices->addLayout(costCol);
    }
    fields->addLayout(prices);

    auto *row = new QHBoxLayout;
    auto *catCol = new QVBoxLayout;
    catCol->addWidget(caption(QStringLiteral("Category"), content));
    m_category = new QComboBox(content);
    m_category->setObjectName(QStringLiteral("editorCategory"));
    if (m_options.categories.isEmpty()) {
        m_category->addItem(QStringLiteral("No categories yet"));
        m_category->setEnabled(false);
    }
    for (const auto &c : m_options.categories)
        m_category->addItem(c.name, c.id);
    m_category->setCurrentIndex(m_values.categoryId ? m_category->findData(*m_values.categoryId)
                                                    : -1);
    catCol->addWidget(m_category);
    catCol->addWidget(errorLabel(QStringLiteral("category"), content));
    catCol->addStretch();
    m_category->setMinimumWidth(200);
    row->addLayout(catCol);
    auto *skuCol = new QVBoxLayout;
    skuCol->addWidget(caption(QStringLiteral("SKU (optional)"), content));
    m_sku = addLine(QStringLiteral("editorSku"), m_values.sku);
    skuCol->addWidget(m_sku);
    skuCol->addStretch();
    row->addLayout(skuCol);
    m_active = new QCheckBox(
        m_values.active ? QStringLiteral("Active") : QStringLiteral("Inactive"), content);
    m_active->setObjectName(QStringLiteral("editorActive"));
    m_active->setChecked(m_values.active);
    connect(m_active, &QCheckBox::toggled, this, [this](bool on) {
        m_active->setText(on ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    });
    row->addWidget(m_active, 0, Qt::AlignTop);
    fields->addLayout(row);
    fields->addStretch();

    auto *media = new QVBoxLayout;
    auto *mediaBox = new QWidget(content);
    mediaBox->setFixedWidth(320);
    mediaBox->setLayout(media);
    overview->addWidget(mediaBox, 0, Qt::AlignTop);
    if (m_options.imagesEnabled) {
        m_imagePanel = new QWidget(mediaBox);
        auto *img = new QHBoxLayout(m_imagePanel);
        m_imagePreview = new QLabel(m_imagePanel);
        m_imagePreview->setObjectName(QStringLiteral("editorImagePreview"));
        m_imagePreview->setFixedSize(126, 126);
        m_imagePreview->setAlignment(Qt::AlignCenter);
        img->addWidget(m_imagePreview);
        auto *buttons = new QVBoxLayout;
        auto *choose = new TilloraButton(
            QStringLiteral("Choose"), [this] { pickImage(); }, TilloraButtonVariant::outline,
            QStringLiteral("image"), m_imagePanel);
        choose->setObjectName(QStringLiteral("editorChooseImage"));
        m_removeImage = new TilloraButton(
            QStringLiteral("Remove"), [this] { removeImage(); }, TilloraButtonVariant::ghost,
            QStringLiteral("close"), m_imagePanel);
        m_removeImage->setObjectName(QStringLiteral("editorRemoveImage"));
        buttons->addWidget(choose);
        buttons->addWidget(m_removeImage);
        img->addLayout(buttons);
        media->addWidget(m_imagePanel);
        refreshImage();
    }
    m_barcode = new ProductBarcodeCard(mediaBox);
    m_barcode->setBarcode(m_values.barcode);
    media->addWidget(m_barcode);

    // Product information.
    QVBoxLayout *info = nullptr;
    col->addWidget(section(QStringLiteral("Product Information"), content, &info));
    info->addWidget(caption(QStringLiteral("Description"), content));
    m_description = new QPlainTextEdit(m_values.description, content);
    m_description->setObjectName(QStringLiteral("editorDescription"));
    m_description->setFixedHeight(64);
    info->addWidget(m_description);
    auto *grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("Product type"), content), 0, 0);
    grid->addWidget(caption(QStringLiteral("Sales unit"), content), 0, 1);
    grid->addWidget(caption(QStringLiteral("Minimum stock"), content), 0, 2);
    grid->addWidget(caption(QStringLiteral("Reorder level"), content), 0, 3);
    m_family = new QComboBox(content);
    m_family->setObjectName(QStringLiteral("editorFamily"));
    for (const auto &f : ProductUnits::families())
        m_family->addItem(f.label, f.value);
    m_family->setCurrentIndex(std::max(0, m_family->findData(m_values.unitFamily)));
    m_baseUnit = new QComboBox(content);
    m_baseUnit->setObjectName(QStringLiteral("editorBaseUnit"));
    m_minLevel = addLine(QStringLiteral("editorMinLevel"), m_values.minLevel);
    m_reorder = addLine(QStringLiteral("editorReorder"), m_values.reorder);
    grid->addWidget(m_family, 1, 0);
    grid->addWidget(m_baseUnit, 1, 1);
    grid->addWidget(m_minLevel, 1, 2);
    grid->addWidget(m_reorder, 1, 3);
    grid->addWidget(errorLabel(QStringLiteral("min_level"), content), 2, 2);
    grid->addWidget(errorLabel(QStringLiteral("reorder_point"), content), 2, 3);
    info->addLayout(grid);
    refreshBaseUnits();
    connect(m_family, &QComboBox::currentIndexChanged, this, [this] {
        if (m_updating) return;
        m_values = values();
        m_values.unitFamily = m_family->currentData().toString();
        const QString base = ProductUnits::defaultBaseForFamily(m_values.unitFamily);
        m_values.baseUnit = base;
        ProductUnits::resetBaseUnit(m_values.units, base);
        refreshBaseUnits();
        rebuildUnits();
    });
    connect(m_baseUnit, &QComboBox::currentIndexChanged, this, [this] {
        if (m_updating) return;
        m_values = values();
        m_values.baseUnit = m_baseUnit->currentData().toString();
        ProductUnits::resetBaseUnit(m_values.units, m_values.baseUnit);
        rebuildUnits();
    });

    // Units.
    QVBoxLayout *units = nullptr;
    m_unitsBox = section({}, content, &units);
    m_unitsBox->setObjectName(QStringLiteral("editorSection"));
    auto *head = new QHBoxLayout;
    auto *unitsTitle = new QLabel(QStringLiteral("UOM & Conversions"), m_unitsBox);
    unitsTitle->setStyleSheet(QStringLiteral("font-weight:600;border:none;"));
    head->addWidget(unitsTitle, 1);
    auto *add = new TilloraButton(
        QStringLiteral("Add Unit"),
        [this] {
            m_values = values();
            m_values.units.append(
                ProductUnits::nextUnit(m_values.units, m_values.unitFamily, m_values.baseUnit));
            rebuildUnits();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), m_unitsBox);
    add->setObjectName(QStringLiteral("editorAddUnit"));
    head->addWidget(add);
    units->addLayout(head);
    auto *gridBox = new QWidget(m_unitsBox);
    m_unitsGrid = new QGridLayout(gridBox);
    m_unitsGrid->setContentsMargins(0, 0, 0, 0);
    units->addWidget(gridBox);
    col->addWidget(m_unitsBox);
    rebuildUnits();
    col->addStretch();

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_close = new TilloraButton(
        QStringLiteral("Close"), [this] { reject(); }, TilloraButtonVariant::outline, {}, this);
    m_close->setObjectName(QStringLiteral("editorClose"));
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), this);
    m_save->setObjectName(QStringLiteral("editorSave"));
    actions->addWidget(m_close);
    actions->addWidget(m_save);
    outer->addLayout(actions);
    resize(1000, 760);
}

void ProductEditorDialog::refreshBaseUnits()
{
    m_updating = true;
    m_baseUnit->clear();
    for (const auto &u : ProductUnits::unitOptionsForFamily(m_values.unitFamily))
        m_baseUnit->addItem(u.label, u.value);
    if (m_baseUnit->findData(m_values.baseUnit) < 0)
        m_baseUnit->addItem(ProductUnits::unitLabel(m_values.baseUnit), m_values.baseUnit);
    m_baseUnit->setCurrentIndex(m_baseUnit->findData(m_values.baseUnit));
    m_updating = false;
}

void ProductEditorDialog::rebuildUnits()
{
    while (QLayoutItem *item = m_unitsGrid->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    for (auto it = m_errors.begin(); it != m_errors.end();)
        it = it.key().startsWith(QLatin1String("factor:")) ? m_errors.erase(it) : std::next(it);
    QWidget *box = m_unitsGrid->parentWidget();
    QStringList heads{QStringLiteral("Unit"), QStringLiteral("Name"),
                      QStringLiteral("To ") + m_values.baseUnit,
                      QStringLiteral("Sale (%1)").arg(m_options.currencyLabel)};
    if (m_options.canViewCost) heads << QStringLiteral("Cost (%1)").arg(m_options.currencyLabel);
    heads << QStringLiteral("Sale") << QStringLiteral("Purchase") << QString();
    for (int c = 0; c < heads.size(); ++c) {
        auto *h = new QLabel(heads[c], box);
        h->setStyleSheet(
            QStringLiteral("background:#f3f4f6;font-weight:600;padding:6px;border:none;"));
        m_unitsGrid->addWidget(h, 0, c);
    }
    for (int i = 0; i < m_values.units.size(); ++i) {
        const ProductUnitDraft &d = m_values.units[i];
        const int r = 1 + i * 2;
        int c = 0;
        auto *unit = new QComboBox(box);
        unit->setObjectName(QStringLiteral("unitCode_%1").arg(i));
        for (const auto &u : ProductUnits::unitOptionsForFamily(m_values.unitFamily))
            unit->addItem(u.label, u.value);
        if (unit->findData(d.code) < 0) unit->addItem(d.name.isEmpty() ? d.code : d.name, d.code);
        unit->setCurrentIndex(unit->findData(d.code));
        unit->setEnabled(!d.isBase);
        connect(unit, &QComboBox::currentIndexChanged, this, [this, i, unit] {
            m_values = values();
            auto &row = m_values.units[i];
            row.code = unit->currentData().toString();
            row.name = ProductUnits::unitLabel(row.code);
            row.factor = ProductUnits::defaultFactorForUnit(row.code, m_values.baseUnit);
            QTimer::singleShot(0, this, [this] { rebuildUnits(); });
        });
        m_unitsGrid->addWidget(unit, r, c++);
        auto line = [&](const QString &name, const QString &text, bool enabled) {
            auto *e = new QLineEdit(text, box);
            e->setObjectName(name.arg(i));
            e->setEnabled(enabled);
            m_unitsGrid->addWidget(e, r, c++);
            return e;
        };
        line(QStringLiteral("unitName_%1"), d.name, true);
        line(QStringLiteral("unitFactor_%1"), d.factor, !d.isBase);
        m_unitsGrid->addWidget(errorLabel(QStringLiteral("factor:%1").arg(i), box), r + 1, c - 1);
        line(QStringLiteral("unitSale_%1"), d.salePrice, true);
        if (m_options.canViewCost) line(QStringLiteral("unitCost_%1"), d.costPrice, true);
        auto *sale = new QCheckBox(box);
        sale->setObjectName(QStringLiteral("unitDefaultSale_%1").arg(i));
        sale->setChecked(d.isDefaultSale);
        m_unitsGrid->addWidget(sale, r, c++, Qt::AlignCenter);
        auto *purchase = new QCheckBox(box);
        purchase->setObjectName(QStringLiteral("unitDefaultPurchase_%1").arg(i));
        purchase->setChecked(d.isDefaultPurchase);
        m_unitsGrid->addWidget(purchase, r, c++, Qt::AlignCenter);
        if (d.isBase) {
            m_unitsGrid->addWidget(new QLabel(QStringLiteral("Base"), box), r, c++);
        } else {
            auto *remove = new TilloraButton(
                QStringLiteral("✕"),
                [this, i] {
                    m_values = values();
                    m_values.units.removeAt(i);
                    QTimer::singleShot(0, this, [this] { rebuildUnits(); });
                },
                TilloraButtonVariant::ghost, {}, box);
            remove->setObjectName(QStringLiteral("unitRemove_%1").arg(i));
            remove->setToolTip(QStringLiteral("Remove"));
            m_unitsGrid->addWidget(remove, r, c++);
        }
    }
    Q_EMIT stateChanged();
}

ProductEditorValues ProductEditorDialog::values() const
{
    ProductEditorValues v = m_values;
    v.name = m_name->text();
    v.price = m_price->text();
    if (m_cost) v.cost = m_cost->text();
    v.sku = m_sku->text();
    v.barcode = m_barcode->barcode();
    v.description = m_description->toPlainText();
    v.minLevel = m_minLevel->text();
    v.reorder = m_reorder->text();
    v.active = m_active->isChecked();
    const QVariant cat = m_category->currentData();
    v.categoryId = cat.isValid() ? std::optional<qint64>(cat.toLongLong()) : std::nullopt;
    QWidget *box = m_unitsGrid->parentWidget();
    for (int i = 0; i < v.units.size(); ++i) {
        auto text = [&](const QString &name) -> std::optional<QString> {
            auto *e = box->findChild<QLineEdit *>(name.arg(i));
            return e ? std::optional(e->text()) : std::nullopt;
        };
        auto &d = v.units[i];
        if (auto t = text(QStringLiteral("unitName_%1"))) d.name = *t;
        if (auto t = text(QStringLiteral("unitFactor_%1"))) d.factor = *t;
        if (auto t = text(QStringLiteral("unitSale_%1"))) d.salePrice = *t;
        if (auto t = text(QStringLiteral("unitCost_%1"))) d.costPrice = *t;
        if (auto *s = box->findChild<QCheckBox *>(QStringLiteral("unitDefaultSale_%1").arg(i)))
            d.isDefaultSale = s->isChecked();
        if (auto *p = box->findChild<QCheckBox *>(QStringLiteral("unitDefaultPurchase_%1").arg(i)))
            d.isDefaultPurchase = p->isChecked();
    }
    return v;
}

QString ProductEditorDialog::fieldError(const QString &key) const
{
    const auto label = m_errors.value(key);
    return label && !label->isHidden() ? label->text() : QString();
}

void ProductEditorDialog::showErrors(const QList<QPair<QString, QString>> &errors)
{
    for (const auto &label : m_errors)
        if (label) label->hide();
    for (const auto &[key, text] : errors)
        if (const auto label = m_errors.value(key)) {
            label->setText(text);
            label->show();
        }
}

void ProductEditorDialog::applyScannedBarcode(const QString &code)
{
    m_barcode->setBarcode(code.trimmed());
    Q_EMIT stateChanged();
}

void ProductEditorDialog::refreshImage()
{
    if (!m_imagePreview) return;
    QPixmap pix;
    if (m_values.pickedImageBytes) pix.loadFromData(*m_values.pickedImageBytes);
    if (!pix.isNull()) {
        m_imagePreview->setPixmap(
            pix.scaled(126, 126, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        QString name = m_name ? m_name->text().trimmed() : m_values.name.trimmed();
        const QString initials =
            ProductDisplay::initialsOf(name.isEmpty() ? QStringLiteral("Product") : name);
        m_imagePreview->setPixmap({});
        m_imagePreview->setText(initials);
        m_imagePreview->setStyleSheet(
            QStringLiteral(
                "border-radius:12px;color:white;font-size:28px;font-weight:700;background:%1;")
                .arg(ProductDisplay::avatarColor(initials).name()));
    }
    const bool hasImage =
        m_values.pickedImageBytes || (m_values.imageUrl && !m_values.imageUrl->trimmed().isEmpty());
    if (m_removeImage) m_removeImage->setVisible(hasImage);
}

void ProductEditorDialog::setPickedImage(const QByteArray &bytes, const QString &name)
{
    m_values = values();
    m_values.pickedImageBytes = bytes;
    m_values.pickedImageName = name;
    m_values.removeImage = false;
    refreshImage();
}

void ProductEditorDialog::removeImage()
{
    m_values = values();
    m_values.pickedImageBytes.reset();
    m_values.pickedImageName.reset();
    m_values.imageUrl.reset();
    m_values.removeImage = true;
    refreshImage();
}

QCoro::Task<> ProductEditorDialog::pickImage()
{
    QPointer self(this);
    auto *picker = new QFileDialog(this, QStringLiteral("Choose image"));
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setNameFilter(QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic)"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QString path;
    const int code = co_await awaitDialog(picker, [&path](QDialog *d, int) {
        const auto files = static_cast<QFileDialog *>(d)->selectedFiles();
        if (!files.isEmpty()) path = files.first();
    });
    if (!self || code != QDialog::Accepted || path.isEmpty()) co_return;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (bytes.isEmpty()) {
        showTilloraError(this, QStringLiteral("Image file could not be read."));
        co_return;
    }
    ProductImageUploadInput input{bytes, QFileInfo(path).fileName()};
    try {
        auto prepared = co_await ProductImagePreparation::prepareAsync(std::move(input));
        if (!self) co_return;
        if (prepared.optimized && prepared.bytes.size() < bytes.size())
            showTilloraWarning(this, QStringLiteral("Image optimized for upload."));
        setPickedImage(prepared.bytes, prepared.name);
    } catch (...) {
        if (self) showTilloraError(this, friendly(std::current_exception()));
    }
}

void ProductEditorDialog::reject()
{
    if (m_saving) return; // not while a save runs
    QDialog::reject();
}

QCoro::Task<> ProductEditorDialog::save()
{
    if (m_saving) co_return;
    QPointer self(this);
    ProductEditorValues v = values();
    const auto errors = v.validate();
    showErrors(errors);
    if (!errors.isEmpty()) {
        Q_EMIT stateChanged();
        co_return;
    }
    m_saving = true;
    m_save->setEnabled(false);
    m_close->setEnabled(false);
    const QJsonObject body = v.body(m_options.canViewCost);
    const bool created = !v.editingProductId.has_value();
    try {
        Product product;
        if (created)
            product = co_await m_service.createProduct(body);
        else
            product = co_await m_service.updateProduct(*v.editingProductId, body);
        if (!self) co_return;
        // From here a retry must update this product, not create another one.
        m_values.editingProductId = product.id;
        if (m_options.imagesEnabled) {
            if (v.pickedImageBytes) {
                product = co_await m_service.uploadProductImage(
                    product.id, *v.pickedImageBytes,
                    v.pickedImageName.value_or(QStringLiteral("product.jpg")));
            } else if (v.removeImage) {
                product = co_await m_service.clearProductImage(product.id);
            }
        }
        if (!self) co_return;
        m_saving = false;
        Q_EMIT saved(created, product);
        accept();
        co_return;
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, friendly(std::current_exception()));
    }
    m_saving = false;
    m_save->setEnabled(true);
    m_close->setEnabled(true);
    Q_EMIT stateChanged();
}

// ---- The page's hook ------------------------------------------------------------------------

namespace {

QCoro::Task<> runEditor(QPointer<AdminProductsPage> page, std::optional<Product> product)
{
    if (!page || !page->options().canManage) co_return;
    if (page->categories().isEmpty()) {
        const bool made = co_await page->createCategoryDialog();
        if (!page) co_return;
        if (!made || page->categories().isEmpty()) {
            if (made) showTilloraWarning(page, QStringLiteral("Create a category first."));
            co_return;
        }
    }
    if (product && product->units.isEmpty()) {
        try {
            ProductsService service;
            Product full = co_await service.getProduct(product->id);
            product = full;
        } catch (...) {
        }
        if (!page) co_return;
    }
    std::optional<qint64> fallback = page->selectedCategoryId();
    if (!fallback) fallback = page->categories().first().id;
    ProductEditorDialog::Options options;
    options.categories = page->categories();
    options.canViewCost = page->options().canViewCost;
    options.imagesEnabled = page->productImagesEnabled();
    auto *dialog =
        new ProductEditorDialog(ProductEditorValues::fromProduct(product, fallback), options, page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ProductEditorDialog> guard(dialog);
    ProductsScanBuffer *scan = page->scanBuffer();
    page->setEditorKeyHandler([guard, scan](QKeyEvent *event) -> bool {
        if (!guard) return false;
        if (event->type() != QEvent::KeyPress) return false;
        QWidget *barcodeField = guard->barcodeCard();
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab: {
            const bool accepted = scan->looksLikeScan(true);
            const QString code = scan->take();
            if (accepted && ProductsScanBuffer::looksLikeBarcode(code)) {
                scan->restoreSpill(barcodeField);
                guard->applyScannedBarcode(code);
                return true;
            }
            scan->clearSpill();
            return false;
        }
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            scan->clear();
            return false;
        default:
            if (const auto c = ProductsScanBuffer::eventCharacter(event))
                scan->appendCapturingSpill(*c, barcodeField);
            return false;
        }
    });
    page->setEditorBarcodeHandler([guard, scan](const QString &code) {
        if (!guard || !ProductsScanBuffer::looksLikeBarcode(code)) {
            scan->clearSpill();
            return;
        }
        scan->restoreSpill(guard->barcodeCard());
        guard->applyScannedBarcode(code);
    });
    QObject::connect(dialog, &ProductEditorDialog::saved, page,
                     [page](bool created, const Product &) {
                         if (!page) return;
                         showTilloraSuccess(page, QStringLiteral("Saved."));
                         page->loadItems(created, created);
                     });
    page->setEditorOpen(true);
    co_await awaitDialog(dialog);
    if (!page) co_return;
    page->setEditorOpen(false);
    page->setEditorKeyHandler({});
    page->setEditorBarcodeHandler({});
}

} // namespace

void installProductEditor(AdminProductsPage *page)
{
    QPointer<AdminProductsPage> guard(page);
    QObject::connect(page, &AdminProductsPage::newProductRequested, page,
                     [guard] { runEditor(guard, std::nullopt); });
    QObject::connect(page, &AdminProductsPage::editProductRequested, page,
                     [guard](const Product &product) { runEditor(guard, product); });
}

} // namespace mirvanto
