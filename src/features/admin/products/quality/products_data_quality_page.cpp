/*
 * Shows products with data problems and lets the user fix them in a dialog. load() fetches the
 * categories, the products, the image switch and the currency settings, stores them in members and
 * calls refresh(), which works out the filtered rows, fills the model shared by the table and the
 * cards, picks the panel to show and updates the footer. Filter changes and a successful save go
 * through refresh() too, without fetching the list again. The coroutines that use the page hold it
 * through a QPointer and check it after waiting, because the page may be closed meanwhile.
 */
#include "features/admin/products/quality/products_data_quality_page.h"

#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_nav.h"
#include "features/admin/products/products_theme_colors.h"
#include "features/admin/products/quality/quality_fix_values.h"
#include "features/admin/products/quality/quality_rows_model.h"
#include "features/admin/products/quality/quality_rows_views.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace mirvanto {

namespace {
// A dialog that ignores Escape, "Close" and the close icon while its save runs.
class FixDialog : public QDialog
{
public:
    FixDialog(const bool *saving, QWidget *parent)
        : QDialog(parent)
        , m_saving(saving)
    {}
    void reject() override
    {
        // QDialog sends Escape and the window's close button through reject(), so one check covers
        // them. accept() is not held back, which lets a finished save close the dialog.
        if (!*m_saving) QDialog::reject();
    }

private:
    const bool *m_saving;
};

TilloraLabel *themedLabel(const QString &text, double size, int weight,
                          TilloraLabel::ColorRole color)
{
    return new TilloraLabel(text, tilloraTextStyle(size, weight), std::move(color));
}

} // namespace

// ---- The page ---------------------------------------------------------------------------------

