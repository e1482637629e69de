#include "features/admin/products/quality/products_data_quality_page.h"

#include "features/admin/products/product_display.h"
#include "features/admin/products/quality/quality_fix_values.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_message.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QString orDash(const std::optional<QString> &text)
{
    return ProductDisplay::textOrDash(text);
}

// A dialog that ignores Escape and "Close" while its save runs.
class FixDialog : public QDialog
{
public:
    FixDialog(const bool *saving, QWidget *parent) : QDialog(parent), m_saving(saving) {}
    void reject() override
    {
        if (!*m_saving) QDialog::reject();
    }

private:
    const bool *m_saving;
};

} // namespace

ProductsDataQualityPage::ProductsDataQualityPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("productsDataQualityPage"));
    auto *col = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Data Quality"), this);
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;color:#6d28d9;"));
    col->addWidget(title);

    auto *bar = new QHBoxLayout;
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("qualitySearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search product or issue..."));
    m_searchField->setFixedWidth(280);
    m_severity = new QComboBox(this);
    m_severity->setObjectName(QStringLiteral("qualitySeverity"));
    m_severity->addItem(QStringLiteral("All issues"), QStringLiteral("all"));
    m_severity->addItem(QStringLiteral("Errors"), QStringLiteral("errors"));
    m_severity->addItem(QStringLiteral("Warnings"), QStringLiteral("warnings"));
    m_issue = new QComboBox(this);
    m_issue->setObjectName(QStringLiteral("qualityIssue"));
    const QList<QPair<QString, QString>> issues{
        {QStringLiteral("Any issue"), QStringLiteral("all")},
        {QStringLiteral("Missing category"), QStringLiteral("missing_category")},
        {QStringLiteral("Selling price"), QStringLiteral("bad_selling")},
        {QStringLiteral("Cost above selling"), QStringLiteral("cost_above_selling")},
        {QStringLiteral("Duplicate SKU"), QStringLiteral("duplicate_sku")},
        {QStringLiteral("Duplicate barcode"), QStringLiteral("duplicate_barcode")},
        {QStringLiteral("Missing barcode"), QStringLiteral("missing_barcode")},
        {QStringLiteral("Missing SKU"), QStringLiteral("missing_sku")},
        {QStringLiteral("Reorder below min"), QStringLiteral("reorder_below_min")}};
    for (const auto &[label, code] : issues)
        m_issue->addItem(label, code);
    m_clear = new TilloraButton(
        QStringLiteral("Clear"),
        [this] {
            m_searchDebounce.stop();
            m_search.clear();
            m_searchField->clear();
            m_severity->setCurrentIndex(0);
            m_issue->setCurrentIndex(0);
            refresh();
        },
        TilloraButtonVariant::outline, QStringLiteral("clear"), this);
    m_clear->setObjectName(QStringLiteral("qualityClear"));
    bar->addStretch();
    bar->addWidget(m_searchField);
    bar->addWidget(m_severity);
    bar->addWidget(m_issue);
    bar->addWidget(m_clear);
    bar->addStretch();
    col->addLayout(bar);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("qualityState"));
    m_state->setAlignment(Qt::AlignCenter);
    col->addWidget(m_state);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("qualityTable"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    col->addWidget(m_table, 1);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const auto rows = qualityRows();
        if (row >= 0 && row < rows.size()) openEditor(rows[row].product);
    });
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("qualityFooter"));
    col->addWidget(m_footer);

    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(250);
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        m_search = m_searchField->text().trimmed();
        refresh();
    });
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { m_searchDebounce.start(); });
    connect(m_severity, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_issue, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    refresh();
    QTimer::singleShot(0, this, [this] { load(); });
}

ProductQualityRules::Filters ProductsDataQualityPage::filters() const
{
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
    return m_footer->text();
}

void ProductsDataQualityPage::refresh()
{
    const auto rows = qualityRows();
    const auto all = ProductQualityRules::buildRows(m_products, m_categories, std::nullopt);
    m_clear->setEnabled(!m_search.isEmpty() || m_severity->currentIndex() != 0 ||
                        m_issue->currentIndex() != 0);
    QString state;
    if (m_loading)
        state = QStringLiteral("Checking product data...");
    else if (rows.isEmpty() && m_products.isEmpty())
        state =
            QStringLiteral("No products found\nAdd products first, then run data quality checks.");
    else if (all.isEmpty())
        state =
            QStringLiteral(
                "All products look perfect\nNo errors or warnings were found across %1 products.")
                .arg(m_products.size());
    else if (rows.isEmpty())
        state = QStringLiteral("No matching issues\nClear filters or search for another product.");
    m_state->setText(state);
    m_state->setVisible(!state.isEmpty());
    m_table->setVisible(state.isEmpty());

    const QStringList heads{QStringLiteral("#"),      QStringLiteral("Product"),
                            QStringLiteral("Issues"), QStringLiteral("Category"),
                            QStringLiteral("SKU"),    QStringLiteral("Barcode"),
                            QStringLiteral("Selling")};
    m_table->clear();
    m_table->setColumnCount(heads.size());
    m_table->setHorizontalHeaderLabels(heads);
    m_table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const Product &p = rows[r].product;
        QStringList titles;
        for (int i = 0; i < rows[r].issues.size() && i < 2; ++i)
            titles << rows[r].issues[i].title;
        if (rows[r].issues.size() > 2)
            titles << QStringLiteral("+%1 more").arg(rows[r].issues.size() - 2);
        const QString name =
            p.name.trimmed().isEmpty() ? QStringLiteral("Unnamed product") : p.name.trimmed();
        const QStringList cells{QString::number(r + 1),
                                name,
                                titles.join(QStringLiteral("  ·  ")),
                                ProductQualityRules::categoryName(p.category, m_categories),
                                orDash(p.sku),
                                orDash(p.barcode),
                                QString::number(p.sellingPrice.value_or(0), 'f', 2)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 2)
                item->setForeground(rows[r].hasError() ? QColor(0xDC2626) : QColor(0xD97706));
            m_table->setItem(r, c, item);
        }
    }
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    int withErrors = 0;
    for (const auto &r : rows)
        withErrors += r.hasError();
    m_footer->setText(QStringLiteral("Showing %1 to %2 of %2 products    Total Products: %3    "
                                     "Errors: %4    Warnings: %5    Products with errors: %6")
                          .arg(rows.isEmpty() ? 0 : 1)
                          .arg(rows.size())
                          .arg(m_products.size())
                          .arg(ProductQualityRules::errorCount(all))
                          .arg(ProductQualityRules::warningCount(all))
                          .arg(withErrors));
    Q_EMIT stateChanged();
}

