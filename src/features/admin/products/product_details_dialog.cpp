#include "features/admin/products/product_details_dialog.h"

#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/products/products_theme.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

using namespace Qt::StringLiterals;

ProductDetailsDialog::ProductDetailsDialog(QWidget *context, const Product &product,
                                           const ProductsTableModel *model, const Rights &rights)
    : TilloraDialogShell(context)
{
    setObjectName(u"productDetailsDialog"_s);
    setWindowTitle(product.name);
    setCardRadius(16);
    setCardBorder(ProductsThemeColors::border(), 1);
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(560, window.width() - 16), window.height() - 32);
    });

    const ProductsCurrencyView *money = model->currencyView();
    const double profit = ProductDisplay::profitOf(product);
    const QString margin = ProductDisplay::marginLabel(product);
    const bool profitRights = rights.canViewCost && rights.canViewProfit;

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(16, 14, 16, 16);
    outer->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    auto *title = new TilloraLabel(product.name, tilloraTextStyle(17, 700),
                                   [] { return ProductsThemeColors::text(); });
    title->setObjectName(u"detailsTitle"_s);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    auto *close = new TilloraIconButton(u"close"_s, u"Close"_s, [this] { reject(); });
    close->setObjectName(u"detailsCloseIcon"_s);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    if (model->imagesEnabled()) {
        if (const auto url = ProductDisplay::resolveImageUrl(product.imageUrl)) {
            auto *picture = new QLabel;
            picture->setObjectName(u"detailsPicture"_s);
            picture->setAlignment(Qt::AlignCenter);
            picture->setFixedHeight(200);
            QPointer<QLabel> target(picture);
            auto show = [target](const QImage &image) {
                if (!target || image.isNull()) return;
                target->setPixmap(QPixmap::fromImage(image).scaled(
                    QSize(520, 196), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            };
            const QImage cached = ImageCache::instance().cached(*url, QSize(520, 400));
            if (!cached.isNull())
                show(cached);
            else
                ImageCache::instance().fetch(*url, QSize(520, 400), picture, show);
            column->addWidget(picture);
        }
    }

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 150);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto add = [&](const QString &label, const QString &value, const QColor &color = {}) {
        auto *l = new TilloraLabel(label, tilloraTextStyle(12.5, 500),
                                   [] { return ProductsThemeColors::mutedText(); });
        const QColor valueColor = color;
        auto *v = new TilloraLabel(value, tilloraTextStyle(13, 600), [valueColor] {
            return valueColor.isValid() ? valueColor : ProductsThemeColors::text();
        });
        v->setObjectName(u"detailsValue_"_s + label);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, row, 0, Qt::AlignTop);
        grid->addWidget(v, row, 1);
        ++row;
    };
    const QString symbol = money->currencySymbol(money->viewCurrencyLabel());
    add(u"Category"_s, model->categoryName(product.category));
    add(u"SKU"_s, ProductDisplay::textOrDash(product.sku));
    add(u"Barcode"_s, ProductDisplay::textOrDash(product.barcode));
    add(u"Base Unit"_s, product.baseUnit.toUpper());
    if (rights.canViewCost)
        add(u"Cost Price ("_s + symbol + u')', money->viewMoney(ProductDisplay::costOf(product)));
    add(u"Selling Price ("_s + money->listCurrencyLabel() + u')',
        money->viewMoney(product.sellingPrice.value_or(0.0)));
    if (const auto native = money->nativeSellingCurrency())
        add(u"Native Price ("_s + *native + u')',
            money->nativeSellingMoney(product.sellingPrice.value_or(0.0)));
    if (profitRights) {
        const auto &semantic = ThemeController::semantic();
        add(u"Profit"_s, money->viewMoney(profit),
            profit >= 0 ? semantic.success : semantic.danger);
        add(u"Margin"_s, margin);
    }
    add(u"Status"_s, product.isActive ? u"Active"_s : u"Inactive"_s);
    add(u"Updated"_s, ProductDisplay::dateLabel(product.createdAt));
    const QString description = product.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) add(u"Description"_s, description);
    column->addLayout(grid);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (rights.canManage) {
        auto *edit = new TilloraButton(
            u"Edit"_s, [this] { done(kEdit); }, TilloraButtonVariant::primary, u"edit"_s);
        edit->setObjectName(u"detailsEditButton"_s);
        edit->setExpanded(true);
        buttons->addWidget(edit, 1);
    }
    auto *closeButton = new TilloraButton(
        u"Close"_s, [this] { reject(); }, TilloraButtonVariant::outline);
    closeButton->setObjectName(u"detailsCloseButton"_s);
    closeButton->setExpanded(true);
    buttons->addWidget(closeButton, 1);
    outer->addLayout(buttons);
}

QCoro::Task<bool> ProductDetailsDialog::ask(QWidget *context, Product product,
                                            const ProductsTableModel *model, Rights rights)
{
    const int code =
        co_await awaitDialog(new ProductDetailsDialog(context, product, model, rights));
    co_return code == kEdit;
}

} // namespace mirvanto