ProductsDataQualityPage::ProductsDataQualityPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("productsDataQualityPage"));
    m_model = new QualityRowsModel(this);
    // The model gets a callback for amounts, so the formatting reads the page's currency at the
    // time of the call. refresh() sets both again once the currency settings are known.
    m_model->setMoney([this](const Decimal &amount) { return money(amount); },
                      priceCurrencyLabel());

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraModuleFrame(productsFrameOptions(QStringLiteral("quality")), this);
    root->addWidget(m_frame);

    TilloraModuleHeader::Fields wide;
    wide.title = QStringLiteral("Data Quality");
    wide.desktop = true;
    m_wideHeader = new TilloraModuleHeader(wide);
    m_wideHeader->setObjectName(QStringLiteral("qualityHeader"));
    TilloraModuleHeader::Fields narrow;
    narrow.title = QStringLiteral("Data Quality");
    narrow.desktop = false;
    narrow.onMenu = [this] { m_frame->openDrawer(); };
    narrow.onRefresh = [this] { load(); };
    m_narrowHeader = new TilloraModuleHeader(narrow);
    m_narrowHeader->setObjectName(QStringLiteral("qualityNarrowHeader"));
    m_frame->setHeaders(m_wideHeader, m_narrowHeader);
    m_frame->setEntries(sidebarItems());

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("qualityBody"));
    m_frame->setContent(page);
    auto *body = new QVBoxLayout(page);
    body->setContentsMargins(12, 10, 16, 12);
    body->setSpacing(10);

    // Filters.
    auto *filterHost = new QWidget;
    filterHost->setObjectName(QStringLiteral("qualityFilters"));
    filterHost->setMaximumWidth(820);
    auto *flow = new TilloraFlowLayout(filterHost, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("qualitySearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search product or issue..."));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedWidth(280);
    styleTilloraInput(m_searchField);
    m_severity = new QComboBox;
    m_severity->setObjectName(QStringLiteral("qualitySeverity"));
    m_severity->setFixedWidth(170);
    styleTilloraInput(m_severity);
    // The item data are the strings that ProductQualityRules::buildRows compares with; the visible
    // texts can change freely, the data cannot.
    m_severity->addItem(QStringLiteral("All issues"), QStringLiteral("all"));
    m_severity->addItem(QStringLiteral("Errors"), QStringLiteral("errors"));
    m_severity->addItem(QStringLiteral("Warnings"), QStringLiteral("warnings"));
    m_issue = new QComboBox;
    m_issue->setObjectName(QStringLiteral("qualityIssue"));
    m_issue->setFixedWidth(210);
    styleTilloraInput(m_issue);
    const QStringList labels{
        QStringLiteral("Any issue"),        QStringLiteral("Missing category"),
        QStringLiteral("Selling price"),    QStringLiteral("Cost above selling"),
        QStringLiteral("Duplicate SKU"),    QStringLiteral("Duplicate barcode"),
        QStringLiteral("Missing barcode"),  QStringLiteral("Missing SKU"),
        QStringLiteral("Reorder below min")};
    // Paired with labels by position, so both lists need the same length and order. "all" has to
    // stay first, because Clear and the enabled state of its button treat index 0 as no filter.
    // Codes without an entry here, such as missing_name, still show up under "Any issue".
    const QStringList codes{QStringLiteral("all"),
                            QStringLiteral("missing_category"),
                            QStringLiteral("bad_selling"),
                            QStringLiteral("cost_above_selling"),
                            QStringLiteral("duplicate_sku"),
                            QStringLiteral("duplicate_barcode"),
                            QStringLiteral("missing_barcode"),
                            QStringLiteral("missing_sku"),
                            QStringLiteral("reorder_below_min")};
    for (int i = 0; i < labels.size(); ++i)
        m_issue->addItem(labels[i], codes[i]);
    m_clear = new TilloraButton(
        QStringLiteral("Clear"),
        [this] {
            // A search still waiting in the timer would otherwise run a second refresh after the
            // reset.
            m_searchDebounce.stop();
            m_search.clear();
            {
                // Without the blockers, a changed combo box would refresh on its own and the
                // cleared text would start the search timer again. One refresh follows for the
                // three changes.
                const QSignalBlocker b1(m_searchField), b2(m_severity), b3(m_issue);
                m_searchField->clear();
                m_severity->setCurrentIndex(0);
                m_issue->setCurrentIndex(0);
            }
            refresh();
            scrollToTop();
        },
        TilloraButtonVariant::outline, QStringLiteral("clear"));
    m_clear->setObjectName(QStringLiteral("qualityClear"));
    m_clear->setButtonHeight(38);
    flow->addWidget(m_searchField);
    flow->addWidget(m_severity);
    flow->addWidget(m_issue);
    flow->addWidget(m_clear);
    body->addWidget(filterHost, 0, Qt::AlignHCenter);

    // The list area.
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("qualityBox"));
    auto paintBox = [box] {
        module_kit::styleBox(box, 12, ProductsThemeColors::surface(),
                             ProductsThemeColors::border());
    };
    paintBox();
    followTheme(box, paintBox);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget;
    m_loadingPanel = new TilloraLoadingPanel(QStringLiteral("Checking product data..."), 160);
    m_loadingPanel->setObjectName(QStringLiteral("qualityLoading"));
    m_statePanel = new QWidget;
    m_statePanel->setObjectName(QStringLiteral("qualityState"));
    auto *stateColumn = new QVBoxLayout(m_statePanel);
    stateColumn->addStretch();
    m_stateIcon = new QLabel;
    m_stateIcon->setAlignment(Qt::AlignCenter);
    m_stateIcon->setFixedSize(64, 64);
    stateColumn->addWidget(m_stateIcon, 0, Qt::AlignHCenter);
    m_stateTitle = themedLabel(QString(), 17, 700, [] { return ProductsThemeColors::text(); });
    m_stateTitle->setObjectName(QStringLiteral("qualityStateTitle"));
    m_stateTitle->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateTitle);
    m_stateText = themedLabel(QString(), 13, 500, [] { return ProductsThemeColors::mutedText(); });
    m_stateText->setObjectName(QStringLiteral("qualityStateText"));
    m_stateText->setAlignment(Qt::AlignCenter);
    m_stateText->setWordWrap(true);
    stateColumn->addWidget(m_stateText);
    stateColumn->addStretch();
    m_table = newQualityTableView(m_model);
    m_cards = newQualityCardsView(m_model);
    m_failurePanel = new TilloraLoadFailurePanel(QStringLiteral("Could not check product data"));
    m_failurePanel->setObjectName(QStringLiteral("qualityFailure"));
    m_failurePanel->setOnRetry([this] { load(); });
    m_stack->addWidget(m_loadingPanel);
    m_stack->addWidget(m_failurePanel);
    m_stack->addWidget(m_statePanel);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_cards);
    boxColumn->addWidget(m_stack);
    body->addWidget(box, 1);
    // The row is checked against the model before it is read, and openEditor takes the product by
    // value.
    auto open = [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->rowCount())
            openEditor(m_model->rowAt(index.row()).product);
    };
    connect(m_table, &QAbstractItemView::doubleClicked, this, open);
    // In the table a single click opens the editor from the Edit column alone, and elsewhere it
    // takes a double click; a card opens on one click.
    connect(m_table, &QAbstractItemView::clicked, this, [this, open](const QModelIndex &index) {
        if (m_model->columnAt(index.column()) == QualityRowsModel::Edit) open(index);
    });
    connect(m_cards, &QAbstractItemView::clicked, this, open);

    // Footer.
    auto *footer = new QHBoxLayout;
    auto *texts = new QWidget;
    auto *textFlow = new TilloraFlowLayout(texts, 14);
    textFlow->setContentsMargins(0, 0, 0, 0);
    m_footer = themedLabel(QString(), 13, 500, [] { return ProductsThemeColors::mutedText(); });
    m_footer->setObjectName(QStringLiteral("qualityFooter"));
    m_footerErrors = themedLabel(QString(), 13, 600, theme_role::danger);
    m_footerErrors->setObjectName(QStringLiteral("qualityFooterErrors"));
    m_footerWarnings = themedLabel(QString(), 13, 600, theme_role::caution);
    m_footerWarnings->setObjectName(QStringLiteral("qualityFooterWarnings"));
    m_footerWithErrors =
        themedLabel(QString(), 13, 500, [] { return ProductsThemeColors::mutedText(); });
    m_footerWithErrors->setObjectName(QStringLiteral("qualityFooterWithErrors"));
    textFlow->addWidget(m_footer);
    textFlow->addWidget(m_footerErrors);
    textFlow->addWidget(m_footerWarnings);
    textFlow->addWidget(m_footerWithErrors);
    footer->addWidget(texts, 1);
    auto *perPage = new QFrame;
    perPage->setObjectName(QStringLiteral("qualityPerPage"));
    auto paintPerPage = [perPage] {
        module_kit::styleBox(perPage, 8, Qt::transparent, ProductsThemeColors::border());
    };
    paintPerPage();
    followTheme(perPage, paintPerPage);
    auto *perPageRow = new QHBoxLayout(perPage);
    perPageRow->setContentsMargins(10, 5, 10, 5);
    perPageRow->addWidget(themedLabel(QStringLiteral("All / page"), 13, 500,
                                      [] { return ProductsThemeColors::mutedText(); }));
    footer->addWidget(perPage, 0, Qt::AlignTop);
    body->addLayout(footer);

    // The button is a child of the page and in no layout, so it floats over the list and
    // placeRefreshButton() has to position it again after a change of size.
    auto *refreshButton = new TilloraFloatingButton(
        QStringLiteral("Refresh"), QStringLiteral("refresh"), 44, [this] { load(); }, this,
        ProductsThemeColors::surfaceColors());
    refreshButton->setObjectName(QStringLiteral("quality-refresh"));
    m_refreshButton = refreshButton;

    // Single shot, and started again with each change of the text: the search runs once 250 ms
    // have passed without another change.
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(250);
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        m_search = m_searchField->text().trimmed();
        refresh();
        scrollToTop();
    });
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { m_searchDebounce.start(); });
    connect(m_severity, &QComboBox::currentIndexChanged, this, [this] {
        refresh();
        scrollToTop();
    });
    connect(m_issue, &QComboBox::currentIndexChanged, this, [this] {
        refresh();
        scrollToTop();
    });
    refresh();
    // The first load waits for the event loop, so whoever creates the page can finish setting it
    // up and connect to its signals before the first request starts. With the page as context
    // object, the call is dropped if the page is gone by then.
    QTimer::singleShot(0, this, [this] { load(); });
}

