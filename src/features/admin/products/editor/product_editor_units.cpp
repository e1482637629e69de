/*
 * Builds the unit rows of the product editor, as a wide table or as a list of cards, and rebuilds
 * them when a unit changes or a row goes. The inputs take their starting text from m_values.units
 * and are named after their field and row index, such as unitFactor_2. A change first stores what
 * the fields hold through values(), then alters the draft rows, and last rebuilds the widgets from
 * m_values. That order matters, because the old inputs and the text in them are thrown away.
 */
#include "features/admin/products/editor/product_editor_dialog.h"

#include "features/admin/products/editor/product_editor_parts.h"
#include "features/admin/products/editor/product_units.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using product_editor_ui::argbText;
using product_editor_ui::discard;
using product_editor_ui::labelled;
using product_editor_ui::paintThemed;
using product_editor_ui::useDecimalKeys;

// Refills the base unit picker for the current family and selects the current base unit again.
// Clearing and adding items moves the current index and so emits change signals; m_updating is set
// for that time to mark them as coming from the refill and not from the user.
void ProductEditorDialog::refreshBaseUnits()
{
    m_updating = true;
    m_baseUnit->clear();
    for (const auto &u : ProductUnits::unitOptionsForFamily(m_values.unitFamily))
        m_baseUnit->addItem(u.label, u.value);
    // A base unit outside the family's options gets an item of its own. Without it findData()
    // would return -1 and the picker would show no selection.
    if (m_baseUnit->findData(m_values.baseUnit) < 0)
        m_baseUnit->addItem(ProductUnits::unitLabel(m_values.baseUnit), m_values.baseUnit);
    m_baseUnit->setCurrentIndex(m_baseUnit->findData(m_values.baseUnit));
    m_updating = false;
}

namespace {

// One column of the wide table: its heading and its full width in pixels, including the gap that
// cell() leaves.
struct UnitColumn
{
    QString head;
    int width;
};

} // namespace

