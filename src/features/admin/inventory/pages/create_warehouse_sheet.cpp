/*
 * Builds the warehouse form inside a dialog frame and sends it from a coroutine. The constructor
 * lays out the fields on the content widget it gave to the base class, and the button starts
 * save(). That checks the fields, locks the sheet, awaits the request, then either accepts the
 * dialog or unlocks it for another try. m_saving, the dismissible flag and the button's state
 * change together, so a new exit from save() has to keep them in step.
 */
#include "features/admin/inventory/pages/create_warehouse_sheet.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A free function because the base constructor needs the content widget before any member of the
// sheet exists; the constructor body then fills it through content().
QWidget *sheetContent()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("createWarehouseForm"));
    return content;
}

} // namespace

CreateWarehouseSheet::CreateWarehouseSheet(QWidget *context)
    : InventoryDialog(context, QStringLiteral("New Warehouse"), QStringLiteral("add_business"),
                      sheetContent())
{
    setObjectName(QStringLiteral("createWarehouseSheet"));
    QWidget *form = content();
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, form);
    close->setObjectName(QStringLiteral("createWarehouseClose"));
    top->addWidget(close);
    column->addLayout(top);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, form));

    TilloraTextField::Options name;
    name.label = QStringLiteral("Name");
    name.hint = QStringLiteral("Main Store");
    // Trims before testing, so a name of three spaces is refused just like an empty one. save()
    // trims the same way, which means the text sent is never blank.
    name.validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("Enter a warehouse name");
        return std::nullopt;
    };
    m_name = new TilloraTextField(name, form);
    m_name->setObjectName(QStringLiteral("warehouseName"));
    column->addWidget(m_name);

    TilloraTextField::Options code;
    code.label = QStringLiteral("Code (optional)");
    code.hint = QStringLiteral("WH-A");
    m_code = new TilloraTextField(code, form);
    m_code->setObjectName(QStringLiteral("warehouseCode"));
    column->addWidget(m_code);

    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(new TilloraLabel(
        QStringLiteral("Active"), AppTextStyles::body(), [] { return inventoryText(); }, form));
    activeRow->addStretch(1);
    m_active = new TilloraSwitch(true, form, inventorySurfaceColors());
    m_active->setObjectName(QStringLiteral("warehouseActive"));
    activeRow->addWidget(m_active);
    column->addLayout(activeRow);

    m_save = new TilloraButton(
        QStringLiteral("Save Warehouse"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("save"), form);
    m_save->setObjectName(QStringLiteral("warehouseSave"));
    m_save->setButtonHeight(44);
    m_save->setExpanded(true);
    column->addWidget(m_save);
}

QCoro::Task<> CreateWarehouseSheet::save()
{
    // A second call during a save ends here before the fields are validated again.
    if (m_saving || !validateTilloraFields(content())) co_return;
    // The sheet can be destroyed while the request is pending, and the coroutine would still
    // resume; each path after the co_await tests this pointer before touching a member.
    QPointer<CreateWarehouseSheet> self(this);
    m_saving = true;
    setDismissible(false);
    m_save->setLabel(QStringLiteral("Saving..."));
    m_save->setLoading(true);
    m_save->setEnabled(false);
    try {
        // The field values are read before the coroutine suspends, so the request carries what was
        // entered at the moment of saving.
        QCoro::Task<QJsonObject> request = InventoryApi().createWarehouse(
            m_code->text().trimmed(), m_active->isChecked(), m_name->text().trimmed());
        co_await std::move(request);
        if (!self) co_return;
        // Success leaves m_saving set, so a late call to save() on the closing sheet cannot post
        // the warehouse twice.
        accept();
    } catch (...) {
        if (!self) co_return;
        // Undoes each step of the lock taken before the request; leaving one out would keep the
        // sheet stuck open or the button dead.
        m_saving = false;
        setDismissible(true);
        m_save->setLabel(QStringLiteral("Save Warehouse"));
        m_save->setLoading(false);
        m_save->setEnabled(true);
        showTilloraError(this, QStringLiteral("Error: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Unable to save.")));
    }
}

} // namespace mirvanto
