/*
 * Shows a centred title and a "coming soon" line for a sales route, and keeps the route and its
 * arguments in accessors and in the accessible description, out of the visible text.
 */
#include "features/admin/sales/sales_placeholder_page.h"

#include "core/theme/app_text_styles.h"
#include "shared/ui/tillora_label.h"

#include <QStringList>
#include <QVBoxLayout>

namespace mirvanto {

SalesPlaceholderPage::SalesPlaceholderPage(const QString &title, const QString &route,
                                           const QVariantMap &args, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_route(route)
    , m_args(args)
{
    setObjectName(QStringLiteral("salesPlaceholderPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // One part of the free height goes above the text and two parts below, so the block sits above
    // the middle.
    layout->addStretch(1);
    auto *heading =
        new TilloraLabel(title, AppTextStyles::title(), TilloraLabel::onSurface(), this);
    heading->setObjectName(QStringLiteral("salesPlaceholderTitle"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    // Words for the user; the route and its arguments are for the log and tests only.
    setAccessibleDescription(args.isEmpty() ? route
                                            : route + QStringLiteral("  (") + describe(args) +
                                                  QStringLiteral(")"));
    auto *line = new TilloraLabel(tr("%1 is coming to Mirvanto soon.").arg(title),
                                  AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), this);
    line->setObjectName(QStringLiteral("salesPlaceholderDetail"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addStretch(2);
}

QString SalesPlaceholderPage::describe(const QVariantMap &args)
{
    // A QVariantMap iterates in key order, so the text does not depend on insertion order: saleId
    // 12 and businessId 3 give "businessId: 3, saleId: 12". A nested map has no text form and
    // leaves its value empty.
    QStringList parts;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value().toString();
    return parts.join(QStringLiteral(", "));
}

} // namespace mirvanto
