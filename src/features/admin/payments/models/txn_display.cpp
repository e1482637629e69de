/*
 * Derives the texts of a transaction row from its JSON and paints its amount line. The type steers
 * the wording, and a type other than RECEIPT or PAYMENT is laid out like a transfer in both the
 * path and the amounts. amountRuns() is the single source of the amount line: amountText() joins
 * its runs into plain text, while paintRuns() draws them at the size runsPixelSize() picks.
 * Amounts and ids are read through the payments helpers, so they follow the same leniency as the
 * other screens.
 */
#include "features/admin/payments/models/txn_display.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "shared/data/tillora_currencies.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace mirvanto::txn_display {

namespace {

QString textOf(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return QString();
    return lenient::toString(value);
}

} // namespace

// The order of the tests decides. A TRANSFER ignores keywords; after that the narrower keywords
// come first, because "serviceexpense" also contains "expense". Reference "SVCE#12" with note
// "Office expense" becomes "svce#12 | office expense" and reads Service Expense. The remaining
// types are consulted only when no keyword matched.
QString originLabel(const QJsonObject &row)
{
    const QString type = textOf(row.value(QStringLiteral("txn_type")));
    // The separator ends in a blank, so a note that begins with "PO:7" still matches " po:". That
    // leading blank also keeps words that merely end in "po:" from matching.
    const QString s = (textOf(row.value(QStringLiteral("reference"))) + QStringLiteral(" | ") +
                       textOf(row.value(QStringLiteral("note"))))
                          .toLower();
    if (type == QStringLiteral("TRANSFER")) return QStringLiteral("Transfer");
    if (s.contains(QStringLiteral("svce#")) || s.contains(QStringLiteral("serviceexpense")))
        return QStringLiteral("Service Expense");
    if (s.contains(QStringLiteral(" po:")) || s.contains(QStringLiteral("po#")))
        return QStringLiteral("Purchase Order");
    if (s.contains(QStringLiteral("exp:")) || s.contains(QStringLiteral("expense")))
        return QStringLiteral("Expense");
    if (type == QStringLiteral("RECEIPT")) return QStringLiteral("Customer Payment");
    if (type == QStringLiteral("PAYMENT")) return QStringLiteral("Expense");
    return QStringLiteral("Transaction");
}

QString accountName(const QList<QJsonObject> &accounts, const QJsonValue &id)
{
    if (id.isNull() || id.isUndefined()) return QStringLiteral("-");
    const auto wanted = payments::idValue(id);
    for (const QJsonObject &account : accounts) {
        // Ids are compared as whole numbers, so 7 and "7" are the same account. The check on
        // `wanted` is needed because two empty optionals compare equal: an unreadable id would
        // otherwise match an account without one.
        if (!wanted || payments::idValue(account.value(QStringLiteral("id"))) != wanted) continue;
        const QString name = textOf(account.value(QStringLiteral("name")));
        if (!name.isEmpty()) return name;
        // A matching account without a name ends the search and is shown by its id, such as "#7".
        break;
    }
    return QStringLiteral("#") + lenient::toString(id);
}

QString pathLine(const QList<QJsonObject> &accounts, const QJsonObject &row)
{
    const QString type = textOf(row.value(QStringLiteral("txn_type")));
    const QJsonValue fromId = row.value(QStringLiteral("from_account"));
    const QString from = accountName(accounts, fromId);
    const QString to = accountName(accounts, row.value(QStringLiteral("to_account")));
    // A receipt without a source account names an outside payer instead of the "-" that
    // accountName() gives. The other forms keep the "-".
    if (type == QStringLiteral("RECEIPT"))
        return QStringLiteral("Source: ") +
               (fromId.isNull() || fromId.isUndefined() ? QStringLiteral("Customer/External")
                                                        : from) +
               QStringLiteral("  •  To: ") + to;
    if (type == QStringLiteral("PAYMENT"))
        return QStringLiteral("From: ") + from + QStringLiteral("  •  Destination: ") + to;
    return QStringLiteral("From: ") + from + QStringLiteral("  →  To: ") + to;
}

int currencyDecimals(const QString &code)
{
    return TilloraCurrencies::decimalPlacesFor(code.trimmed().toUpper());
}

QString fmtByCcy(Decimal amount, const QString &code)
{
    return payments::groupedFixed(amount, currencyDecimals(code)).trimmed();
}

QString fmtByCcy(const QJsonValue &amount, const QString &code)
{
    // An amount that cannot be read is shown as zero in the currency's decimals, so the line keeps
    // its shape.
    return fmtByCcy(payments::amountOf(amount).value_or(Decimal()), code);
}

