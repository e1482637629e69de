/*
 * Builds the form for a fixed asset, the picker tab that requests one, and the two-column rows the
 * form is laid out in. The constructor seeds m_values from the first category; after that the
 * boxes and the date button write to m_values, while the text fields keep their own text until
 * values() merges the two. add() passes that merged copy to the submit function and waits for it,
 * with m_saving blocking a second add and any reject() meanwhile. Rows registered through
 * keepRow() are laid out again when the host window changes size.
 */
#include "features/admin/purchases/purchase_fixed_asset_dialog.h"
#include "features/admin/purchases/purchase_form_fields.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

constexpr int kWidth = 620;

// Digits, the point and the grouping commas only: a stray key is refused, not read as 0.
QLineEdit *field(const QString &name, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setObjectName(name);
    styleTilloraInput(f);
    return f;
}

} // namespace

// Both fields are moved into the new row, which then owns them. The equal stretch of 1 shares the
// width evenly, and the first direction is set by the same function that later refits the row, so
// the two cannot disagree.
QWidget *twoColumnFields(QWidget *first, QWidget *second, int availableWidth, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QBoxLayout(QBoxLayout::LeftToRight, row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    first->setParent(row);
    second->setParent(row);
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    fitTwoColumnFields(row, availableWidth);
    return row;
}

// Only the layout's direction changes, so the fields keep their text and focus. A null row, or one
// without a box layout, is ignored. A width of 520 gives two columns and 519 gives a stack.
void fitTwoColumnFields(QWidget *row, int availableWidth)
{
    if (auto *layout = qobject_cast<QBoxLayout *>(row ? row->layout() : nullptr))
        layout->setDirection(availableWidth >= 520 ? QBoxLayout::LeftToRight
                                                   : QBoxLayout::TopToBottom);
}

// The tab is returned without a parent, so the caller has to place it or delete it. The button
// keeps the plain host pointer, so the host must live at least as long as the button can be
// pressed.
QWidget *buildPurchaseAssetPickerTab(ProductPickerHost *host)
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("purchaseAssetPickerTab"));
    auto *column = new QVBoxLayout(tab);
    column->addStretch();
    auto *icon = new TilloraIcon(QStringLiteral("precision_manufacturing"), 44, false, tab);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(new TilloraLabel(QStringLiteral("Fixed Asset"),
                                       AppTextStyles::title().withSize(20).withWeight(600),
                                       TilloraLabel::onSurface(), tab),
                      0, Qt::AlignHCenter);
    auto *add = new TilloraButton(
        QStringLiteral("Add Asset"),
        [host] {
            host->finishWith(
                QJsonObject{{QStringLiteral("line_type"), QStringLiteral("FIXED_ASSET_REQUEST")}});
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), tab);
    add->setObjectName(QStringLiteral("purchaseAssetPickerAdd"));
    add->setButtonHeight(40);
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addStretch();
    return tab;
}

// When "name" and "code" are both empty the result is empty too, and the category box shows a
// blank row.
QString PurchaseFixedAssetDialog::categoryName(const QJsonObject &category)
{
    QString name = lenient::toString(category.value(QStringLiteral("name")));
    if (name.isEmpty()) name = lenient::toString(category.value(QStringLiteral("code")));
    return name;
}

// Starts from fixed defaults and lets the first category replace only what it fills in. A category
// with a life of "36" and no method gives "36" with STRAIGHT_LINE; no categories at all gives
// "60", STRAIGHT_LINE and a category id of 0. It is static and touches no widget, so the
// constructor can call it from its initialiser list.
PurchaseAssetValues PurchaseFixedAssetDialog::initialValues(const QList<QJsonObject> &categories,
                                                            const QString &currency,
                                                            const QDate &available)
{
    PurchaseAssetValues v;
    v.currency = currency;
    v.availableForUse = available;
    v.usefulLife = QStringLiteral("60");
    v.method = QStringLiteral("STRAIGHT_LINE");
    if (!categories.isEmpty()) {
        const QJsonObject &first = categories.first();
        v.categoryId = lenient::idOf(first.value(QStringLiteral("id"))).value_or(0);
        const QString life = lenient::toString(first.value(QStringLiteral("useful_life_months")));
        if (!life.isEmpty()) v.usefulLife = life;
        const QString method =
            lenient::toString(first.value(QStringLiteral("depreciation_method")));
        if (!method.isEmpty()) v.method = method;
    }
    return v;
}

