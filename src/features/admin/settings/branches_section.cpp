#include "features/admin/settings/branches_section.h"

#include "core/branch/branch_controller.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/branch_settings_api.h"
#include "features/admin/settings/employee_creator_sheet.h"
#include "features/admin/settings/employee_permissions_dialog.h"
#include "features/admin/settings/models/create_once.h"
#include "features/admin/settings/models/staff_forms.h"
#include "features/admin/settings/settings_seams.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>
#include <utility>

namespace mirvanto {

using settings_ui::text;

namespace {

// The row whose texts under these keys are those given (trimmed, case aside), or none.
std::optional<QJsonObject> sameRecord(const QList<QJsonObject> &rows,
                                      std::initializer_list<std::pair<const char *, QString>> texts)
{
    for (const QJsonObject &row : rows) {
        bool same = true;
        for (const auto &[key, value] : texts)
            same = same && lenient::textForm(row.value(QLatin1String(key)))
                                   .trimmed()
                                   .compare(value.trimmed(), Qt::CaseInsensitive) == 0;
        if (same) return row;
    }
    return std::nullopt;
}

QComboBox *combo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMinimumHeight(40);
    c->setMaxVisibleItems(9);
    styleTilloraInput(c, 13);
    return c;
}

// Two items that stand side by side from `from` px of their own width and one under the other
// below it. Side by side the first fills what the second leaves, `besideGap` apart, the second
// `trailWidth` wide (its own width when 0); one under the other they are `underGap` apart and
// the second is full width (`trailFull`) or its own width at the left, with `underEnd` below it.
class BesideOrUnderLayout : public QLayout
{
public:
    struct Rules
    {
        int from = 700;
        int besideGap = 12;
        int underGap = 8;
        int trailWidth = 0;
        bool trailFull = true;
        int underEnd = 0;
        Qt::Alignment besideAlign = Qt::AlignVCenter;
    };
    BesideOrUnderLayout(QWidget *parent, Rules rules)
        : QLayout(parent)
        , m_rules(rules)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~BesideOrUnderLayout() override { qDeleteAll(m_items); }
    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override
    {
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        int w = 0;
        for (const QLayoutItem *item : m_items)
            w += item->sizeHint().width();
        w += m_rules.besideGap + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    QSize minimumSize() const override
    {
        const QMargins m = contentsMargins();
        int w = 0;
        for (const QLayoutItem *item : m_items)
            w = std::max(w, item->minimumSize().width());
        return {w + m.left() + m.right(), 0};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    // Whether the items stand side by side at this outer width.
    bool besideAt(int width) const
    {
        const QMargins m = contentsMargins();
        return width - m.left() - m.right() >= m_rules.from;
    }

private:
    static int heightOf(const QLayoutItem *item, int width)
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    int place(const QRect &rect, bool apply) const
    {
        const QRect r = rect.marginsRemoved(contentsMargins());
        const QMargins m = contentsMargins();
        if (m_items.size() < 2) {
            if (m_items.isEmpty()) return m.top() + m.bottom();
            const int h = heightOf(m_items.first(), r.width());
            if (apply) m_items.first()->setGeometry(QRect(r.left(), r.top(), r.width(), h));
            return h + m.top() + m.bottom();
        }
        QLayoutItem *lead = m_items.at(0);
        QLayoutItem *trail = m_items.at(1);
        if (r.width() >= m_rules.from) {
            const int tw = m_rules.trailWidth > 0 ? m_rules.trailWidth : trail->sizeHint().width();
            const int lw = std::max(0, r.width() - tw - m_rules.besideGap);
            const int lh = heightOf(lead, lw);
            const int th = heightOf(trail, tw);
            const int h = std::max(lh, th);
            if (apply) {
                const bool top = m_rules.besideAlign & Qt::AlignTop;
                lead->setGeometry(QRect(r.left(), r.top() + (top ? 0 : (h - lh) / 2), lw, lh));
                trail->setGeometry(
                    QRect(r.right() + 1 - tw, r.top() + (top ? 0 : (h - th) / 2), tw, th));
            }
            return h + m.top() + m.bottom();
        }
        const int lh = heightOf(lead, r.width());
        const int tw =
            m_rules.trailFull ? r.width() : std::min(r.width(), trail->sizeHint().width());
        const int th = heightOf(trail, tw);
        if (apply) {
            lead->setGeometry(QRect(r.left(), r.top(), r.width(), lh));
            trail->setGeometry(QRect(r.left(), r.top() + lh + m_rules.underGap, tw, th));
        }
        return lh + m_rules.underGap + th + m_rules.underEnd + m.top() + m.bottom();
    }

    Rules m_rules;
    QList<QLayoutItem *> m_items;
};

settings_ui::Panel *localPanel(QWidget *parent, int padding)
{
    auto *p = new settings_ui::Panel(parent, padding);
    p->setFill(module_kit::fade(OperationsThemeColors::operationsMuted(), 0.08));
    p->setBorderColor(Qt::transparent);
    return p;
}

QWidget *sectionTitle(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    c->addWidget(text(title, 15, 600, false, box));
    c->addWidget(text(subtitle, 12, 400, true, box));
    return box;
}

QWidget *badge(const QString &label, const QColor &colour, QWidget *parent)
{
    auto *b = new settings_ui::Panel(parent, 0);
    b->setFill(module_kit::fade(colour, 0.08));
    b->setBorderColor(Qt::transparent);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 3, 8, 3);
    row->addWidget(settings_ui::coloured(label, 11, 600, colour, b));
    static_cast<QVBoxLayout *>(b->layout())->addLayout(row);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QString errorText(std::exception_ptr e)
{
    return tilloraErrorMessage(e, QStringLiteral("Network request failed."));
}

} // namespace

// ---- Editors -----------------------------------------------------------------------------

// What the branch and warehouse editors share: a titled dialog 560 wide with a Close action,
// its fields in a column 10 apart, and a full-width save button that accepts once the name
// field is valid.
class SectionEditorDialog : public TilloraTitledDialog
{
public:
    SectionEditorDialog(QWidget *context, const QString &title, const QString &icon)
        : TilloraTitledDialog(context, options(title, icon))
    {}

    void submit()
    {
        if (!m_required || !m_required->validate()) return;
        accept();
    }

protected:
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(content()->layout()); }
    // Ends the form with the save button; `required` must hold a valid value to save.
    void addSave(const QString &objectName, const QString &label, TilloraTextField *required)
    {
        m_required = required;
        auto *save = new TilloraButton(label, content());
        save->setObjectName(objectName);
        save->setButtonHeight(44);
        save->setExpanded(true);
        save->setOnPressed([this] { submit(); });
        column()->addWidget(save);
        if (auto *close = findChild<TilloraButton *>(QStringLiteral("editorClose")))
            close->setOnPressed([this] { reject(); });
    }

private:
    static Options options(const QString &title, const QString &icon)
    {
        Options o;
        o.title = title;
        o.icon = icon;
        o.maxWidth = 560;
        o.content = new QWidget;
        auto *c = new QVBoxLayout(o.content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(10);
        auto *close = new TilloraButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("editorClose"));
        close->setVariant(TilloraButtonVariant::ghost);
        o.actions = {close};
        return o;
    }

