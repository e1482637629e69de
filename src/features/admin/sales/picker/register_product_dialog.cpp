/*
 * Shows a form that registers a product through the products service and hands it back as a JSON
 * row for the picker. The constructor builds the widgets, fills in the known name and barcode, and
 * starts loading the categories. State lives in a few members (error, loading, saving, category
 * mode), and redraw() turns them into what is visible and enabled. Saving validates the form,
 * settles the category, creates the product, reads it back and accepts the dialog with m_result
 * set. The coroutines can outlive the dialog, so they hold a QPointer to it and test that after
 * waiting, before touching members.
 */
#include "features/admin/sales/picker/register_product_dialog.h"

#include "core/money/decimal.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/products/models/product.h"
#include "features/admin/products/products_service.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_barcode_scan_field.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Text made only of spaces counts as empty. Returning no value means the field is valid.
std::optional<QString> required(const QString &text)
{
    if (text.trimmed().isEmpty()) return QStringLiteral("Required");
    return std::nullopt;
}

// A missing value becomes JSON null, so the key is still present in the row; optionalNumber() does
// the same for prices.
QJsonValue optionalText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalNumber(const std::optional<Decimal> &v)
{
    return v ? v->toJsonNumber(Decimal::kDecimals) : QJsonValue(QJsonValue::Null);
}

// A price as people type it: grouped, at most four decimals.
const TilloraAmountInputFormatter kPriceInput(TilloraAmountInputFormatter::Kind::groupedDecimal, 4);

} // namespace

// Removes grouping commas, so "1,250.50" is read as 1250.50. Empty text and refused text both give
// no value, so a caller cannot tell them apart.
std::optional<Decimal> RegisterProductDialog::parseMoneyInput(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char(','));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) return std::nullopt;
    // Only what the price fields let a person type: digits and one point, no sign or exponent.
    const TilloraAmountInputFormatter rule(TilloraAmountInputFormatter::Kind::moneyCheck,
                                           Decimal::kDecimals);
    const auto typed = TilloraAmountInputFormatter::Value::caretAtEnd(cleaned);
    // Runs the input rule as if the whole text had been typed into an empty field. Text that does
    // not come back exactly the same was not accepted.
    if (rule.formatEditUpdate({}, typed).text != cleaned) return std::nullopt;
    return lenient::toDecimalStrippingCommasOrNull(QJsonValue(cleaned));
}

// Produces the keys that the picker's table model reads, such as "name", "selling_raw" and
// "standing_raw". Category texts are left empty because the product carries only the category's
// id.
QJsonObject RegisterProductDialog::normalizeProductModel(const Product &p, bool showCost)
{
    // The unit is compared and stored in lower case: " PCS " becomes "pcs", and an empty unit also
    // becomes "pcs".
    QString baseUnit = p.baseUnit.trimmed().toLower();
    if (baseUnit.isEmpty()) baseUnit = QStringLiteral("pcs");
    QJsonArray units;
    for (const ProductUnitConversion &unit : p.units)
        units.append(unit.toJson());
    QJsonObject out;
    out.insert(QStringLiteral("line_type"), QStringLiteral("PRODUCT"));
    out.insert(QStringLiteral("product_id"), p.id);
    out.insert(QStringLiteral("name"), p.name);
    out.insert(QStringLiteral("sku"), p.sku.value_or(QString()));
    out.insert(QStringLiteral("description"), p.description.value_or(QString()));
    out.insert(QStringLiteral("barcode"), p.barcode.value_or(QString()));
    out.insert(QStringLiteral("image_url"), optionalText(p.imageUrl));
    out.insert(QStringLiteral("category_id"),
               p.category ? QJsonValue(*p.category) : QJsonValue(QJsonValue::Null));
    out.insert(QStringLiteral("category"), QString());
    out.insert(QStringLiteral("category_name"), QString());
    out.insert(QStringLiteral("uom"), p.uom ? QJsonValue(*p.uom) : QJsonValue(baseUnit));
    out.insert(QStringLiteral("base_unit"), baseUnit);
    out.insert(QStringLiteral("unit_family"), p.unitFamily);
    out.insert(QStringLiteral("units"), units);
    out.insert(QStringLiteral("price_currency"), p.priceCurrency);
    out.insert(QStringLiteral("base_currency"), p.baseCurrency);
    out.insert(QStringLiteral("selling_raw"), optionalNumber(p.sellingPrice));
    if (showCost) {
        // The cost shown is the last purchase cost, or the average cost when there is no last
        // purchase. With no last cost and an average of 4.5, "standing_raw" is 4.5.
        out.insert(QStringLiteral("standing_raw"),
                   optionalNumber(p.lastPurchaseCost ? p.lastPurchaseCost : p.avgCost));
        out.insert(QStringLiteral("product_last_purchase_cost"),
                   optionalNumber(p.lastPurchaseCost));
        out.insert(QStringLiteral("product_avg_cost"), optionalNumber(p.avgCost));
    } else {
        // Without the cost right the row carries a null cost, and the two detailed cost keys are
        // left out altogether.
        out.insert(QStringLiteral("standing_raw"), QJsonValue(QJsonValue::Null));
    }
    // The same code as the single unit that save() registers.
    out.insert(QStringLiteral("preferred_unit_code"), QStringLiteral("pcs"));
    return out;
}

