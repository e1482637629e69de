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
#include "features/admin/sales/picker/picker_table_model.h"
#include "features/admin/sales/picker/register_product_dialog.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

constexpr int kCapWithImages = 80;
constexpr int kCapWithoutImages = 160;
constexpr int kPreviewWidth = 238;
constexpr int kPreviewReserved = 236;
constexpr int kPreviewImageHeight = 162;

QString pickerCss(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}

QColor pickerAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

std::optional<qint64> intOrNull(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = lenient::textForm(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<qint64> positive(std::optional<qint64> v)
{
    return v && *v > 0 ? v : std::nullopt;
}

std::optional<double> toNum(const QJsonValue &v)
{
    if (v.isDouble()) return v.toDouble();
    if (!v.isString()) return std::nullopt;
    return lenient::toDoubleOrNull(v);
}

// The picture card beside a hovered thumbnail and in the preview dialog.
QWidget *previewCard(QWidget *parent, const QString &url, const QString &name, const QString &price,
                     int width, int imageHeight)
{
    const TilloraTheme &theme = ThemeController::theme();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("pickerPreviewCard"));
    card->setFixedWidth(width);
    module_kit::styleBox(card, 10, {}, {});
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 10);
    auto *picture = new QLabel(card);
    picture->setFixedSize(width, imageHeight);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background:#f3f3f3;border-top-left-radius:10px;"
                                          "border-top-right-radius:10px;"));
    const QSize box(width, imageHeight);
    const auto show = [picture, box](const QImage &image) {
        if (image.isNull()) {
            picture->setText(QStringLiteral("No image"));
            return;
        }
        picture->setPixmap(
            QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    };
    const QImage cached = ImageCache::instance().cached(QUrl(url));
    if (!cached.isNull())
        show(cached);
    else
        ImageCache::instance().fetch(QUrl(url), {}, picture, show);
    layout->addWidget(picture);
    auto *title = new QLabel(name, card);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:14px;color:%1;padding:0 10px;")
                             .arg(pickerCss(OperationsThemeColors::operationsText())));
    layout->addWidget(title);
    auto *priceLabel = new QLabel(price, card);
    priceLabel->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13px;color:%1;"
                                             "padding:0 10px;")
                                  .arg(pickerCss(theme.scheme.primary)));
    layout->addWidget(priceLabel);
    return card;
}

} // namespace

PickItemsDialog::PickItemsDialog(QWidget *context, PickItemsOptions options)
    : TilloraDialogShell(context)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("pickItemsDialog"));
    setDismissible(true);
    setFillWidth(true);
    setCardRadius(8);
    setMaximumCardSize([](const QSize &window) {
        const int margin = window.width() < kCompactWidth ? 8 : 16;
        return window - QSize(margin * 2, margin * 2);
    });

    // Opening, in order: preferences, codes, rate, listeners, loads.
    m_prefs = PickerTablePrefs::load(m_options.allowCostView);
    m_currencyCodes = TilloraCurrencyState::normalizeCodes(
        QStringList{m_options.backendPriceBase, m_options.currency});
    m_viewCurrency = normalizeViewCurrency(m_options.currency);
    if (m_viewCurrency == m_options.currency.trimmed().toUpper() && m_options.fxRate)
        m_fxRate = Decimal::fromDouble(*m_options.fxRate);
    if (m_fxRate && m_fxRate->isPositive())
        m_fxCurrency = m_viewCurrency;
    else
        m_fxRate.reset();
    m_autoDisplayCurrency = m_options.allowAutoDisplayCurrency;

    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    m_searchDebounce.setObjectName(QStringLiteral("pickerSearchDebounce"));
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        if (currentTab() == 0)
            serverRefreshProducts();
        else if (hasServiceTab())
            serverRefreshServices();
    });

    build();
    if (m_autoDisplayCurrency)
        connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this, [this] {
            if (!m_autoDisplayCurrency) return;
            const QString code = TilloraCurrencyState::resolve(m_currencyCodes, m_options.currency);
            if (code == m_viewCurrency) return;
            m_viewCurrency = code;
            clearRate();
            redraw();
            loadFxIfNeeded();
        });
    connect(this, &TilloraDialogShell::hostResized, this, [this] { relayout(); });

    // A scanner types into the search field: the code stays there and its product is picked.
    // Spaces are collected too, so words typed quickly are a search and never a code.
    TilloraKeyboardWedge::Settings scan;
    scan.minUnit = 32;
    scan.consumeKeys = false;
    scan.repairSpill = true;
    scan.spillExclude = m_search;
    m_scanner = new TilloraKeyboardWedge(this, scan, this);
    connect(m_scanner, &TilloraKeyboardWedge::scanned, this, &PickItemsDialog::onScanned);

    loadCurrencySettings();
    loadProductImageSetting();
    if (m_options.allowAutoDisplayCurrency) loadFxIfNeeded();
    loadProducts();
    if (hasServiceTab()) initServices();
    redraw();
}

PickItemsDialog::~PickItemsDialog()
{
    hideHoverPreview();
}

void PickItemsDialog::done(int result)
{
    m_searchDebounce.stop();
    hideHoverPreview();
    TilloraDialogShell::done(result);
}

void PickItemsDialog::finishWith(const QJsonObject &record)
{
    m_result = record;
    accept();
}

// ---- Tabs -----------------------------------------------------------------------------------

bool PickItemsDialog::hasExtraTab() const
{
    return m_options.productsOnly && m_options.extraTabBuilder &&
           !m_options.extraTabLabel.trimmed().isEmpty();
}