    TilloraTextField *m_required = nullptr;
};

class BranchEditorDialog : public SectionEditorDialog
{
public:
    BranchEditorDialog(QWidget *context, bool editing, const branch_rows::BranchDraft &draft)
        : SectionEditorDialog(
              context, editing ? QStringLiteral("Edit Branch") : QStringLiteral("New Branch"),
              QStringLiteral("store"))
    {
        setObjectName(QStringLiteral("branchEditor"));
        QVBoxLayout *column = this->column();
        const auto field = [&](const QString &label, const QString &value, const QString &name,
                               int lines = 1) {
            TilloraTextField::Options o;
            o.label = label;
            o.minLines = lines;
            o.maxLines = lines;
            auto *f = new TilloraTextField(o, content());
            f->setObjectName(name);
            f->setText(value);
            column->addWidget(f);
            return f;
        };
        m_name = field(QStringLiteral("Branch Name"), draft.name, QStringLiteral("branchName"));
        m_name->setValidator([](const QString &t) -> std::optional<QString> {
            if (t.trimmed().isEmpty()) return QStringLiteral("Enter a branch name");
            return std::nullopt;
        });
        m_code = field(QStringLiteral("Code"), draft.code, QStringLiteral("branchCode"));
        m_phone = field(QStringLiteral("Phone"), draft.phone, QStringLiteral("branchPhone"));
        m_email = field(QStringLiteral("Email"), draft.email, QStringLiteral("branchEmail"));
        m_address =
            field(QStringLiteral("Address"), draft.address, QStringLiteral("branchAddress"), 2);
        auto *row = new QHBoxLayout;
        row->addWidget(text(QStringLiteral("Active"), 13, 600, false, content()), 1);
        m_active = new TilloraSwitch(draft.active, content());
        m_active->setObjectName(QStringLiteral("branchActive"));
        row->addWidget(m_active);
        column->addLayout(row);
        addSave(QStringLiteral("branchSave"),
                editing ? QStringLiteral("Save Branch") : QStringLiteral("Create Branch"), m_name);
    }

    branch_rows::BranchDraft draft() const
    {
        return {m_name->text().trimmed(),  m_code->text().trimmed(),    m_phone->text().trimmed(),
                m_email->text().trimmed(), m_address->text().trimmed(), m_active->isChecked()};
    }

private:
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    TilloraTextField *m_phone = nullptr;
    TilloraTextField *m_email = nullptr;
    TilloraTextField *m_address = nullptr;
    TilloraSwitch *m_active = nullptr;
};

class WarehouseEditorDialog : public SectionEditorDialog
{
public:
    WarehouseEditorDialog(QWidget *context, const QList<BranchModel> &branches,
                          const branch_rows::WarehouseDraft &draft, bool refill)
        : SectionEditorDialog(context, QStringLiteral("New Warehouse"), QStringLiteral("warehouse"))
    {
        setObjectName(QStringLiteral("warehouseEditor"));
        QVBoxLayout *column = this->column();
        column->addWidget(text(QStringLiteral("Create a stock location and attach it to a branch."),
                               12, 400, true, content()));
        TilloraTextField::Options o;
        o.label = QStringLiteral("Warehouse Name");
        o.hint = QStringLiteral("Main Store");
        o.validator = [](const QString &t) -> std::optional<QString> {
            if (t.trimmed().isEmpty()) return QStringLiteral("Enter a warehouse name");
            return std::nullopt;
        };
        m_name = new TilloraTextField(o, content());
        m_name->setObjectName(QStringLiteral("warehouseName"));
        m_name->setText(draft.name);
        column->addWidget(m_name);
        TilloraTextField::Options c;
        c.label = QStringLiteral("Code");
        c.hint = QStringLiteral("WH-A");
        m_code = new TilloraTextField(c, content());
        m_code->setObjectName(QStringLiteral("warehouseCode"));
        m_code->setText(draft.code);
        column->addWidget(m_code);
        column->addWidget(text(QStringLiteral("Branch"), 12, 400, true, content()));
        m_branch = combo(QStringLiteral("warehouseBranch"), content());
        m_branch->addItem(QStringLiteral("Use default branch"), QVariant());
        for (const BranchModel &b : branches)
            m_branch->addItem(branch_rows::entryLabel(b), b.id);
        const std::optional<qint64> start =
            refill ? draft.branch : branch_rows::defaultBranchId(branches);
        m_branch->setCurrentIndex(start ? std::max(0, m_branch->findData(*start)) : 0);
        column->addWidget(m_branch);
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(text(QStringLiteral("Active"), 13, 600, false, content()));
        texts->addWidget(text(
            QStringLiteral("Inactive warehouses stay listed but are not preferred in new stock "
                           "work."),
            12, 400, true, content()));
        row->addLayout(texts, 1);
        m_active = new TilloraSwitch(draft.active, content());
        m_active->setObjectName(QStringLiteral("warehouseActive"));
        row->addWidget(m_active);
        column->addLayout(row);
        addSave(QStringLiteral("warehouseSave"), QStringLiteral("Create Warehouse"), m_name);
    }