// Builds the table layout: a scroll area around a grid of fixed width. The cost column exists only
// with canViewCost, so cells are placed by a running column index; fixed numbers would be off by
// one after the sale price when it is absent.
QWidget *ProductEditorDialog::buildUnitRowsWide(QWidget *parent)
{
    QList<UnitColumn> columns;
    columns.append({QStringLiteral("Unit"), 138});
    columns.append({QStringLiteral("Name"), 150});
    columns.append({QStringLiteral("To ") + m_values.baseUnit, 126});
    columns.append({QStringLiteral("Sale (%1)").arg(m_options.currencyLabel), 130});
    if (m_options.canViewCost)
        columns.append({QStringLiteral("Cost (%1)").arg(m_options.currencyLabel), 130});
    columns.append({QStringLiteral("Sale"), 82});
    columns.append({QStringLiteral("Purchase"), 110});
    columns.append({QString(), 56});

    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("editorUnitsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The table keeps its own width instead of being squeezed into the dialog, and scrolls
    // sideways when there is not enough room.
    scroll->setWidgetResizable(false);
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("editorUnitsTable"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);
    int total = 0;
    for (int c = 0; c < columns.size(); ++c) {
        auto *h = new QLabel(columns[c].head, table);
        h->setFixedWidth(columns[c].width);
        // Centres the headings of the last three columns, the two check boxes and the remove
        // button. With all eight columns these are indexes 5 to 7, and without the cost column 4
        // to 6.
        h->setAlignment(c >= columns.size() - 3 ? Qt::AlignCenter
                                                : Qt::AlignVCenter | Qt::AlignLeft);
        paintThemed(h, [] {
            return QStringLiteral("background:%1;color:%2;font-weight:600;padding:6px;"
                                  "border:none;")
                .arg(argbText(ProductsThemeColors::tableHeader()),
                     argbText(ProductsThemeColors::text()));
        });
        grid->addWidget(h, 0, c);
        grid->setColumnMinimumWidth(c, columns[c].width);
        // The widths add up to 922 px with the cost column and 792 px without it.
        total += columns[c].width;
    }
    auto cell = [](QWidget *w, int width) {
        // The grid has no horizontal spacing, so the gap between inputs comes from here: the 138
        // px unit column holds a 130 px picker.
        w->setFixedWidth(width - 8);
        return w;
    };
    for (int i = 0; i < m_values.units.size(); ++i) {
        const ProductUnitDraft &d = m_values.units[i];
        // Row 0 holds the headings, and each unit takes two grid rows, one for its inputs and one
        // for its factor message. Unit 0 uses rows 1 and 2, unit 1 uses rows 3 and 4.
        const int r = 1 + i * 2;
        int c = 0;
        auto *unit = unitCodeBox(i, table);
        grid->addWidget(cell(unit, columns[c].width), r, c);
        ++c;
        // Places an input in the current column and moves `c` on to the next, so the calls below
        // must follow the order of `columns`.
        auto line = [&](const QString &name, const QString &text, bool enabled) {
            auto *e = new QLineEdit(text, table);
            e->setObjectName(name.arg(i));
            e->setEnabled(enabled);
            styleTilloraInput(e);
            grid->addWidget(cell(e, columns[c].width), r, c);
            ++c;
            return e;
        };
        line(QStringLiteral("unitName_%1"), d.name, true);
        // The base row's factor is shown but cannot be edited.
        auto *factor = line(QStringLiteral("unitFactor_%1"), d.factor, !d.isBase);
        useDecimalKeys(factor);
        // line() has already moved `c` past the factor, so c - 1 puts the message right under that
        // input.
        grid->addWidget(errorLabel(QStringLiteral("factor:%1").arg(i), table, factor), r + 1,
                        c - 1);
        useDecimalKeys(line(QStringLiteral("unitSale_%1"), d.salePrice, true));
        if (m_options.canViewCost)
            useDecimalKeys(line(QStringLiteral("unitCost_%1"), d.costPrice, true));
        auto *sale = new QCheckBox(table);
        sale->setObjectName(QStringLiteral("unitDefaultSale_%1").arg(i));
        sale->setChecked(d.isDefaultSale);
        grid->addWidget(sale, r, c++, Qt::AlignCenter);
        auto *purchase = new QCheckBox(table);
        purchase->setObjectName(QStringLiteral("unitDefaultPurchase_%1").arg(i));
        purchase->setChecked(d.isDefaultPurchase);
        grid->addWidget(purchase, r, c++, Qt::AlignCenter);
        if (d.isBase) {
            auto *base = new QLabel(QStringLiteral("Base"), table);
            base->setAlignment(Qt::AlignCenter);
            grid->addWidget(base, r, c++);
        } else {
            QWidget *remove = unitRemoveButton(i, table);
            grid->addWidget(remove, r, c++, Qt::AlignCenter);
        }
    }
    table->setFixedWidth(total);
    table->adjustSize();
    scroll->setWidget(table);
    // The area is 18 px taller than the table, up to 250 px: a table of 150 px gives 168, while
    // one of 240 px would need 258 and is held at 250 and scrolls.
    scroll->setFixedHeight(std::min(250, table->sizeHint().height() + 18));
    return scroll;
}

QComboBox *ProductEditorDialog::unitCodeBox(int i, QWidget *parent)
{
    const ProductUnitDraft &d = m_values.units[i];
    auto *unit = new QComboBox(parent);
    unit->setObjectName(QStringLiteral("unitCode_%1").arg(i));
    styleTilloraInput(unit);
    for (const auto &u : ProductUnits::unitOptionsForFamily(m_values.unitFamily))
        unit->addItem(u.label, u.value);
    // A code outside the family's options is kept as an extra item, labelled with the row's name,
    // or with the code itself when the name is empty.
    if (unit->findData(d.code) < 0) unit->addItem(d.name.isEmpty() ? d.code : d.name, d.code);
    unit->setCurrentIndex(unit->findData(d.code));
    unit->setEnabled(!d.isBase);
    // Connected after the picker is filled and its index set, so building a row does not start
    // another rebuild. The captured `i` belongs to this set of rows; a rebuild makes new pickers
    // with new indexes.
    connect(unit, &QComboBox::currentIndexChanged, this, [this, i, unit] {
        // Takes over the text of all the fields first, since the rebuild would otherwise bring
        // back the older values.
        m_values = values();
        auto &row = m_values.units[i];
        row.code = unit->currentData().toString();
        row.name = ProductUnits::unitLabel(row.code);
        row.factor = ProductUnits::defaultFactorForUnit(row.code, m_values.baseUnit);
        // The rebuild discards this picker, so it waits until the picker's own signal has
        // returned. With `this` as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { rebuildUnits(); });
    });
    return unit;
}

QWidget *ProductEditorDialog::unitRemoveButton(int i, QWidget *parent)
{
    auto *remove = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Remove"),
        [this, i] {
            m_values = values();
            // The rows after this one move up, so former row 2 becomes row 1 when row 1 goes; the
            // rebuild gives their widgets names and handlers to match.
            m_values.units.removeAt(i);
            QTimer::singleShot(0, this, [this] { rebuildUnits(); });
        },
        parent);
    remove->setObjectName(QStringLiteral("unitRemove_%1").arg(i));
    return remove;
}