RegisterProductDialog::RegisterProductDialog(QWidget *context, bool showCost,
                                             std::optional<QString> lookupCode,
                                             std::optional<QString> initialName)
    : TilloraDialogShell(context)
    , m_showCost(showCost)
{
    setObjectName(QStringLiteral("registerProductDialog"));
    setDismissible(false);
    setFillWidth(true);
    setCardColor(OperationsThemeColors::operationsSurface());
    followTheme(this, [this] { setCardColor(OperationsThemeColors::operationsSurface()); });
    setMaximumCardSize([](const QSize &window) {
        const int width = window.width() < kCompactWidth ? window.width() - 24 : 520;
        return QSize(width, window.height() - 24);
    });
    // Has to come first: the lines below write into fields that build() creates, and
    // loadCategories() calls redraw(), which touches nearly every widget.
    build();
    m_name->setText(initialName.value_or(QString()).trimmed());
    m_barcode->setText(lookupCode.value_or(QString()).trimmed());
    // Focus goes to the name only when none was supplied. The zero timer waits for the event loop,
    // and using the editor as its context cancels the call if the editor is destroyed before that.
    if (m_name->text().isEmpty())
        QTimer::singleShot(0, m_name->editor(), [this] { m_name->editor()->setFocus(); });
    // Not awaited: a QCoro task starts at once and carries on by itself, so the constructor
    // returns while the list is still loading.
    loadCategories();
}