    branch_rows::WarehouseDraft draft() const
    {
        const QVariant id = m_branch->currentData();
        return {m_name->text().trimmed(), m_code->text().trimmed(),
                id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt,
                m_active->isChecked()};
    }

private:
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    QComboBox *m_branch = nullptr;
    TilloraSwitch *m_active = nullptr;
};

// ---- The section -------------------------------------------------------------------------

BranchesSettingsSection::BranchesSettingsSection(BranchesSectionInputs inputs, QWidget *parent)
    : settings_ui::RebuiltSection(QStringLiteral("branchesSection"), {620, 700, 960, 1040}, 1180,
                                  parent)
    , m_inputs(std::move(inputs))
{
    start([this] { load(); });
}

void BranchesSettingsSection::setInputs(BranchesSectionInputs inputs)
{
    if (!(inputs.defaults == m_inputs.defaults)) m_pendingDefaults.clear();
    m_inputs = std::move(inputs);
    rebuild();
}

void BranchesSettingsSection::toast(const QString &value, bool error)
{
    if (error)
        showTilloraError(this, value);
    else
        showTilloraSuccess(this, value);
}

QCoro::Task<> BranchesSettingsSection::load()
{
    QPointer<BranchesSettingsSection> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        QCoro::Task<QList<BranchModel>> branches = BranchSettingsApi::branches(m_inputs.businessId);
        std::optional<QCoro::Task<QList<QJsonObject>>> employees;
        std::optional<QCoro::Task<QList<QJsonObject>>> warehouses;
        if (m_inputs.mayManageEmployees) employees.emplace(EmployeesApi::fetchAll());
        if (m_inputs.mayManageWarehouses) warehouses.emplace(BranchSettingsApi::warehouses());
        QList<BranchModel> b = co_await branches;
        QList<QJsonObject> e;
        QList<QJsonObject> w;
        if (employees) e = co_await *employees;
        if (warehouses) w = co_await *warehouses;
        if (!self) co_return;
        m_branches = b;
        m_employees = e;
        m_warehouses = w;
    } catch (...) {
        if (!self) co_return;
        m_error = errorText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<bool> BranchesSettingsSection::withBusy(QString key,
                                                    std::function<QCoro::Task<>()> action)
{
    QPointer<BranchesSettingsSection> self(this);
    if (m_busy.contains(key)) co_return false;
    m_busy.insert(key);
    rebuild();
    bool ok = false;
    try {
        QCoro::Task<> running = action();
        co_await running;
        ok = true;
    } catch (...) {
        if (self) toast(errorText(std::current_exception()), true);
    }
    if (!self) co_return ok;
    m_busy.remove(key);
    rebuild();
    co_return ok;
}

QCoro::Task<>
BranchesSettingsSection::openBranchEditor(std::optional<BranchModel> branch,
                                          std::optional<branch_rows::BranchDraft> draft)
{
    QPointer<BranchesSettingsSection> self(this);
    const branch_rows::BranchDraft start =
        draft ? *draft
              : (branch ? branch_rows::BranchDraft::of(*branch) : branch_rows::BranchDraft{});
    auto *dialog = new BranchEditorDialog(this, branch.has_value(), start);
    QCoro::Task<std::optional<branch_rows::BranchDraft>> asking =
        awaitDialogResult(dialog, [](BranchEditorDialog *d) { return d->draft(); });
    const std::optional<branch_rows::BranchDraft> typed = co_await asking;
    if (!self || !typed) co_return;
    QCoro::Task<> saving = saveBranch(branch, *typed);
    co_await saving;
}

QCoro::Task<> BranchesSettingsSection::saveBranch(std::optional<BranchModel> branch,
                                                  branch_rows::BranchDraft draft)
{
    QPointer<BranchesSettingsSection> self(this);
    try {
        QJsonObject reply;
        if (branch) {
            QCoro::Task<QJsonObject> sending =
                BranchSettingsApi::patchBranch(branch->id, draft.toBody(std::nullopt));
            reply = co_await sending;
        } else {
            const QJsonObject body = draft.toBody(m_inputs.businessId);
            const std::optional<qint64> business = m_inputs.businessId;
            QCoro::Task<create_once::Result> sending = create_once::retry(
                m_branchUnsure, [body] { return BranchSettingsApi::createBranch(body); },
                [business, draft]() -> QCoro::Task<std::optional<QJsonObject>> {
                    QUrlQuery query;
                    if (business)
                        query.addQueryItem(QStringLiteral("business"), QString::number(*business));
                    QCoro::Task<QList<QJsonObject>> reading =
                        BranchSettingsApi::collectAll(QStringLiteral("branches/"), query);
                    const QList<QJsonObject> rows = co_await std::move(reading);
                    co_return sameRecord(rows, {{"name", draft.name}, {"code", draft.code}});
                });
            const create_once::Result created = co_await std::move(sending);
            if (!self) co_return;
            if (created.outcome == create_once::Outcome::Failed)
                std::rethrow_exception(created.error);
            m_branchUnsure = created.outcome == create_once::Outcome::Unknown;
            if (!created.saved()) {
                toast(create_once::lostAnswerText(created.outcome), true);
                QTimer::singleShot(0, self, [self, draft] {
                    if (self) self->openBranchEditor(std::nullopt, draft);
                });
                co_return;
            }
            reply = created.record;
        }
        if (!self) co_return;
        const BranchModel saved = BranchModel::fromJson(reply);
        bool replaced = false;
        for (BranchModel &b : m_branches)
            if (b.id == saved.id) {
                b = saved;
                replaced = true;
            }
        if (!replaced) m_branches.prepend(saved);
        toast(branch ? QStringLiteral("Branch updated.") : QStringLiteral("Branch created."));
        rebuild();
        QCoro::Task<> reloading = BranchController::instance()->load();
        co_await reloading;
    } catch (...) {
        if (!self) co_return;
        toast(errorText(std::current_exception()), true);
        // What was typed comes back for another try.
        QTimer::singleShot(0, self, [self, branch, draft] {
            if (self) self->openBranchEditor(branch, draft);
        });
    }
}

QCoro::Task<> BranchesSettingsSection::setBranchActive(BranchModel branch, bool active)
{
    QPointer<BranchesSettingsSection> self(this);
    QCoro::Task<bool> running =
        withBusy(QStringLiteral("branch:%1").arg(branch.id), [branch, active]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending = BranchSettingsApi::patchBranch(
                branch.id, QJsonObject{{QStringLiteral("is_active"), active}});
            co_await sending;
            QCoro::Task<> reloading = BranchController::instance()->load();
            co_await reloading;
        });
    const bool ok = co_await running;
    if (!self || !ok) co_return;
    for (BranchModel &b : m_branches)
        if (b.id == branch.id) b.isActive = active;
    toast(active ? QStringLiteral("Branch activated.") : QStringLiteral("Branch deactivated."));
    rebuild();
}

QCoro::Task<>
BranchesSettingsSection::openWarehouseCreator(std::optional<branch_rows::WarehouseDraft> draft)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *dialog = new WarehouseEditorDialog(
        this, m_branches, draft.value_or(branch_rows::WarehouseDraft{}), draft.has_value());
    QCoro::Task<std::optional<branch_rows::WarehouseDraft>> asking =
        awaitDialogResult(dialog, [](WarehouseEditorDialog *d) { return d->draft(); });
    const std::optional<branch_rows::WarehouseDraft> typed = co_await asking;
    if (!self || !typed) co_return;
    QCoro::Task<> creating = createWarehouse(*typed);
    co_await creating;
}

QCoro::Task<> BranchesSettingsSection::createWarehouse(branch_rows::WarehouseDraft draft)
{
    QPointer<BranchesSettingsSection> self(this);
    try {
        const QJsonObject body = draft.toBody();
        QCoro::Task<create_once::Result> sending = create_once::retry(
            m_warehouseUnsure, [body] { return BranchSettingsApi::createWarehouse(body); },
            [draft]() -> QCoro::Task<std::optional<QJsonObject>> {
                QCoro::Task<QList<QJsonObject>> reading = BranchSettingsApi::warehouses();
                const QList<QJsonObject> rows = co_await std::move(reading);
                std::optional<QJsonObject> found =
                    sameRecord(rows, {{"name", draft.name}, {"code", draft.code}});
                if (found &&
                    branch_rows::idOf(found->value(QStringLiteral("branch"))) != draft.branch)
                    found.reset();
                co_return found;
            });
        const create_once::Result created = co_await std::move(sending);
        if (!self) co_return;
        if (created.outcome == create_once::Outcome::Failed) std::rethrow_exception(created.error);
        m_warehouseUnsure = created.outcome == create_once::Outcome::Unknown;
        if (!created.saved()) {
            toast(create_once::lostAnswerText(created.outcome), true);
            QTimer::singleShot(0, self, [self, draft] {
                if (self) self->openWarehouseCreator(draft);
            });
            co_return;
        }
        QJsonObject row = created.record;
        const std::optional<QString> name = branch_rows::branchName(
            m_branches, branch_rows::idOf(row.value(QStringLiteral("branch"))));
        row.insert(QStringLiteral("branch_name"), name ? QJsonValue(*name) : QJsonValue());
        branch_rows::upsert(m_warehouses, row);
        toast(QStringLiteral("Warehouse created."));
        rebuild();
        if (m_inputs.warehousesChanged) {
            QCoro::Task<> reloading = m_inputs.warehousesChanged();
            co_await reloading;
        }
    } catch (...) {
        if (!self) co_return;
        toast(errorText(std::current_exception()), true);
        QTimer::singleShot(0, self, [self, draft] {
            if (self) self->openWarehouseCreator(draft);
        });
    }
}

