/*
 * Builds a dialog of filter controls that keeps no filter values of its own: the controls write to
 * the movements page, and the page's filtersChanged signal brings the current values back through
 * sync(). Choosing a warehouse or a type makes the page load at once, while typing a search stores
 * the text and leaves the loading to a submit or to Apply. The controls are all built before the
 * first sync(), which touches each of them.
 */
#include "features/admin/inventory/pages/movement_filters_dialog.h"

#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "features/admin/inventory/pages/movement_row_text.h"
#include "features/admin/inventory/pages/movements_page.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_text_field.h"

#include <QHBoxLayout>

namespace mirvanto {

namespace {

constexpr int kControlWidth = 260;

QWidget *filtersContent()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("movementFiltersForm"));
    return content;
}

TilloraButton *makeApply()
{
    auto *apply = new TilloraButton(QStringLiteral("Apply"), {}, TilloraButtonVariant::primary,
                                    QStringLiteral("filter_alt"));
    apply->setObjectName(QStringLiteral("movementFiltersApply"));
    return apply;
}

TilloraButton *makeClose()
{
    auto *close = new TilloraButton(QStringLiteral("Close"), {}, TilloraButtonVariant::outline);
    close->setObjectName(QStringLiteral("movementFiltersClose"));
    return close;
}

} // namespace

// Creates the content and both buttons before delegating, because the base class takes them as
// constructor arguments and the private constructor still needs the pointers to wire them up.
MovementFiltersDialog::MovementFiltersDialog(MovementsPage *page)
    : MovementFiltersDialog(page, filtersContent(), makeClose(), makeApply())
{}

