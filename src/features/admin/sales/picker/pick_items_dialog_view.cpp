/*
 * Builds the widgets of the item picker, keeps them in step with the dialog's state, and handles
 * its picture previews and row keys. The build step creates everything once and ends in the layout
 * pass, which fits the search area to the host size, picks the table columns and then redraws. The
 * redraw copies loading, error, selection and currency state into the widgets and signals the
 * change. Clicks, keys and buttons call the dialog's other methods. Tables, pages and previews
 * share the product and service lists, so a table row number is also an index into its list.
 */
#include "features/admin/sales/picker/pick_items_dialog.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/image_cache.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/picker/barcode_lookup.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/picker/picker_customize_sheet.h"
#include "features/admin/sales/picker/picker_palette.h"
#include "features/admin/sales/picker/picker_table_model.h"
#include "features/admin/sales/picker/register_product_dialog.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

constexpr int kPreviewWidth = 238;
// Height set aside when the hover card is placed vertically. It does not size the card, whose
// height follows from the picture plus the title and price lines.
constexpr int kPreviewReserved = 236;
constexpr int kPreviewImageHeight = 162;

// Writes the colour with its alpha, so translucent theme colours and the tints from pickerAlpha
// survive the trip into a style sheet, which QColor::name() would reduce to plain RGB.
QString pickerCss(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}

// Takes the colour by value, so the caller's theme colour stays as it was.
QColor pickerAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The picture card beside a hovered thumbnail and in the preview dialog.
QWidget *previewCard(QWidget *parent, const QString &url, const QString &name, const QString &price,
                     int width, int imageHeight)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("pickerPreviewCard"));
    // The width is fixed up front so the hover code can place the card by arithmetic, before any
    // layout has run.
    card->setFixedWidth(width);
    module_kit::styleBox(card, 10, {}, {});
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 10);
    auto *picture = new QLabel(card);
    picture->setFixedSize(width, imageHeight);
    picture->setAlignment(Qt::AlignCenter);
    module_kit::themedSheet(picture, [] {
        return QStringLiteral("background:%1;border-top-left-radius:10px;"
                              "border-top-right-radius:10px;")
            .arg(picker_palette::pictureFill().name());
    });
    const QSize box(width, imageHeight);
    // Handles both a cached and a fetched picture. It captures the label and box by value because
    // a fetch can call it after previewCard has returned. A null image becomes the text "No
    // image", so the card keeps its size either way.
    const auto show = [picture, box](const QImage &image) {
        if (image.isNull()) {
            picture->setText(QStringLiteral("No image"));
            return;
        }
        // Scaling keeps the proportions inside the box: a 400 by 400 picture in a 238 by 162 box
        // becomes 162 by 162, and the label centres it over the fill colour.
        picture->setPixmap(
            QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    };
    // A cached picture is put in before the card is first shown, so it does not appear empty for a
    // moment. Otherwise the label stays blank until the fetch reports back.
    const QImage cached = ImageCache::instance().cached(QUrl(url));
    if (!cached.isNull())
        show(cached);
    else
        ImageCache::instance().fetch(QUrl(url), {}, picture, show);
    layout->addWidget(picture);
    auto *title = new QLabel(name, card);
    title->setWordWrap(true);
    module_kit::themedSheet(title, [] {
        return QStringLiteral("font-weight:bold;font-size:14px;color:%1;padding:0 10px;")
            .arg(pickerCss(OperationsThemeColors::operationsText()));
    });
    layout->addWidget(title);
    auto *priceLabel = new QLabel(price, card);
    module_kit::themedSheet(priceLabel, [] {
        return QStringLiteral("font-weight:bold;font-size:13px;color:%1;padding:0 10px;")
            .arg(pickerCss(ThemeController::theme().scheme.primary));
    });
    layout->addWidget(priceLabel);
    return card;
}

} // namespace

// ---- Layout ---------------------------------------------------------------------------------