QCoro::Task<> BranchesSettingsSection::moveToBranch(
    QString kind, QList<QJsonObject> *rows, QJsonObject row, std::optional<qint64> branchId,
    std::function<QCoro::Task<>(qint64, QJsonObject)> patch, QString done)
{
    QPointer<BranchesSettingsSection> self(this);
    const auto id = branch_rows::idOf(row.value(QStringLiteral("id")));
    if (!id) co_return;
    const qint64 moved = *id;
    const QJsonValue branch = branchId ? QJsonValue(*branchId) : QJsonValue();
    QCoro::Task<bool> running = withBusy(
        QStringLiteral("%1:%2").arg(kind).arg(moved), [patch, moved, branch]() -> QCoro::Task<> {
            QCoro::Task<> sending = patch(moved, QJsonObject{{QStringLiteral("branch"), branch}});
            co_await sending;
        });
    const bool ok = co_await running;
    if (!self || !ok) co_return;
    const std::optional<QString> name = branch_rows::branchName(m_branches, branchId);
    branch_rows::merge(*rows, moved,
                       {{QStringLiteral("branch"), branch},
                        {QStringLiteral("branch_name"), name ? QJsonValue(*name) : QJsonValue()}});
    toast(done);
    rebuild();
}

QCoro::Task<> BranchesSettingsSection::assignWarehouse(QJsonObject row,
                                                       std::optional<qint64> branchId)
{
    return moveToBranch(
        QStringLiteral("warehouse"), &m_warehouses, std::move(row), branchId,
        [](qint64 id, QJsonObject body) -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending = BranchSettingsApi::patchWarehouse(id, body);
            co_await sending;
        },
        QStringLiteral("Warehouse branch updated."));
}

QCoro::Task<> BranchesSettingsSection::assignEmployee(QJsonObject row,
                                                      std::optional<qint64> branchId)
{
    return moveToBranch(
        QStringLiteral("employee"), &m_employees, std::move(row), branchId,
        [](qint64 id, QJsonObject body) -> QCoro::Task<> {
            QCoro::Task<QJsonValue> sending = EmployeesApi::update(id, body);
            co_await sending;
        },
        QStringLiteral("Employee branch updated."));
}

QCoro::Task<> BranchesSettingsSection::openEmployeeCreator()
{
    QPointer<BranchesSettingsSection> self(this);
    auto *sheet = new EmployeeCreatorSheet(this, m_inputs.businessId, m_branches);
    std::optional<QJsonObject> created;
    // Read whichever way the sheet closes: a record whose role failed exists all the same.
    DialogFinishedHook read = [&created](QDialog *d, int) {
        created = static_cast<EmployeeCreatorSheet *>(d)->createdEmployee();
    };
    QCoro::Task<int> showing = awaitDialog(sheet, std::move(read));
    co_await showing;
    if (!self || !created) co_return;
    branch_rows::upsert(m_employees, *created);
    toast(QStringLiteral("Employee created."));
    rebuild();
}

QCoro::Task<> BranchesSettingsSection::openEmployeePermissions(QJsonObject row)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *dialog = new EmployeePermissionsDialog(this, row);
    QCoro::Task<std::optional<std::optional<QJsonObject>>> asking =
        awaitDialogResult(dialog, [](EmployeePermissionsDialog *d) { return d->saved(); });
    const std::optional<std::optional<QJsonObject>> saved = co_await asking;
    if (!self || !saved || !*saved) co_return;
    const auto id = branch_rows::idOf(row.value(QStringLiteral("id")));
    if (!id) co_return;
    branch_rows::merge(m_employees, *id, staff_forms::permissionChanges(**saved));
    toast(QStringLiteral("Employee permissions saved."));
    rebuild();
}

QCoro::Task<> BranchesSettingsSection::openEmployeeDetails(QJsonObject row)
{
    const auto flag = [&row](const char *key) {
        const QJsonValue v = row.value(QLatin1String(key));
        return v.isBool() && v.toBool();
    };
    const QString name = branch_rows::textOrDash(row.value(QStringLiteral("full_name")));
    struct Tile
    {
        QString label;
        QString value;
        bool wide;
    };
    const QList<Tile> tiles{
        {QStringLiteral("Name"), name == QLatin1String("-") ? QStringLiteral("Employee") : name,
         false},
        {QStringLiteral("Role"), branch_rows::roleText(row), false},
        {QStringLiteral("Phone"), branch_rows::textOrDash(row.value(QStringLiteral("phone"))),
         false},
        {QStringLiteral("Username"), branch_rows::textOrDash(row.value(QStringLiteral("username"))),
         false},
        {QStringLiteral("Email"), branch_rows::textOrDash(row.value(QStringLiteral("email"))),
         false},
        {QStringLiteral("Branch"),
         branch_rows::textOrDash(row.value(QStringLiteral("branch_name"))), false},
        {QStringLiteral("Status"),
         flag("is_active") ? QStringLiteral("Active") : QStringLiteral("Suspended"), false},
        {QStringLiteral("Login"),
         flag("can_login") ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), false},
        {QStringLiteral("Permissions"), branch_rows::permissionsText(row), true}};

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Employee Details");
    o.icon = QStringLiteral("badge");
    o.maxWidth = 720;
    o.content = new QWidget;
    auto *flow = new TilloraFlowLayout(o.content, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Tile &t : tiles) {
        auto *tile = new QFrame(o.content);
        tile->setObjectName(QStringLiteral("employeeDetailTile"));
        tile->setProperty("label", t.label);
        tile->setProperty("value", t.value);
        QColor wash = OperationsThemeColors::operationsMuted();
        wash.setAlphaF(0.08);
        tile->setStyleSheet(QStringLiteral("QFrame#employeeDetailTile { background: %1; "
                                           "border-radius: 8px; }")
                                .arg(wash.name(QColor::HexArgb)));
        tile->setFixedWidth(t.wide ? 688 : 330);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(2);
        column->addWidget(text(t.label, 12, 500, true, tile));
        auto *value = new QLabel(tile);
        value->setObjectName(QStringLiteral("employeeDetailValue"));
        value->setFont(tilloraFont(13, 600));
        value->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(OperationsThemeColors::operationsText().name()));
        const int inner = (t.wide ? 688 : 330) - 24;
        const QFontMetrics metrics(value->font());
        if (t.wide) {
            value->setWordWrap(true);
            value->setMaximumHeight(metrics.lineSpacing() * 3);
            value->setText(t.value);
        } else {
            value->setText(metrics.elidedText(t.value, Qt::ElideRight, inner));
        }
        value->setToolTip(t.value);
        column->addWidget(value);
        flow->addWidget(tile);
    }
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("employeeDetailsClose"));
    close->setVariant(TilloraButtonVariant::ghost);
    o.actions = {close};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("employeeDetailsDialog"));
    // 720 wide from a 900 px window, else the window less 48, never below 320.
    dialog->setMaximumCardSize([](const QSize &window) {
        return QSize(window.width() >= 900 ? 720 : std::max(320, window.width() - 48),
                     std::max(320, window.height() - 48));
    });
    close->setOnPressed([dialog] { dialog->reject(); });
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

