#pragma once

#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"
#include "features/admin/products/products_service.h"
#include "features/admin/products/quality/product_quality_rules.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace mirvanto {

class TilloraButton;

// "/admin/products/data-quality": the whole catalogue checked against the data-quality rules,
// the products with issues listed errors first, with search, severity and issue filters, totals,
// and a quick-fix editor per row whose save updates the row without a reload.
class ProductsDataQualityPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProductsDataQualityPage(QWidget *parent = nullptr);

    QCoro::Task<> load();
    // The quick-fix editor of a product; completes when it closes.
    QCoro::Task<> openEditor(Product product);

    const QList<Product> &products() const { return m_products; }
    QList<QualityRow> qualityRows() const;
    bool isLoading() const { return m_loading; }
    QTableWidget *table() const { return m_table; }
    QString footerText() const;

Q_SIGNALS:
    void stateChanged();

private:
    void refresh();
    ProductQualityRules::Filters filters() const;

    ProductsService m_service;
    QList<Product> m_products;
    QList<Category> m_categories;
    bool m_loading = true;
    bool m_saving = false;
    QString m_search;
    QTimer m_searchDebounce;

    QLineEdit *m_searchField = nullptr;
    QComboBox *m_severity = nullptr;
    QComboBox *m_issue = nullptr;
    TilloraButton *m_clear = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_footer = nullptr;
};

} // namespace mirvanto