// Creates every widget once and leaves visibility, enabled state and height to the redraw() at the
// end. Hidden parts such as the new category field therefore exist from the start, and other
// methods can use them without null checks; m_cost is the exception.
void RegisterProductDialog::build()
{
    // The sheets below read the theme when they are set, and again after a switch.
    const auto mutedSheet = [](const QString &rest) {
        return [rest] {
            return QStringLiteral("color:%1;")
                       .arg(OperationsThemeColors::operationsMuted().name()) +
                   rest;
        };
    };
    // Measured once, so fields keep their side by side or stacked arrangement if the window is
    // resized while the dialog is open.
    const bool compact = hostSize().width() < kCompactWidth;

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(card());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("registerProductForm"));
    scroll->setWidget(form);
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(form);
    // Fields never shrink below their height: the form scrolls instead.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Register Product"), form);
    module_kit::themedSheet(title, [] {
        return QStringLiteral("font-weight:bold;font-size:18px;color:%1;")
            .arg(OperationsThemeColors::operationsText().name());
    });
    titleRow->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, form);
    close->setObjectName(QStringLiteral("registerClose"));
    m_closeButton = close;
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto *subtitle =
        new QLabel(QStringLiteral("Create the product and add it to this purchase."), form);
    subtitle->setWordWrap(true);
    module_kit::themedSheet(subtitle, mutedSheet({}));
    column->addWidget(subtitle);

    m_errorBox = new QLabel(form);
    m_errorBox->setObjectName(QStringLiteral("registerError"));
    m_errorBox->setWordWrap(true);
    module_kit::themedSheet(m_errorBox, [] {
        return QStringLiteral("border:1px solid %1;border-radius:8px;padding:8px;color:%1;")
            .arg(ThemeController::theme().scheme.error.name());
    });
    m_errorBox->hide();
    column->addWidget(m_errorBox);

    TilloraTextField::Options nameOptions;
    nameOptions.label = QStringLiteral("Product name");
    nameOptions.validator = required;
    m_name = new TilloraTextField(nameOptions, form);
    m_name->setObjectName(QStringLiteral("registerName"));
    column->addWidget(m_name);

    // Puts two fields side by side, or one above the other in a compact window. `b` may be null,
    // and then `a` takes the full width.
    const auto pair = [&](QWidget *a, QWidget *b) {
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        if (compact) {
            grid->addWidget(a, 0, 0);
            if (b) grid->addWidget(b, 1, 0);
        } else {
            grid->addWidget(a, 0, 0);
            if (b) grid->addWidget(b, 0, 1);
        }
        column->addLayout(grid);
    };

    TilloraBarcodeScanField::Options scanOptions;
    scanOptions.label = QStringLiteral("Barcode");
    scanOptions.hint = QStringLiteral("Scan barcode");
    scanOptions.focusable = true;
    scanOptions.focusOnTap = true;
    scanOptions.captureScans = true;
    m_barcode = new TilloraBarcodeScanField(scanOptions, form);
    m_barcode->setObjectName(QStringLiteral("registerBarcode"));
    TilloraTextField::Options skuOptions;
    skuOptions.label = QStringLiteral("SKU");
    m_sku = new TilloraTextField(skuOptions, form);
    m_sku->setObjectName(QStringLiteral("registerSku"));
    pair(m_barcode, m_sku);

    // Category: a loading bar, the existing categories, or a new name.
    m_categoryLoading = new TilloraLoadingBar(2, std::nullopt, form);
    column->addWidget(m_categoryLoading);
    m_categoryPick = new QWidget(form);
    auto *pickColumn = new QVBoxLayout(m_categoryPick);
    pickColumn->setContentsMargins(0, 0, 0, 0);
    pickColumn->setSpacing(4);
    auto *categoryLabel = new QLabel(QStringLiteral("Category"), m_categoryPick);
    module_kit::themedSheet(categoryLabel, mutedSheet(QStringLiteral("font-size:12px;")));
    pickColumn->addWidget(categoryLabel);
    auto *pickRow = new QHBoxLayout;
    pickColumn->addLayout(pickRow);
    m_categoryBox = new QComboBox(m_categoryPick);
    m_categoryBox->setObjectName(QStringLiteral("registerCategory"));
    m_categoryBox->setMinimumHeight(40);
    // activated is emitted for a user's choice and not for changes made in code, so
    // loadCategories() has to set m_categoryId itself.
    connect(m_categoryBox, &QComboBox::activated, this,
            [this](int index) { m_categoryId = m_categoryBox->itemData(index).toLongLong(); });
    pickRow->addWidget(m_categoryBox, 1);
    auto *add = new TilloraIconButton(
        QStringLiteral("add"), QStringLiteral("New category"), [this] { setNewCategoryMode(true); },
        m_categoryPick);
    add->setObjectName(QStringLiteral("registerNewCategory"));
    m_newCategoryButton = add;
    pickRow->addWidget(add);
    column->addWidget(m_categoryPick);
    m_categoryNew = new QWidget(form);
    auto *newColumn = new QVBoxLayout(m_categoryNew);
    newColumn->setContentsMargins(0, 0, 0, 0);
    TilloraTextField::Options categoryOptions;
    categoryOptions.label = QStringLiteral("New category");
    // The name is required only when it will be used. An existing category in pick mode needs no
    // name, and while the list is loading it is not yet known whether one is needed.
    categoryOptions.validator = [this](const QString &t) -> std::optional<QString> {
        if (!m_categoryNew->isVisible() && !m_newCategoryMode && !m_categories.isEmpty())
            return std::nullopt;
        if (m_loadingCategories) return std::nullopt;
        return required(t);
    };
    m_categoryName = new TilloraTextField(categoryOptions, m_categoryNew);
    m_categoryName->setObjectName(QStringLiteral("registerCategoryName"));
    newColumn->addWidget(m_categoryName);
    m_useExisting = new TilloraButton(
        QStringLiteral("Use existing category"), [this] { setNewCategoryMode(false); },
        TilloraButtonVariant::ghost, {}, m_categoryNew);
    m_useExisting->setObjectName(QStringLiteral("registerUseExisting"));
    newColumn->addWidget(m_useExisting, 0, Qt::AlignLeft);
    column->addWidget(m_categoryNew);

    TilloraTextField::Options moneyOptions;
    moneyOptions.label = QStringLiteral("Selling price");
    m_selling = new TilloraTextField(moneyOptions, form);
    m_selling->setObjectName(QStringLiteral("registerSelling"));
    if (QLineEdit *edit = m_selling->lineEdit()) kPriceInput.attach(edit);
    // m_cost stays null without the cost right, which is why save() tests the pointer before
    // reading it.
    if (m_showCost) {
        moneyOptions.label = QStringLiteral("Cost price");
        m_cost = new TilloraTextField(moneyOptions, form);
        m_cost->setObjectName(QStringLiteral("registerCost"));
        if (QLineEdit *edit = m_cost->lineEdit()) kPriceInput.attach(edit);
        pair(m_cost, m_selling);
    } else {
        pair(m_selling, nullptr);
    }
    column->addStretch(1);

    // Belongs to the card and not to the scrolled form, so the buttons stay in view while the
    // fields scroll.
    auto *footer = new QFrame(card());
    footer->setObjectName(QStringLiteral("registerFooter"));
    module_kit::themedSheet(footer, [] {
        // The id selector keeps the border on the footer itself; a bare rule would also apply to
        // the widgets inside it.
        return QStringLiteral("#registerFooter{border-top:1px solid %1;}")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(20, 10, 20, 14);
    buttons->addStretch(1);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, {}, footer);
    m_cancel->setObjectName(QStringLiteral("registerCancel"));
    m_saveButton = new TilloraButton(
        QStringLiteral("Save Product"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), footer);
    m_saveButton->setObjectName(QStringLiteral("registerSave"));
    m_saveButton->setMinimumWidth(150);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_saveButton);
    outer->addWidget(footer);
    m_scroll = scroll;
    m_form = form;
    redraw();
}