QCoro::Task<> BranchesSettingsSection::openAccessRules(QJsonObject row)
{
    const auto id = branch_rows::idOf(row.value(QStringLiteral("id")));
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Access Rules");
    o.icon = QStringLiteral("schedule");
    o.maxWidth = 1080;
    o.content = new QWidget;
    auto *column = new QVBoxLayout(o.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Whose rules these are, under the title, on one line.
    const QString fullName = branch_rows::textOrDash(row.value(QStringLiteral("full_name")));
    QLabel *subtitle = text(fullName == QLatin1String("-") ? QStringLiteral("Employee") : fullName,
                            13, 500, true, o.content);
    subtitle->setObjectName(QStringLiteral("employeeAccessRulesSubtitle"));
    subtitle->setWordWrap(false);
    module_kit::elide(subtitle);
    column->addWidget(subtitle);
    if (!id) {
        auto *missing =
            text(QStringLiteral("Employee record is missing an ID."), 13, 500, false, o.content);
        missing->setObjectName(QStringLiteral("employeeAccessRulesMissingId"));
        missing->setAlignment(Qt::AlignCenter);
        column->addWidget(missing, 1);
    } else if (QWidget *editor = SettingsSeams::accessRules(*id, nullptr)) {
        auto *scroll = new QScrollArea(o.content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(420);
        scroll->setWidget(editor);
        column->addWidget(scroll);
    } else {
        column->addWidget(text(QStringLiteral("Access rules are edited in Employees."), 13, 400,
                               true, o.content));
    }
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setVariant(TilloraButtonVariant::ghost);
    o.actions = {close};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("employeeAccessRulesDialog"));
    dialog->setMaximumCardSize([](const QSize &window) {
        return QSize(std::max(320, window.width() >= 1180 ? 1080 : window.width() - 48),
                     std::max(420, window.height() >= 860 ? 720 : window.height() - 120));
    });
    close->setOnPressed([dialog] { dialog->reject(); });
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

// ---- Views -------------------------------------------------------------------------------

QWidget *BranchesSettingsSection::header(QWidget *parent)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *box = new QWidget(parent);
    auto *actions = new QWidget(box);
    auto *flow = new TilloraFlowLayout(actions, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.mayManageBranches) {
        auto *b = new TilloraButton(
            QStringLiteral("New Branch"),
            [self] {
                if (self) self->openBranchEditor();
            },
            TilloraButtonVariant::primary, QStringLiteral("add_business"), actions);
        b->setObjectName(QStringLiteral("newBranch"));
        b->setButtonHeight(40);
        flow->addWidget(b);
    }
    if (m_inputs.mayManageWarehouses) {
        auto *b = new TilloraButton(
            QStringLiteral("New Warehouse"),
            [self] {
                if (self) self->openWarehouseCreator();
            },
            TilloraButtonVariant::outline, QStringLiteral("warehouse"), actions);
        b->setObjectName(QStringLiteral("newWarehouse"));
        b->setButtonHeight(40);
        flow->addWidget(b);
    }
    auto *refresh = new TilloraButton(
        QStringLiteral("Refresh"),
        [self] {
            if (self) self->load();
        },
        TilloraButtonVariant::ghost, QStringLiteral("refresh"), actions);
    refresh->setObjectName(QStringLiteral("branchesRefresh"));
    flow->addWidget(refresh);
    auto *title = sectionTitle(QStringLiteral("Branches"),
                               QStringLiteral("Manage business locations, staff assignment, and "
                                              "warehouse ownership."),
                               box);
    if (width() >= 620) {
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(title, 1);
        row->addSpacing(12);
        row->addWidget(actions);
    } else {
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(title);
        c->addWidget(actions);
    }
    return box;
}

QWidget *BranchesSettingsSection::overview(QWidget *parent)
{
    const branch_rows::Overview o = branch_rows::overviewOf(m_branches, m_employees, m_warehouses);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("branchOverview"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const int perLine = width() >= 960 ? 4 : width() >= 620 ? 2 : 1;
    const QList<std::tuple<QString, QString, QString, QString>> tiles{
        {QStringLiteral("Branches"), QString::number(o.branches),
         QStringLiteral("%1 active / %2 inactive")
             .arg(o.activeBranches)
             .arg(o.branches - o.activeBranches),
         QStringLiteral("overviewBranches")},
        {QStringLiteral("Head Office"), o.branches > 0 ? QStringLiteral("1") : QStringLiteral("-"),
         QStringLiteral("Primary business location"), QStringLiteral("overviewHeadOffice")},
        {QStringLiteral("Staff Assigned"),
         QStringLiteral("%1/%2").arg(o.employeesWithBranch).arg(o.employees),
         QStringLiteral("%1 without branch").arg(o.employees - o.employeesWithBranch),
         QStringLiteral("overviewStaff")},
        {QStringLiteral("Warehouses Linked"),
         QStringLiteral("%1/%2").arg(o.warehousesWithBranch).arg(o.warehouses),
         QStringLiteral("%1 without branch").arg(o.warehouses - o.warehousesWithBranch),
         QStringLiteral("overviewWarehouses")}};
    int i = 0;
    for (const auto &[label, value, caption, name] : tiles) {
        auto *tile = localPanel(box, 12);
        tile->setObjectName(name);
        tile->setProperty("value", value);
        tile->setProperty("caption", caption);
        auto *c = static_cast<QVBoxLayout *>(tile->layout());
        c->setSpacing(2);
        c->addWidget(text(label, 12, 500, true, tile));
        c->addWidget(text(value, 18, 600, false, tile));
        c->addWidget(text(caption, 12, 400, true, tile));
        grid->addWidget(tile, i / perLine, i % perLine);
        ++i;
    }
    return box;
}

QWidget *BranchesSettingsSection::defaultsPanel(const BranchModel &branch, QWidget *parent)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("branchDefaults_%1").arg(branch.id));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text(QStringLiteral("Defaults"), 13, 600, false, box));
    const qint64 branchId = branch.id;
    const BranchDefaultsValue value = m_pendingDefaults.value(branchId, m_inputs.defaults);
    // Two per line, each (width - 8) / 2, from an available width of 720; else full width.
    auto *grid =
        new TilloraRatioGridLayout([](int w) { return w >= kDefaultsTwoFrom ? 2 : 1; }, nullptr, 8);
    QList<QWidget *> fields;
    const auto keep = [self, branchId](std::function<void(BranchDefaultsValue &)> change) {
        if (!self) return;
        BranchDefaultsValue v = self->m_pendingDefaults.value(branchId, self->m_inputs.defaults);
        change(v);
        self->m_pendingDefaults.insert(branchId, v);
    };
    const auto labelled = [&](const QString &label, QWidget *field) {
        auto *w = new QWidget(box);
        auto *c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(3);
        c->addWidget(text(label, 11, 500, true, w));
        field->setParent(w);
        c->addWidget(field);
        return w;
    };
    auto *language = combo(QStringLiteral("defaultLanguage_%1").arg(branchId), box);
    for (const auto &l : settingsLanguages())
        language->addItem(l.second, l.first);
    language->setCurrentIndex(language->findData(value.language));
    connect(language, &QComboBox::activated, language, [keep, language](int i) {
        const QString code = language->itemData(i).toString();
        keep([code](BranchDefaultsValue &v) { v.language = code; });
    });
    fields << labelled(QStringLiteral("Default Language"), language);
    QList<SettingsOption> own;
    for (const SettingsOption &o : m_inputs.warehouseOptions)
        if (o.branchId == branchId) own << o;
    const std::optional<OptionsFailure> &warehousesFailed = m_inputs.warehouseOptionsFailure;
    const std::optional<OptionsFailure> &accountsFailed = m_inputs.accountOptionsFailure;
    const auto idCombo = [&](const QString &label, const QString &name,
                             const QList<SettingsOption> &options, std::optional<qint64> current,
                             std::optional<qint64> BranchDefaultsValue::*member,
                             const std::optional<OptionsFailure> &failed, const QString &kept) {
        auto *c = combo(name, box);
        if (failed) {
            // Without the list the stored choice stays as it is: shown, not changeable.
            if (current)
                c->addItem(kept.arg(*current), *current);
            else
                c->addItem(QStringLiteral("None"), QVariant());
            c->setEnabled(false);
            fields << labelled(label, c);
            return;
        }
        c->addItem(QStringLiteral("None"), QVariant());
        for (const SettingsOption &o : options)
            c->addItem(o.name, o.id);
        c->setCurrentIndex(current ? std::max(0, c->findData(*current)) : 0);
        connect(c, &QComboBox::activated, c, [keep, c, member](int i) {
            const QVariant d = c->itemData(i);
            keep([d, member](BranchDefaultsValue &v) {
                v.*member = d.isValid() ? std::optional<qint64>(d.toLongLong()) : std::nullopt;
            });
        });
        fields << labelled(label, c);
    };
    const QString keptWarehouse = QStringLiteral("Saved warehouse #%1");
    const QString keptAccount = QStringLiteral("Saved account #%1");
    idCombo(QStringLiteral("Sales Warehouse"),
            QStringLiteral("defaultSalesWarehouse_%1").arg(branchId), own, value.salesWarehouse,
            &BranchDefaultsValue::salesWarehouse, warehousesFailed, keptWarehouse);
    idCombo(QStringLiteral("Service Warehouse"),
            QStringLiteral("defaultServiceWarehouse_%1").arg(branchId), own, value.serviceWarehouse,
            &BranchDefaultsValue::serviceWarehouse, warehousesFailed, keptWarehouse);
    idCombo(QStringLiteral("Sales Receipt Account"),
            QStringLiteral("defaultSalesAccount_%1").arg(branchId), m_inputs.accountOptions,
            value.salesReceiptAccount, &BranchDefaultsValue::salesReceiptAccount, accountsFailed,
            keptAccount);
    idCombo(QStringLiteral("Service Receipt Account"),
            QStringLiteral("defaultServiceAccount_%1").arg(branchId), m_inputs.accountOptions,
            value.serviceReceiptAccount, &BranchDefaultsValue::serviceReceiptAccount,
            accountsFailed, keptAccount);
    idCombo(QStringLiteral("Purchase Payment Account"),
            QStringLiteral("defaultPurchaseAccount_%1").arg(branchId), m_inputs.accountOptions,
            value.purchasePaymentAccount, &BranchDefaultsValue::purchasePaymentAccount,
            accountsFailed, keptAccount);
    for (QWidget *field : fields)
        grid->addWidget(field);
    column->addLayout(grid);
    // A list that failed says so, never that there is nothing to choose.
    const auto failureLine = [&](const std::optional<OptionsFailure> &failed, const QString &what,
                                 const QString &title,
                                 const std::function<QCoro::Task<>()> &retry) {
        column->addWidget(settings_ui::loadFailureLine(
            QStringLiteral("defaults%1Failure_%2").arg(what).arg(branchId),
            QStringLiteral("defaults%1Retry_%2").arg(what).arg(branchId), title, failed->message,
            failed->retrying, retry ? std::function<void()>([retry] { retry(); }) : nullptr, box));
    };
    if (warehousesFailed)
        failureLine(warehousesFailed, QStringLiteral("Warehouses"),
                    QStringLiteral("Unable to load warehouses."), m_inputs.retryWarehouseOptions);
    else if (own.isEmpty())
        column->addWidget(
            text(QStringLiteral("No warehouses assigned to this branch."), 12, 400, true, box));
    if (accountsFailed)
        failureLine(accountsFailed, QStringLiteral("Accounts"),
                    QStringLiteral("Unable to load money accounts."), m_inputs.retryAccountOptions);
    auto *save = new TilloraButton(
        m_inputs.saving ? QStringLiteral("Saving...") : QStringLiteral("Save Defaults"), box);
    save->setObjectName(QStringLiteral("saveDefaults_%1").arg(branchId));
    save->setVariant(TilloraButtonVariant::outline);
    if (!m_inputs.saving && m_inputs.saveDefaults)
        save->setOnPressed([self, branchId] {
            if (!self) return;
            const BranchDefaultsValue v =
                self->m_pendingDefaults.value(branchId, self->m_inputs.defaults);
            self->m_inputs.saveDefaults(v);
        });
    column->addWidget(save, 0, Qt::AlignRight);
    return box;
}