bool PickItemsDialog::hasServiceTab() const
{
    return !m_options.productsOnly;
}

int PickItemsDialog::tabCount() const
{
    return (hasExtraTab() || hasServiceTab()) ? 2 : 1;
}

int PickItemsDialog::currentTab() const
{
    return m_tabs ? m_tabs->currentIndex() : 0;
}

void PickItemsDialog::setCurrentTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

bool PickItemsDialog::isCompact() const
{
    return hostSize().width() < kCompactWidth;
}

QString PickItemsDialog::searchText() const
{
    return m_search->text();
}

void PickItemsDialog::setSearchText(const QString &text)
{
    m_search->setText(text);
    onQueryChanged();
}

// ---- Layout ---------------------------------------------------------------------------------

void PickItemsDialog::build()
{
    const TilloraTheme &theme = ThemeController::theme();
    const QColor text = OperationsThemeColors::operationsText();
    const QColor muted = OperationsThemeColors::operationsMuted();
    const QColor surface = OperationsThemeColors::operationsSurface();
    const QColor border = OperationsThemeColors::operationsBorder();
    setCardColor(surface);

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
    m_title->setStyleSheet(
        QStringLiteral("font-weight:bold;font-size:18px;color:%1;").arg(pickerCss(text)));
    m_title->setMinimumWidth(60);
    headerRow->addWidget(m_title, 1);
    m_currencyBox = new QComboBox(header);
    m_currencyBox->setObjectName(QStringLiteral("pickerCurrency"));
    connect(m_currencyBox, &QComboBox::activated, this, [this](int index) {
        const QString code = m_currencyBox->itemText(index).trimmed();
        if (!code.isEmpty()) setViewCurrency(code);
    });
    headerRow->addWidget(m_currencyBox);
    m_fxChip = new QLabel(header);
    m_fxChip->setObjectName(QStringLiteral("pickerFxChip"));
    const QString chipStyle = QStringLiteral("border:1px solid %1;border-radius:12px;"
                                             "padding:3px 10px;color:%2;font-size:12px;")
                                  .arg(pickerCss(border), pickerCss(text));
    m_fxChip->setStyleSheet(chipStyle);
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

    m_fxChipLine = new QLabel(m_body);
    m_fxChipLine->setObjectName(QStringLiteral("pickerFxChipLine"));
    m_fxChipLine->setStyleSheet(chipStyle);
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
    if (hasServiceTab())
        m_tabs->addTab(QStringLiteral("Service Items"));
    else if (hasExtraTab())
        m_tabs->addTab(m_options.extraTabLabel.trimmed());
    m_tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab{padding:8px 16px;color:%1;background:transparent;"
                       "border:none;border-bottom:2px solid transparent;font-size:14px;}"
                       "QTabBar::tab:selected{color:%2;border-bottom:2px solid %2;}")
            .arg(pickerCss(muted), pickerCss(theme.scheme.primary)));
    auto *tabLine = new QWidget(m_body);
    tabLine->setObjectName(QStringLiteral("pickerTabLine"));
    tabLine->setStyleSheet(
        QStringLiteral("#pickerTabLine{border-bottom:1px solid %1;}").arg(pickerCss(border)));
    auto *tabRow = new QHBoxLayout(tabLine);
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    column->addWidget(tabLine);
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { onTabChanged(); });

    // Search area.
    m_searchArea = new QWidget(m_body);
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
    m_noBusinessNote->setStyleSheet(QStringLiteral("color:%1;").arg(pickerCss(muted)));
    m_registerButton = new TilloraButton(
        QStringLiteral("Register Product"), [this] { openRegisterProduct(); },
        TilloraButtonVariant::primary, QStringLiteral("add"), m_searchArea);
    m_registerButton->setObjectName(QStringLiteral("pickerRegister"));
    m_registerButton->setButtonHeight(40);
    column->addWidget(m_searchArea);

    // Pages.
    m_pages = new QStackedWidget(m_body);
    const auto centredText = [](const QString &text, const QColor &color, QWidget *parent) {
        auto *label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(pickerCss(color)));
        return label;
    };
    const QString tableStyle =
        QStringLiteral("QTableView{background:%1;color:%2;border:none;gridline-color:%3;"
                       "selection-background-color:%4;selection-color:%2;outline:0;}"
                       "QTableView::item{border-bottom:1px solid %3;padding:0 6px;}"
                       "QTableView::item:hover{background:%5;}"
                       "QTableView::item:selected{background:%4;color:%2;}"
                       "QHeaderView::section{background:%6;color:%2;border:none;"
                       "border-bottom:1px solid %3;padding:6px;}")
            .arg(pickerCss(surface), pickerCss(text), pickerCss(border),
                 pickerCss(pickerAlpha(theme.scheme.primary, 0.10)),
                 pickerCss(pickerAlpha(theme.scheme.primary, 0.04)),
                 pickerCss(OperationsThemeColors::operationsTableHeader()));
    const auto makeTable = [this, &tableStyle](PickerTableModel *model, const QString &name) {
        auto *view = new QTableView(m_body);
        view->setObjectName(name);
        view->setModel(model);
        view->setStyleSheet(tableStyle);
        view->setShowGrid(false);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setMouseTracking(true);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        view->setIconSize(QSize(42, 42));
        return view;
    };
    PickerTableModel::Formatters formatters;
    formatters.price = [this](const QJsonValue &v) { return priceView(v); };
    formatters.quantity = [](const QJsonValue &v) { return formatQuantity(v); };
    formatters.imageUrl = [](const QJsonObject &row) { return productImageUrl(row); };
    m_productModel = new PickerTableModel(formatters, this);
    m_serviceModel = new PickerTableModel(formatters, this);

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
    emptyColumn->addWidget(centredText(QStringLiteral("No products found."), text, empty));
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
    m_productTable->viewport()->installEventFilter(this);

    if (hasServiceTab()) {
        m_servicePage = new QStackedWidget(m_pages);
        m_servicePage->setObjectName(QStringLiteral("pickerServicePage"));
        m_servicePage->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading services..."), 160, m_servicePage));
        m_servicePage->addWidget(
            centredText(QStringLiteral("Could not resolve Business.\nServices cannot be listed."),
                        muted, m_servicePage));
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
        m_servicePage->addWidget(
            centredText(QStringLiteral("No services found."), text, m_servicePage));
        m_pages->addWidget(m_servicePage);
        connect(m_serviceTable, &QTableView::clicked, this,
                [this](const QModelIndex &index) { onRowClicked(false, index); });
    } else if (hasExtraTab()) {
        m_extraPage = m_options.extraTabBuilder(this);
        if (!m_extraPage) m_extraPage = new QWidget;
        m_pages->addWidget(m_extraPage);
    }
    column->addWidget(m_pages, 1);

    // Footer.
    auto *footer = new QWidget(m_body);
    footer->setObjectName(QStringLiteral("pickerFooter"));
    footer->setStyleSheet(
        QStringLiteral("#pickerFooter{border-top:1px solid %1;}").arg(pickerCss(border)));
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

    relayout();
}