ProductsDataQualityPage::~ProductsDataQualityPage()
{
    m_searchDebounce.stop();
}

QList<TilloraSidebarItem> ProductsDataQualityPage::sidebarItems()
{
    QList<TilloraSidebarItem> items;
    items.push_back(sidebarItem(QStringLiteral("add"), QStringLiteral("New Product"),
                                [this] { goToProducts(); }));
    items.push_back(sidebarItem(QStringLiteral("inventory_2"), QStringLiteral("All Products"),
                                [this] { goToProducts(); }));
    items.push_back(sidebarItem(
        QStringLiteral("rule_folder"), QStringLiteral("Data Quality"), [] {}, true));
    items.push_back(sidebarItem(QStringLiteral("category"), QStringLiteral("New Category"),
                                [this] { goToProducts(); }));
    items.push_back(sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [this] {
        if (Navigator *root = Navigator::rootOf(this))
            root->pushReplacement(QStringLiteral("/admin"));
    }));
    return items;
}

void ProductsDataQualityPage::goToProducts()
{
    ProductsNav::open(this, ProductsNav::kProducts);
}

void ProductsDataQualityPage::scrollToTop()
{
    QPointer self(this);
    // Put off to the next turn of the event loop, so the refresh in progress is finished when the
    // scroll bars are set. Both views are reset, because a resize can swap one for the other
    // later.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_table->verticalScrollBar()->setValue(0);
        self->m_cards->verticalScrollBar()->setValue(0);
    });
}