QWidget *BranchesSettingsSection::branchCard(const BranchModel &branch,
                                             const branch_rows::Stats &stats, QWidget *parent)
{
    QPointer<BranchesSettingsSection> self(this);
    const bool busy = m_busy.contains(QStringLiteral("branch:%1").arg(branch.id));
    auto *card = localPanel(parent, 12);
    card->setObjectName(QStringLiteral("branchCard_%1").arg(branch.id));
    auto *c = static_cast<QVBoxLayout *>(card->layout());
    c->setSizeConstraint(QLayout::SetMinimumSize);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *head = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(branch.name, 14, 600, false, card));
    auto *sub = text(branch_rows::subline(branch), 12, 400, true, card);
    sub->setObjectName(QStringLiteral("branchSubline"));
    names->addWidget(sub);
    head->addLayout(names, 1);
    if (m_inputs.mayManageBranches) {
        auto *edit = new TilloraButton(QStringLiteral("Edit"), card);
        edit->setObjectName(QStringLiteral("branchEdit"));
        edit->setVariant(TilloraButtonVariant::ghost);
        const BranchModel copy = branch;
        if (!busy)
            edit->setOnPressed([self, copy] {
                if (self) self->openBranchEditor(copy);
            });
        head->addWidget(edit);
    }
    c->addLayout(head);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(4);
    if (branch.isHeadOffice)
        badges->addWidget(badge(QStringLiteral("Head Office"), settings_ui::primary(), card));
    badges->addWidget(branch.isActive
                          ? badge(QStringLiteral("Active"), QColor(0x16, 0xA3, 0x4A), card)
                          : badge(QStringLiteral("Inactive"), QColor(0xDC, 0x26, 0x26), card));
    const QString manager = branch.managerName.value_or(QString());
    if (!manager.trimmed().isEmpty())
        badges->addWidget(badge(QStringLiteral("Manager: ") + manager,
                                OperationsThemeColors::operationsMuted(), card));
    badges->addStretch(1);
    c->addLayout(badges);
    auto *details = new QGridLayout;
    details->setHorizontalSpacing(4);
    const QList<QPair<QString, QString>> lines{
        {QStringLiteral("Phone"), branch_rows::textOrDash(branch.phone)},
        {QStringLiteral("Email"), branch_rows::textOrDash(branch.email)},
        {QStringLiteral("Area"), branch_rows::locationText(branch)},
        {QStringLiteral("Address"), branch_rows::textOrDash(branch.address)}};
    int r = 0;
    for (const auto &line : lines) {
        auto *l = text(line.first, 12, 500, true, card);
        l->setFixedWidth(68);
        details->addWidget(l, r, 0);
        details->addWidget(text(line.second, 12, 400, false, card), r, 1);
        ++r;
    }
    c->addLayout(details);
    // A wrapping row: a narrow card puts the third chip under the others.
    auto *metrics = new TilloraFlowLayout(nullptr, 8);
    for (const auto &[label, value, name] : QList<std::tuple<QString, QString, QString>>{
             {QStringLiteral("Staff"), QString::number(stats.staff), QStringLiteral("metricStaff")},
             {QStringLiteral("Warehouses"), QString::number(stats.warehouses),
              QStringLiteral("metricWarehouses")},
             {QStringLiteral("Code"), branch_rows::textOrDash(branch.code),
              QStringLiteral("metricCode")}}) {
        auto *chip = new settings_ui::Panel(card, 0);
        chip->setObjectName(name);
        chip->setProperty("value", value);
        chip->setMinimumWidth(126);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(8, 4, 8, 4);
        row->addWidget(text(label + QStringLiteral(": ") + value, 12, 500, false, chip));
        static_cast<QVBoxLayout *>(chip->layout())->addLayout(row);
        metrics->addWidget(chip);
    }
    c->addLayout(metrics);
    if (m_inputs.mayManageBranches) {
        auto *row = new QHBoxLayout;
        row->addWidget(text(QStringLiteral("Accept activity"), 13, 500, false, card), 1);
        auto *toggle = new TilloraSwitch(branch.isActive, card);
        toggle->setObjectName(QStringLiteral("branchActiveSwitch"));
        toggle->setEnabled(!busy);
        const BranchModel copy = branch;
        connect(toggle, &QAbstractButton::toggled, card, [self, copy, toggle](bool on) {
            if (!self) return;
            // The switch shows the stored flag until the server took the change.
            toggle->blockSignals(true);
            toggle->setChecked(!on);
            toggle->blockSignals(false);
            QTimer::singleShot(0, self, [self, copy, on] {
                if (self) self->setBranchActive(copy, on);
            });
        });
        row->addWidget(toggle);
        c->addLayout(row);
    }
    if (m_inputs.mayEditDefaults) {
        c->addWidget(new TilloraDivider(Qt::Horizontal, 0, card));
        c->addWidget(defaultsPanel(branch, card));
    }
    return card;
}