MovementFiltersDialog::MovementFiltersDialog(MovementsPage *page, QWidget *content,
                                             TilloraButton *close, TilloraButton *apply)
    : InventoryDialog(page, QStringLiteral("Filter Movements"), QStringLiteral("filter_alt"),
                      content, {close, apply})
    , m_page(page)
{
    setObjectName(QStringLiteral("movementFiltersDialog"));
    close->setOnPressed([this] { reject(); });
    apply->setOnPressed([this] {
        // The page is copied out first, so the load after accept() does not read a member of the
        // closed dialog.
        MovementsPage *target = m_page;
        accept();
        if (target) target->load();
    });

    auto *flow = new TilloraFlowLayout(content, 8);
    TilloraTextField::Options search;
    search.label = QStringLiteral("Search");
    search.hint = QStringLiteral("Product, note or warehouse...");
    search.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    m_search = new TilloraTextField(search, content);
    m_search->setObjectName(QStringLiteral("movementSearch"));
    m_search->setFixedWidth(kControlWidth);
    m_search->setText(page->searchText());
    // Each change is stored on the page without loading, so typing a word does not start a request
    // per letter.
    connect(m_search, &TilloraTextField::changed, this,
            [this](const QString &text) { m_page->setSearchText(text); });
    connect(m_search, &TilloraTextField::submitted, this, [this] { m_page->load(); });
    flow->addWidget(m_search);

    m_warehouse =
        new InventoryFilterSelect(QStringLiteral("Warehouse"), QStringLiteral("store"), content);
    m_warehouse->setObjectName(QStringLiteral("movementWarehouse"));
    m_warehouse->setFixedWidth(kControlWidth);
    // An invalid variant stands for no warehouse filter and becomes an empty optional; a valid one
    // is read as a 64-bit id.
    connect(m_warehouse, &InventoryFilterSelect::chosen, this, [this](const QVariant &value) {
        m_page->chooseWarehouse(value.isValid() ? std::optional<qint64>(value.toLongLong())
                                                : std::nullopt);
    });
    flow->addWidget(m_warehouse);

    m_type = new InventoryFilterSelect(QStringLiteral("Move Type"), QStringLiteral("swap_vert"),
                                       content);
    m_type->setObjectName(QStringLiteral("movementType"));
    m_type->setFixedWidth(kControlWidth);
    // "All Types" carries an empty code, which is turned into an invalid variant here so that the
    // handler below reads it as no filter; "SALE_OUT" passes through as text.
    QList<InventoryFilterSelect::Item> types;
    for (const auto &choice : movement_text::typeChoices())
        types.push_back({choice.first, choice.second.isEmpty() ? QVariant() : choice.second});
    m_type->setItems(types);
    connect(m_type, &InventoryFilterSelect::chosen, this, [this](const QVariant &value) {
        m_page->chooseMoveType(value.isValid() ? std::optional<QString>(value.toString())
                                               : std::nullopt);
    });
    flow->addWidget(m_type);

    m_dates = new TilloraButton(
        QStringLiteral("All Dates"), [this] { m_page->pickDateRange(); },
        TilloraButtonVariant::outline, QStringLiteral("calendar_today"), content);
    m_dates->setObjectName(QStringLiteral("movementDates"));
    m_dates->setButtonHeight(40);
    m_dates->setMaximumWidth(240);
    flow->addWidget(m_dates);

    // The product button and its clear button share one row widget, so the flow layout places them
    // as a unit and cannot wrap between them.
    auto *productRow = new QWidget(content);
    productRow->setFixedWidth(kControlWidth);
    auto *productLine = new QHBoxLayout(productRow);
    productLine->setContentsMargins(0, 0, 0, 0);
    productLine->setSpacing(4);
    m_product = new TilloraButton(
        QStringLiteral("All Products"), [this] { m_page->pickProduct(); },
        TilloraButtonVariant::outline, QStringLiteral("inventory_2"), productRow);
    m_product->setObjectName(QStringLiteral("movementProduct"));
    m_product->setButtonHeight(40);
    m_product->setMaximumWidth(240);
    productLine->addWidget(m_product, 1);
    // Passing no id and no label drops the product filter; the signal that follows runs sync(),
    // which hides this button again.
    m_clearProduct = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Clear"),
        [this] { m_page->chooseProduct(std::nullopt, std::nullopt); }, productRow);
    m_clearProduct->setObjectName(QStringLiteral("movementClearProduct"));
    productLine->addWidget(m_clearProduct);
    flow->addWidget(productRow);

    // Connected once all the controls exist, with the dialog as context so that the connection
    // ends with it. The direct call then shows filters that were set before the dialog opened.
    connect(page, &MovementsPage::filtersChanged, this, [this] { sync(); });
    sync();
}

void MovementFiltersDialog::sync()
{
    // The page pointer is null once the page has been destroyed, and then there is nothing to
    // show.
    if (!m_page) return;
    // The items are set again on each sync because the page may receive its warehouses after the
    // dialog has opened; it emits filtersChanged at that point too.
    m_warehouse->setItems(InventoryFilterSelect::warehouseItems(m_page->warehouses()),
                          m_page->warehouseId() ? QVariant(*m_page->warehouseId()) : QVariant());
    m_type->setCurrentValue(m_page->moveType() ? QVariant(*m_page->moveType()) : QVariant());
    // Each typed letter comes back here through setSearchText() and filtersChanged, so an equal
    // text is skipped rather than written over the field in use.
    if (m_search->text() != m_page->searchText()) m_search->setText(m_page->searchText());
    if (m_page->dateFrom() && m_page->dateTo())
        m_dates->setLabel(m_page->dateFrom()->date().toString(Qt::ISODate) + QStringLiteral(" - ") +
                          m_page->dateTo()->date().toString(Qt::ISODate));
    else
        m_dates->setLabel(QStringLiteral("All Dates"));
    // A product filter without a label reads "-", which keeps it apart from "All Products", the
    // text for no filter.
    const bool product = m_page->productId().has_value();
    m_product->setLabel(product ? m_page->productFilterLabel().value_or(QStringLiteral("-"))
                                : QStringLiteral("All Products"));
    m_clearProduct->setVisible(product);
}

} // namespace mirvanto