ProductQualityRules::Filters ProductsDataQualityPage::filters() const
{
    // The search comes from m_search, which the timer fills with the trimmed text, and not from
    // the field itself; the two choices are read live from their boxes.
    ProductQualityRules::Filters f;
    f.search = m_search;
    f.severity = m_severity->currentData().toString();
    f.issueCode = m_issue->currentData().toString();
    return f;
}

QList<QualityRow> ProductsDataQualityPage::qualityRows() const
{
    return ProductQualityRules::buildRows(m_products, m_categories, filters());
}

QString ProductsDataQualityPage::footerText() const
{
    return QStringList{m_footer->plainText(), m_footerErrors->plainText(),
                       m_footerWarnings->plainText(), m_footerWithErrors->plainText()}
        .join(QStringLiteral("    "));
}

QString ProductsDataQualityPage::priceCurrencyLabel() const
{
    // The code is normalised, so " usd " becomes "USD". While no code is known, the cached base
    // currency is used.
    const QString code = m_baseCurrency.trimmed().toUpper();
    return code.isEmpty() ? TilloraCurrencies::cachedBaseCurrency() : code;
}

QString ProductsDataQualityPage::money(const Decimal &amount) const
{
    // Three sources are tried in turn: the symbol table of the settings, the separate base symbol,
    // and the default for the code. A blank symbol counts as absent.
    QString symbol = m_currencySymbols.value(m_baseCurrency).trimmed();
    if (symbol.isEmpty() && m_baseCurrencySymbol) symbol = m_baseCurrencySymbol->trimmed();
    if (symbol.isEmpty()) symbol = TilloraCurrencies::defaultSymbolFor(m_baseCurrency);
    // The sign goes before the symbol, so the amount is formatted without it: -5 with the symbol $
    // begins "-$5", not "$-5".
    return (amount.isNegative() ? QStringLiteral("-") : QString()) + symbol +
           amount.abs().groupedFixed(2);
}

