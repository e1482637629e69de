/*
 * Builds the widget tree of the branch settings page. rebuild() starts a new body and fills it
 * with a loading panel, an error panel with a retry, or the header, overview, branch cards and, by
 * permission, staff and warehouse panels. The builders read the section's members while building,
 * so changed state shows after another rebuild(). User actions return to the section's load, open
 * and assign methods through a QPointer that callbacks test first. Choices in a defaults panel
 * collect in m_pendingDefaults under the branch id and go to m_inputs.saveDefaults on save.
 */
#include "features/admin/settings/branches_section.h"

#include "core/branch/branch_controller.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/branch_settings_api.h"
#include "features/admin/settings/branches_section_parts.h"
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
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>
#include <utility>

namespace mirvanto {

using branches_ui::badge;
using branches_ui::combo;

using settings_ui::text;

namespace {

// Two items that stand side by side from `from` px of their own width and one under the other
// below it. Side by side the first fills what the second leaves, `besideGap` apart, the second
// `trailWidth` wide (its own width when 0); one under the other they are `underGap` apart and
// the second is full width (`trailFull`) or its own width at the left, with `underEnd` below it.
class BesideOrUnderLayout : public QLayout
{
public:
    // Callers fill this by position in braces, so the order of the fields is part of the contract:
    // inserting or swapping one changes what the numbers in warehousePanel() mean.
    struct Rules
    {
        int from = 700;
        int besideGap = 12;
        int underGap = 8;
        int trailWidth = 0;
        bool trailFull = true;
        // Counts towards the height in the stacked form with two items. It leaves room below the
        // second item and moves neither of them.
        int underEnd = 0;
        Qt::Alignment besideAlign = Qt::AlignVCenter;
    };
    BesideOrUnderLayout(QWidget *parent, Rules rules)
        : QLayout(parent)
        , m_rules(rules)
    {
        // Replaces the style's default margins. A caller that wants an inset sets it after
        // construction, as the warehouse rows do with 8 px.
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items, so they are deleted here. For widgets this frees the wrapping
    // items; the widgets themselves belong to their parent widget.
    ~BesideOrUnderLayout() override { qDeleteAll(m_items); }
    // The order of adding decides the roles: the first item leads and the second trails. place()
    // gives no geometry to a third.
    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt finds the end when it walks a
    // layout's items.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override
    {
        // The caller owns the returned item. The range test is needed because QList::takeAt()
        // requires a valid index, while QLayout promises null for a bad one.
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // The form changes with the width, so the height does too. Returning true makes the parent
    // layout ask heightForWidth() for the width it really gives.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): the same arithmetic as the real layout, with nothing moved, so the
    // reported height cannot drift from the one used.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    // The preferred width is the sum for the side by side form. The height is then taken at that
    // width, which may still fall under the threshold: hints of 300 and 120 with a gap of 12 and
    // no margins give 432, so with `from` at 700 the stacked height is returned.
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        int w = 0;
        for (const QLayoutItem *item : m_items)
            w += item->sizeHint().width();
        w += m_rules.besideGap + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    // Stacking is the narrowest form, so the wider of the minimum widths is enough. The height is
    // left at 0 here and comes from heightForWidth().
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
        // The base class stores the rectangle for geometry(); place() then moves the items inside
        // it.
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
    // An item whose height depends on its width is asked for the width it will get. For the rest
    // the size hint is the answer.
    static int heightOf(const QLayoutItem *item, int width)
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    // Works out the form for the width of `rect` and returns the outer height, margins included.
    // The height of `rect` plays no part in the result. Items move only when `apply` is set, so
    // measuring and placing share this one path.
    int place(const QRect &rect, bool apply) const
    {
        const QRect r = rect.marginsRemoved(contentsMargins());
        const QMargins m = contentsMargins();
        // With fewer than two items there is nothing to put beside or under: a lone item gets the
        // full width, gaps and `underEnd` are left out, and an empty layout is as high as its
        // margins.
        if (m_items.size() < 2) {
            if (m_items.isEmpty()) return m.top() + m.bottom();
            const int h = heightOf(m_items.first(), r.width());
            if (apply) m_items.first()->setGeometry(QRect(r.left(), r.top(), r.width(), h));
            return h + m.top() + m.bottom();
        }
        QLayoutItem *lead = m_items.at(0);
        QLayoutItem *trail = m_items.at(1);
        // The threshold is compared with the width inside the margins. With `from` at 700 and
        // margins of 8 on both sides, the items stand side by side from an outer width of 716.
        if (r.width() >= m_rules.from) {
            // The second item gets its width first and the first takes the rest. For 900 px
            // inside, a `trailWidth` of 280 and a gap of 12, the first is 608 wide. The clamp
            // below keeps that at 0 when the second item needs more than there is.
            const int tw = m_rules.trailWidth > 0 ? m_rules.trailWidth : trail->sizeHint().width();
            const int lw = std::max(0, r.width() - tw - m_rules.besideGap);
            const int lh = heightOf(lead, lw);
            const int th = heightOf(trail, tw);
            const int h = std::max(lh, th);
            if (apply) {
                // `besideAlign` is read for AlignTop alone; any other value centres both items in
                // the height of the taller one. With heights of 30 and 50 the first starts 10 px
                // down and the second at the top.
                const bool top = m_rules.besideAlign & Qt::AlignTop;
                lead->setGeometry(QRect(r.left(), r.top() + (top ? 0 : (h - lh) / 2), lw, lh));
                // QRect::right() is left + width - 1, so the 1 is added back to make the second
                // item end flush with the right edge.
                trail->setGeometry(
                    QRect(r.right() + 1 - tw, r.top() + (top ? 0 : (h - th) / 2), tw, th));
            }
            return h + m.top() + m.bottom();
        }
        const int lh = heightOf(lead, r.width());
        // At its own width the second item is still capped to the available width, so a long
        // button does not run past the edge of a narrow row.
        const int tw =
            m_rules.trailFull ? r.width() : std::min(r.width(), trail->sizeHint().width());
        const int th = heightOf(trail, tw);
        if (apply) {
            lead->setGeometry(QRect(r.left(), r.top(), r.width(), lh));
            trail->setGeometry(QRect(r.left(), r.top() + lh + m_rules.underGap, tw, th));
        }
        // Heights of 40 and 38 with an `underGap` of 8 and an `underEnd` of 8 give 94 without
        // margins. placed items end at 86; the last 8 stay empty.
        return lh + m_rules.underGap + th + m_rules.underEnd + m.top() + m.bottom();
    }

    Rules m_rules;
    QList<QLayoutItem *> m_items;
};

// A tinted box without a visible border, used for tiles, cards, lists and empty states. Several
// callers cast its layout() to QVBoxLayout without a check, so Panel must keep that type.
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

} // namespace

// ---- Views -------------------------------------------------------------------------------

QWidget *BranchesSettingsSection::header(QWidget *parent)
{
    // The callbacks hold a guarded pointer in place of `this`: one that runs after the section is
    // gone finds null and does nothing.
    QPointer<BranchesSettingsSection> self(this);
    auto *box = new QWidget(parent);
    auto *actions = new QWidget(box);
    auto *flow = new TilloraFlowLayout(actions, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Without the permission the button is left out rather than disabled. The same holds for the
    // warehouse button below, while Refresh has no condition.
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
    // The width is read once, while building. The chosen arrangement then stays until the header
    // is built again, unlike BesideOrUnderLayout, which decides anew whenever it is laid out.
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
    // All tile figures come from this one count over the three lists. The "without" and "inactive"
    // numbers are differences, so both parts add up to the total: 10 employees of whom 7 have a
    // branch read "7/10" and "3 without branch".
    const branch_rows::Overview o = branch_rows::overviewOf(m_branches, m_employees, m_warehouses);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("branchOverview"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // Four tiles in a line from 960 px, two from 620 px, one below that, measured on the section
    // and not on the grid.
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
        // The shown texts are also kept as dynamic properties, so a tile found by its object name
        // can be read without searching its labels.
        tile->setProperty("value", value);
        tile->setProperty("caption", caption);
        auto *c = static_cast<QVBoxLayout *>(tile->layout());
        c->setSpacing(2);
        c->addWidget(text(label, 12, 500, true, tile));
        c->addWidget(text(value, 18, 600, false, tile));
        c->addWidget(text(caption, 12, 400, true, tile));
        // Quotient and remainder turn the running index into a cell: with two in a line, tile 2
        // goes to row 1, column 0, and tile 3 to row 1, column 1.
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
    // Choices not yet saved for this branch win over the common defaults, so a rebuild does not
    // drop them. A branch without an entry starts from m_inputs.defaults.
    const BranchDefaultsValue value = m_pendingDefaults.value(branchId, m_inputs.defaults);
    // Two per line, each (width - 8) / 2, from an available width of 720; else full width.
    auto *grid =
        new TilloraRatioGridLayout([](int w) { return w >= kDefaultsTwoFrom ? 2 : 1; }, nullptr, 8);
    QList<QWidget *> fields;
    // Changes one field of the pending value: it reads the current value again, applies the change
    // and stores the result. Starting from the stored value and not from `value` above is what
    // lets a second choice keep the first. It captures by value because the combo boxes call it
    // long after this method has returned.
    const auto keep = [self, branchId](std::function<void(BranchDefaultsValue &)> change) {
        if (!self) return;
        BranchDefaultsValue v = self->m_pendingDefaults.value(branchId, self->m_inputs.defaults);
        change(v);
        self->m_pendingDefaults.insert(branchId, v);
    };
    // Wraps a field with its caption. Capturing by reference is fine here, as this helper and
    // idCombo run only while this method does.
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
    // findData() gives -1 for a language that is not in the list, and the box then shows no
    // selection instead of a wrong one.
    language->setCurrentIndex(language->findData(value.language));
    // activated is sent for a user's choice and not for setCurrentIndex(), so filling the box does
    // not create a pending entry.
    connect(language, &QComboBox::activated, language, [keep, language](int i) {
        const QString code = language->itemData(i).toString();
        keep([code](BranchDefaultsValue &v) { v.language = code; });
    });
    fields << labelled(QStringLiteral("Default Language"), language);
    QList<SettingsOption> own;
    // A branch may choose among its own warehouses only. The account lists further down are passed
    // on unfiltered.
    for (const SettingsOption &o : m_inputs.warehouseOptions)
        if (o.branchId == branchId) own << o;
    const std::optional<OptionsFailure> &warehousesFailed = m_inputs.warehouseOptionsFailure;
    const std::optional<OptionsFailure> &accountsFailed = m_inputs.accountOptionsFailure;
    // One builder serves the five id fields. The pointer to member tells the handler which
    // optional of BranchDefaultsValue to write, and `kept` is the text for a stored id whose name
    // cannot be looked up. It has to run before the loop that moves `fields` into the grid.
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
            // This path connects no handler and leaves the pending value alone, so saving other
            // fields still passes the stored id on unchanged.
            c->setEnabled(false);
            fields << labelled(label, c);
            return;
        }
        // "None" carries an invalid QVariant. The handler below relies on that to tell it from an
        // entry with an id, and writes nullopt for it.
        c->addItem(QStringLiteral("None"), QVariant());
        for (const SettingsOption &o : options)
            c->addItem(o.name, o.id);
        // A stored id that is not among the options gives -1, which becomes index 0. With 7 stored
        // and only 3 and 5 on offer the box reads "None", yet the value keeps 7 until the user
        // picks an entry.
        c->setCurrentIndex(current ? std::max(0, c->findData(*current)) : 0);
        connect(c, &QComboBox::activated, c, [keep, c, member](int i) {
            const QVariant d = c->itemData(i);
            // The item's data is copied into the change, so the change does not depend on the box
            // once it has been made.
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
    // The grid was created without a parent; addLayout() hands it over to the box, which already
    // owns the field widgets.
    column->addLayout(grid);
    // A list that failed says so, never that there is nothing to choose.
    const auto failureLine = [&](const std::optional<OptionsFailure> &failed, const QString &what,
                                 const QString &title,
                                 const std::function<QCoro::Task<>()> &retry) {
        // Reads `failed` without a test, so it may be called only for a failure that is set, as
        // both calls below make sure. The retry is copied into a plain callback that starts the
        // task and does not wait for it; with no retry given, a null callback is passed.
        column->addWidget(settings_ui::loadFailureLine(
            QStringLiteral("defaults%1Failure_%2").arg(what).arg(branchId),
            QStringLiteral("defaults%1Retry_%2").arg(what).arg(branchId), title, failed->message,
            failed->retrying, retry ? std::function<void()>([retry] { retry(); }) : nullptr, box));
    };
    // The failure is tested first because `own` is empty in that case too. The note about no
    // assigned warehouses is thus kept for a list that did load.
    if (warehousesFailed)
        failureLine(warehousesFailed, QStringLiteral("Warehouses"),
                    QStringLiteral("Unable to load warehouses."), m_inputs.retryWarehouseOptions);
    else if (own.isEmpty())
        column->addWidget(
            text(QStringLiteral("No warehouses assigned to this branch."), 12, 400, true, box));
    if (accountsFailed)
        failureLine(accountsFailed, QStringLiteral("Accounts"),
                    QStringLiteral("Unable to load money accounts."), m_inputs.retryAccountOptions);
    // While a save runs the label changes and no handler is attached, so this button cannot start
    // a second one. The same applies when no saveDefaults callback was given.
    auto *save = new TilloraButton(
        m_inputs.saving ? QStringLiteral("Saving...") : QStringLiteral("Save Defaults"), box);
    save->setObjectName(QStringLiteral("saveDefaults_%1").arg(branchId));
    save->setVariant(TilloraButtonVariant::outline);
    if (!m_inputs.saving && m_inputs.saveDefaults)
        save->setOnPressed([self, branchId] {
            if (!self) return;
            // The pending value is looked up at the press and not taken from `value`, which is as
            // old as the panel and would miss the choices made since.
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
    // m_busy holds keys made of a kind and an id, such as "branch:12", so a running change locks
    // the controls of that one card and leaves the others usable. Warehouses and employees use the
    // same form with their own prefix.
    const bool busy = m_busy.contains(QStringLiteral("branch:%1").arg(branch.id));
    auto *card = localPanel(parent, 12);
    card->setObjectName(QStringLiteral("branchCard_%1").arg(branch.id));
    auto *c = static_cast<QVBoxLayout *>(card->layout());
    // Makes the card's minimum size follow its content. Together with the vertical Minimum policy
    // this keeps the column from squeezing a card that holds a defaults panel.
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
        // The handler keeps its own copy, since `branch` refers to an element of a list that may
        // have been replaced by the time of the press.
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
                          ? badge(QStringLiteral("Active"), theme_role::success(), card)
                          : badge(QStringLiteral("Inactive"), theme_role::danger(), card));
    const QString manager = branch.managerName.value_or(QString());
    // Missing, empty and blank names all end up here as nothing to show, and no manager badge is
    // added.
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
        // The fixed caption width lines the values up not just within a card but also from one
        // card to the next.
        l->setFixedWidth(68);
        details->addWidget(l, r, 0);
        details->addWidget(text(line.second, 12, 400, false, card), r, 1);
        ++r;
    }
    c->addLayout(details);
    // A wrapping row: a narrow card puts the third chip under the others.
    auto *metrics = new TilloraFlowLayout(nullptr, 8);
    // Each entry holds the caption, the value and the object name of one chip. At the minimum
    // width of 126 and with gaps of 8, the three chips need at least 394 px to stay in one line.
    for (const auto &[label, value, name] : QList<std::tuple<QString, QString, QString>>{
             {QStringLiteral("Staff"), QString::number(stats.staff), QStringLiteral("metricStaff")},
             {QStringLiteral("Warehouses"), QString::number(stats.warehouses),
              QStringLiteral("metricWarehouses")},
             {QStringLiteral("Code"), branch_rows::textOrDash(branch.code),
              QStringLiteral("metricCode")}}) {
        auto *chip = new settings_ui::Panel(card, 0);
        chip->setObjectName(name);
        // As on the overview tiles, the bare value can be read here without taking the "Caption:
        // value" label apart.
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
        // Copied for the same reason as in the edit handler; setBranchActive() also runs later
        // than this signal.
        const BranchModel copy = branch;
        // Treats the flip as a request. For an active branch the user's click gives `on` = false,
        // the switch goes back to true, and setBranchActive() is then called with false.
        connect(toggle, &QAbstractButton::toggled, card, [self, copy, toggle](bool on) {
            if (!self) return;
            // The switch shows the stored flag until the server took the change.
            toggle->blockSignals(true);
            // `on` is the state just asked for, so its opposite is the stored one. With signals
            // unblocked this call would emit toggled again and send the reverse request.
            toggle->setChecked(!on);
            toggle->blockSignals(false);
            // Waits for the event loop so that the switch's own signal has returned first.
            // Whatever the call does to the card, a rebuild included, then cannot pull the switch
            // away beneath its handler.
            QTimer::singleShot(0, self, [self, copy, on] {
                if (self) self->setBranchActive(copy, on);
            });
        });
        row->addWidget(toggle);
        c->addLayout(row);
    }
    // The panel takes the whole branch, but its choices are stored under the id alone, so they
    // outlive this card.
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
    // The selector shared by the warehouse rows and the staff table. It reports a choice through
    // `onChange` and stores nothing itself; nullopt stands for no branch, both in `current` and in
    // the callback.
    auto *c = combo(name, parent);
    // Long branch names are cut in the box; the box never widens its row.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    // "Unassigned" has to stay the first entry: index 0 is the fallback below, and branch i of
    // m_branches therefore sits at index i + 1.
    c->addItem(QStringLiteral("Unassigned"), QVariant());
    for (const BranchModel &b : m_branches)
        c->addItem(branch_rows::entryLabel(b), b.id);
    int index = current ? c->findData(*current) : 0;
    // The current branch may be absent from m_branches. If the caller knows a name, an extra entry
    // is added at the end so that the assignment stays visible; a name of "-" is a placeholder, so
    // id 7 then reads "Branch #7".
    if (current && index < 0 && currentName) {
        c->addItem(*currentName == QLatin1String("-") ? QStringLiteral("Branch #%1").arg(*current)
                                                      : *currentName,
                   *current);
        index = c->count() - 1;
    }
    // Still -1 when the branch is unknown and no name was passed; the box then shows "Unassigned".
    c->setCurrentIndex(std::max(0, index));
    c->setEnabled(enabled);
    // activated is also sent when the user picks the entry that is already set, so `onChange` can
    // receive the current branch again.
    connect(c, &QComboBox::activated, c, [c, onChange = std::move(onChange)](int i) {
        const QVariant d = c->itemData(i);
        const std::optional<qint64> id =
            d.isValid() ? std::optional<qint64>(d.toLongLong()) : std::nullopt;
        // The callback runs from the event loop, after the box has finished its own signal,
        // because it may lead to the box being replaced. The parent is the context, so the call is
        // dropped if the parent goes first. It is looked up at this moment because
        // warehousePanel() moves the box to another parent after creating it.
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
    // Read by position: gaps of 12 beside and 8 under, the button at its own width (0) and not
    // stretched (false), 8 px left free below it when stacked, and both items aligned to the top
    // when side by side.
    auto *head = new BesideOrUnderLayout(
        headBox, {kAssignmentHeadBesideFrom, 12, 8, 0, false, 8, Qt::AlignTop});
    // Kept in a variable because the empty state below repeats it as its hint.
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
    // The head is already in place here, so the first warehouse can be created from the empty
    // state as well.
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
        // The divider goes before each row except the first, so the list neither begins nor ends
        // with a line. With the row spacing at 0 the rows' own margins make the distance.
        if (!first) rows->addWidget(new TilloraDivider(Qt::Horizontal, 0, list));
        first = false;
        // The id may be missing. Such a warehouse is still listed, with 0 in its object names, but
        // its selector is disabled below since there is nothing to address the change to.
        const auto id = branch_rows::idOf(w.value(QStringLiteral("id")));
        const QString storedName = lenient::textForm(w.value(QStringLiteral("name")));
        // A warehouse without a name is shown by its id, so id 12 reads "Warehouse #12".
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
        // The handler needs the whole object later, when `w` no longer refers to a valid element,
        // so it captures a copy.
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
        // These margins come off before the width is compared, so the row itself must be 16 px
        // wider than kAssignmentRowBesideFrom for the selector to stand beside the texts.
        line->setContentsMargins(8, 8, 8, 8);
        auto *selector = new QWidget(row);
        auto *labelled = new QVBoxLayout(selector);
        labelled->setContentsMargins(0, 0, 0, 0);
        labelled->setSpacing(3);
        labelled->addWidget(text(QStringLiteral("Branch"), 11, 500, true, selector));
        // branchChoice() created the box as a child of the row; it moves under the selector so
        // that the caption and the box are laid out as one item.
        choice->setParent(selector);
        labelled->addWidget(choice);
        // The texts are added first and the selector second, as the layout takes its two roles
        // from this order.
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
    // Like the header, this reads the section's width once. In the narrow form the button keeps
    // its own width at the left and 8 px are added, since no head layout separates it from the
    // table.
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
    // Returns before the table is made, so an empty list shows neither column heads nor a scroll
    // area.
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
    // The table grows with the viewport when there is room. Below its minimum width of 1180 px it
    // stops shrinking and the area scrolls sideways.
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
        // The widths are minimums, so a column may grow when the table is wider. The link width
        // used for the last column further down has to stay below its 290.
        grid->setColumnMinimumWidth(i, heads.at(i).second);
    }
    // Row 0 holds the column heads, so the employees begin at 1.
    int r = 1;
    for (const QJsonObject &e : std::as_const(m_employees)) {
        const auto id = branch_rows::idOf(e.value(QStringLiteral("id")));
        // The id is tested first, so an employee without one never counts as busy; the selector is
        // disabled by the separate has_value() test below.
        const bool busy = id && m_busy.contains(QStringLiteral("employee:%1").arg(*id));
        auto *who = new QWidget(table);
        auto *whoColumn = new QVBoxLayout(who);
        whoColumn->setContentsMargins(0, 0, 0, 0);
        // textOrDash() marks a missing name with "-", which is replaced here by a general word so
        // that the first column does not show a bare dash.
        whoColumn->addWidget(
            text(branch_rows::textOrDash(e.value(QStringLiteral("full_name"))) == QLatin1String("-")
                     ? QStringLiteral("Employee")
                     : branch_rows::textOrDash(e.value(QStringLiteral("full_name"))),
                 13, 600, false, who));
        whoColumn->addWidget(text(branch_rows::contactText(e), 12, 400, true, who));
        grid->addWidget(who, r, 0, Qt::AlignVCenter);
        grid->addWidget(text(branch_rows::roleText(e), 12, 400, false, table), r, 1);
        const QJsonObject copy = e;
        // Unlike the warehouse rows, this passes the stored branch name along, so an employee
        // whose branch is not in the list keeps showing it instead of "Unassigned".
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
        // Ignoring the width hint lets the column decide the width. Otherwise the links' preferred
        // width could widen the column instead of making them wrap.
        manage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        manage->setMinimumHeight(58);
        auto *links = new TilloraFlowLayout(manage, 4);
        links->setLineSpacing(2);
        // Builds one link. `onTap` is taken by value and moved into the connection at the end, so
        // it is tested for being empty before that.
        const auto link = [&](const QString &label, const QString &name,
                              std::function<void()> onTap) {
            // A compact text link; without an action it is shown disabled.
            auto *b = new QPushButton(manage);
            b->setObjectName(name);
            b->setFlat(true);
            b->setFixedHeight(30);
            // The visible text may be cut, so the tool tip carries the full label.
            b->setToolTip(label);
            b->setCursor(Qt::PointingHandCursor);
            module_kit::themedSheet(b, [] {
                return QStringLiteral("QPushButton { color: %1; font-weight: 600; font-size: 12px; "
                                      "border: none; padding: 2px 6px; text-align: left; }"
                                      "QPushButton:disabled { color: %2; }")
                    .arg(settings_ui::primary().name(),
                         OperationsThemeColors::operationsMuted().name());
            });
            // Repeats the size and weight from the style sheet above, 12 px and 600, because the
            // text is measured here with a font of its own. If one changes, the other must follow,
            // or the cut no longer fits what is drawn.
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
        // This link is enabled for an employee without an id as well, as it passes on the copied
        // record itself.
        link(QStringLiteral("Details"), QStringLiteral("employeeDetails"), [self, copy] {
            if (self) self->openEmployeeDetails(copy);
        });
        // This link and the next one need an id. Without it they get an empty function, which the
        // helper turns into a disabled link, so the row keeps the same shape.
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
    // Allows 60 px for the heads and 64 for each employee, up to 600: three employees give 252,
    // and from nine on (636) the limit applies. This is a minimum, so the layout may give the area
    // more.
    scroll->setMinimumHeight(std::min(600, 60 + int(m_employees.size()) * 64));
    column->addWidget(scroll);
    return box;
}

void BranchesSettingsSection::rebuild()
{
    // newBody() comes first because the widgets below take m_body as their parent.
    QVBoxLayout *column = newBody(12);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    QPointer<BranchesSettingsSection> self(this);
    // The order of the tests matters: a running load hides an earlier error, and an error hides
    // lists that may be old. Both return early, so the builders below run only when neither is
    // set.
    if (m_loading) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading branches..."), 160, m_body));
        return;
    }
    if (m_error) {
        auto *panel = localPanel(m_body, 16);
        panel->setObjectName(QStringLiteral("branchesError"));
        // The dereference relies on the surrounding test of m_error. The text is copied into the
        // label, so the error may be cleared while the panel is shown.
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
        // The alignment can be set only once the button is in the layout, as QLayout looks the
        // widget up among its items.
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
    // Only the directory has this empty state; the header, the tiles and the staff and warehouse
    // panels are built with no branches too.
    if (m_branches.isEmpty()) {
        auto *empty = localPanel(m_body, 16);
        empty->setObjectName(QStringLiteral("noBranches"));
        empty->layout()->addWidget(text(QStringLiteral("No branches yet."), 13, 600, false, empty));
        empty->layout()->addWidget(
            text(QStringLiteral("Create the first branch before assigning staff or warehouses."),
                 12, 400, true, empty));
        column->addWidget(empty);
    } else {
        // Counted once for all branches rather than in each card, which would walk the employee
        // and warehouse lists again for every branch.
        const QHash<qint64, branch_rows::Stats> stats =
            branch_rows::statsByBranch(m_branches, m_employees, m_warehouses);
        auto *cards = new QGridLayout;
        cards->setSpacing(12);
        // Two cards in a line from 1040 px of the section's width, else one. With two, the third
        // card (i = 2) lands in row 1, column 0.
        const int perLine = width() >= 1040 ? 2 : 1;
        int i = 0;
        for (const BranchModel &b : std::as_const(m_branches)) {
            // value() gives a default Stats for a branch that has no entry in the hash, so a card
            // is built for it all the same.
            cards->addWidget(branchCard(b, stats.value(b.id), m_body), i / perLine, i % perLine);
            ++i;
        }
        column->addLayout(cards);
    }
    // Without the permission the panel is not built at all, though the employees still count in
    // the tiles and cards above.
    if (m_inputs.mayManageEmployees) {
        column->addSpacing(12);
        column->addWidget(staffPanel(m_body));
    }
    // The same permission also governs the warehouse button in the header, so both ways to
    // openWarehouseCreator() appear and vanish together.
    if (m_inputs.mayManageWarehouses) {
        column->addSpacing(12);
        column->addWidget(warehousePanel(m_body));
    }
}

} // namespace mirvanto
