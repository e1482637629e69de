/*
 * Builds the card for one product from top to bottom in the constructor: title row, scrolling body
 * with picture and value grid, then the buttons. Figures and texts come ready-made from
 * ProductDisplay and from the model's currency view, and the rights decide which rows and buttons
 * are created at all. Nothing reads the product or the model again afterwards; only the picture
 * may arrive later. ask() opens the dialog, waits for it and turns its result code into a bool, so
 * acting on "Edit" is the caller's part.
 */
#include "features/admin/products/product_details_dialog.h"

#include "core/money/decimal.h"
#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/products/products_theme_colors.h"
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

// `model` and the currency view it returns are used without a null check, so both must exist while
// the constructor runs. They need not outlive it, since no callback keeps them.
ProductDetailsDialog::ProductDetailsDialog(QWidget *context, const Product &product,
                                           const ProductsTableModel *model, const Rights &rights)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("productDetailsDialog"));
    setWindowTitle(product.name);
    setCardRadius(16);
    setCardBorder(ProductsThemeColors::border(), 1);
    // The border takes a colour rather than a colour function, so it has to be handed over again
    // when the theme changes.
    followTheme(this, [this] { setCardBorder(ProductsThemeColors::border(), 1); });
    setFillWidth(true);
    // Worked out from the window's size: a 400 x 800 window allows 384 x 768, and from a width of
    // 576 upwards the card stays at 560.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(560, window.width() - 16), window.height() - 32);
    });

    const ProductsCurrencyView *money = model->currencyView();
    const Decimal profit = ProductDisplay::profitOf(product);
    const QString margin = ProductDisplay::marginLabel(product);
    // Selling price minus profit gives the cost (10 - 4 = 6), so the profit right alone must not
    // open these rows.
    const bool profitRights = rights.canViewCost && rights.canViewProfit;

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(16, 14, 16, 16);
    outer->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    auto *title = new TilloraLabel(product.name, tilloraTextStyle(17, 700),
                                   [] { return ProductsThemeColors::text(); });
    title->setObjectName(QStringLiteral("detailsTitle"));
    title->setWordWrap(true);
    title->setMaxLines(2);
    titleRow->addWidget(title, 1);
    auto *close = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"),
                                        [this] { reject(); });
    close->setObjectName(QStringLiteral("detailsCloseIcon"));
    titleRow->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    // Only this area scrolls and takes the spare height, so the title and the buttons stay in view
    // however long the description is.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Without pictures switched on, or with a blank address, no label is created and the grid
    // moves up.
    if (model->imagesEnabled()) {
        if (const auto url = ProductDisplay::resolveImageUrl(product.imageUrl)) {
            auto *picture = new QLabel;
            picture->setObjectName(QStringLiteral("detailsPicture"));
            picture->setAlignment(Qt::AlignCenter);
            picture->setFixedHeight(200);
            // A fetch can finish after the dialog is gone; the guarded pointer is then null and
            // the callback does nothing. A null image leaves the label empty at its fixed height.
            QPointer<QLabel> target(picture);
            auto show = [target](const QImage &image) {
                if (!target || image.isNull()) return;
                // Fits the picture into 520 x 196 without distortion, so 800 x 400 becomes 392 x
                // 196. A smaller picture is enlarged.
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
    // Appends one row and moves `row` on, so the order of the calls is the order on screen. It
    // captures the constructor's locals by reference and must not be stored for later use.
    auto add = [&](const QString &label, const QString &value, const QColor &color = {}) {
        auto *l = new TilloraLabel(label, tilloraTextStyle(12.5, 500),
                                   [] { return ProductsThemeColors::mutedText(); });
        // The label's colour function may run after this call has returned, so it holds its own
        // copy of the colour. Without a colour given the copy is invalid, which selects the
        // theme's text colour each time the function runs.
        const QColor valueColor = color;
        auto *v = new TilloraLabel(value, tilloraTextStyle(13, 600), [valueColor] {
            return valueColor.isValid() ? valueColor : ProductsThemeColors::text();
        });
        // The name contains the label, including the currency symbol in the price rows, so
        // rewording a label also changes the name by which its value is found.
        v->setObjectName(QStringLiteral("detailsValue_") + label);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, row, 0, Qt::AlignTop);
        grid->addWidget(v, row, 1);
        ++row;
    };
    const QString symbol = money->currencySymbol(money->viewCurrencyLabel());
    add(QStringLiteral("Category"), model->categoryName(product.category));
    add(QStringLiteral("SKU"), ProductDisplay::textOrDash(product.sku));
    add(QStringLiteral("Barcode"), ProductDisplay::textOrDash(product.barcode));
    add(QStringLiteral("Base Unit"), product.baseUnit.toUpper());
    if (rights.canViewCost)
        add(QStringLiteral("Cost Price (") + symbol + u')',
            money->viewMoney(ProductDisplay::costOf(product)));
    // A missing selling price counts as 0 and is shown as an amount, not as "-".
    add(QStringLiteral("Selling Price (") + money->listCurrencyLabel() + u')',
        money->viewMoney(product.sellingPrice.value_or(Decimal())));
    // Present only in employee mode, while the view is in the base currency and another currency
    // is enabled.
    if (const auto native = money->nativeSellingCurrency())
        add(QStringLiteral("Native Price (") + *native + u')',
            money->nativeSellingMoney(product.sellingPrice.value_or(Decimal())));
    // Break-even counts as success: a profit of 0 is not negative and gets the success colour.
    if (profitRights) {
        const auto &semantic = ThemeController::semantic();
        add(QStringLiteral("Profit"), money->viewMoney(profit),
            !profit.isNegative() ? semantic.success : semantic.danger);
        add(QStringLiteral("Margin"), margin);
    }
    add(QStringLiteral("Status"),
        product.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    add(QStringLiteral("Updated"), ProductDisplay::dateLabel(product.createdAt));
    // Unlike the codes above, a missing or blank description gets no row instead of a dash.
    const QString description = product.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) add(QStringLiteral("Description"), description);
    column->addLayout(grid);
    // Takes up the height left over, so a short grid stays at the top instead of spreading out.
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (rights.canManage) {
        auto *edit = new TilloraButton(
            QStringLiteral("Edit"), [this] { done(kEdit); }, TilloraButtonVariant::primary,
            QStringLiteral("edit"));
        edit->setObjectName(QStringLiteral("detailsEditButton"));
        edit->setExpanded(true);
        buttons->addWidget(edit, 1);
    }
    auto *closeButton = new TilloraButton(
        QStringLiteral("Close"), [this] { reject(); }, TilloraButtonVariant::outline);
    closeButton->setObjectName(QStringLiteral("detailsCloseButton"));
    closeButton->setExpanded(true);
    buttons->addWidget(closeButton, 1);
    outer->addLayout(buttons);
}

// Product and rights are taken by value because a coroutine's parameters live in its frame,
// whereas references could dangle once it is suspended.
QCoro::Task<bool> ProductDetailsDialog::ask(QWidget *context, Product product,
                                            const ProductsTableModel *model, Rights rights)
{
    const int code =
        co_await awaitDialog(new ProductDetailsDialog(context, product, model, rights));
    // The close icon and the "Close" button both end in reject(), which comes back as false.
    co_return code == kEdit;
}

} // namespace mirvanto