void ProductsDataQualityPage::refresh()
{
    const bool desktop = isDesktop();

    const auto rows = qualityRows();
    // The unfiltered rows are built as well: they tell a catalogue without findings from a filter
    // that matches nothing, and they give the error and warning totals of the footer.
    const auto all = ProductQualityRules::buildRows(m_products, m_categories, std::nullopt);
    m_clear->setEnabled(!m_search.isEmpty() || m_severity->currentIndex() != 0 ||
                        m_issue->currentIndex() != 0);
    m_model->setImagesEnabled(m_imagesEnabled);
    m_model->setMoney([this](const Decimal &amount) { return money(amount); },
                      priceCurrencyLabel());
    m_model->setRows(rows, m_categories);

    auto showState = [this](const QString &icon, const QColor &color, const QString &title,
                            const QString &text) {
        // The pixmap is sized in device pixels while the painting uses logical ones: at a ratio of
        // 2 it is 128 by 128 and is still drawn as a field of 64 by 64.
        QPixmap glyph(64 * devicePixelRatio(), 64 * devicePixelRatio());
        glyph.setDevicePixelRatio(devicePixelRatio());
        glyph.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap goes to the label; a pixmap
            // should not be copied while a painter is active on it.
            QPainter p(&glyph);
            p.setRenderHint(QPainter::Antialiasing);
            QColor tint = color;
            tint.setAlphaF(0.14);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawEllipse(QRectF(2, 2, 60, 60));
            paintGlyph(p, QRectF(0, 0, 64, 64), icon, color, 32);
        }
        m_stateIcon->setPixmap(glyph);
        m_stateTitle->setPlainText(title);
        m_stateText->setPlainText(text);
        m_stack->setCurrentWidget(m_statePanel);
    };
    // The order of the tests matters. Loading comes before a failure, so a retry shows progress; a
    // failure comes before the empty case, because a failed load also clears the products; and a
    // catalogue without findings is tested before an empty list is put down to the filters.
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPanel);
    } else if (m_loadFailure) {
        m_failurePanel->setMessage(*m_loadFailure);
        m_stack->setCurrentWidget(m_failurePanel);
    } else if (rows.isEmpty() && m_products.isEmpty())
        showState(QStringLiteral("inventory_2"), ProductsThemeColors::mutedText(),
                  QStringLiteral("No products found"),
                  QStringLiteral("Add products first, then run data quality checks."));
    else if (all.isEmpty())
        showState(QStringLiteral("verified"), ThemeController::semantic().success,
                  QStringLiteral("All products look perfect"),
                  QStringLiteral("No errors or warnings were found across %1 products.")
                      .arg(m_products.size()));
    else if (rows.isEmpty())
        showState(QStringLiteral("filter_alt_off"), ProductsThemeColors::mutedText(),
                  QStringLiteral("No matching issues"),
                  QStringLiteral("Clear filters or search for another product."));
    else
        m_stack->setCurrentWidget(desktop ? static_cast<QWidget *>(m_table)
                                          : static_cast<QWidget *>(m_cards));

    // Counted over the filtered rows, while the error and warning totals below come from the
    // unfiltered ones.
    int withErrors = 0;
    for (const auto &r : rows)
        withErrors += r.hasError();
    // %2 appears twice and one arg() fills both: 3 rows out of 40 products give "Showing 1 to 3 of
    // 3 products" and a total of 40. With no rows the range begins at 0.
    m_footer->setPlainText(QStringLiteral("Showing %1 to %2 of %2 products    Total Products: %3")
                               .arg(rows.isEmpty() ? 0 : 1)
                               .arg(rows.size())
                               .arg(m_products.size()));
    m_footerErrors->setPlainText(QStringLiteral("Errors: ") +
                                 QString::number(ProductQualityRules::errorCount(all)));
    m_footerWarnings->setPlainText(QStringLiteral("Warnings: ") +
                                   QString::number(ProductQualityRules::warningCount(all)));
    m_footerWithErrors->setPlainText(QStringLiteral("Products with errors: ") +
                                     QString::number(withErrors));
    m_refreshButton->setVisible(desktop);
    placeRefreshButton();
    Q_EMIT stateChanged();
}

void ProductsDataQualityPage::placeRefreshButton()
{
    // Keeps 24 pixels to the right edge and 58 to the bottom. On a page of 1200 by 800, a button
    // of 44 by 44 goes to x = 1200 - 44 - 24 = 1132 and y = 800 - 58 - 44 = 698.
    m_refreshButton->move(width() - m_refreshButton->width() - 24,
                          height() - 58 - m_refreshButton->height());
    m_refreshButton->raise();
}

void ProductsDataQualityPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize only changes the form: the rows stay as they are.
    const bool desktop = isDesktop();
    // The loading, failure and message panels serve both forms and stay; swapping them for a list
    // here would hide the state that refresh() chose.
    QWidget *const current = m_stack->currentWidget();
    if (current == m_table || current == m_cards)
        m_stack->setCurrentWidget(desktop ? static_cast<QWidget *>(m_table)
                                          : static_cast<QWidget *>(m_cards));
    m_refreshButton->setVisible(desktop);
    placeRefreshButton();
}

namespace {

// The service is taken by value, so the copy in the coroutine frame lasts while the request is
// pending, even if the page is gone. A failure becomes false, and the page then leaves images off.
QCoro::Task<bool> imagesFlag(ProductsService service)
{
    try {
        co_return co_await service.productImagesEnabled();
    } catch (...) {
        co_return false;
    }
}

// A failure gives default-built settings instead of an exception, so trouble with the currency
// does not stop the product check; money() has fallbacks for a missing symbol.
QCoro::Task<ProductCurrencySettings> currencyOrDefault(ProductsService service)
{
    try {
        co_return co_await service.currencySettings();
    } catch (...) {
        co_return ProductCurrencySettings{};
    }
}

} // namespace

