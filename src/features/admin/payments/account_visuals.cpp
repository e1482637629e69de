/*
 * Supplies what the accounts tab and the account dialog share: a fixed table of account kinds, a
 * lookup into it, a painter for a kind's mark, and two readers of an account's JSON row. A raw
 * type text goes through the lookup, and the visual found there gives the painter its icon. The
 * readers tolerate missing and null fields and answer with an empty text or a zero balance instead
 * of an error.
 */
#include "features/admin/payments/account_visuals.h"

#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "shared/ui/tillora_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

const QList<AccountTypeVisual> &accountTypeVisuals()
{
    // Built on the first call and kept until the program ends, so the references handed out here
    // and by the lookup below stay valid.
    static const QList<AccountTypeVisual> rows{
        {QStringLiteral("cash_drawer"), QStringLiteral("Cash Drawer"),
         QStringLiteral("Cash Drawer"), QStringLiteral("CASH_DRAWER"), QStringLiteral("CASH"),
         QStringLiteral("payments")},
        {QStringLiteral("safe"), QStringLiteral("Safe / Vault"), QStringLiteral("Safe / Vault"),
         QStringLiteral("SAFE"), QStringLiteral("SAFE"), QStringLiteral("lock")},
        {QStringLiteral("mobile_money"), QStringLiteral("Mobile Money"),
         QStringLiteral("Mobile Money"), QStringLiteral("MOBILE_MONEY"), QStringLiteral("MOBILE"),
         QStringLiteral("smartphone")},
        {QStringLiteral("bank"), QStringLiteral("Bank Account"), QStringLiteral("Bank Account"),
         QStringLiteral("BANK"), QStringLiteral("BANK"), QStringLiteral("account_balance")},
    };
    return rows;
}

const AccountTypeVisual &visualForAccountType(const QString &type)
{
    // " bank " becomes "BANK" and matches the fourth row; an empty or unknown type reaches the
    // fallback, the first row, so the row order matters.
    const QString code = type.trimmed().toUpper();
    for (const AccountTypeVisual &visual : accountTypeVisuals())
        if (visual.typeCode == code) return visual;
    return accountTypeVisuals().first();
}

void paintAccountTypeMark(QPainter &painter, const QRectF &rect, const AccountTypeVisual &visual)
{
    const QColor accent = ThemeController::palette().primary;
    QColor tint = accent;
    tint.setAlphaF(0.12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(rect, rect.width() * 0.28, rect.height() * 0.28);
    const QColor glyph =
        ThemeController::isDark() ? ThemeController::theme().scheme.onSurface : accent;
    // A 30 px mark gets a 13 px glyph and a 56 px mark a 25 px one; tiny marks stop at 8.
    const int size = qMax(8, int(rect.width() * 0.46));
    painter.setFont(TilloraIcons::font(size));
    painter.setPen(glyph);
    painter.drawText(rect, Qt::AlignCenter, TilloraIcons::glyph(visual.icon));
    painter.restore();
}

namespace {

QString usableText(const QJsonValue &value)
{
    const QString text = lenient::toString(value).trimmed();
    if (text.isEmpty() || text == QStringLiteral("null")) return QString();
    return text;
}

} // namespace

QString branchNameFromRow(const QJsonObject &row)
{
    const QString name = usableText(row.value(QStringLiteral("branch_name")));
    if (!name.isEmpty()) return name;
    const QJsonValue branch = row.value(QStringLiteral("branch"));
    if (!branch.isObject()) return QString();
    const QJsonObject map = branch.toObject();
    // The presence of "display_name" decides, not its content: when the key is there, "name" is
    // not consulted.
    const QJsonValue display = map.contains(QStringLiteral("display_name"))
                                   ? map.value(QStringLiteral("display_name"))
                                   : map.value(QStringLiteral("name"));
    return usableText(display);
}

Decimal accountBalance(const QJsonObject &row)
{
    for (const char *key : {"balance", "amount", "current_balance", "available_balance"}) {
        const QJsonValue value = row.value(QLatin1String(key));
        // Null and absent keys are passed over, while the first key holding a value settles the
        // answer. With "balance" null and "amount" "1,250.50", the result is 1250.50.
        if (value.isNull() || value.isUndefined()) continue;
        if (const auto amount = payments::amountStrippingCommas(value)) return *amount;
        return Decimal();
    }
    return Decimal();
}

} // namespace mirvanto
