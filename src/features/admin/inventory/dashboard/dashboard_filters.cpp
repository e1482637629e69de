/*
 * Builds the dashboard's filter bar and keeps data moving in two separate directions. The setters
 * put the owner's values into the dropdowns, and a person's edits go out through the Actions
 * callbacks, each of which may be left empty. The bar does no filtering or loading itself. Each
 * control sits in a holder with an adjustable preferred width, which is set once at construction
 * and again on each resize, and the flow layout places the holders.
 */
#include "features/admin/inventory/dashboard/dashboard_filters.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/dashboard/dashboard_figures.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// A control's holder that asks the flow for a width of the bar's choosing but may be given
// less: the bar never holds the page wider than its window, and it follows the window both
// ways.
class WidthBox : public QWidget
{
public:
    explicit WidthBox(QWidget *parent)
        : QWidget(parent)
    {
        // The lower limit that layouts respect, however narrow the bar becomes.
        setMinimumWidth(120);
    }
    void setPreferredWidth(int width)
    {
        // Asking for a new layout only on a real change spares needless passes, as this runs for
        // each holder on every resize of the bar.
        if (width == m_width) return;
        m_width = width;
        updateGeometry();
    }
    // Only the width is replaced; the height still comes from the layout inside the holder.
    QSize sizeHint() const override { return {m_width, QWidget::sizeHint().height()}; }

private:
    int m_width = 200;
};

// A dropdown under its label, with an icon before the label when given.
QWidget *labelled(const QString &label, const QString &icon, QComboBox *box, QWidget *parent)
{
    auto *holder = new WidthBox(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *head = new QHBoxLayout;
    head->setSpacing(4);
    if (!icon.isEmpty()) head->addWidget(new TilloraIcon(icon, 14, true, holder));
    head->addWidget(new TilloraLabel(
        label, AppTextStyles::caption().withWeight(600), [] { return inventoryMutedText(); },
        holder));
    head->addStretch(1);
    column->addLayout(head);
    styleTilloraInput(box, 13, 400, inventorySurfaceColors());
    box->setMinimumHeight(38);
    // The layout makes the holder the parent of the dropdown, which the constructor creates
    // without one.
    column->addWidget(box);
    return holder;
}

} // namespace

DashboardFilters::DashboardFilters(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("dashboardFilters"));
    m_flow = new TilloraFlowLayout(this, 8);
    m_flow->setContentsMargins(0, 0, 0, 0);

    TilloraTextField::Options search;
    search.label = QStringLiteral("Search");
    search.hint = QStringLiteral("Product, SKU, barcode or warehouse");
    search.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    // The button is made before m_search because it is passed in the field's options. The callback
    // reads m_search only when clicked, after the constructor has set it.
    m_clear =
        new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Clear search"), [this] {
            // setText is not an edit: the query is told here.
            m_search->setText({});
            m_clear->hide();
            if (m_actions.searchChanged) m_actions.searchChanged({});
        });
    m_clear->setObjectName(QStringLiteral("dashboardSearchClear"));
    search.suffixIcon = m_clear;
    auto *searchBox = new WidthBox(this);
    auto *searchColumn = new QVBoxLayout(searchBox);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    m_search = new TilloraTextField(search, searchBox);
    searchColumn->addWidget(m_search);
    m_clear->hide(); // shown while there is a query
    m_search->setObjectName(QStringLiteral("dashboardSearch"));
    if (m_search->lineEdit())
        m_search->lineEdit()->setObjectName(QStringLiteral("dashboardSearchInput"));
    // The owner gets the trimmed text. Typing only spaces therefore reports an empty query and
    // keeps the clear button hidden.
    connect(m_search, &TilloraTextField::changed, this, [this](const QString &text) {
        m_clear->setVisible(!text.trimmed().isEmpty());
        if (m_actions.searchChanged) m_actions.searchChanged(text.trimmed());
    });
    m_flow->addWidget(searchBox);

    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("dashboardCategory"));
    m_category->addItem(QStringLiteral("All Categories"));
    // QComboBox emits activated when a person picks an entry, even the current one again, so the
    // callback can be told the same category twice. Changes made in code do not emit it.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        if (m_updating || !m_actions.categoryChanged) return;
        // Entry 0 is "All Categories" and is reported as no category, so its label never reaches
        // the owner as a name.
        m_actions.categoryChanged(index <= 0 ? std::nullopt
                                             : std::optional<QString>(m_category->itemText(index)));
    });
    m_boxes << labelled(QStringLiteral("Category"), {}, m_category, this);

    m_warehouse = new QComboBox;
    m_warehouse->setObjectName(QStringLiteral("dashboardWarehouse"));
    m_warehouse->addItem(QStringLiteral("All Warehouses"));
    connect(m_warehouse, &QComboBox::activated, this, [this](int index) {
        if (m_updating || !m_actions.warehouseChanged) return;
        // "All Warehouses" was added without data, so its QVariant is invalid and becomes nullopt;
        // the other entries carry the warehouse id.
        const QVariant id = m_warehouse->itemData(index);
        m_actions.warehouseChanged(id.isValid() ? std::optional<qint64>(id.toLongLong())
                                                : std::nullopt);
    });
    m_boxes << labelled(QStringLiteral("Warehouse"), QStringLiteral("store"), m_warehouse, this);

    m_range = new QComboBox;
    m_range->setObjectName(QStringLiteral("dashboardRange"));
    // The day count is stored as the entry's data, which setRangeDays later searches for. The 0
    // stands for all time.
    for (const int days : {7, 30, 90, 0})
        m_range->addItem(DashboardFigures::rangeLabel(days), days);
    connect(m_range, &QComboBox::activated, this, [this](int index) {
        if (m_updating || !m_actions.rangeChanged) return;
        m_actions.rangeChanged(m_range->itemData(index).toInt());
    });
    m_boxes << labelled(QStringLiteral("Date Range"), QStringLiteral("calendar_today"), m_range,
                        this);
    for (QWidget *box : std::as_const(m_boxes))
        m_flow->addWidget(box);

    m_filters = new TilloraButton(
        QStringLiteral("Filters"),
        [this] {
            if (m_actions.refresh) m_actions.refresh();
        },
        TilloraButtonVariant::outline, QStringLiteral("filter_list"), this);
    m_filters->setObjectName(QStringLiteral("dashboardFiltersButton"));
    m_filters->setFixedHeight(44);
    auto *buttonBox = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(buttonBox);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the button to the bottom of its holder, level with the inputs rather than
    // their labels when the holder is stretched.
    buttonColumn->addStretch(1);
    buttonColumn->addWidget(m_filters);
    m_flow->addWidget(buttonBox);
    // Gives the controls starting widths before the first resize event arrives. At 1280 the bar
    // counts as wide and the search gets 384 px.
    applyWidths(1280);
}