void PickItemsDialog::relayout()
{
    const bool compact = isCompact();
    const QSize host = hostSize();
    const int margin = compact ? 8 : 16;
    m_body->setMinimumHeight(std::max(200, host.height() - margin * 2));
    m_currencyBox->setFixedWidth(compact ? 116 : 148);

    auto *grid = static_cast<QGridLayout *>(m_searchArea->layout());
    grid->removeWidget(m_search);
    grid->removeWidget(m_noBusinessNote);
    grid->removeWidget(m_registerButton);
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

void PickItemsDialog::rebuildColumns()
{
    using C = PickerTableModel::Column;
    const bool compact = isCompact();
    QList<C> products;
    if (m_showImages) products << C::Image;
    products << C::Name;
    if (compact) {
        products << C::Selling;
        if (m_options.allowInventoryView) products << C::OnHand;
    } else {
        if (m_options.allowInventoryView) products << C::OnHand;
        if (m_prefs.showSku) products << C::Sku;
        if (m_prefs.showBarcode) products << C::Barcode;
        const bool anyCategory =
            std::any_of(m_products.begin(), m_products.end(), [](const auto &r) {
                return !PickerCatalogue::displayCategory(r).isEmpty();
            });
        if (m_prefs.showCategory && anyCategory) products << C::Category;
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
    if (m_prefs.showSelling) services << C::BasePrice;
    m_serviceModel->setColumns(services);

    QFont cell = font();
    cell.setPixelSize(int(m_prefs.fontSize));
    QFont heading = cell;
    heading.setWeight(QFont::DemiBold);
    m_productModel->setFonts(cell, heading);
    m_serviceModel->setFonts(cell, heading);
    int rowHeight = int(m_prefs.rowHeight);
    if (m_showImages && rowHeight < 46) rowHeight = 46;
    for (QTableView *view : {m_productTable, m_serviceTable}) {
        if (!view) continue;
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        view->horizontalHeader()->setFont(heading);
        auto *head = view->horizontalHeader();
        head->setMinimumSectionSize(40);
        const auto *model = static_cast<PickerTableModel *>(view->model());
        for (int i = 0; i < model->columns().size(); ++i) {
            const C c = model->columns().at(i);
            if (c == C::Image) {
                head->setSectionResizeMode(i, QHeaderView::Fixed);
                view->setColumnWidth(i, 64);
            } else if (c == C::Name || c == C::ServiceName) {
                if (compact) {
                    head->setSectionResizeMode(i, QHeaderView::Fixed);
                    view->setColumnWidth(i, c == C::ServiceName ? 170 : (m_showImages ? 118 : 140));
                } else {
                    head->setSectionResizeMode(i, QHeaderView::Stretch);
                }
            } else {
                head->setSectionResizeMode(i, QHeaderView::ResizeToContents);
            }
        }
        if (compact) head->setStretchLastSection(true);
    }
}

void PickItemsDialog::redraw()
{
    const bool extra = hasExtraTab() && currentTab() == 1;
    const bool serviceTab = hasServiceTab() && currentTab() == 1;

    // Header.
    m_currencyBox->blockSignals(true);
    m_currencyBox->clear();
    for (const QString &code : std::as_const(m_currencyCodes))
        m_currencyBox->addItem(code.trimmed().toUpper());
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
    if (m_loadingProducts) {
        m_productPage->setCurrentIndex(0);
    } else if (m_productsError) {
        m_productsFailure->setMessage(*m_productsError);
        m_productPage->setCurrentIndex(1);
    } else {
        m_productPage->setCurrentIndex(m_products.isEmpty() ? 3 : 2);
    }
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
    const bool selection = currentTab() == 0 ? m_selectedProduct.has_value()
                                             : (serviceTab && m_selectedService.has_value());
    m_addButton->setEnabled(!m_adding && !extra && selection);
    m_productModel->refresh();
    m_serviceModel->refresh();
    Q_EMIT stateChanged();
}

// ---- Filters and search ---------------------------------------------------------------------

void PickItemsDialog::applyLocalFilterProducts()
{
    const int cap = m_showImages ? kCapWithImages : kCapWithoutImages;
    QList<QJsonObject> shown;
    if (searchText().trimmed().isEmpty()) {
        // No query: the first rows, without indexing what the user has not searched yet.
        shown = m_allProducts.mid(0, cap);
    } else {
        if (m_productIndexStale) {
            m_productIndex.setRows(m_allProducts);
            m_productIndexStale = false;
        }
        const QList<int> hits = m_productIndex.filter(searchText(), cap);
        shown.reserve(hits.size());
        for (int i : hits)
            shown.push_back(m_allProducts.at(i));
    }
    m_products = std::move(shown);
    m_productModel->setRows(m_products);
    if (m_selectedProduct) {
        const QJsonValue id = m_selectedProduct->value(QStringLiteral("product_id"));
        for (int r = 0; r < m_products.size(); ++r)
            if (m_products.at(r).value(QStringLiteral("product_id")) == id)
                m_productTable->selectRow(r);
    }
    rebuildColumns();
    redraw();
}

void PickItemsDialog::applyLocalFilterServices()
{
    const QList<int> hits = m_serviceIndex.filter(searchText());
    QList<QJsonObject> shown;
    shown.reserve(hits.size());
    for (int i : hits)
        shown.push_back(m_allServices.at(i));
    m_services = std::move(shown);
    m_serviceModel->setRows(m_services);
    rebuildColumns();
    redraw();
}

void PickItemsDialog::onQueryChanged()
{
    if (hasExtraTab() && currentTab() == 1) {
        redraw();
        return;
    }
    if (currentTab() == 0)
        applyLocalFilterProducts();
    else if (hasServiceTab())
        applyLocalFilterServices();
    m_searchDebounce.start();
}

void PickItemsDialog::onTabChanged()
{
    hideHoverPreview();
    redraw();
    if (hasExtraTab() && currentTab() == 1) {
        m_searchDebounce.stop();
        return;
    }
    onQueryChanged();
}

QCoro::Task<> PickItemsDialog::serverRefreshProducts()
{
    QPointer self(this);
    const int ticket = m_productSearches.next();
    ++m_refreshingProducts;
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    try {
        const auto rows = co_await PickerCatalogue::fetchProducts(
            m_options.includeAllProducts, m_options.warehouseId, false, query);
        if (self && m_productSearches.isCurrent(ticket)) {
            m_allProducts = PickerCatalogue::mergeProductRows(m_allProducts, rows);
            m_productIndexStale = true;
            applyLocalFilterProducts();
        }
    } catch (...) {
    }
    if (!self) co_return;
    --m_refreshingProducts;
    redraw();
}

QCoro::Task<> PickItemsDialog::serverRefreshServices()
{
    if (!m_businessId) co_return;
    QPointer self(this);
    const int ticket = m_serviceSearches.next();
    ++m_refreshingServices;
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    try {
        const auto rows = co_await PickerCatalogue::fetchServices(*m_businessId, query);
        if (self && m_serviceSearches.isCurrent(ticket)) {
            m_allServices = rows;
            m_serviceIndex.setRows(m_allServices);
            applyLocalFilterServices();
        }
    } catch (...) {
    }
    if (!self) co_return;
    --m_refreshingServices;
    redraw();
}

// ---- Loads ----------------------------------------------------------------------------------

QCoro::Task<> PickItemsDialog::loadProducts()
{
    QPointer self(this);
    m_loadingProducts = true;
    m_productsError.reset();
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    const QList<QJsonObject> cached =
        SalesOfflineStore::loadProducts(m_options.includeAllProducts, q, m_options.warehouseId);
    if (!cached.isEmpty()) {
        m_allProducts = cached;
        m_productIndexStale = true;
        m_loadingProducts = false;
        applyLocalFilterProducts();
        // Indexed once the table has painted, so the first keystroke is as quick as the next.
        QTimer::singleShot(30, this, [this] {
            if (m_productIndexStale) m_productIndex.setRows(m_allProducts);
            m_productIndexStale = false;
        });
        serverRefreshProducts();
        co_return;
    }
    const int ticket = m_productSearches.next();
    try {
        const auto rows = co_await PickerCatalogue::fetchProducts(
            m_options.includeAllProducts, m_options.warehouseId, false, query);
        if (!self) co_return;
        if (m_productSearches.isCurrent(ticket) || m_allProducts.isEmpty()) {
            m_allProducts = PickerCatalogue::mergeProductRows(m_allProducts, rows);
            m_productIndexStale = true;
        }
    } catch (const std::exception &e) {
        if (!self) co_return;
        m_productsError = tilloraErrorMessage(e, QStringLiteral("Unable to load products."));
    }
    m_loadingProducts = false;
    applyLocalFilterProducts();
}

QCoro::Task<> PickItemsDialog::initServices()
{
    QPointer self(this);
    m_loadingServices = true;
    m_servicesError.reset();
    redraw();
    try {
        std::optional<qint64> business = positive(m_options.businessId);
        if (!business) business = co_await resolveBusinessIdFromContext();
        if (!self) co_return;
        m_businessId = business;
        if (m_businessId) co_await loadServices();
    } catch (const std::exception &e) {
        if (!self) co_return;
        m_servicesError = tilloraErrorMessage(e, QStringLiteral("Unable to load services."));
    }
    if (!self) co_return;
    m_loadingServices = false;
    redraw();
}

QCoro::Task<> PickItemsDialog::loadServices()
{
    if (!m_businessId) co_return;
    QPointer self(this);
    m_loadingServices = true;
    m_servicesError.reset();
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    const int ticket = m_serviceSearches.next();
    try {
        const auto rows = co_await PickerCatalogue::fetchServices(*m_businessId, query);
        if (!self) co_return;
        if (m_serviceSearches.isCurrent(ticket)) {
            m_allServices = rows;
            m_serviceIndex.setRows(m_allServices);
        }
    } catch (const std::exception &e) {
        if (!self) co_return;
        m_servicesError = tilloraErrorMessage(e, QStringLiteral("Unable to load services."));
    }
    m_loadingServices = false;
    applyLocalFilterServices();
}

QCoro::Task<std::optional<qint64>> PickItemsDialog::resolveBusinessIdFromWarehouse(qint64 id)
{
    if (id <= 0) co_return std::nullopt;
    const QString path = QStringLiteral("%1/").arg(id);
    // The newer address, then the older one where the server has no such route; unreachable,
    // the warehouse the device keeps. Any other failure is the server's answer, and is said.
    std::optional<QJsonObject> body;
    std::exception_ptr failure;
    for (const QString &prefix :
         {QStringLiteral("inventory/warehouses/"), QStringLiteral("warehouses/")}) {
        try {
            const HttpResponse reply =
                co_await SalesServiceApi::scopedClient(prefix).get(path, QUrlQuery());
            body = reply.json().toObject();
            failure = nullptr;
            break;
        } catch (const HttpFailure &error) {
            failure = std::current_exception();
            if (!SalesServiceApi::isUnknownAddress(error)) break;
        }
    }
    if (body) {
        QJsonValue business = body->value(QStringLiteral("business"));
        if (business.isObject()) business = business.toObject().value(QStringLiteral("id"));
        co_return positive(intOrNull(business));
    }
    if (failure && !SalesOfflineStore::isNetworkError(failure)) {
        try {
            std::rethrow_exception(failure);
        } catch (const HttpFailure &error) {
            // Neither address knows the warehouse: the business comes from elsewhere.
            if (SalesServiceApi::isUnknownAddress(error)) co_return std::nullopt;
            throw;
        }
    }
    const auto cached = SalesOfflineStore::loadWarehouse(id);
    if (!cached) co_return std::nullopt;
    const QJsonValue business = cached->value(QStringLiteral("business"));
    if (business.isObject()) co_return intOrNull(business.toObject().value(QStringLiteral("id")));
    co_return positive(intOrNull(business));
}

QCoro::Task<std::optional<qint64>> PickItemsDialog::resolveBusinessIdFromContext()
{
    if (m_options.warehouseId) {
        if (const auto id =
                positive(co_await resolveBusinessIdFromWarehouse(*m_options.warehouseId)))
            co_return id;
    }
    std::optional<QJsonObject> settings;
    try {
        const HttpResponse reply =
            co_await SalesServiceApi::scopedClient(QStringLiteral("business-settings/"))
                .get(QStringLiteral("me/"), QUrlQuery());
        settings = reply.json().toObject();
        if (!settings->isEmpty()) SalesOfflineStore::cacheBusinessSettings(settings);
    } catch (...) {
        settings.reset();
    }
    if (!settings) settings = SalesOfflineStore::loadBusinessSettings();
    if (settings) {
        QJsonValue business = settings->value(QStringLiteral("business"));
        if (business.isObject()) business = business.toObject().value(QStringLiteral("id"));
        if (const auto id = positive(intOrNull(business))) co_return id;
    }
    const HttpHeaders &headers = ApiClient::client().headers();
    for (const char *name : {"X-Business-Id", "X-Business", "business"}) {
        if (const auto value = findHeader(headers, QLatin1String(name))) {
            if (const auto id = positive(intOrNull(QJsonValue(*value)))) co_return id;
            break;
        }
    }
    if (const auto id = positive(PreferencesStore::getInt(QStringLiteral("business_id"))))
        co_return id;
    if (const auto text = PreferencesStore::getString(QStringLiteral("business_id")))
        if (const auto id = positive(intOrNull(QJsonValue(*text)))) co_return id;
    if (const auto json = PreferencesStore::getString(QStringLiteral("business_json"));
        json && !json->trimmed().isEmpty()) {
        try {
            const auto decoded = json_text::parse(json->toUtf8());
            if (decoded && decoded->isObject())
                if (const auto id =
                        positive(intOrNull(decoded->toObject().value(QStringLiteral("id")))))
                    co_return id;
        } catch (...) {
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> PickItemsDialog::loadProductImageSetting()
{
    QPointer self(this);
    bool on = false;
    try {
        const HttpResponse reply =
            co_await SalesServiceApi::scopedClient(QStringLiteral("business-settings/"))
                .get(QStringLiteral("me/"), QUrlQuery());
        const QJsonValue body = reply.json();
        on = body.isObject() &&
             body.toObject().value(QStringLiteral("product_images_enabled")) == QJsonValue(true);
    } catch (...) {
    }
    if (!self) co_return;
    m_showImages = on;
    applyLocalFilterProducts();
}

QCoro::Task<> PickItemsDialog::loadCurrencySettings()
{
    QPointer self(this);
    try {
        co_await TilloraCurrencyState::restore();
        co_await TilloraUserSettingsState::restore();
        try {
            co_await TilloraUserSettingsState::load();
        } catch (...) {
        }
        if (!self) co_return;
        const TilloraBusinessCurrencySettings settings =
            co_await TilloraCurrencies::businessSettings();
        if (!self) co_return;
        QStringList enabledList{settings.baseCurrency};
        enabledList += settings.enabledCurrencies;
        const QStringList enabled = TilloraCurrencyState::normalizeCodes(enabledList);
        const bool autoOn = m_options.allowAutoDisplayCurrency &&
                            settings.autoCurrencyExchangeEnabled &&
                            TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;
        const QStringList own =
            TilloraCurrencyState::normalizeCodes(QStringList{m_options.currency});
        const QString view =
            autoOn ? TilloraCurrencyState::resolve(enabled, settings.baseCurrency) : own.first();
        m_currencyCodes = autoOn ? enabled : own;
        m_currencySymbols = settings.currencySymbols;
        m_viewCurrency = view;
        m_autoDisplayCurrency = autoOn;
        if (view != m_options.currency.trimmed().toUpper()) clearRate();
        redraw();
        QJsonObject flags;
        flags.insert(QStringLiteral("services_enabled"), settings.servicesEnabled);
        flags.insert(QStringLiteral("auto_currency_exchange_enabled"),
                     settings.autoCurrencyExchangeEnabled);
        co_await TilloraBusinessSettingsState::apply(flags);
        if (autoOn && self) {
            co_await TilloraCurrencyState::ensureSelection(enabled, settings.baseCurrency);
            if (self) co_await loadFxIfNeeded();
        }
    } catch (...) {
    }
}

void PickItemsDialog::clearRate()
{
    m_fxRate.reset();
    m_fxDirection = Decimal::RateDirection::Multiply;
    m_fxCurrency.reset();
    m_fxAsOf = {};
}

QCoro::Task<> PickItemsDialog::loadFxIfNeeded()
{
    QPointer self(this);
    const QString view = m_viewCurrency.toUpper();
    const QString base = m_options.backendPriceBase.toUpper();
    if (view == base) {
        clearRate();
        redraw();
        co_return;
    }
    if (m_fxCurrency == view && m_fxRate && m_fxRate->isPositive()) co_return;
    clearRate();
    const int ticket = m_fxLoads.next();
    std::optional<Decimal> rate;
    auto direction = Decimal::RateDirection::Multiply;
    QDateTime asOf;
    const auto read = [](const QJsonValue &body, std::optional<Decimal> &r, QDateTime &date) {
        const QJsonObject map = body.toObject();
        const QJsonValue value = lenient::firstPresent(map, {"rate", "fx_rate"});
        r = lenient::toDecimalOrNull(QJsonValue(lenient::textForm(value).trimmed()));
        date = lenient::toDateTime(map.value(QStringLiteral("as_of")));
    };
    bool direct = false;
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("base"), base);
        q.addQueryItem(QStringLiteral("quote"), view);
        const HttpResponse reply =
            co_await SalesServiceApi::scopedClient(QStringLiteral("payments/"))
                .get(QStringLiteral("fxrates/latest/"), q);
        read(reply.json(), rate, asOf);
        direct = true;
    } catch (const HttpFailure &) {
    } catch (...) {
        co_return;
    }
    if (!direct) {
        try {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("base"), view);
            q.addQueryItem(QStringLiteral("quote"), base);
            const HttpResponse reply =
                co_await SalesServiceApi::scopedClient(QStringLiteral("payments/"))
                    .get(QStringLiteral("fxrates/latest/"), q);
            // Kept as the server gave it: a base price is divided by it.
            read(reply.json(), rate, asOf);
            direction = Decimal::RateDirection::Divide;
        } catch (...) {
            co_return;
        }
    }
    if (!self || !rate || !rate->isPositive() || m_viewCurrency != view ||
        !m_fxLoads.isCurrent(ticket))
        co_return;
    m_fxRate = rate;
    m_fxDirection = direction;
    m_fxCurrency = view;
    m_fxAsOf = asOf;
    redraw();
}

// ---- Display currency -----------------------------------------------------------------------

QString PickItemsDialog::normalizeViewCurrency(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    return m_currencyCodes.contains(c) ? c : m_currencyCodes.first();
}

void PickItemsDialog::setViewCurrency(const QString &code)
{
    const QString c = normalizeViewCurrency(code);
    if (c == m_viewCurrency) return;
    m_viewCurrency = c;
    clearRate();
    redraw();
    if (m_autoDisplayCurrency) TilloraCurrencyState::selectCurrency(c);
    loadFxIfNeeded();
}

QString PickItemsDialog::formatMoney(const QString &code, double amount) const
{
    const QString c = code.trimmed().toUpper();
    QString symbol = m_currencySymbols.value(c).trimmed();
    if (symbol.isEmpty()) symbol = TilloraCurrencies::defaultSymbolFor(c);
    const bool whole = TilloraCurrencies::decimalPlacesFor(c) == 0;
    return symbol + QLatin1Char(' ') +
           NumberFormat::formatPattern(amount, whole ? u"#,##0" : u"#,##0.00");
}

std::optional<double> PickItemsDialog::fxRate() const
{
    if (!m_fxRate || !m_fxRate->isPositive()) return std::nullopt;
    if (m_fxDirection == Decimal::RateDirection::Multiply) return m_fxRate->toDouble();
    const Decimal shown =
        Decimal::convert(Decimal::fromInt(1), *m_fxRate, Decimal::RateDirection::Divide);
    return shown.isPositive() ? std::optional<double>(shown.toDouble()) : std::nullopt;
}

QString PickItemsDialog::priceView(const QJsonValue &raw) const
{
    const auto amount = toNum(raw);
    if (!amount) return QStringLiteral("—");
    const QString base = m_options.backendPriceBase.toUpper();
    const QString view = m_viewCurrency.toUpper();
    if (view != base && m_fxRate && m_fxRate->isPositive()) {
        const auto price = Decimal::fromDouble(*amount);
        const Decimal shown =
            price ? Decimal::convert(*price, *m_fxRate, m_fxDirection) : Decimal::invalid();
        if (shown.isValid()) return formatMoney(view, shown.toDouble());
    }
    return formatMoney(base, *amount);
}

QString PickItemsDialog::formatQuantity(const QJsonValue &value)
{
    const auto n = toNum(value);
    if (!n) return {};
    if (*n == std::floor(*n)) return NumberFormat::formatPattern(*n, u"#,##0");
    return NumberFormat::formatPattern(*n, u"#,##0.##");
}

QString PickItemsDialog::fxChipText() const
{
    const auto rate = fxRate();
    if (!rate || *rate <= 0) return {};
    QString text = QStringLiteral("FX 1 ") + m_options.backendPriceBase.toUpper() +
                   QStringLiteral(" = ") + NumberFormat::formatPattern(*rate, u"#,##0.####") +
                   QLatin1Char(' ') + m_viewCurrency;
    if (m_fxAsOf.isValid())
        text += QStringLiteral(" • ") + m_fxAsOf.toString(QStringLiteral("yyyy-MM-dd"));
    return text;
}

QString PickItemsDialog::productImageUrl(const QJsonObject &row)
{
    const QString value =
        lenient::textForm(
            lenient::firstPresent(row, {"image_url", "product_image_url", "image", "photo"}))
            .trimmed();
    if (value.isEmpty()) return {};
    if (value.startsWith(QStringLiteral("http://")) || value.startsWith(QStringLiteral("https://")))
        return ApiClient::rebaseApiUri(value).toString();
    static const QRegularExpression apiSuffix(QStringLiteral("/api/?$"));
    QString origin = ApiClient::baseUrl().toString();
    origin.replace(apiSuffix, QString());
    return value.startsWith(QLatin1Char('/')) ? origin + value : origin + QLatin1Char('/') + value;
}

double PickItemsDialog::clampPreviewPosition(double value, double max)
{
    if (max < 12) return 12;
    return std::clamp(value, 12.0, max);
}

// ---- Picking --------------------------------------------------------------------------------

PickedLine::Context PickItemsDialog::lineContext() const
{
    PickedLine::Context context;
    context.allowCostView = m_options.allowCostView;
    context.allowInventoryView = m_options.allowInventoryView;
    context.backendPriceBase = m_options.backendPriceBase;
    context.uiCurrency = m_viewCurrency;
    context.fxRate = fxRate();
    if (m_fxRate && m_fxDirection == Decimal::RateDirection::Divide)
        context.fxRateInverse = m_fxRate->toText();
    return context;
}

void PickItemsDialog::onRowClicked(bool products, const QModelIndex &index)
{
    if (!index.isValid()) return;
    if (products) {
        if (m_productModel->columns().value(index.column()) == PickerTableModel::Column::Image) {
            openImagePreview(m_products.value(index.row()));
            return;
        }
        pickProductRow(index.row());
    } else {
        pickServiceRow(index.row());
    }
}

void PickItemsDialog::pickProductRow(int row)
{
    if (row < 0 || row >= m_products.size()) return;
    if (m_adding) return;
    m_selectedProduct = m_products.at(row);
    m_productTable->selectRow(row);
    redraw();
    addSelectedItem();
}

void PickItemsDialog::pickServiceRow(int row)
{
    if (row < 0 || row >= m_services.size()) return;
    m_selectedService = m_services.at(row);
    if (m_serviceTable) m_serviceTable->selectRow(row);
    redraw();
    addSelectedItem();
}

QCoro::Task<> PickItemsDialog::addSelectedItem()
{
    if (m_adding) co_return;
    if (currentTab() != 0) {
        if (hasServiceTab() && m_selectedService)
            finishWith(PickedLine::service(*m_selectedService, lineContext()));
        co_return;
    }
    if (!m_selectedProduct) co_return;
    QPointer self(this);
    m_adding = true;
    redraw();
    co_await returnProduct(*m_selectedProduct);
    if (!self) co_return;
    m_adding = false;
    redraw();
}

QCoro::Task<> PickItemsDialog::returnProduct(QJsonObject row)
{
    QPointer self(this);
    std::optional<QJsonObject> detail;
    if (const auto id = PickedLine::productIdOf(row))
        detail = co_await PickerCatalogue::fetchProductDetail(*id);
    if (!self) co_return;
    finishWith(PickedLine::product(row, detail, lineContext()));
}

void PickItemsDialog::onScanned(const QString &code)
{
    if (hasExtraTab() && currentTab() == 1) return;
    lookupScan(code);
}

QCoro::Task<> PickItemsDialog::lookupScan(QString code)
{
    // A pick that waits for its product ends the dialog; a scan meanwhile does nothing.
    if (m_adding || m_scanning) co_return;
    QPointer self(this);
    m_search->setText(code);
    m_searchDebounce.stop();
    applyLocalFilterProducts();
    const PickedLine::Context context = lineContext();
    BarcodeLookup lookup;
    lookup.allowCostView = m_options.allowCostView;
    lookup.allowInventoryView = m_options.allowInventoryView;
    lookup.backendPriceBase = m_options.backendPriceBase;
    lookup.code = code;
    lookup.uiCurrency = m_viewCurrency;
    lookup.fxRate = context.fxRate;
    lookup.warehouseId = m_options.warehouseId;
    lookup.includeAllProducts = m_options.includeAllProducts;
    // The lookup is not a pick: "Add" keeps its label, and a row tapped meanwhile is picked.
    m_scanning = true;
    std::optional<QJsonObject> record;
    try {
        record = co_await lookupProductForBarcodeScan(lookup);
    } catch (...) {
    }
    if (!self) co_return;
    m_scanning = false;
    if (m_result || m_adding) co_return;
    if (record) {
        finishWith(PickedLine::withCurrency(*record, context));
        co_return;
    }
    redraw();
    m_searchDebounce.start();
}

// ---- Preferences ----------------------------------------------------------------------------

void PickItemsDialog::applyPrefs(const PickerTablePrefs &prefs)
{
    m_prefs = prefs;
    if (!m_options.allowCostView) m_prefs.showCost = false;
    m_prefs.save(m_options.allowCostView);
    applyLocalFilterProducts();
    applyLocalFilterServices();
}

QCoro::Task<> PickItemsDialog::openCustomize()
{
    QPointer self(this);
    auto *sheet = new PickerCustomizeSheet(this, m_prefs, m_options.allowCostView);
    const auto chosen =
        co_await awaitDialogResult(sheet, [](PickerCustomizeSheet *s) { return s->prefs(); });
    if (!self || !chosen) co_return;
    applyPrefs(*chosen);
}

QCoro::Task<> PickItemsDialog::openRegisterProduct()
{
    if (!m_options.allowCreateProduct || m_adding) co_return;
    QPointer self(this);
    const QString text = searchText().trimmed();
    std::optional<QString> code;
    std::optional<QString> name;
    if (looksLikeProductLookupCode(text))
        code = text;
    else
        name = text;
    const auto created =
        co_await showRegisterProductDialog(this, m_options.allowCostView, code, name);
    if (!self || !created) co_return;
    finishWith(PickedLine::withCurrency(*created, lineContext()));
}

// ---- Image previews -------------------------------------------------------------------------

void PickItemsDialog::showHoverPreview(const QModelIndex &index)
{
    const bool onImage = index.isValid() && m_productModel->columns().value(index.column()) ==
                                                PickerTableModel::Column::Image;
    if (!onImage) {
        hideHoverPreview();
        return;
    }
    if (m_hoverCard && m_hoverRow == index.row()) return;
    hideHoverPreview();
    const QJsonObject row = m_products.value(index.row());
    const QString url = productImageUrl(row);
    if (url.isEmpty()) return;
    QWidget *top = window();
    const QRect cell = m_productTable->visualRect(index);
    const QPoint at = m_productTable->viewport()->mapTo(top, cell.topLeft() + QPoint(11, 0));
    const QSize screen = top->size();
    double left = at.x() + 42 + 10;
    if (left + kPreviewWidth > screen.width() - 12)
        left =
            clampPreviewPosition(at.x() - kPreviewWidth - 10, screen.width() - kPreviewWidth - 12);
    const double topY = clampPreviewPosition(at.y() - 18, screen.height() - kPreviewReserved - 12);
    QString name = lenient::toTrimmedString(row.value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("Product");
    QWidget *card = previewCard(top, url, name, priceView(row.value(QStringLiteral("selling_raw"))),
                                kPreviewWidth, kPreviewImageHeight);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->move(int(left), int(topY));
    card->show();
    card->raise();
    m_hoverCard = card;
    m_hoverRow = index.row();
}

bool PickItemsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_productTable && watched == m_productTable->viewport() && event->type() == QEvent::Leave)
        hideHoverPreview();
    return TilloraDialogShell::eventFilter(watched, event);
}

void PickItemsDialog::hideHoverPreview()
{
    if (m_hoverCard) m_hoverCard->deleteLater();
    m_hoverCard = nullptr;
    m_hoverRow = -1;
}

void PickItemsDialog::openImagePreview(const QJsonObject &row)
{
    const QString url = productImageUrl(row);
    if (url.isEmpty()) return;
    hideHoverPreview();
    QString name = lenient::toTrimmedString(row.value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("Product");
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("pickerImagePreview"));
    dialog->setCardColor(Qt::transparent);
    dialog->setCardShadow(Qt::transparent, {}, 0);
    const int width = hostSize().width() < 380 ? hostSize().width() - 32 : 340;
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewCard(dialog->card(), url, name,
                                  priceView(row.value(QStringLiteral("selling_raw"))), width, 250));
    awaitDialog(dialog);
}

} // namespace mirvanto

namespace mirvanto {

QCoro::Task<std::optional<QJsonObject>> openPickItemsDialog(QWidget *context,
                                                            PickItemsOptions options)
{
    auto *dialog = new PickItemsDialog(context, std::move(options));
    const auto result =
        co_await awaitDialogResult(dialog, [](PickItemsDialog *d) { return d->result(); });
    co_return result ? *result : std::nullopt;
}

} // namespace mirvanto
