/*
 * Turns a window width into the measures of the lite home and lists the tiles shown there. The
 * width decides compactness, columns and scale; the scale in turn drives spacing, tile shape and
 * the sizes inside each tile, so moving one threshold affects several measures. The functions keep
 * no state, so equal input gives equal measures, which AdminTileHome relies on to skip needless
 * work.
 */
#include "features/admin/home/admin_home_layout.h"

#include "core/theme/tillora_theme_palette.h"
#include "features/admin/home/home_tile_colors.h"

#include <algorithm>

namespace mirvanto {

// At 1280 px the result is 1 + 300 / 900 x 0.34 = about 1.113. The upper bound is reached at
// roughly 1828 px.
double AdminHomeLayout::tileScale(int windowWidth)
{
    if (windowWidth < kCompactBelow) return 0.96;
    if (windowWidth < 980) return 1.0;
    return std::clamp(1.0 + (windowWidth - 980) / 900.0 * 0.34, 1.0, 1.32);
}

AdminHomeLayout AdminHomeLayout::forWidth(int windowWidth)
{
    AdminHomeLayout layout;
    layout.compact = windowWidth < kCompactBelow;
    layout.columns = windowWidth >= 1280 ? 5 : windowWidth >= 980 ? 4 : 3;
    layout.scale = tileScale(windowWidth);
    layout.spacing = layout.compact ? 8.0 : 18.0 + 8.0 * (layout.scale - 1.0);
    // A smaller aspect means a taller tile: 100 px wide is 125 high at 0.8 and about 139 at 0.72.
    // On wide windows the aspect falls from 1.08 to about 0.87 at scale 1.24 and then stays there.
    if (layout.compact)
        layout.aspect = windowWidth < 360 ? 0.72 : 0.8;
    else
        layout.aspect = 1.08 / std::clamp(layout.scale, 1.0, 1.24);
    layout.sidePadding = layout.compact ? 14 : 20;
    layout.headerGap = layout.compact ? 14 : 18;
    return layout;
}

// The values are positional and must follow the field order of the struct. Below 1.0 all but the
// two blurs are fixed; from 1.0 they grow with the scale, so 1.1 gives an icon of 52.8.
AdminTileMetrics AdminTileMetrics::forScale(double s)
{
    const double shadowBlur = 14 + 6 * (s - 1);
    const double iconShadowBlur = 10 + 6 * (s - 1);
    if (s < 1.0) return {9, 14, 10, 12, 34, 6, 12, shadowBlur, iconShadowBlur};
    return {12 + 5 * (s - 1), 18 + 6 * (s - 1), 14 + 7 * (s - 1), 16 + 6 * (s - 1), 48 * s,
            10 + 5 * (s - 1), 14 + 4 * (s - 1), shadowBlur,       iconShadowBlur};
}

// Gives 14 tiles, or 15 with services, which take second place and shift the rest. The compact
// flag swaps Money Accounts for Wallet, with another route, so the list must be rebuilt when it
// changes.
QList<AdminHomeTileEntry> adminHomeTiles(bool compact, bool servicesEnabled)
{
    const TilloraGradient &brand =
        AppColors::palette(TilloraThemeName::tilloraPurple).brandGradient;
    // fromRgba() keeps the alpha bits, so a colour passed here without them would be transparent.
    auto tile = [](const char *label, const char *icon, QRgb color, const char *route) {
        return AdminHomeTileEntry{QString::fromLatin1(label), QString::fromLatin1(icon),
                                  QColor::fromRgba(color), QString::fromLatin1(route), false};
    };
    QList<AdminHomeTileEntry> tiles;
    tiles << AdminHomeTileEntry{QStringLiteral("Sales"), QStringLiteral("point_of_sale"),
                                brand.first(), QStringLiteral("/admin/sales"), false};
    if (servicesEnabled)
        tiles << AdminHomeTileEntry{QStringLiteral("Services"), QStringLiteral("design_services"),
                                    brand.last(), QStringLiteral("/admin/services"), false};
    tiles << tile("Purchases", "shopping_cart", home_tile::purchases, "/admin/purchases")
          << tile("Customers", "group", home_tile::customers, "/admin/customers");
    if (compact)
        tiles << tile("Wallet", "account_balance_wallet", home_tile::wallet, "/admin/wallet");
    else
        tiles << tile("Money Accounts", "account_balance_wallet", home_tile::moneyAccounts,
                      "/admin/payments");
    tiles << tile("Inventory", "inventory_2", home_tile::inventory, "/admin/inventory")
          << tile("Products", "category", home_tile::products, "/admin/products")
          << tile("Reporting", "query_stats", home_tile::reporting, "/admin/reports")
          << tile("Expenses", "analytics", home_tile::expenses, "/admin/expenses")
          << tile("Suppliers", "local_shipping", home_tile::suppliers, "/admin/suppliers")
          << tile("Settings", "settings", home_tile::settings, "/admin/settings/business")
          << tile("HRM", "groups", home_tile::hrm, "/admin/employees")
          << tile("Accounting", "account_balance", home_tile::accounting, "/admin/accounting")
          << tile("Fixed Assets", "precision_manufacturing", home_tile::fixedAssets,
                  "/admin/fixed-assets");
    // The empty route and the true flag belong together: openTile() reads the flag to open the
    // plans page.
    tiles << AdminHomeTileEntry{QStringLiteral("Plans"), QStringLiteral("task_alt"),
                                lerpColor(brand.first(), brand.last(), 0.65), QString(), true};
    return tiles;
}

} // namespace mirvanto