QWidget *BranchesSettingsSection::branchChoice(const QString &name, std::optional<qint64> current,
                                               std::optional<QString> currentName, bool enabled,
                                               std::function<void(std::optional<qint64>)> onChange,
                                               QWidget *parent)
{
    auto *c = combo(name, parent);
    // Long branch names are cut in the box; the box never widens its row.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    c->addItem(QStringLiteral("Unassigned"), QVariant());
    for (const BranchModel &b : m_branches)
        c->addItem(branch_rows::entryLabel(b), b.id);
    int index = current ? c->findData(*current) : 0;
    if (current && index < 0 && currentName) {
        c->addItem(*currentName == QLatin1String("-") ? QStringLiteral("Branch #%1").arg(*current)
                                                      : *currentName,
                   *current);
        index = c->count() - 1;
    }
    c->setCurrentIndex(std::max(0, index));
    c->setEnabled(enabled);
    connect(c, &QComboBox::activated, c, [c, onChange = std::move(onChange)](int i) {
        const QVariant d = c->itemData(i);
        const std::optional<qint64> id =
            d.isValid() ? std::optional<qint64>(d.toLongLong()) : std::nullopt;
        QTimer::singleShot(0, c->parentWidget(), [onChange, id] { onChange(id); });
    });
    return c;
}

QWidget *BranchesSettingsSection::warehousePanel(QWidget *parent)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("warehouseAssignment"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The head: the action beside the title from 620 px, under it (left, 8 above the list)
    // below that.
    auto *headBox = new QWidget(box);
    headBox->setObjectName(QStringLiteral("warehouseAssignmentHead"));
    auto *head = new BesideOrUnderLayout(
        headBox, {kAssignmentHeadBesideFrom, 12, 8, 0, false, 8, Qt::AlignTop});
    const QString subtitle =
        QStringLiteral("Attach each stock location to the branch that operates it.");
    head->addWidget(sectionTitle(QStringLiteral("Warehouse Branches"), subtitle, headBox));
    auto *create = new TilloraButton(
        QStringLiteral("New Warehouse"),
        [self] {
            if (self) self->openWarehouseCreator();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), headBox);
    create->setObjectName(QStringLiteral("newWarehouse"));
    create->setButtonHeight(38);
    head->addWidget(create);
    column->addWidget(headBox);
    if (m_warehouses.isEmpty()) {
        auto *empty = localPanel(box, 16);
        empty->setObjectName(QStringLiteral("warehouseAssignmentEmpty"));
        empty->layout()->addWidget(
            text(QStringLiteral("No warehouses found."), 13, 600, false, empty));
        empty->layout()->addWidget(text(subtitle, 12, 400, true, empty));
        column->addWidget(empty);
        return box;
    }
    auto *list = localPanel(box, 8);
    auto *rows = static_cast<QVBoxLayout *>(list->layout());
    rows->setSpacing(0);
    bool first = true;
    for (const QJsonObject &w : std::as_const(m_warehouses)) {
        if (!first) rows->addWidget(new TilloraDivider(Qt::Horizontal, 0, list));
        first = false;
        const auto id = branch_rows::idOf(w.value(QStringLiteral("id")));
        const QString storedName = lenient::textForm(w.value(QStringLiteral("name")));
        const QString nameText =
            !storedName.isEmpty()
                ? storedName
                : QStringLiteral("Warehouse #") + lenient::textForm(w.value(QStringLiteral("id")));
        const QString code = lenient::textForm(w.value(QStringLiteral("code")));
        auto *row = new QWidget(list);
        row->setObjectName(QStringLiteral("warehouseRow_%1").arg(id.value_or(0)));
        auto *textBox = new QWidget(row);
        auto *texts = new QVBoxLayout(textBox);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(text(nameText, 13, 600, false, textBox));
        texts->addWidget(
            text(code.isEmpty() ? QStringLiteral("Code: -") : QStringLiteral("Code: ") + code, 12,
                 400, true, textBox));
        const bool busy = id && m_busy.contains(QStringLiteral("warehouse:%1").arg(*id));
        const QJsonObject copy = w;
        QWidget *choice = branchChoice(
            QStringLiteral("warehouseBranch_%1").arg(id.value_or(0)),
            branch_rows::idOf(w.value(QStringLiteral("branch"))), std::nullopt,
            !busy && id.has_value(),
            [self, copy](std::optional<qint64> branchId) {
                if (self) self->assignWarehouse(copy, branchId);
            },
            row);
        // A branch that is not loaded reads as unassigned.
        if (auto *c = qobject_cast<QComboBox *>(choice);
            c && c->currentIndex() > 0 && c->currentIndex() > int(m_branches.size()))
            c->setCurrentIndex(0);
        // From 700 px of the row's own width the selector stands 280 wide beside the texts, 12
        // apart; below that under them at full width, 8 apart.
        auto *line = new BesideOrUnderLayout(
            row, {kAssignmentRowBesideFrom, 12, 8, 280, true, 0, Qt::AlignVCenter});
        line->setContentsMargins(8, 8, 8, 8);
        auto *selector = new QWidget(row);
        auto *labelled = new QVBoxLayout(selector);
        labelled->setContentsMargins(0, 0, 0, 0);
        labelled->setSpacing(3);
        labelled->addWidget(text(QStringLiteral("Branch"), 11, 500, true, selector));
        choice->setParent(selector);
        labelled->addWidget(choice);
        line->addWidget(textBox);
        line->addWidget(selector);
        rows->addWidget(row);
    }
    column->addWidget(list);
    return box;
}

