/*
 * Asks for a warehouse and an optional name, then creates a stock count with them. The constructor
 * builds the form with only a placeholder in the warehouse list and queues loadWarehouses() to
 * fill it. save() checks the choice, locks the form during the request, and either keeps the
 * created count and accepts, or shows the error and unlocks. m_saving is shared by save() and
 * reject(), so the sheet can neither send twice nor be rejected in between. Both coroutines test a
 * QPointer after waiting, as the sheet may be gone by then.
 */
#include "features/admin/inventory/documents/new_count_sheet.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

NewCountSheet::NewCountSheet(QWidget *context)
    : InventoryDialog(context, QStringLiteral("New Stock Count"),
                      QStringLiteral("playlist_add_check"), new QWidget)
{
    setObjectName(QStringLiteral("newCountSheet"));
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, content());
    close->setObjectName(QStringLiteral("newCountClose"));
    m_close = close;
    top->addWidget(close);
    column->addLayout(top);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, content()));

    m_warehouse = new InventoryFilterSelect(QStringLiteral("Warehouse"),
                                            QStringLiteral("warehouse"), content());
    m_warehouse->setObjectName(QStringLiteral("newCountWarehouse"));
    // The placeholder carries an invalid QVariant, and that is how the rest of the sheet
    // recognises that no warehouse is chosen.
    m_warehouse->setItems({{QStringLiteral("Select warehouse"), QVariant()}});
    column->addWidget(m_warehouse);
    m_warehouseError = new TilloraLabel(QStringLiteral("Select a warehouse"),
                                        AppTextStyles::caption(), theme_role::danger, content());
    m_warehouseError->setObjectName(QStringLiteral("newCountWarehouseError"));
    m_warehouseError->hide();
    column->addWidget(m_warehouseError);
    // Going back to the placeholder shows the error at once, and choosing a real warehouse hides
    // it.
    connect(m_warehouse, &InventoryFilterSelect::chosen, this,
            [this](const QVariant &v) { m_warehouseError->setVisible(!v.isValid()); });

    TilloraTextField::Options name;
    name.label = QStringLiteral("Count Name (optional)");
    m_name = new TilloraTextField(name, content());
    m_name->setObjectName(QStringLiteral("newCountName"));
    column->addWidget(m_name);

    m_start = new TilloraButton(
        QStringLiteral("Start Count"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("play_arrow"), content());
    m_start->setObjectName(QStringLiteral("newCountStart"));
    m_start->setExpanded(true);
    m_start->setButtonHeight(44);
    column->addWidget(m_start);
    // Queued so that the request starts after the constructor has returned; it is dropped if the
    // sheet is destroyed before that.
    QTimer::singleShot(0, this, [this] { loadWarehouses(); });
}

void NewCountSheet::reject()
{
    // Leaving during the request would give the caller no count although the server may still
    // create one. The check sits here, not only on the close button, so that other calls to
    // reject() are covered too.
    if (m_saving) return;
    InventoryDialog::reject();
}

QString NewCountSheet::warehouseLabel(const QJsonObject &warehouse)
{
    QStringList parts;
    parts << lenient::textForm(warehouse.value(QStringLiteral("name")));
    const QString code = lenient::textForm(warehouse.value(QStringLiteral("code"))).trimmed();
    if (!code.isEmpty()) parts << QStringLiteral("(") + code + QStringLiteral(")");
    // Only an explicit false marks a warehouse, as in "Main (W1) | inactive"; a missing or null
    // "is_active" adds nothing.
    if (warehouse.value(QStringLiteral("is_active")) == QJsonValue(false))
        parts << QStringLiteral("| inactive");
    return parts.join(QLatin1Char(' '));
}

QString NewCountSheet::warehouseError() const
{
    // isVisible() is also false while the sheet itself is not shown, so the text is empty then,
    // whatever the state of the label.
    return m_warehouseError->isVisible() ? m_warehouseError->plainText() : QString();
}

QCoro::Task<> NewCountSheet::loadWarehouses()
{
    QPointer<NewCountSheet> self(this);
    try {
        QCoro::Task<QList<QJsonObject>> request = InventoryApi().listWarehouses();
        const QList<QJsonObject> rows = co_await std::move(request);
        if (!self) co_return;
        QList<InventoryFilterSelect::Item> items{{QStringLiteral("Select warehouse"), QVariant()}};
        for (const QJsonObject &w : rows) {
            const auto id = lenient::toInt64OrNull(w.value(QStringLiteral("id")));
            // A warehouse without a readable id is left out, since save() needs the id to create
            // the count.
            if (id) items.push_back({warehouseLabel(w), QVariant(*id)});
        }
        // The current choice is passed along with the new items, because this answer can arrive
        // after the user has touched the field.
        m_warehouse->setItems(items, m_warehouse->currentValue());
    } catch (...) {
        // If the request fails, the list still holds only the placeholder, so save() stops at its
        // warehouse check.
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Error: ") +
                                   stock_document_text::failureText(std::current_exception()));
    }
}

QCoro::Task<> NewCountSheet::save()
{
    if (m_saving) co_return;
    const QVariant warehouse = m_warehouse->currentValue();
    // Sets the label both ways, so an error from an earlier try disappears once a warehouse is
    // chosen.
    m_warehouseError->setVisible(!warehouse.isValid());
    if (!warehouse.isValid()) co_return;
    QPointer<NewCountSheet> self(this);
    // Set before the first wait, so a second tap on the button returns at the top. Every lock from
    // here on has its counterpart at the end of the method.
    m_saving = true;
    setDismissible(false);
    m_close->setEnabled(false);
    m_name->setEnabled(false);
    m_warehouse->setEnabled(false);
    m_start->setLabel(QStringLiteral("Saving..."));
    m_start->setLoading(true);
    try {
        // The name is optional: a blank one is sent as an empty text.
        QCoro::Task<QJsonObject> request =
            InventoryApi().createCount(m_name->text().trimmed(), warehouse.toLongLong());
        QJsonObject count = co_await std::move(request);
        if (!self) co_return;
        // Stored before accept(), because the caller reads created() once the dialog has finished.
        // Success leaves the form locked, so the same sheet cannot create a second count.
        m_created = std::move(count);
        accept();
        co_return;
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Error: ") +
                                   stock_document_text::failureText(std::current_exception()));
    }
    // Reached only after a failed request. The fields were disabled but not cleared, so the user
    // can try again with the same name and warehouse.
    m_saving = false;
    setDismissible(true);
    m_close->setEnabled(true);
    m_name->setEnabled(true);
    m_warehouse->setEnabled(true);
    m_start->setLabel(QStringLiteral("Start Count"));
    m_start->setLoading(false);
}

} // namespace mirvanto