// Builds the card layout, with three lines to a card: unit and name, then factor and prices, then
// the defaults with the remove button or the base mark. The inputs have the same object names as
// in the wide table, so a lookup by name works in either layout.
QWidget *ProductEditorDialog::buildUnitRowsNarrow(QWidget *parent)
{
    auto *host = new QWidget(parent);
    host->setObjectName(QStringLiteral("editorUnitCards"));
    auto *list = new QVBoxLayout(host);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (int i = 0; i < m_values.units.size(); ++i) {
        const ProductUnitDraft &d = m_values.units[i];
        auto *card = new QFrame(host);
        card->setObjectName(QStringLiteral("unitCard"));
        paintThemed(card, [] {
            // The #unitCard selector keeps the border on the card itself; a rule without a
            // selector would also apply to the widgets inside it.
            return QStringLiteral("#unitCard{border:1px solid %1;border-radius:10px;}")
                .arg(argbText(ProductsThemeColors::softBorder()));
        });
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(10, 8, 10, 8);

        auto *first = new QHBoxLayout;
        auto *unit = unitCodeBox(i, card);
        first->addLayout(labelled(QStringLiteral("Unit"), unit, card), 1);
        auto *name = new QLineEdit(d.name, card);
        name->setObjectName(QStringLiteral("unitName_%1").arg(i));
        styleTilloraInput(name);
        first->addLayout(labelled(QStringLiteral("Name"), name, card), 1);
        rows->addLayout(first);

        auto *second = new QHBoxLayout;
        auto *factor = new QLineEdit(d.factor, card);
        factor->setObjectName(QStringLiteral("unitFactor_%1").arg(i));
        factor->setEnabled(!d.isBase);
        styleTilloraInput(factor);
        useDecimalKeys(factor);
        second->addLayout(labelled(QStringLiteral("To ") + m_values.baseUnit, factor, card,
                                   errorLabel(QStringLiteral("factor:%1").arg(i), card, factor)),
                          1);
        auto *salePrice = new QLineEdit(d.salePrice, card);
        salePrice->setObjectName(QStringLiteral("unitSale_%1").arg(i));
        styleTilloraInput(salePrice);
        useDecimalKeys(salePrice);
        second->addLayout(
            labelled(QStringLiteral("Sale (%1)").arg(m_options.currencyLabel), salePrice, card), 1);
        if (m_options.canViewCost) {
            auto *costPrice = new QLineEdit(d.costPrice, card);
            costPrice->setObjectName(QStringLiteral("unitCost_%1").arg(i));
            styleTilloraInput(costPrice);
            useDecimalKeys(costPrice);
            second->addLayout(
                labelled(QStringLiteral("Cost (%1)").arg(m_options.currencyLabel), costPrice, card),
                1);
        }
        rows->addLayout(second);

        auto *third = new QHBoxLayout;
        auto *sale = new QCheckBox(QStringLiteral("Sale"), card);
        sale->setObjectName(QStringLiteral("unitDefaultSale_%1").arg(i));
        sale->setChecked(d.isDefaultSale);
        auto *purchase = new QCheckBox(QStringLiteral("Purchase"), card);
        purchase->setObjectName(QStringLiteral("unitDefaultPurchase_%1").arg(i));
        purchase->setChecked(d.isDefaultPurchase);
        third->addWidget(sale);
        third->addWidget(purchase);
        third->addStretch();
        if (d.isBase) {
            third->addWidget(new QLabel(QStringLiteral("Base"), card));
        } else {
            QWidget *remove = unitRemoveButton(i, card);
            third->addWidget(remove);
        }
        rows->addLayout(third);
        list->addWidget(card);
    }
    return host;
}

void ProductEditorDialog::rebuildUnits()
{
    // Factor messages are keyed by row index, and an index may stand for another unit after a
    // removal. Their entries leave both maps before the new rows are built, while those of the
    // other fields stay.
    for (auto it = m_errors.begin(); it != m_errors.end();)
        it = it.key().startsWith(QStringLiteral("factor:")) ? m_errors.erase(it) : std::next(it);
    for (auto it = m_errorInputs.begin(); it != m_errorInputs.end();)
        it = it.key().startsWith(QStringLiteral("factor:")) ? m_errorInputs.erase(it)
                                                            : std::next(it);
    // The old rows leave the tree before the new ones are made, because both use the same object
    // names.
    discard(m_unitRows);
    QWidget *box = m_unitsLayout->parentWidget();
    m_unitRows = m_wide ? buildUnitRowsWide(box) : buildUnitRowsNarrow(box);
    m_unitsLayout->addWidget(m_unitRows);
    Q_EMIT stateChanged();
}

} // namespace mirvanto