void PickItemsDialog::build()
{
    using C = OperationsThemeColors;
    // The sheets below read the theme when they are set, and again after a switch.
    const auto primary = [] { return ThemeController::theme().scheme.primary; };
    setCardColor(C::operationsSurface());
    // The card colour is a plain value and not a themed sheet, so it needs its own hook to be set
    // again when the theme switches.
    followTheme(this, [this] { setCardColor(OperationsThemeColors::operationsSurface()); });

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(card());
    m_body->setObjectName(QStringLiteral("pickerBody"));
    outer->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QWidget(m_body);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 12, 8);
    headerRow->setSpacing(10);
    headerRow->addWidget(new TilloraIcon(QStringLiteral("shopping_bag"), 22, false, header));
    m_title = new QLabel(QStringLiteral("Pick Items"), header);
    m_title->setObjectName(QStringLiteral("pickerTitle"));
    module_kit::themedSheet(m_title, [] {
        return QStringLiteral("font-weight:bold;font-size:18px;color:%1;")
            .arg(pickerCss(OperationsThemeColors::operationsText()));
    });
    // An explicit minimum overrides the label's own hint, which is the full text width. The title
    // can then shrink to 60 pixels on a narrow host instead of pushing the currency box and
    // buttons out.
    m_title->setMinimumWidth(60);
    headerRow->addWidget(m_title, 1);
    m_currencyBox = new QComboBox(header);
    m_currencyBox->setObjectName(QStringLiteral("pickerCurrency"));
    // QComboBox::activated fires for a choice made by the user and not for setCurrentIndex, so
    // redraw can refill the box without calling setViewCurrency. The item text is the trimmed,
    // upper-case code that redraw put there.
    connect(m_currencyBox, &QComboBox::activated, this, [this](int index) {
        const QString code = m_currencyBox->itemText(index).trimmed();
        if (!code.isEmpty()) setViewCurrency(code);
    });
    headerRow->addWidget(m_currencyBox);
    m_fxChip = new QLabel(header);
    m_fxChip->setObjectName(QStringLiteral("pickerFxChip"));
    const auto chipStyle = [] {
        return QStringLiteral("border:1px solid %1;border-radius:12px;"
                              "padding:3px 10px;color:%2;font-size:12px;")
            .arg(pickerCss(OperationsThemeColors::operationsBorder()),
                 pickerCss(OperationsThemeColors::operationsText()));
    };
    module_kit::themedSheet(m_fxChip, chipStyle);
    headerRow->addWidget(m_fxChip);
    auto *gear = new TilloraIconButton(
        QStringLiteral("settings"), QStringLiteral("Customize"), [this] { openCustomize(); },
        header);
    gear->setObjectName(QStringLiteral("pickerCustomize"));
    headerRow->addWidget(gear);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, header);
    close->setObjectName(QStringLiteral("pickerClose"));
    headerRow->addWidget(close);
    column->addWidget(header);

    // Second label for the same exchange rate text, on a line of its own below the header. On a
    // compact host redraw shows this one and hides the chip in the header; on a wide host it does
    // the reverse.
    m_fxChipLine = new QLabel(m_body);
    m_fxChipLine->setObjectName(QStringLiteral("pickerFxChipLine"));
    module_kit::themedSheet(m_fxChipLine, chipStyle);
    auto *chipLine = new QHBoxLayout;
    chipLine->setContentsMargins(16, 0, 16, 6);
    chipLine->addWidget(m_fxChipLine);
    chipLine->addStretch(1);
    column->addLayout(chipLine);

    m_refreshBar = new TilloraLoadingBar(2, std::nullopt, m_body);
    m_refreshBar->setObjectName(QStringLiteral("pickerRefreshing"));
    column->addWidget(m_refreshBar);

    m_tabs = new QTabBar(m_body);
    m_tabs->setObjectName(QStringLiteral("pickerTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(QStringLiteral("Products"));
    // Tab 1 is either the services tab or the caller's extra tab, with services taken first. The
    // pages further down are added by the same test in the same order, because redraw uses the tab
    // number as the page index.
    if (hasServiceTab())
        m_tabs->addTab(QStringLiteral("Service Items"));
    else if (hasExtraTab())
        m_tabs->addTab(m_options.extraTabLabel.trimmed());
    module_kit::themedSheet(m_tabs, [primary] {
        return QStringLiteral("QTabBar::tab{padding:8px 16px;color:%1;background:transparent;"
                              "border:none;border-bottom:2px solid transparent;font-size:14px;}"
                              "QTabBar::tab:selected{color:%2;border-bottom:2px solid %2;}")
            .arg(pickerCss(OperationsThemeColors::operationsMuted()), pickerCss(primary()));
    });
    auto *tabLine = new QWidget(m_body);
    tabLine->setObjectName(QStringLiteral("pickerTabLine"));
    // The id selector keeps the bottom border on this strip. A bare rule would also reach the
    // child widgets and draw the line under them.
    module_kit::themedSheet(tabLine, [] {
        return QStringLiteral("#pickerTabLine{border-bottom:1px solid %1;}")
            .arg(pickerCss(OperationsThemeColors::operationsBorder()));
    });
    auto *tabRow = new QHBoxLayout(tabLine);
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    column->addWidget(tabLine);
    // Connected after the tabs are added: the first addTab already changes the current tab, and
    // onTabChanged would then run before the search area and pages exist.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { onTabChanged(); });

    // Search area.
    m_searchArea = new QWidget(m_body);
    // The grid is left empty here. relayout puts the search field, note and button into it, since
    // the button's cell depends on the width.
    auto *searchGrid = new QGridLayout(m_searchArea);
    searchGrid->setContentsMargins(16, 10, 16, 6);
    searchGrid->setHorizontalSpacing(10);
    TilloraTextField::Options searchOptions;
    searchOptions.label = QStringLiteral("Search products");
    searchOptions.prefixIcon = new TilloraIcon(QStringLiteral("search"), 20, true);
    TilloraTextStyle searchStyle;
    searchStyle.size = 16;
    searchStyle.weight = 400;
    searchOptions.style = searchStyle;
    m_search = new TilloraTextField(searchOptions, m_searchArea);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    connect(m_search, &TilloraTextField::changed, this, [this] { onQueryChanged(); });
    m_noBusinessNote = new QLabel(
        QStringLiteral("Service items need a Business before they can be loaded."), m_searchArea);
    m_noBusinessNote->setObjectName(QStringLiteral("pickerNoBusinessNote"));
    m_noBusinessNote->setWordWrap(true);
    module_kit::themedSheet(m_noBusinessNote, [] {
        return QStringLiteral("color:%1;").arg(pickerCss(OperationsThemeColors::operationsMuted()));
    });
    m_registerButton = new TilloraButton(
        QStringLiteral("Register Product"), [this] { openRegisterProduct(); },
        TilloraButtonVariant::primary, QStringLiteral("add"), m_searchArea);
    m_registerButton->setObjectName(QStringLiteral("pickerRegister"));
    m_registerButton->setButtonHeight(40);
    column->addWidget(m_searchArea);

    // Pages.
    m_pages = new QStackedWidget(m_body);
    // Makes the message labels of the empty and unavailable pages. The inner lambda copies the
    // muted flag because the sheet is read again after a theme switch, long after this helper has
    // gone.
    const auto centredText = [](const QString &text, QWidget *parent, bool muted = false) {
        auto *label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        module_kit::themedSheet(label, [muted] {
            return QStringLiteral("color:%1;font-size:14px;")
                .arg(pickerCss(muted ? OperationsThemeColors::operationsMuted()
                                     : OperationsThemeColors::operationsText()));
        });
        return label;
    };
    const auto tableStyle = [primary] {
        return QStringLiteral("QTableView{background:%1;color:%2;border:none;gridline-color:%3;"
                              "selection-background-color:%4;selection-color:%2;outline:0;}"
                              "QTableView::item{border-bottom:1px solid %3;padding:0 6px;}"
                              "QTableView::item:hover{background:%5;}"
                              "QTableView::item:selected{background:%4;color:%2;}"
                              "QHeaderView::section{background:%6;color:%2;border:none;"
                              "border-bottom:1px solid %3;padding:6px;}")
            .arg(pickerCss(OperationsThemeColors::operationsSurface()),
                 pickerCss(OperationsThemeColors::operationsText()),
                 pickerCss(OperationsThemeColors::operationsBorder()),
                 pickerCss(pickerAlpha(primary(), 0.10)), pickerCss(pickerAlpha(primary(), 0.04)),
                 pickerCss(OperationsThemeColors::operationsTableHeader()));
    };
    // Gives both tables the same behaviour: read-only, one whole row selected at a time, long text
    // elided on one line. Column widths and row heights are left to rebuildColumns, which runs
    // again when the layout changes.
    const auto makeTable = [this, &tableStyle](PickerTableModel *model, const QString &name) {
        auto *view = new QTableView(m_body);
        view->setObjectName(name);
        view->setModel(model);
        module_kit::themedSheet(view, tableStyle);
        view->setShowGrid(false);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // An always visible bar keeps the viewport width constant, so the stretched name column
        // does not jump when the number of rows changes.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Needed for the entered signal that drives the hover preview; without tracking, Qt
        // reports moves only while a button is held down.
        view->setMouseTracking(true);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The hover preview's position is worked out from this 42 pixel picture size and the 64
        // pixel image column, so the three places have to change together.
        view->setIconSize(QSize(42, 42));
        return view;
    };
    PickerTableModel::Formatters formatters;
    formatters.price = [this](const QJsonValue &v) { return priceView(v); };
    formatters.quantity = [](const QJsonValue &v) { return formatQuantity(v); };
    formatters.imageUrl = [](const QJsonObject &row) { return productImageUrl(row); };
    m_productModel = new PickerTableModel(formatters, this);
    // Created even when there is no services tab, so rebuildColumns and redraw can use this model
    // without a check. Only the service page and table are conditional.
    m_serviceModel = new PickerTableModel(formatters, this);

    // redraw selects these pages by number, so the order in which they are added counts: 0
    // loading, 1 failure, 2 table, 3 empty.
    m_productPage = new QStackedWidget(m_pages);
    m_productPage->setObjectName(QStringLiteral("pickerProductPage"));
    m_productPage->addWidget(
        new TilloraLoadingPanel(QStringLiteral("Loading products..."), 160, m_productPage));
    m_productsFailure =
        new TilloraLoadFailurePanel(QStringLiteral("Could not load products"), 160, m_productPage);
    m_productsFailure->setObjectName(QStringLiteral("pickerProductsError"));
    m_productsFailure->setOnRetry([this] { loadProducts(); });
    m_productPage->addWidget(m_productsFailure);
    m_productTable = makeTable(m_productModel, QStringLiteral("pickerProductTable"));
    m_productPage->addWidget(m_productTable);
    auto *empty = new QWidget(m_productPage);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(centredText(QStringLiteral("No products found."), empty));
    // The empty page offers its own register button under the same permission that redraw applies
    // to the one in the search area.
    if (m_options.allowCreateProduct) {
        auto *registerEmpty = new TilloraButton(
            QStringLiteral("Register Product"), [this] { openRegisterProduct(); },
            TilloraButtonVariant::primary, QStringLiteral("add"), empty);
        registerEmpty->setObjectName(QStringLiteral("pickerRegisterEmpty"));
        emptyColumn->addWidget(registerEmpty, 0, Qt::AlignHCenter);
    }
    emptyColumn->addStretch(1);
    m_productPage->addWidget(empty);
    m_pages->addWidget(m_productPage);
    connect(m_productTable, &QTableView::clicked, this,
            [this](const QModelIndex &index) { onRowClicked(true, index); });
    connect(m_productTable, &QTableView::entered, this,
            [this](const QModelIndex &index) { showHoverPreview(index); });
    // The viewport is watched for the pointer leaving, which hides the hover card. Mouse events of
    // an item view arrive at its viewport, while key events arrive at the table itself, hence the
    // separate filter on the table.
    m_productTable->viewport()->installEventFilter(this);
    // From the keyboard: Down leaves the search for the rows, Enter picks the current row.
    m_productTable->installEventFilter(this);
    m_search->lineEdit()->installEventFilter(this);

    if (hasServiceTab()) {
        // Page order that redraw relies on: 0 loading, 1 no business, 2 failure, 3 table, 4 empty.
        // It differs from the product page, which has no business page, so the two sets of numbers
        // are not interchangeable.
        m_servicePage = new QStackedWidget(m_pages);
        m_servicePage->setObjectName(QStringLiteral("pickerServicePage"));
        m_servicePage->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading services..."), 160, m_servicePage));
        m_servicePage->addWidget(
            centredText(QStringLiteral("Could not resolve Business.\nServices cannot be listed."),
                        m_servicePage, true));
        m_servicesFailure = new TilloraLoadFailurePanel(QStringLiteral("Could not load services"),
                                                        160, m_servicePage);
        m_servicesFailure->setObjectName(QStringLiteral("pickerServicesError"));
        // The business may be what failed to load: then the retry starts there.
        m_servicesFailure->setOnRetry([this] {
            if (m_businessId)
                loadServices();
            else
                initServices();
        });
        m_servicePage->addWidget(m_servicesFailure);
        m_serviceTable = makeTable(m_serviceModel, QStringLiteral("pickerServiceTable"));
        m_servicePage->addWidget(m_serviceTable);
        m_servicePage->addWidget(centredText(QStringLiteral("No services found."), m_servicePage));
        m_pages->addWidget(m_servicePage);
        connect(m_serviceTable, &QTableView::clicked, this,
                [this](const QModelIndex &index) { onRowClicked(false, index); });
        m_serviceTable->installEventFilter(this);
    } else if (hasExtraTab()) {
        m_extraPage = m_options.extraTabBuilder(this);
        // A builder may return null. The blank widget keeps the page count equal to the tab count,
        // so tab 1 still has a page to show.
        if (!m_extraPage) m_extraPage = new QWidget;
        m_pages->addWidget(m_extraPage);
    }
    column->addWidget(m_pages, 1);

    // Footer.
    auto *footer = new QWidget(m_body);
    footer->setObjectName(QStringLiteral("pickerFooter"));
    module_kit::themedSheet(footer, [] {
        return QStringLiteral("#pickerFooter{border-top:1px solid %1;}")
            .arg(pickerCss(OperationsThemeColors::operationsBorder()));
    });
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 12);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline,
        QStringLiteral("close"), footer);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    cancel->setButtonHeight(40);
    footerRow->addWidget(cancel);
    footerRow->addStretch(1);
    m_refreshButton = new TilloraButton(
        QStringLiteral("Refresh"),
        [this] {
            // One button serves both tabs and refreshes just the list in view. On the extra tab
            // neither branch applies, and redraw disables the button there.
            if (currentTab() == 0)
                serverRefreshProducts();
            else if (hasServiceTab())
                serverRefreshServices();
        },
        TilloraButtonVariant::outline, QStringLiteral("refresh"), footer);
    m_refreshButton->setObjectName(QStringLiteral("pickerRefresh"));
    m_refreshButton->setButtonHeight(40);
    footerRow->addWidget(m_refreshButton);
    m_addButton = new TilloraButton(
        QStringLiteral("Add"), [this] { addSelectedItem(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"), footer);
    m_addButton->setObjectName(QStringLiteral("pickerAdd"));
    m_addButton->setButtonHeight(40);
    footerRow->addWidget(m_addButton);
    column->addWidget(footer);

    // Has to come last, because relayout and the redraw it ends in touch the search widgets,
    // tables, pages and footer buttons created above.
    relayout();
}

// Safe to repeat, since it works from the current host size and moves existing widgets instead of
// creating new ones. Columns are rebuilt before the redraw so that the models refresh with the
// final set.
void PickItemsDialog::relayout()
{
    const bool compact = isCompact();
    const QSize host = hostSize();
    const int margin = compact ? 8 : 16;
    // Fills the host less the outer margin on both sides, with a floor of 200. A host 600 high
    // gives 584 when compact (600 - 16) and 568 otherwise (600 - 32).
    m_body->setMinimumHeight(std::max(200, host.height() - margin * 2));
    m_currencyBox->setFixedWidth(compact ? 116 : 148);

    // The cast relies on build having given the search area a QGridLayout. The three widgets are
    // taken out before being placed again, so none is left in its former cell; on the first pass
    // there is nothing to remove.
    auto *grid = static_cast<QGridLayout *>(m_searchArea->layout());
    grid->removeWidget(m_search);
    grid->removeWidget(m_noBusinessNote);
    grid->removeWidget(m_registerButton);
    // The 32 is the search grid's own left and right margin of 16 each. A wide host of 684 leaves
    // 684 - 32 - 32 = 620, which still keeps the button beside the search field; at 683 it drops
    // to a full-width row below.
    const int available = host.width() - margin * 2 - 32;
    grid->addWidget(m_search, 0, 0);
    grid->addWidget(m_noBusinessNote, 1, 0);
    if (available < 620) {
        m_registerButton->setExpanded(true);
        grid->addWidget(m_registerButton, 2, 0);
    } else {
        m_registerButton->setExpanded(false);
        grid->addWidget(m_registerButton, 0, 1, Qt::AlignTop);
    }
    rebuildColumns();
    redraw();
}

// Picks the columns from the host size, the preferences, the permissions and the rows now loaded.
// Because the category column depends on the rows, the result can go stale when the lists change
// and this is not run again.
void PickItemsDialog::rebuildColumns()
{
    using C = PickerTableModel::Column;
    const bool compact = isCompact();
    QList<C> products;
    if (m_showImages) products << C::Image;
    products << C::Name;
    // A compact host gets a fixed short set with the price ahead of the stock, and the product
    // preferences for SKU, barcode, category, cost and selling price are not consulted.
    if (compact) {
        products << C::Selling;
        if (m_options.allowInventoryView) products << C::OnHand;
    } else {
        if (m_options.allowInventoryView) products << C::OnHand;
        if (m_prefs.showSku) products << C::Sku;
        if (m_prefs.showBarcode) products << C::Barcode;
        // The category column is dropped when no loaded row has a category to display, so it never
        // takes up room as a blank strip. An empty list counts as having none.
        const bool anyCategory =
            std::any_of(m_products.begin(), m_products.end(), [](const auto &r) {
                return !PickerCatalogue::displayCategory(r).isEmpty();
            });
        if (m_prefs.showCategory && anyCategory) products << C::Category;
        // Cost needs both the user's preference and the permission from the options; the
        // preference alone must not reveal it.
        if (m_prefs.showCost && m_options.allowCostView) products << C::Cost;
        if (m_prefs.showSelling) products << C::Selling;
    }
    m_productModel->setColumns(products);

    QList<C> services{C::ServiceName};
    if (!compact) {
        if (m_prefs.showSku) services << C::Code;
        const bool anyCategory =
            std::any_of(m_services.begin(), m_services.end(), [](const auto &r) {
                return !PickerCatalogue::displayCategory(r).isEmpty();
            });
        if (m_prefs.showCategory && anyCategory) services << C::Category;
    }
    // Unlike the product price, which a compact host shows regardless, the service price follows
    // the selling preference at both sizes.
    if (m_prefs.showSelling) services << C::BasePrice;
    m_serviceModel->setColumns(services);

    QFont cell = font();
    cell.setPixelSize(int(m_prefs.fontSize));
    QFont heading = cell;
    heading.setWeight(QFont::DemiBold);
    m_productModel->setFonts(cell, heading);
    m_serviceModel->setFonts(cell, heading);
    int rowHeight = int(m_prefs.rowHeight);
    // Leaves room for the 42 pixel picture plus 4: a preferred height of 36 becomes 46 while
    // images are on, and 60 stays 60. The service rows get the same height, though they have no
    // image column.
    if (m_showImages && rowHeight < 46) rowHeight = 46;
    for (QTableView *view : {m_productTable, m_serviceTable}) {
        // The service table exists only when there is a services tab.
        if (!view) continue;
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        view->horizontalHeader()->setFont(heading);
        auto *head = view->horizontalHeader();
        head->setMinimumSectionSize(40);
        // The cast holds because makeTable accepts nothing but a PickerTableModel. Columns are
        // read back from the model so that the section numbers match what was just set.
        const auto *model = static_cast<PickerTableModel *>(view->model());
        for (int i = 0; i < model->columns().size(); ++i) {
            const C c = model->columns().at(i);
            if (c == C::Image) {
                head->setSectionResizeMode(i, QHeaderView::Fixed);
                // 64 pixels leave 11 on either side of the 42 pixel picture, the offset that
                // showHoverPreview adds to find its left edge.
                view->setColumnWidth(i, 64);
            } else if (c == C::Name || c == C::ServiceName) {
                // The name takes the room the figures leave, narrow or wide: a fixed name
                // column beside a price stretched to the edge cut "Battery Pack Family" and
                // "Battery Pack Value" to one "Battery Pa..." on a narrow till.
                head->setSectionResizeMode(i, QHeaderView::Stretch);
            } else {
                head->setSectionResizeMode(i, QHeaderView::ResizeToContents);
            }
        }
        // With the last section stretched as well, the final figure column would compete with the
        // name for the spare width.
        head->setStretchLastSection(false);
    }
}

// Brings the widgets in line with the dialog's state without loading anything, so it can be called
// after any change of state. It tests the tab number together with the kind of tab, since tab 1
// means different things in different set-ups.
void PickItemsDialog::redraw()
{
    const bool extra = hasExtraTab() && currentTab() == 1;
    const bool serviceTab = hasServiceTab() && currentTab() == 1;

    // Header.
    m_currencyBox->blockSignals(true);
    m_currencyBox->clear();
    for (const QString &code : std::as_const(m_currencyCodes))
        m_currencyBox->addItem(code.trimmed().toUpper());
    // indexOf gives -1 when the view currency is not in the list, and max turns that into the
    // first entry instead of an empty box.
    m_currencyBox->setCurrentIndex(std::max(0, int(m_currencyCodes.indexOf(m_viewCurrency))));
    m_currencyBox->blockSignals(false);
    const QString chip = fxChipText();
    const bool compact = isCompact();
    m_fxChip->setText(chip);
    m_fxChipLine->setText(chip);
    m_fxChip->setVisible(!chip.isEmpty() && !compact);
    m_fxChipLine->setVisible(!chip.isEmpty() && compact);
    m_refreshBar->setVisible(isRefreshing());

    // Search area.
    m_searchArea->setVisible(!extra);
    m_search->setLabel(serviceTab ? QStringLiteral("Search services")
                                  : QStringLiteral("Search products"));
    m_noBusinessNote->setVisible(serviceTab && !m_businessId);
    m_registerButton->setVisible(m_options.allowCreateProduct && currentTab() == 0);

    // Pages.
    m_pages->setCurrentIndex(std::min(currentTab(), m_pages->count() - 1));
    // Loading is tested first, so a retry shows the loading panel even if an earlier error or
    // older rows are still held. The error comes next and hides any rows; the table or the empty
    // page is chosen last.
    if (m_loadingProducts) {
        m_productPage->setCurrentIndex(0);
    } else if (m_productsError) {
        m_productsFailure->setMessage(*m_productsError);
        m_productPage->setCurrentIndex(1);
    } else {
        m_productPage->setCurrentIndex(m_products.isEmpty() ? 3 : 2);
    }
    // Same order as for products, with one more case. The error is tested before the missing
    // business because a failed business load leaves both set, and the failure page is the one
    // with a retry button.
    if (m_servicePage) {
        if (m_loadingServices)
            m_servicePage->setCurrentIndex(0);
        else if (m_servicesError) {
            m_servicesFailure->setMessage(*m_servicesError);
            m_servicePage->setCurrentIndex(2);
        } else if (!m_businessId)
            m_servicePage->setCurrentIndex(1);
        else
            m_servicePage->setCurrentIndex(m_services.isEmpty() ? 4 : 3);
    }

    // Footer.
    m_refreshButton->setEnabled(!extra);
    m_addButton->setLabel(m_adding ? QStringLiteral("Adding...") : QStringLiteral("Add"));
    // The selection that counts is the one of the tab in view, so a product chosen earlier does
    // not enable Add on the services tab. On the extra tab this comes out false.
    const bool selection = currentTab() == 0 ? m_selectedProduct.has_value()
                                             : (serviceTab && m_selectedService.has_value());
    // Staying disabled while an add is running keeps a second click from starting the same add
    // again.
    m_addButton->setEnabled(!m_adding && !extra && selection);
    m_productModel->refresh();
    m_serviceModel->refresh();
    // Sent last, so listeners find the widgets and models already up to date.
    Q_EMIT stateChanged();
}

// ---- Image previews -------------------------------------------------------------------------

void PickItemsDialog::showHoverPreview(const QModelIndex &index)
{
    // The index is checked before its column is looked up. value() also tolerates a column number
    // outside the current list, which at() would not.
    const bool onImage = index.isValid() && m_productModel->columns().value(index.column()) ==
                                                PickerTableModel::Column::Image;
    if (!onImage) {
        hideHoverPreview();
        return;
    }
    // The entered signal can come again for the same row; keeping the card avoids rebuilding it
    // and asking for the picture once more.
    if (m_hoverCard && m_hoverRow == index.row()) return;
    hideHoverPreview();
    // Reads the list by table row, so the model has to hold the same rows in the same order as
    // m_products.
    const QJsonObject row = m_products.value(index.row());
    const QString url = productImageUrl(row);
    if (url.isEmpty()) return;
    // The card is a child of the top-level window and not of the table, which would clip it at the
    // table's edge. Positions are therefore mapped into window coordinates.
    QWidget *top = window();
    const QRect cell = m_productTable->visualRect(index);
    const QPoint at = m_productTable->viewport()->mapTo(top, cell.topLeft() + QPoint(11, 0));
    const QSize screen = top->size();
    // The card goes 10 pixels right of the picture if it fits. In a window 800 wide, a picture at
    // x 100 puts it at 152, ending at 390. At x 560 it would end at 612 + 238 = 850, past the
    // limit of 788, so it moves to the left side: 560 - 238 - 10 = 312.
    double left = at.x() + 42 + 10;
    if (left + kPreviewWidth > screen.width() - 12)
        left =
            clampPreviewPosition(at.x() - kPreviewWidth - 10, screen.width() - kPreviewWidth - 12);
    // Starts 18 pixels above the cell, with the lowest position that still fits as the limit: in a
    // window 600 high that is 600 - 236 - 12 = 352.
    const double topY = clampPreviewPosition(at.y() - 18, screen.height() - kPreviewReserved - 12);
    QString name = lenient::toTrimmedString(row.value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("Product");
    QWidget *card = previewCard(top, url, name, priceView(row.value(QStringLiteral("selling_raw"))),
                                kPreviewWidth, kPreviewImageHeight);
    // Without this, a card under the pointer would take the mouse events, the table's viewport
    // would get a Leave, and the card would be hidden and shown again in a loop.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->move(int(left), int(topY));
    card->show();
    card->raise();
    m_hoverCard = card;
    m_hoverRow = index.row();
}

// Returning true swallows a key that was handled here, so the search field or table does not act
// on it too. Everything else goes on to the base class, whose own filtering must keep working.
bool PickItemsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Leave && m_productTable && watched == m_productTable->viewport())
        hideHoverPreview();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool products = currentTab() == 0;
        QTableView *table = products ? m_productTable : m_serviceTable;
        const int rows = products ? int(m_products.size()) : int(m_services.size());
        // Down moves on only if the table is the visible page and has rows, so focus cannot land
        // in a table hidden behind the loading, error or empty page.
        if (m_search && watched == m_search->lineEdit() && key == Qt::Key_Down && table &&
            table->isVisible() && rows > 0) {
            table->setFocus(Qt::TabFocusReason);
            table->selectRow(0);
            // Enter reads the current index and not the selection, so the first cell is made
            // current along with selecting the row.
            table->setCurrentIndex(table->model()->index(0, 0));
            return true;
        }
        if (table && watched == table) {
            const QModelIndex current = table->currentIndex();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
                if (products)
                    pickProductRow(current.row());
                else
                    pickServiceRow(current.row());
                return true;
            }
            // An invalid index has row -1, so this covers the first row as well as a table with no
            // current row. From lower rows, Up is left to the table.
            if (key == Qt::Key_Up && current.row() <= 0 && m_search) {
                m_search->lineEdit()->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return TilloraDialogShell::eventFilter(watched, event);
}

// Can be called with no card open. Deletion is deferred because this runs inside event and signal
// handling, and the row is reset to -1, which matches no table row, so the next hover builds a new
// card.
void PickItemsDialog::hideHoverPreview()
{
    if (m_hoverCard) m_hoverCard->deleteLater();
    m_hoverCard = nullptr;
    m_hoverRow = -1;
}

// Opens the larger picture in a dialog of its own. Rows without a picture address open nothing,
// and the hover card is removed first so it does not stay on top of the dialog.
void PickItemsDialog::openImagePreview(const QJsonObject &row)
{
    const QString url = productImageUrl(row);
    if (url.isEmpty()) return;
    hideHoverPreview();
    QString name = lenient::toTrimmedString(row.value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("Product");
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("pickerImagePreview"));
    // The shell's own card and shadow are made transparent, leaving the preview card as the only
    // visible surface.
    dialog->setCardColor(Qt::transparent);
    dialog->setCardShadow(Qt::transparent, {}, 0);
    // A host 360 wide gives 360 - 32 = 328, keeping 16 pixels free on each side; from 380 upwards
    // the width is 340.
    const int width = hostSize().width() < 380 ? hostSize().width() - 32 : 340;
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewCard(dialog->card(), url, name,
                                  priceView(row.value(QStringLiteral("selling_raw"))), width, 250));
    awaitDialog(dialog);
}

} // namespace mirvanto