QWidget *BranchesSettingsSection::staffPanel(QWidget *parent)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("staffPanel"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *create = new TilloraButton(
        QStringLiteral("New Employee"),
        [self] {
            if (self) self->openEmployeeCreator();
        },
        TilloraButtonVariant::primary, QStringLiteral("person_add"), box);
    create->setObjectName(QStringLiteral("newEmployee"));
    create->setButtonHeight(38);
    QWidget *title = sectionTitle(QStringLiteral("Employees on System"),
                                  QStringLiteral("Create staff records, assign branches, and "
                                                 "manage system access."),
                                  box);
    if (width() >= 620) {
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(title, 1);
        head->addWidget(create, 0, Qt::AlignTop);
        column->addLayout(head);
    } else {
        column->addWidget(title);
        column->addWidget(create, 0, Qt::AlignLeft);
        column->addSpacing(8);
    }
    if (m_employees.isEmpty()) {
        auto *empty = localPanel(box, 16);
        empty->layout()->addWidget(
            text(QStringLiteral("No employees found."), 13, 600, false, empty));
        empty->layout()->addWidget(text(
            QStringLiteral("Create employees first, then assign them to the correct branch here."),
            12, 400, true, empty));
        column->addWidget(empty);
        return box;
    }
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *table = new settings_ui::Panel(scroll, 0);
    table->setObjectName(QStringLiteral("staffTable"));
    table->setMinimumWidth(1180);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QList<QPair<QString, int>> heads{{QStringLiteral("Employee"), 280},
                                           {QStringLiteral("Role"), 160},
                                           {QStringLiteral("Branch"), 290},
                                           {QStringLiteral("Status"), 150},
                                           {QStringLiteral("Manage"), 290}};
    for (int i = 0; i < heads.size(); ++i) {
        grid->addWidget(text(heads.at(i).first, 12, 700, true, table), 0, i);
        grid->setColumnMinimumWidth(i, heads.at(i).second);
    }
    int r = 1;
    for (const QJsonObject &e : std::as_const(m_employees)) {
        const auto id = branch_rows::idOf(e.value(QStringLiteral("id")));
        const bool busy = id && m_busy.contains(QStringLiteral("employee:%1").arg(*id));
        auto *who = new QWidget(table);
        auto *whoColumn = new QVBoxLayout(who);
        whoColumn->setContentsMargins(0, 0, 0, 0);
        whoColumn->addWidget(
            text(branch_rows::textOrDash(e.value(QStringLiteral("full_name"))) == QLatin1String("-")
                     ? QStringLiteral("Employee")
                     : branch_rows::textOrDash(e.value(QStringLiteral("full_name"))),
                 13, 600, false, who));
        whoColumn->addWidget(text(branch_rows::contactText(e), 12, 400, true, who));
        grid->addWidget(who, r, 0, Qt::AlignVCenter);
        grid->addWidget(text(branch_rows::roleText(e), 12, 400, false, table), r, 1);
        const QJsonObject copy = e;
        grid->addWidget(branchChoice(
                            QStringLiteral("employeeBranch_%1").arg(id.value_or(0)),
                            branch_rows::idOf(e.value(QStringLiteral("branch"))),
                            branch_rows::textOrDash(e.value(QStringLiteral("branch_name"))),
                            !busy && id.has_value(),
                            [self, copy](std::optional<qint64> branchId) {
                                if (self) self->assignEmployee(copy, branchId);
                            },
                            table),
                        r, 2);
        grid->addWidget(text(branch_rows::statusText(e), 12, 400, false, table), r, 3);
        // The links wrap inside the column's width, 4 px apart and 2 px between lines.
        auto *manage = new QWidget(table);
        manage->setObjectName(QStringLiteral("employeeManage_%1").arg(id.value_or(0)));
        manage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        manage->setMinimumHeight(58);
        auto *links = new TilloraFlowLayout(manage, 4);
        links->setLineSpacing(2);
        const auto link = [&](const QString &label, const QString &name,
                              std::function<void()> onTap) {
            // A compact text link; without an action it is shown disabled.
            auto *b = new QPushButton(manage);
            b->setObjectName(name);
            b->setFlat(true);
            b->setFixedHeight(30);
            b->setToolTip(label);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; font-weight: 600; font-size: 12px; "
                               "border: none; padding: 2px 6px; text-align: left; }"
                               "QPushButton:disabled { color: %2; }")
                    .arg(settings_ui::primary().name(),
                         OperationsThemeColors::operationsMuted().name()));
            QFont font = b->font();
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            // One line, cut with an ellipsis inside the column, padding and spacing included.
            b->setText(QFontMetrics(font).elidedText(label, Qt::ElideRight, 240));
            b->setEnabled(bool(onTap));
            if (onTap)
                connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
            links->addWidget(b);
        };
        link(QStringLiteral("Details"), QStringLiteral("employeeDetails"), [self, copy] {
            if (self) self->openEmployeeDetails(copy);
        });
        link(branch_rows::permissionsText(e), QStringLiteral("employeePermissions"),
             id ? std::function<void()>([self, copy] {
                 if (self) self->openEmployeePermissions(copy);
             })
                : std::function<void()>());
        link(QStringLiteral("Access Rules"), QStringLiteral("employeeAccessRules"),
             id ? std::function<void()>([self, copy] {
                 if (self) self->openAccessRules(copy);
             })
                : std::function<void()>());
        grid->addWidget(manage, r, 4);
        ++r;
    }
    static_cast<QVBoxLayout *>(table->layout())->addLayout(grid);
    scroll->setWidget(table);
    scroll->setMinimumHeight(std::min(600, 60 + int(m_employees.size()) * 64));
    column->addWidget(scroll);
    return box;
}

void BranchesSettingsSection::rebuild()
{
    QVBoxLayout *column = newBody(12);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    QPointer<BranchesSettingsSection> self(this);
    if (m_loading) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading branches..."), 160, m_body));
        return;
    }
    if (m_error) {
        auto *panel = localPanel(m_body, 16);
        panel->setObjectName(QStringLiteral("branchesError"));
        auto *message = text(*m_error, 13, 500, false, panel);
        message->setAlignment(Qt::AlignCenter);
        panel->layout()->addWidget(message);
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"),
            [self] {
                if (self) self->load();
            },
            TilloraButtonVariant::primary, QStringLiteral("refresh"), panel);
        retry->setObjectName(QStringLiteral("branchesRetry"));
        retry->setButtonHeight(44);
        panel->layout()->addWidget(retry);
        panel->layout()->setAlignment(retry, Qt::AlignHCenter);
        column->addWidget(panel);
        return;
    }
    column->addWidget(header(m_body));
    column->addWidget(overview(m_body));
    column->addSpacing(12);
    column->addWidget(sectionTitle(QStringLiteral("Branch Directory"),
                                   QStringLiteral("Locations, contact details, status, staff "
                                                  "count, and warehouse count."),
                                   m_body));
    if (m_branches.isEmpty()) {
        auto *empty = localPanel(m_body, 16);
        empty->setObjectName(QStringLiteral("noBranches"));
        empty->layout()->addWidget(text(QStringLiteral("No branches yet."), 13, 600, false, empty));
        empty->layout()->addWidget(
            text(QStringLiteral("Create the first branch before assigning staff or warehouses."),
                 12, 400, true, empty));
        column->addWidget(empty);
    } else {
        const QHash<qint64, branch_rows::Stats> stats =
            branch_rows::statsByBranch(m_branches, m_employees, m_warehouses);
        auto *cards = new QGridLayout;
        cards->setSpacing(12);
        const int perLine = width() >= 1040 ? 2 : 1;
        int i = 0;
        for (const BranchModel &b : std::as_const(m_branches)) {
            cards->addWidget(branchCard(b, stats.value(b.id), m_body), i / perLine, i % perLine);
            ++i;
        }
        column->addLayout(cards);
    }
    if (m_inputs.mayManageEmployees) {
        column->addSpacing(12);
        column->addWidget(staffPanel(m_body));
    }
    if (m_inputs.mayManageWarehouses) {
        column->addSpacing(12);
        column->addWidget(warehousePanel(m_body));
    }
}

} // namespace mirvanto