// Replaces the choices and selects one without calling back to the owner. A selected name that is
// not among the options falls back to "All Categories".
void DashboardFilters::setCategories(const QStringList &options,
                                     const std::optional<QString> &selected)
{
    m_updating = true;
    QStringList current;
    for (int i = 1; i < m_category->count(); ++i)
        current << m_category->itemText(i);
    // The entries are rebuilt only when they differ, so a refresh with the same categories leaves
    // the list alone. Entry 0 is fixed, which is why reading and removing both start at 1.
    if (current != options) {
        while (m_category->count() > 1)
            m_category->removeItem(1);
        m_category->addItems(options);
    }
    // indexOf gives -1 for an unknown name, and adding 1 for the fixed first entry turns that into
    // 0. The second option, at position 1, becomes entry 2.
    const int index = selected ? int(options.indexOf(*selected)) + 1 : 0;
    m_category->setCurrentIndex(std::max(0, index));
    m_updating = false;
}

// Rebuilds the warehouse entries on every call and selects the one with the given id. When no row
// has that id, "All Warehouses" is selected.
void DashboardFilters::setWarehouses(const QList<QJsonObject> &rows, std::optional<qint64> selected)
{
    m_updating = true;
    while (m_warehouse->count() > 1)
        m_warehouse->removeItem(1);
    int chosen = 0;
    for (const QJsonObject &row : rows) {
        const auto id = lenient::toInt64OrNull(row.value(QStringLiteral("id")));
        // An id that does not read as an integer directly gets a second try as a decimal. A row
        // that fails both is left out, since its entry could not report an id.
        const std::optional<int> whole =
            id ? std::nullopt : lenient::toIntFromDecimalOrNull(row.value(QStringLiteral("id")));
        const std::optional<qint64> value =
            id ? id : (whole ? std::optional<qint64>(*whole) : std::nullopt);
        if (!value) continue;
        QString name = DashboardFigures::clean(row.value(QStringLiteral("name")));
        if (name.isEmpty()) name = QStringLiteral("-");
        m_warehouse->addItem(name, *value);
        // The entry was just appended, so its index is the last one. If two rows share the
        // selected id, the later one is chosen.
        if (selected && *selected == *value) chosen = m_warehouse->count() - 1;
    }
    m_warehouse->setCurrentIndex(chosen);
    m_updating = false;
}

void DashboardFilters::setRangeDays(int days)
{
    m_updating = true;
    // Looks up the stored day count, not the label: 30 gives entry 1 and 0 gives entry 3.
    const int index = m_range->findData(days);
    m_range->setCurrentIndex(index >= 0 ? index : 0);
    m_updating = false;
}

// Locks the dropdowns and the button while data loads. The search field stays usable, so
// searchChanged can still be called during a load.
void DashboardFilters::setLoading(bool loading)
{
    m_category->setEnabled(!loading);
    m_warehouse->setEnabled(!loading);
    m_range->setEnabled(!loading);
    m_filters->setEnabled(!loading);
    m_filters->setLoading(loading);
}

void DashboardFilters::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidths(event->size().width());
}

void DashboardFilters::applyWidths(int width)
{
    // From kWideWidth the search takes 30 percent of the bar within 260 to 460 px: 294 at 980, and
    // 460 at 1600 where 480 would be too much. Below it, the search asks for the bar's width
    // within the same limits, and the dropdowns ask for all of it.
    const bool wide = width >= kWideWidth;
    // The flow gives no control more than the bar's width: narrow, a search of 260 px in a
    // window narrower than that takes what there is.
    static_cast<WidthBox *>(m_search->parentWidget())
        ->setPreferredWidth(wide ? std::clamp(int(width * 0.3), 260, 460)
                                 : std::clamp(width, 260, 460));
    // In the order in which the constructor fills m_boxes: category, warehouse, date range. A
    // further dropdown needs its own width here, or the loop reads past the end. The casts rely on
    // every holder being a WidthBox, the search field's parent included.
    const int widths[] = {190, 220, 180};
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        static_cast<WidthBox *>(m_boxes[i])->setPreferredWidth(wide ? widths[i] : width);
}

} // namespace mirvanto