// Copies the state members into the widgets. Call it after changing the error, the category list
// or mode, or the loading and saving flags, because nothing else refreshes the form.
void RegisterProductDialog::redraw()
{
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    m_categoryLoading->setVisible(m_loadingCategories);
    // An empty list forces the name field even when the mode flag is off, as after a failed load.
    // Together with the loading flag this shows exactly one of three parts: the bar, the picker or
    // the name field.
    const bool typing = m_categories.isEmpty() || m_newCategoryMode;
    m_categoryPick->setVisible(!m_loadingCategories && !typing);
    m_categoryNew->setVisible(!m_loadingCategories && typing);
    m_useExisting->setVisible(!m_categories.isEmpty());
    m_useExisting->setEnabled(!m_saving);
    m_categoryBox->setEnabled(!m_saving);
    m_newCategoryButton->setEnabled(!m_saving);
    m_closeButton->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setLabel(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save Product"));
    m_saveButton->setLoading(m_saving);
    m_saveButton->setEnabled(!m_saving);
    // The whole form shows when the window is tall enough; it scrolls otherwise.
    if (m_scroll) {
        m_form->adjustSize();
        // Asks for the form's full height but leaves 140 pixels of the host free, and never goes
        // below 160. A form of 500 in a host of 600 gives min(524, 460) = 460; in a host of 250
        // the floor of 160 applies.
        m_scroll->setMinimumHeight(std::min(m_form->minimumSizeHint().height() + 24,
                                            std::max(160, hostSize().height() - 140)));
        // The first calls happen during construction, before there is a shown dialog to fit again.
        if (isVisible()) refit();
    }
}

void RegisterProductDialog::setNewCategoryMode(bool on)
{
    // The category source must not change under a running save. The typed name and the picked id
    // are both kept, so switching back and forth loses neither.
    if (m_saving) return;
    m_newCategoryMode = on;
    redraw();
}

// Fills the category box, or leaves an error and the name field when the request fails. The
// loading flag is cleared on both paths, since resolveCategoryId() accepts no category while it is
// set.
QCoro::Task<> RegisterProductDialog::loadCategories()
{
    QPointer self(this);
    m_loadingCategories = true;
    m_error.reset();
    redraw();
    try {
        const QList<Category> categories = co_await ProductsService().listCategories();
        // The dialog may have been destroyed during the request, so no member may be touched
        // before this test.
        if (!self) co_return;
        m_categories = categories;
        m_categoryBox->clear();
        for (const Category &c : categories)
            m_categoryBox->addItem(c.name, c.id);
        // The combo box selects its first item when it is filled, so the stored id has to start
        // with the same one. With no categories there is no id and the form switches to a new
        // name.
        m_categoryId =
            categories.isEmpty() ? std::nullopt : std::optional<qint64>(categories.first().id);
        m_newCategoryMode = categories.isEmpty();
    } catch (const std::exception &e) {
        if (!self) co_return;
        // The list stays empty after a failure, so redraw() offers the name field and the product
        // can still be saved under a new category.
        m_error = QStringLiteral("Could not load categories: ") +
                  tilloraErrorMessage(e, QStringLiteral("Unknown error."));
    }
    m_loadingCategories = false;
    redraw();
}

// Gives the picked id, or the id belonging to the typed name, or no value with m_error set. An
// exception from creating the category is not caught here; it reaches the handler in save().
QCoro::Task<std::optional<qint64>> RegisterProductDialog::resolveCategoryId()
{
    if (!m_newCategoryMode && !m_loadingCategories && m_categoryId) co_return m_categoryId;
    const QString name = m_categoryName->text().trimmed();
    if (!name.isEmpty() && !m_loadingCategories) {
        // Covers a second try after the category was created but the product was not. If "Drinks"
        // was created and the field now says "drinks", the remembered id is used instead of
        // creating the category twice.
        if (m_createdCategory && m_createdCategory->first.compare(name, Qt::CaseInsensitive) == 0)
            co_return m_createdCategory->second;
        QPointer self(this);
        const Category created = co_await ProductsService().createCategory(name);
        // The id is returned even if the dialog is gone; just the member write is skipped, and
        // save() makes its own check.
        if (self) m_createdCategory = std::make_pair(name, created.id);
        co_return created.id;
    }
    // Reached with an empty name or while the categories are still loading. Nothing has been
    // awaited on this path, so the dialog still exists.
    m_error = QStringLiteral("Choose a category or enter a new one.");
    redraw();
    co_return std::nullopt;
}

// Runs the whole registration. Failed validation returns before m_saving is set, which leaves the
// form usable; after that, each failure ends at the bottom, where the flag is cleared and the
// dialog stays open with the typed values.
QCoro::Task<> RegisterProductDialog::save()
{
    if (m_saving) co_return;
    if (!m_name->validate()) co_return;
    // The name field is hidden when an existing category is picked, and then there is nothing to
    // validate.
    if (m_categoryNew->isVisible() && !m_categoryName->validate()) co_return;
    QPointer self(this);
    m_saving = true;
    m_error.reset();
    // Shows the saving state and disables the buttons before the first request, so the form cannot
    // be cancelled or sent twice from them.
    redraw();
    try {
        const auto category = co_await resolveCategoryId();
        if (!self) co_return;
        if (category) {
            const QString barcode = m_barcode->text().trimmed();
            const QString sku = m_sku->text().trimmed();
            const auto selling = parseMoneyInput(m_selling->text());
            const auto cost = m_showCost && m_cost ? parseMoneyInput(m_cost->text()) : std::nullopt;

            // The product gets a single unit that is its own base, hence the factor 1, and the
            // default for both sale and purchase. Its code must match "base_unit" in the body
            // below.
            QJsonObject unit{{QStringLiteral("unit_code"), QStringLiteral("pcs")},
                             {QStringLiteral("unit_name"), QStringLiteral("PCS")},
                             {QStringLiteral("factor_to_base"), 1},
                             {QStringLiteral("is_base"), true},
                             {QStringLiteral("is_default_sale"), true},
                             {QStringLiteral("is_default_purchase"), true},
                             {QStringLiteral("is_active"), true}};
            // An empty barcode is left out of the unit but sent as null on the product.
            if (!barcode.isEmpty()) unit.insert(QStringLiteral("barcode"), barcode);
            if (selling)
                unit.insert(QStringLiteral("selling_price"),
                            selling->toJsonNumber(Decimal::kDecimals));
            if (cost)
                unit.insert(QStringLiteral("cost_price"), cost->toJsonNumber(Decimal::kDecimals));
            QJsonObject body{
                {QStringLiteral("category"), *category},
                {QStringLiteral("name"), m_name->text().trimmed()},
                {QStringLiteral("sku"), sku.isEmpty() ? QJsonValue(QJsonValue::Null) : sku},
                {QStringLiteral("barcode"),
                 barcode.isEmpty() ? QJsonValue(QJsonValue::Null) : barcode},
                {QStringLiteral("uom"), QStringLiteral("pcs")},
                {QStringLiteral("unit_family"), QStringLiteral("count")},
                {QStringLiteral("base_unit"), QStringLiteral("pcs")},
                {QStringLiteral("units"), QJsonArray{unit}},
                {QStringLiteral("is_active"), true}};
            if (selling)
                body.insert(QStringLiteral("selling_price"),
                            selling->toJsonNumber(Decimal::kDecimals));
            // The same cost is sent twice under different keys: "cost_price" on the unit and
            // "last_purchase_cost" on the product. Without a cost neither key is sent.
            if (cost)
                body.insert(QStringLiteral("last_purchase_cost"),
                            cost->toJsonNumber(Decimal::kDecimals));

            // A local of the coroutine, so it lives across the waits even if the dialog does not.
            const ProductsService service;
            Product product = co_await service.createProduct(body);
            if (!self) co_return;
            // The product exists by now, so a failed read must not be reported as a failed
            // registration, which would invite a second save. On failure `product` keeps the
            // answer from createProduct().
            try {
                product = co_await service.getProduct(product.id);
            } catch (...) {
            }
            // Placed after the inner handler so that it covers both the successful and the failed
            // read.
            if (!self) co_return;
            // Must be set before accept(), because the caller takes the result once the dialog has
            // been accepted.
            m_result = normalizeProductModel(product, m_showCost);
            m_saving = false;
            accept();
            co_return;
        }
    } catch (const std::exception &e) {
        if (!self) co_return;
        m_error = QStringLiteral("Register product failed: ") +
                  tilloraErrorMessage(e, QStringLiteral("Unknown error."));
    }
    // Reached when no category was settled or a request failed; success has already returned
    // above. m_error is kept, so redraw() shows the reason.
    if (!self) co_return;
    m_saving = false;
    redraw();
}

// Opens the dialog and waits for it to end. The texts are taken by value, so the coroutine holds
// its own copies while it is suspended.
QCoro::Task<std::optional<QJsonObject>>
showRegisterProductDialog(QWidget *context, bool showCost, std::optional<QString> lookupCode,
                          std::optional<QString> initialName)
{
    auto *dialog = new RegisterProductDialog(context, showCost, lookupCode, initialName);
    const auto result =
        co_await awaitDialogResult(dialog, [](RegisterProductDialog *d) { return d->result(); });
    // There are two layers of optional: whether the dialog gave a result, and whether that result
    // holds a row. Both empty cases come back as no value.
    co_return result ? *result : std::nullopt;
}

} // namespace mirvanto