QCoro::Task<> ProductsDataQualityPage::load()
{
    QPointer self(this);
    m_loading = true;
    refresh();
    try {
        // listCategories follows every page, so categories past the first reply count.
        auto categories = co_await m_service.listCategories();
        if (!self) co_return;
        auto products = co_await m_service.listAllProducts();
        if (!self) co_return;
        m_categories = std::move(categories);
        m_products = std::move(products);
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Data quality load failed: ") +
                                   ProductDisplay::friendlyError(std::current_exception()));
    }
    m_loading = false;
    refresh();
}

QCoro::Task<> ProductsDataQualityPage::openEditor(Product product)
{
    QPointer self(this);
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
    auto *form = new QFormLayout(dialog);
    auto line = [&](const QString &name, const QString &label, const QString &text) {
        auto *e = new QLineEdit(text, dialog);
        e->setObjectName(name);
        form->addRow(label, e);
        return e;
    };
    auto *name = line(QStringLiteral("fixName"), QStringLiteral("Product name"), values.name);
    auto *category = new QComboBox(dialog);
    category->setObjectName(QStringLiteral("fixCategory"));
    category->addItem(QStringLiteral("No category"));
    for (const auto &c : m_categories)
        category->addItem(c.name, c.id);
    category->setCurrentIndex(values.categoryId ? category->findData(*values.categoryId) : 0);
    form->addRow(QStringLiteral("Category"), category);
    auto *sku = line(QStringLiteral("fixSku"), QStringLiteral("SKU"), values.sku);
    auto *barcode = line(QStringLiteral("fixBarcode"), QStringLiteral("Barcode"), values.barcode);
    auto *unit = line(QStringLiteral("fixBaseUnit"), QStringLiteral("Base unit"), values.baseUnit);
    auto *cost = line(QStringLiteral("fixCost"), QStringLiteral("Cost (USD)"), values.cost);
    auto *selling =
        line(QStringLiteral("fixSelling"), QStringLiteral("Selling (USD)"), values.selling);
    auto *minLevel =
        line(QStringLiteral("fixMinLevel"), QStringLiteral("Min level"), values.minLevel);
    auto *reorder = line(QStringLiteral("fixReorder"), QStringLiteral("Reorder"), values.reorder);
    auto *active = new QCheckBox(QStringLiteral("Active"), dialog);
    active->setObjectName(QStringLiteral("fixActive"));
    active->setChecked(values.active);
    form->addRow(QString(), active);
    auto *error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("fixError"));
    error->setStyleSheet(QStringLiteral("color:#dc2626;"));
    form->addRow(QString(), error);
    auto *save = new TilloraButton(QStringLiteral("Save"), dialog);
    save->setObjectName(QStringLiteral("fixSave"));
    auto *close = new TilloraButton(
        QStringLiteral("Close"), [dialog] { dialog->reject(); }, TilloraButtonVariant::outline, {},
        dialog);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    form->addRow(buttons);

    QPointer<QDialog> guard(dialog);
    const qint64 id = product.id;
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
        const QVariant cat = category->currentData();
        values.categoryId = cat.isValid() ? std::optional<qint64>(cat.toLongLong()) : std::nullopt;
        QStringList errors;
        if (auto e = values.nameError()) errors << QStringLiteral("Product name: ") + *e;
        if (auto e = values.sellingError()) errors << QStringLiteral("Selling: ") + *e;
        error->setText(errors.join(QLatin1Char('\n')));
        if (!errors.isEmpty()) return;
        m_saving = true;
        save->setLoading(true);
        close->setEnabled(false);
        [](QPointer<ProductsDataQualityPage> page, QPointer<QDialog> dialog, qint64 id,
           QJsonObject body, TilloraButton *save, TilloraButton *close) -> QCoro::Task<> {
            try {
                ProductsService service;
                Product saved = co_await service.updateProduct(id, body);
                if (!page) co_return;
                for (auto &p : page->m_products)
                    if (p.id == saved.id) {
                        p = saved;
                        break;
                    }
                page->m_saving = false;
                page->refresh();
                if (dialog) dialog->accept();
                showTilloraSuccess(page, QStringLiteral("Product updated."));
            } catch (...) {
                if (!page) co_return;
                page->m_saving = false;
                showTilloraError(page, QStringLiteral("Save failed: ") +
                                           ProductDisplay::friendlyError(std::current_exception()));
                if (dialog) {
                    save->setLoading(false);
                    close->setEnabled(true);
                }
            }
        }(QPointer(this), guard, id, values.body(), save, close);
    });
    co_await awaitDialog(dialog);
    if (guard) guard->deleteLater();
}

} // namespace mirvanto
