#include "features/admin/services/services_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace mirvanto::services_ui {

QWidget *businessMissing(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *text =
        label(QStringLiteral("Business could not be resolved. Select a business and try again."),
              14, 500, QColor(0xE6, 0x51, 0x00), holder);
    text->setObjectName(QStringLiteral("servicesBusinessMissing"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text, 0, Qt::AlignCenter);
    return holder;
}

void styleTable(QTableView *table, TableLook look)
{
    const auto apply = [table, look] {
        const QString border = OperationsThemeColors::operationsBorder().name(QColor::HexArgb);
        QString sheet = QStringLiteral("QTableView#%1 { background: %2; border: 1px solid %3;")
                            .arg(table->objectName(),
                                 OperationsThemeColors::operationsSurface().name(), border);
        if (!look.margin.isEmpty()) sheet += QStringLiteral(" margin: %1;").arg(look.margin);
        sheet += QStringLiteral(" }QHeaderView::section { background: %1; color: %2; "
                                "font-weight: %3; font-size: 12px; border: none;")
                     .arg(OperationsThemeColors::operationsTableHeader().name(QColor::HexArgb),
                          OperationsThemeColors::operationsText().name())
                     .arg(look.headerWeight);
        if (look.columnLines) sheet += QStringLiteral(" border-right: 1px solid %1;").arg(border);
        sheet += QStringLiteral(" border-bottom: 1px solid %1; padding: %2; }")
                     .arg(border, look.headerPadding);
        table->setStyleSheet(sheet);
    };
    apply();
    followTheme(table, apply);
}

QCoro::Task<QString> chooseExpenseType(QWidget *parent, QString title, QString objectName,
                                       QList<ExpenseTypeChoice> choices)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    TilloraTitledDialog::Options o;
    o.title = std::move(title);
    o.icon = QStringLiteral("add_circle");
    o.content = content;
    auto *dialog = new TilloraTitledDialog(parent, o);
    dialog->setObjectName(objectName);
    auto choice = std::make_shared<QString>();
    for (const ExpenseTypeChoice &c : choices) {
        const QString answer = c.answer;
        auto *button = new TilloraButton(
            c.title,
            [dialog, choice, answer] {
                *choice = answer;
                dialog->accept();
            },
            TilloraButtonVariant::outline, QString(), content);
        button->setObjectName(c.objectName);
        button->setExpanded(true);
        button->setButtonHeight(48);
        button->setToolTip(c.subtitle);
        column->addWidget(button);
        auto *sub = label(c.subtitle, 12, 400, OperationsThemeColors::operationsMuted(), content);
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int result = co_await std::move(asking);
    if (result != QDialog::Accepted) co_return QString();
    co_return *choice;
}

} // namespace mirvanto::services_ui