QList<Run> amountRuns(const QJsonObject &row)
{
    const QString type = textOf(row.value(QStringLiteral("txn_type")));
    // Formats one side with its own currency, so the two halves of a transfer may differ in
    // decimals. Trimming removes the blank left behind when the row has no currency code.
    const auto side = [&row](const char *amountKey, const char *currencyKey) {
        const QString code = textOf(row.value(QLatin1String(currencyKey)));
        return (fmtByCcy(row.value(QLatin1String(amountKey)), code) + QLatin1Char(' ') + code)
            .trimmed();
    };
    const QColor in = theme_role::success();
    const QColor out = theme_role::danger();
    if (type == QStringLiteral("RECEIPT"))
        return {Run{(QStringLiteral("+ ") + side("amount_to", "currency_to")).trimmed(), in}};
    if (type == QStringLiteral("PAYMENT"))
        return {Run{(QStringLiteral("- ") + side("amount_from", "currency_from")).trimmed(), out}};
    // Signs, amounts and arrow are separate runs so that each can have its colour: 10 USD against
    // 5700 SLSH joins to "- 10.00 USD   ->   + 5,700 SLSH". The arrow's invalid colour is resolved
    // to the muted one in paintRuns().
    return {Run{QStringLiteral("- "), out}, Run{side("amount_from", "currency_from"), out},
            Run{QStringLiteral("   ->   "), QColor(), 600}, Run{QStringLiteral("+ "), in},
            Run{side("amount_to", "currency_to"), in}};
}

QString amountText(const QJsonObject &row)
{
    QString text;
    for (const Run &run : amountRuns(row))
        text += run.text;
    return text;
}

QString titleLine(const QJsonObject &row)
{
    const QJsonValue reference = row.value(QStringLiteral("reference"));
    return originLabel(row) + QStringLiteral("  •  ") +
           textOf(row.value(QStringLiteral("txn_type"))) + QStringLiteral("  •  Ref: ") +
           (reference.isNull() || reference.isUndefined() ? QStringLiteral("-")
                                                          : lenient::toString(reference));
}

QString detailLine(const QList<QJsonObject> &accounts, const QJsonObject &row)
{
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    return pathLine(accounts, row) + QStringLiteral("  •  Created: ") +
           (created.isNull() || created.isUndefined() ? QStringLiteral("-")
                                                      : lenient::toString(created));
}

bool isApproved(const QJsonObject &row)
{
    const QJsonValue status = row.value(QStringLiteral("status"));
    return status.isString() && status.toString() == QStringLiteral("APPROVED");
}

namespace {

// Measuring and painting both take their font from here; if they differed, the widths behind the
// chosen size would not match what is drawn.
QFont runFont(const Run &run, int px)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(run.weight));
    return font;
}

} // namespace

int runsPixelSize(const QList<Run> &runs, int width)
{
    int px = 12;
    // Sizes 12, 11 and 10 are measured in turn, and 9 is the unmeasured last resort. If the runs
    // need 210 px at 12 and 195 px at 11, a width of 200 gives 11.
    for (; px > 9; --px) {
        int total = 0;
        for (const Run &run : runs)
            total += QFontMetrics(runFont(run, px)).horizontalAdvance(run.text);
        if (total <= width) break;
    }
    return px;
}

void paintRuns(QPainter *p, const QList<Run> &runs, int left, int top, int width)
{
    const int px = runsPixelSize(runs, width);
    int x = left;
    for (const Run &run : runs) {
        // What is left of the line for this run: with `left` 10, `width` 200 and x at 150, 60 px
        // remain.
        const int room = left + width - x;
        if (room <= 0) break;
        const QFont font = runFont(run, px);
        const QFontMetrics metrics(font);
        p->setFont(font);
        p->setPen(run.color.isValid() ? run.color : OperationsThemeColors::operationsMuted());
        QString text = run.text;
        int w = metrics.horizontalAdvance(text);
        if (w > room) {
            text = metrics.elidedText(text, Qt::ElideRight, room);
            w = room;
        }
        // The rectangle is 2 px wider than the text because drawText() clips to it, while x moves
        // on by `w` alone, so the runs stay adjacent.
        p->drawText(QRect(x, top, w + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w;
        // A shortened run has used up the line, so the runs after it are not drawn.
        if (text != run.text) break;
    }
}

void paintRowGround(QPainter *p, const QRect &row)
{
    p->fillRect(row, OperationsThemeColors::operationsSurface());
    p->setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
    // The rule is drawn after the fill, which would cover it. QRect's bottom is top + height - 1,
    // so a row at 0 of height 40 has its rule at 39, inside the row.
    p->drawLine(row.bottomLeft(), row.bottomRight());
}

} // namespace mirvanto::txn_display