// m_values is computed from m_categories, not from the categories parameter, which has been moved
// from by then. This relies on m_categories being declared before m_values in the class, because
// members are initialised in declaration order. currency is not moved, as the body still needs it.
PurchaseFixedAssetDialog::PurchaseFixedAssetDialog(
    QWidget *context, QList<QJsonObject> categories, QStringList currencies, QString currency,
    QDate available, std::function<void(const QString &code)> onCurrencyChosen)
    : TilloraTitledDialog(context,
                          [] {
                              TilloraTitledDialog::Options o;
                              o.title = QStringLiteral("Add Fixed Asset");
                              o.icon = QStringLiteral("precision_manufacturing");
                              o.maxWidth = kWidth;
                              o.content = new QWidget;
                              return o;
                          }())
    , m_categories(std::move(categories))
    , m_currencies(std::move(currencies))
    , m_values(initialValues(m_categories, currency, available))
    , m_onCurrencyChosen(std::move(onCurrencyChosen))
{
    setObjectName(QStringLiteral("purchaseFixedAssetDialog"));
    // Keeps the list from being empty, which shownCurrency() relies on when it falls back to
    // first().
    if (m_currencies.isEmpty()) m_currencies << currency;
    QWidget *outer = content();
    auto *outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    // As high as the form up to the dialog's limit, scrolling only past that.
    auto *body = new QWidget;
    auto *scroll = new TilloraFitScrollArea(body, outer);
    scroll->setObjectName(QStringLiteral("purchaseAssetScroll"));
    outerColumn->addWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const int width = availableWidth();

    m_name = field(QStringLiteral("purchaseAssetName"), body);
    column->addWidget(purchase_form::labelled(QStringLiteral("Asset name"), m_name, body));
    m_description = new QPlainTextEdit(body);
    m_description->setObjectName(QStringLiteral("purchaseAssetDescription"));
    m_description->setFixedHeight(56);
    column->addWidget(purchase_form::labelled(QStringLiteral("Description"), m_description, body));

    m_category = new QComboBox(body);
    m_category->setObjectName(QStringLiteral("purchaseAssetCategory"));
    styleTilloraInput(m_category);
    // Rows are added in list order, so a row's index is also the index into m_categories that
    // chooseCategory() expects.
    for (const QJsonObject &c : m_categories)
        m_category->addItem(categoryName(c), lenient::idOf(c.value("id")).value_or(0));
    // activated reports user choices only, so the setCurrentIndex() calls inside the choose
    // methods do not come back here.
    connect(m_category, &QComboBox::activated, this, [this](int i) { chooseCategory(i); });
    m_method = new QComboBox(body);
    m_method->setObjectName(QStringLiteral("purchaseAssetMethod"));
    styleTilloraInput(m_method);
    m_method->addItem(QStringLiteral("Straight line"), QStringLiteral("STRAIGHT_LINE"));
    m_method->addItem(QStringLiteral("Not depreciated"), QStringLiteral("NONE"));
    connect(m_method, &QComboBox::activated, this,
            [this](int i) { chooseMethod(m_method->itemData(i).toString()); });
    column->addWidget(keepRow(twoColumnFields(
        purchase_form::labelled(QStringLiteral("Asset category"), m_category, body),
        purchase_form::labelled(QStringLiteral("Depreciation method"), m_method, body), width,
        body)));

    m_qty = field(QStringLiteral("purchaseAssetQty"), body);
    m_qty->setValidator(new QIntValidator(0, 1000000, m_qty));
    m_qty->setText(m_values.quantity);
    m_cost = field(QStringLiteral("purchaseAssetUnitCost"), body);
    // The amounts follow the currency shown, whichever is chosen later.
    const auto shownCurrency = [this] { return this->shownCurrency(); };
    purchase_form::attachMoneyFormatters(m_cost, shownCurrency, 4, true);
    // labelled() also hands back the caption through m_costLabel, so that refreshCurrency() can
    // rewrite the code shown in it.
    column->addWidget(
        keepRow(twoColumnFields(purchase_form::labelled(QStringLiteral("Quantity"), m_qty, body),
                                purchase_form::labelled(QStringLiteral("Unit cost ") + currency,
                                                        m_cost, body, &m_costLabel),
                                width, body)));

    m_life = field(QStringLiteral("purchaseAssetUsefulLife"), body);
    m_life->setValidator(new QIntValidator(0, 10000, m_life));
    m_life->setText(m_values.usefulLife);
    m_residual = field(QStringLiteral("purchaseAssetResidual"), body);
    purchase_form::attachMoneyFormatters(m_residual, shownCurrency, 3);
    m_residual->setText(m_values.residual);
    column->addWidget(keepRow(twoColumnFields(
        purchase_form::labelled(QStringLiteral("Useful life (months)"), m_life, body),
        purchase_form::labelled(QStringLiteral("Residual value"), m_residual, body), width, body)));

    m_currency = new QComboBox(body);
    m_currency->setObjectName(QStringLiteral("purchaseAssetCurrency"));
    styleTilloraInput(m_currency);
    for (const QString &code : m_currencies)
        m_currency->addItem(code, code);
    connect(m_currency, &QComboBox::activated, this,
            [this](int i) { chooseCurrency(m_currency->itemData(i).toString()); });
    // The task pickDate() returns is dropped here; a QCoro task starts at once and runs on without
    // its handle. add() is started the same way below.
    m_date = new TilloraButton(
        QString(), [this] { pickDate(); }, TilloraButtonVariant::outline, QStringLiteral("event"),
        body);
    m_date->setObjectName(QStringLiteral("purchaseAssetAvailable"));
    m_date->setLabel(m_values.availableForUse.isValid()
                         ? m_values.availableForUse.toString(QStringLiteral("yyyy-MM-dd"))
                         : QStringLiteral("Select date"));
    column->addWidget(keepRow(twoColumnFields(
        purchase_form::labelled(QStringLiteral("Currency"), m_currency, body),
        purchase_form::labelled(QStringLiteral("Available for use"), m_date, body), width, body)));
    connect(this, &TilloraDialogShell::hostResized, this, [this] {
        for (QWidget *row : std::as_const(m_rows))
            fitTwoColumnFields(row, availableWidth());
    });

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
        body);
    m_cancel->setObjectName(QStringLiteral("purchaseAssetCancel"));
    m_add = new TilloraButton(
        QStringLiteral("Add Asset"), [this] { add(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"), body);
    m_add->setObjectName(QStringLiteral("purchaseAssetAdd"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_add);
    column->addLayout(actions);

    // Row 0 matches initialValues(), which took its defaults from the first category.
    m_category->setCurrentIndex(0);
    // The lookup ignores case, so "none" finds the NONE row. A code that the box lacks shows row
    // 0, and m_values.method is left as it is.
    m_method->setCurrentIndex(m_method->findData(m_values.method.toUpper()) < 0
                                  ? 0
                                  : m_method->findData(m_values.method.toUpper()));
    refreshCurrency();
}

// The dialog may be destroyed while the picker is open, so self is tested before any member is
// touched. An answer without a date leaves both the stored date and the button's label unchanged.
QCoro::Task<> PurchaseFixedAssetDialog::pickDate()
{
    QPointer self(this);
    QCoro::Task<std::optional<QDate>> asking =
        showTilloraDatePicker(this, std::nullopt, m_values.availableForUse);
    const std::optional<QDate> chosen = co_await std::move(asking);
    if (!self || !chosen) co_return;
    m_values.availableForUse = *chosen;
    m_date->setLabel(chosen->toString(QStringLiteral("yyyy-MM-dd")));
}

// Applies a category's defaults over the current entries, including a useful life the user has
// typed. An empty default changes nothing: with a life of "" and a method of "NONE", only the
// method moves. The life goes into the text field rather than m_values, because values() reads it
// from there. An index outside the list, such as the -1 of an empty box, is ignored.
void PurchaseFixedAssetDialog::chooseCategory(int index)
{
    if (index < 0 || index >= m_categories.size()) return;
    const QJsonObject &c = m_categories.at(index);
    m_values.categoryId = lenient::idOf(c.value(QStringLiteral("id"))).value_or(0);
    const QString method = lenient::toString(c.value(QStringLiteral("depreciation_method")));
    if (!method.isEmpty()) chooseMethod(method);
    const QString life = lenient::toString(c.value(QStringLiteral("useful_life_months")));
    if (!life.isEmpty()) m_life->setText(life);
    m_category->setCurrentIndex(index);
}

// Stores the code as given and normalises it only to find the row, so " none " selects NONE. A
// code without a row leaves the box where it was.
void PurchaseFixedAssetDialog::chooseMethod(const QString &method)
{
    m_values.method = method;
    const int at = m_method->findData(method.trimmed().toUpper());
    if (at >= 0) m_method->setCurrentIndex(at);
}

// The result decides between columns and a stack: a host 600 wide leaves 520 and keeps two
// columns, 599 leaves 519 and stacks them. From 700 up it stays at 620.
int PurchaseFixedAssetDialog::availableWidth() const
{
    // The content is at most kWidth wide inside the card's padding, 24 from the window's edges.
    return std::min(kWidth, hostSize().width() - 48 - 32);
}

// Returns the row it was given, so the call can wrap the row inside addWidget().
QWidget *PurchaseFixedAssetDialog::keepRow(QWidget *row)
{
    m_rows << row;
    return row;
}

// The value is stored first, because refreshCurrency() works from m_values. The callback runs
// last, when the dialog already shows the new code.
void PurchaseFixedAssetDialog::chooseCurrency(const QString &code)
{
    m_values.currency = code;
    refreshCurrency();
    if (m_onCurrencyChosen) m_onCurrencyChosen(code);
}

// A stored code that is not offered gives the first one offered: "GBP" against USD and EUR shows
// USD.
QString PurchaseFixedAssetDialog::shownCurrency() const
{
    return m_currencies.contains(m_values.currency) ? m_values.currency : m_currencies.first();
}

void PurchaseFixedAssetDialog::refreshCurrency()
{
    const QString shown = shownCurrency();
    m_currency->setCurrentIndex(std::max(0, int(m_currencies.indexOf(shown))));
    if (m_costLabel) m_costLabel->setText(QStringLiteral("Unit cost ") + shown);
}

void PurchaseFixedAssetDialog::setSubmit(
    std::function<QCoro::Task<bool>(PurchaseAssetValues)> submit)
{
    m_submit = std::move(submit);
}

// Runs one submission at a time; a call made while m_saving is set returns at once. values() is
// taken before the wait, so the submit function works on a copy.
QCoro::Task<> PurchaseFixedAssetDialog::add()
{
    if (m_saving) co_return;
    if (!m_submit) {
        accept();
        co_return;
    }
    QPointer self(this);
    m_saving = true;
    setDismissible(false);
    m_add->setLoading(true);
    m_cancel->setEnabled(false);
    QCoro::Task<bool> saving = m_submit(values());
    const bool saved = co_await std::move(saving);
    // The dialog can be destroyed during the wait, and then none of the members below may be
    // touched.
    if (!self) co_return;
    m_saving = false;
    setDismissible(true);
    m_add->setLoading(false);
    m_cancel->setEnabled(true);
    if (saved) accept();
}

// add() disables the Cancel button, but reject() can be reached in other ways; this check keeps
// the dialog open until the submission has answered.
void PurchaseFixedAssetDialog::reject()
{
    if (m_saving) return;
    TilloraTitledDialog::reject();
}

// Category, method, currency and date come from m_values, the other six from the fields, whose
// copies in m_values may be out of date. Texts are passed on as they stand, without trimming or
// parsing.
PurchaseAssetValues PurchaseFixedAssetDialog::values() const
{
    PurchaseAssetValues v = m_values;
    v.name = m_name->text();
    v.description = m_description->toPlainText();
    v.quantity = m_qty->text();
    v.unitCost = m_cost->text();
    v.usefulLife = m_life->text();
    v.residual = m_residual->text();
    return v;
}

} // namespace mirvanto
