/*
 * Small helpers that turn a line's raw texts into what the editor shows.
 */
#include "shared/widgets/document_editor/tillora_document_line.h"

namespace mirvanto {

QString lineQuantity(const TilloraDocumentLine &line)
{
    const QString unit = line.unitText.trimmed();
    // A quantity of "2" with the unit " kg " gives "2 kg"; a blank unit leaves no trailing space.
    if (unit.isEmpty()) return line.quantityText;
    return line.quantityText + u' ' + unit;
}

QString currencyLabel(const QString &currency)
{
    return currency.trimmed().toUpper();
}

QStringList normalizedCurrencyOptions(const QStringList &options, const QString &lineCurrency)
{
    QStringList codes;
    const auto addCode = [&codes](const QString &raw) {
        const QString code = currencyLabel(raw);
        // Compared after normalizing: the options "usd" and "EUR" with the line currency " USD "
        // give USD, EUR.
        if (!code.isEmpty() && !codes.contains(code)) codes.append(code);
    };
    for (const QString &option : options)
        addCode(option);
    addCode(lineCurrency);
    return codes;
}

bool anyLineHasDiscount(const QList<TilloraDocumentLine> &lines)
{
    for (const TilloraDocumentLine &line : lines)
        if (line.discountText && !line.discountText->trimmed().isEmpty()) return true;
    return false;
}

} // namespace mirvanto