// Fetches the page's data anew and replaces what it holds. Calls may overlap: the latest one takes
// effect, and earlier ones end without storing their results.
QCoro::Task<> ProductsDataQualityPage::load()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    refresh();
    // The four requests run together; the image switch and the currency settings never fail.
    auto categoriesTask = m_service.listCategories();
    // QCoro tasks start running when they are called, so making the four of them before the first
    // co_await is what lets them overlap; awaiting one right at its call would hold back those
    // after it.
    auto productsTask = m_service.listAllProducts();
    auto imagesTask = imagesFlag(m_service);
    auto currencyTask = currencyOrDefault(m_service);
    std::exception_ptr failure;
    QList<Category> categories;
    QList<Product> products;
    // The two awaits that can fail have catches of their own, so the remaining tasks are still
    // awaited after a failure. The first exception is the one kept and shown.
    try {
        categories = co_await std::move(categoriesTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        products = co_await std::move(productsTask);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    const bool images = co_await std::move(imagesTask);
    const ProductCurrencySettings currency = co_await std::move(currencyTask);
    // A newer load owns the page: this reply is dropped.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    m_loadFailure.reset();
    if (failure) {
        // The rows of the catalogue that could not be read are not shown as its state.
        m_loadFailure = ProductDisplay::friendlyError(failure);
        // Both lists go, even if one of them was read: products checked without their categories
        // would be reported as having invalid ones.
        m_categories.clear();
        m_products.clear();
    } else {
        m_categories = std::move(categories);
        m_products = std::move(products);
    }
    m_imagesEnabled = images;
    m_baseCurrency = currency.baseCurrency;
    m_currencySymbols = currency.currencySymbols;
    m_baseCurrencySymbol = currency.baseCurrencySymbol;
    // Has to be cleared before refresh(), which shows the loading panel as long as it is set.
    m_loading = false;
    refresh();
    scrollToTop();
}

// Opens the dialog that edits one product and waits until it closes. The product comes by value,
// because a reference into the model might not outlast the waits if the rows are replaced
// meanwhile.
QCoro::Task<> ProductsDataQualityPage::openEditor(Product product)
{
    QPointer self(this);
    // A fresh copy is edited when it can be read; otherwise the dialog works on the copy from the
    // row.
    try {
        Product full = co_await m_service.getProduct(product.id);
        product = full;
    } catch (...) {
    }
    if (!self) co_return;
    QualityFixValues values = QualityFixValues::fromProduct(product);

    auto *dialog = new FixDialog(&m_saving, this);
    dialog->setObjectName(QStringLiteral("qualityFixDialog"));
    dialog->setWindowTitle(QStringLiteral("Fix product data"));
    auto *outer = new QVBoxLayout(dialog);
    auto *titleRow = new QHBoxLayout;
    auto *title = themedLabel(QStringLiteral("Fix product data"), 17, 700,
                              [] { return ProductsThemeColors::text(); });
    titleRow->addWidget(title, 1);
    auto *closeIcon = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [dialog] { dialog->reject(); }, dialog);
    closeIcon->setObjectName(QStringLiteral("fixCloseIcon"));
    titleRow->addWidget(closeIcon);
    outer->addLayout(titleRow);

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *fieldsHost = new QWidget;
    auto *flow = new TilloraFlowLayout(fieldsHost, 12);
    flow->setContentsMargins(0, 4, 0, 4);
    scroll->setWidget(fieldsHost);
    outer->addWidget(scroll, 1);

    QHash<QString, QLabel *> messages;
    QHash<QString, QWidget *> inputs;
    // Puts an input under its label, with a hidden line below for its error. The fixed width makes
    // the flow layout move whole fields to the next line in a narrow dialog.
    auto field = [&](const QString &name, const QString &label, QWidget *input, int width) {
        auto *box = new QWidget(fieldsHost);
        box->setFixedWidth(width);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(3);
        col->addWidget(
            themedLabel(label, 12, 500, [] { return ProductsThemeColors::mutedText(); }));
        input->setParent(box);
        styleTilloraInput(input);
        inputs.insert(name, input);
        col->addWidget(input);
        auto *message = new QLabel(box);
        message->setObjectName(QStringLiteral("fixError_") + name);
        module_kit::themedSheet(message, [] {
            return QStringLiteral("color:%1;font-size:11px;").arg(theme_role::danger().name());
        });
        message->hide();
        col->addWidget(message);
        col->addStretch();
        messages.insert(name, message);
        flow->addWidget(box);
    };
    // The name serves as object name and as the key of the two maps, so the save handler has to
    // look fields up by the same string, such as "fixName".
    auto line = [&](const QString &name, const QString &label, const QString &text, int width) {
        auto *e = new QLineEdit(text);
        e->setObjectName(name);
        field(name, label, e, width);
        return e;
    };
    const QString currency = priceCurrencyLabel();
    // With the code USD, "Cost" becomes "Cost (USD)"; without a code the label stays as it is.
    const auto inCurrency = [&currency](const QString &label) {
        return currency.isEmpty() ? label : label + QStringLiteral(" (") + currency + u')';
    };
    auto *name = line(QStringLiteral("fixName"), QStringLiteral("Product name"), values.name, 360);
    auto *category = new QComboBox;
    category->setObjectName(QStringLiteral("fixCategory"));
    // Carries no item data; the save handler reads its invalid QVariant as no category.
    category->addItem(QStringLiteral("No category"));
    for (const auto &c : std::as_const(m_categories))
        category->addItem(c.name, c.id);
    // findData() returns -1 for an id that is not listed, and index -1 leaves the box without a
    // selection. Index 0 is "No category".
    category->setCurrentIndex(values.categoryId ? category->findData(*values.categoryId) : 0);
    // A category that is not among the loaded ones shows no choice and is kept unless changed.
    field(QStringLiteral("category"), QStringLiteral("Category"), category, 320);
    auto *sku = line(QStringLiteral("fixSku"), QStringLiteral("SKU"), values.sku, 220);
    auto *barcode =
        line(QStringLiteral("fixBarcode"), QStringLiteral("Barcode"), values.barcode, 220);
    auto *unit =
        line(QStringLiteral("fixBaseUnit"), QStringLiteral("Base unit"), values.baseUnit, 150);
    auto *cost =
        line(QStringLiteral("fixCost"), inCurrency(QStringLiteral("Cost")), values.cost, 160);
    auto *selling = line(QStringLiteral("fixSelling"), inCurrency(QStringLiteral("Selling")),
                         values.selling, 160);
    auto *minLevel =
        line(QStringLiteral("fixMinLevel"), QStringLiteral("Min level"), values.minLevel, 150);
    auto *reorder =
        line(QStringLiteral("fixReorder"), QStringLiteral("Reorder"), values.reorder, 150);
    // The figures take the number keys of an on-screen keyboard.
    for (QLineEdit *figure : {cost, selling, minLevel, reorder})
        figure->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *activeRow = new QWidget;
    auto *activeLayout = new QHBoxLayout(activeRow);
    activeLayout->setContentsMargins(0, 4, 0, 0);
    activeLayout->addWidget(
        themedLabel(QStringLiteral("Active"), 13, 600, [] { return ProductsThemeColors::text(); }));
    auto *active =
        new TilloraSwitch(values.active, activeRow, ProductsThemeColors::surfaceColors());
    active->setObjectName(QStringLiteral("fixActive"));
    activeLayout->addWidget(active);
    activeLayout->addStretch();
    field(QStringLiteral("active"), QString(), activeRow, 140);

    auto *save = new TilloraButton(QStringLiteral("Save"), dialog);
    save->setObjectName(QStringLiteral("fixSave"));
    save->setIconName(QStringLiteral("check"));
    auto *close = new TilloraButton(
        QStringLiteral("Close"), [dialog] { dialog->reject(); }, TilloraButtonVariant::outline, {},
        dialog);
    close->setObjectName(QStringLiteral("fixClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    const int windowWidth = window() ? window()->width() : 800;
    const int windowHeight = window() ? window()->height() : 700;
    // The size follows the window less 32 pixels, held between 320 and 760 wide and between 300
    // and 520 high. A window 1000 wide gives min(760, 968) = 760, one 300 wide gives max(320, 268)
    // = 320.
    dialog->resize(std::min(760, std::max(320, windowWidth - 32)),
                   std::min(520, std::max(300, windowHeight - 32)));

    QPointer<QDialog> guard(dialog);
    const qint64 id = product.id;
    const std::optional<qint64> originalCategory = values.categoryId;
    // Captures copies of the widget pointers, so it can be called after the save handler has
    // returned. The widgets belong to the dialog, so a caller that has waited must check the
    // dialog first.
    auto setSaving = [=](bool saving) {
        save->setLoading(saving);
        close->setEnabled(!saving);
        closeIcon->setEnabled(!saving);
        category->setEnabled(!saving);
        active->setEnabled(!saving);
    };
    // Mutable, because the handler writes the typed texts into its own copy of values, which stays
    // with it from one press to the next.
    save->setOnPressed([=, this]() mutable {
        if (m_saving) return;
        values.name = name->text();
        values.sku = sku->text();
        values.barcode = barcode->text();
        values.baseUnit = unit->text();
        values.cost = cost->text();
        values.selling = selling->text();
        values.minLevel = minLevel->text();
        values.reorder = reorder->text();
        values.active = active->isChecked();
        // Index -1 means that the product's category was not in the list and nothing was chosen,
        // so the id it came with is kept. Otherwise the chosen entry decides, and the one without
        // data clears the category.
        if (category->currentIndex() >= 0) {
            const QVariant cat = category->currentData();
            values.categoryId =
                cat.isValid() ? std::optional<qint64>(cat.toLongLong()) : std::nullopt;
        } else {
            values.categoryId = originalCategory;
        }
        const auto nameError = values.nameError();
        const auto sellingError = values.sellingError();
        for (QLabel *m : messages)
            m->hide();
        setTilloraInputError(inputs.value(QStringLiteral("fixName")), nameError.has_value());
        setTilloraInputError(inputs.value(QStringLiteral("fixSelling")), sellingError.has_value());
        if (nameError) {
            messages.value(QStringLiteral("fixName"))->setText(*nameError);
            messages.value(QStringLiteral("fixName"))->show();
        }
        if (sellingError) {
            messages.value(QStringLiteral("fixSelling"))->setText(*sellingError);
            messages.value(QStringLiteral("fixSelling"))->show();
        }
        // Both checks have run by now, so the two messages can show together; nothing is sent.
        if (nameError || sellingError) return;
        m_saving = true;
        setSaving(true);
        // A coroutine lambda without captures: the closure is a temporary that is gone after the
        // call, and captured values would go with it while the request is pending. Parameters
        // taken by value are copied into the coroutine frame and last until it ends.
        [](QPointer<ProductsDataQualityPage> page, QPointer<QDialog> dialog, qint64 id,
           QJsonObject body, std::function<void(bool)> setSaving) -> QCoro::Task<> {
            try {
                // A service of its own, so the request does not depend on a member of the page.
                ProductsService service;
                Product saved = co_await service.updateProduct(id, body);
                if (!page) co_return;
                // The saved product replaces the old one in the list, and refresh() checks the
                // whole list again, so another product that shared its SKU can lose its finding
                // too. If a reload dropped the product meanwhile, nothing is replaced.
                for (auto &p : page->m_products)
                    if (p.id == saved.id) {
                        p = saved;
                        break;
                    }
                // Cleared after success and after failure alike, or the next save would be ignored
                // and the dialog could not be closed.
                page->m_saving = false;
                page->refresh();
                if (dialog) dialog->accept();
                showTilloraSuccess(page, QStringLiteral("Product updated."));
            } catch (...) {
                if (!page) co_return;
                page->m_saving = false;
                showTilloraError(page, QStringLiteral("Save failed: ") +
                                           ProductDisplay::friendlyError(std::current_exception()));
                // The dialog stays open with the typed values for another try. It is checked
                // because setSaving touches its widgets.
                if (dialog) setSaving(false);
            }
        }(QPointer(this), guard, id, values.body(), setSaving);
    });
    // No member of the page is used after this wait, as the page may be gone by then.
    co_await awaitDialog(dialog);
    // Closing a dialog does not delete it by itself. If the page was destroyed and took the dialog
    // with it, the guard is null.
    if (guard) guard->deleteLater();
}

} // namespace mirvanto
