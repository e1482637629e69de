/*
 * Builds a list of choice buttons and reports the code of the one pressed. unitOptions() turns a
 * line's units into options, the constructor makes a button for each option, and a press runs
 * choose(), which stores the code and accepts the dialog. Until then chosen() is empty, which is
 * how a caller tells a dismissal from a choice.
 */
#include "features/admin/sales/editor/quick_unit_chooser.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

QuickUnitChooser::QuickUnitChooser(QWidget *context, QString title, QString itemName,
                                   QList<Option> options, QString current, int maxWidth)
    : TilloraDialogShell(context)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("quickUnitChooser"));
    setCardRadius(10);
    setFillWidth(true);
    setMaximumCardSize([maxWidth](const QSize &window) {
        return QSize(std::min(maxWidth, window.width() - 36), window.height() - 48);
    });
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new TilloraLabel(title, AppTextStyles::subtitle().withWeight(700),
                                     TilloraLabel::onSurface(), card()),
                    1);
    // Rejects without touching m_chosen, so chosen() stays empty.
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("chooser_close"));
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(new TilloraLabel(itemName.isEmpty() ? QStringLiteral("Item") : itemName,
                                       AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(),
                                       card()));

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Reads the member, since the `options` parameter has been moved from.
    for (const Option &o : std::as_const(m_options)) {
        // The match is exact, case included; if no code equals `current`, no button is marked.
        const bool isCurrent = o.code == current;
        QString label = o.title;
        if (!o.subtitle.isEmpty()) label += QStringLiteral("\n") + o.subtitle;
        // The code is captured by value, because the press comes long after the loop variable is
        // gone.
        auto *button = new TilloraButton(
            label, [this, code = o.code] { choose(code); }, TilloraButtonVariant::outline,
            QString(), list);
        button->setObjectName(QStringLiteral("choice_") + o.code);
        button->setButtonHeight(58);
        button->setExpanded(true);
        button->setVariant(isCurrent ? TilloraButtonVariant::primary
                                     : TilloraButtonVariant::outline);
        if (isCurrent) button->setIconName(QStringLiteral("check"));
        rows->addWidget(button);
    }
    rows->addStretch(1);
    // Transparent over the card's colour; many units scroll past 360 px.
    auto *scroll = new TilloraFitScrollArea(list, card());
    scroll->setMaximumHeight(360);
    column->addWidget(scroll);
}

// Keeps the order of the row's units. A unit with code "ctn", no name and factor 12 gets the title
// "CTN" and a subtitle with the code and the factor; the option's code stays "ctn", as that is
// what choose() hands back.
QList<QuickUnitChooser::Option> QuickUnitChooser::unitOptions(const CombinedRow &row)
{
    QList<Option> out;
    for (const CombinedRow::Unit &unit : row.units) {
        const QString code = lenient::toString(unit.value(QStringLiteral("unit_code"))).trimmed();
        if (code.isEmpty()) continue;
        const QString name = lenient::toString(unit.value(QStringLiteral("unit_name"))).trimmed();
        // A missing or null factor counts as 1, the base unit itself. A factor that is not above 0
        // is left out of the subtitle, which then shows the code alone.
        const QJsonValue rawFactor = unit.value(QStringLiteral("factor_to_base"));
        const Decimal factor = rawFactor.isUndefined() || rawFactor.isNull()
                                   ? Decimal::fromInt(1)
                                   : SaleEditorText::toDecimal(rawFactor);
        Option o;
        o.code = code;
        o.title = name.isEmpty() ? code.toUpper() : name;
        o.subtitle = factor.isPositive() ? code + QStringLiteral("  |  factor ") +
                                               SaleEditorText::quantityText(factor)
                                         : code;
        out.append(o);
    }
    return out;
}

// The code is stored before accept(), so it is already there when the dialog's finish reaches the
// caller.
void QuickUnitChooser::choose(const QString &code)
{
    m_chosen = code;
    accept();
}

} // namespace mirvanto
