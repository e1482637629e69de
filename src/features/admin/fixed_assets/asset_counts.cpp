/*
 * Lists the physical asset counts and runs the dialog in which one count is ticked off, submitted
 * and approved. The dialog's state sits in a shared Workspace, and a stored rebuild function
 * redraws the rows, title and buttons from it after a change. Ticking a box, editing an item and
 * moving the count to its next status follow one pattern: mark the work as busy, call the server,
 * update the Workspace, redraw. The page and dialog may close during a request, so the coroutines
 * hold both through QPointers and share ownership of the Workspace.
 */
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QJsonArray>
#include <QScrollArea>
#include <QSet>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

QString str(const QJsonObject &row, const char *key)
{
    return lenient::toString(row.value(QLatin1String(key)));
}

// Meant for the count figures: a missing or null value reads "0", so a new count can show "0/0
// observed" instead of blanks.
QString shown(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QStringLiteral("0");
    return lenient::textForm(v);
}

QList<QJsonObject> itemsOf(const QJsonObject &count)
{
    const QJsonValue v = count.value(QStringLiteral("items"));
    // A missing items key or one that is no array gives an empty list, which openCountWorkspace
    // takes as a sign that the count may need populating.
    return v.isArray() ? lenient::objectsOf(v.toArray()) : QList<QJsonObject>();
}

bool observed(const QJsonObject &item)
{
    // A JSON true is required; a missing value, null, 1 or "true" all read as not observed.
    return item.value(QStringLiteral("observed")) == QJsonValue(true);
}

// The workspace's count and its item rows, and what is being sent.
struct Workspace
{
    QJsonObject count;
    // The working copy that rows are drawn from. Ticks and edits change this list and leave the
    // items array nested in count as it was loaded.
    QList<QJsonObject> items;
    // Ids of items with a tick being sent or an editor open. A second tick or edit of the same
    // item is turned away while its id is here; other items stay usable.
    QSet<qint64> busyItems;
    bool stepping = false; // submit or approve on its way

    // Replaces the count and its rows together, so status and items come from the same reply. The
    // busy ids and the stepping flag are kept, because requests may still be running.
    void take(const QJsonObject &c)
    {
        count = c;
        items = itemsOf(c);
    }
    QString status() const { return str(count, "status"); }
};

} // namespace

QWidget *FixedAssetsPage::countsView()
{
    QPointer<FixedAssetsPage> self(this);
    ui::SimpleListSpec spec;
    spec.objectName = QStringLiteral("countList");
    spec.rows = m_counts;
    spec.emptyText = QStringLiteral("No physical asset counts have been created.");
    spec.title = [](const QJsonObject &c) {
        return str(c, "branch_name") + QStringLiteral(" • ") + str(c, "count_date");
    };
    spec.subtitle = [](const QJsonObject &c) {
        return fa::titleCase(str(c, "status")) + QStringLiteral(" • ") +
               shown(c, "observed_count") + QStringLiteral("/") + shown(c, "expected_count") +
               QStringLiteral(" observed");
    };
    spec.trailing = [](const QJsonObject &c) {
        return shown(c, "missing_count") + QStringLiteral(" missing");
    };
    // The tapped row is passed by value, so the workspace starts from the list's data without
    // fetching the count first.
    spec.onTap = [self](const QJsonObject &c) {
        if (self) self->openCountWorkspace(c);
    };
    return ui::panel(QStringLiteral("Physical Asset Counts"), ui::scrollingList(spec), true);
}

QCoro::Task<> FixedAssetsPage::openCountWorkspace(QJsonObject count)
{
    QPointer<FixedAssetsPage> self(this);
    auto ws = std::make_shared<Workspace>();
    ws->take(count);
    const qint64 countId = fa::asInt(count.value(QStringLiteral("id")));
    const QString startStatus = ws->status();
    // A count without items is populated before the dialog opens, provided it is still in DRAFT or
    // COUNTING. In any other status, such as REVIEW, it opens as it is, even with no rows.
    if (ws->items.isEmpty() &&
        (startStatus == QStringLiteral("DRAFT") || startStatus == QStringLiteral("COUNTING"))) {
        try {
            QCoro::Task<QJsonObject> populating = m_api.populateCount(countId);
            const QJsonObject populated = co_await std::move(populating);
            // The page may have been destroyed while the reply was on its way. The QPointer is
            // then null, and nothing of the page may be used.
            if (!self) co_return;
            ws->take(populated);
        } catch (...) {
            if (self)
                message(failureText(QStringLiteral("Unable to update count: "),
                                    std::current_exception()),
                        TilloraMessageType::error);
            // Without its items there is nothing to count, so a failed populate ends here and no
            // dialog is opened.
            co_return;
        }
    }
    if (!self) co_return;

    auto *dialog = new ui::FormDialog(this, QStringLiteral("countWorkspace"), QString(), 760);
    dialog->bodyWidget()->setMinimumHeight(420);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("countItems"));
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    dialog->body()->addWidget(list);
    dialog->body()->addStretch(1);
    // The dialog is created with an empty title; rebuild writes the branch and status into this
    // label, and checks it for null first.
    QLabel *title = dialog->findChild<QLabel *>(QStringLiteral("faDialogTitle"));
    const bool canCount = m_access.canCount();

    // Both holders are created empty and filled further down, because the functions refer to one
    // another: rows drawn by rebuild call tick and editItem, and those call rebuild. Sharing the
    // holder, not the function, lets the earlier lambdas see what is stored later. Both must be
    // filled before the first redraw.
    auto rebuild = std::make_shared<std::function<void()>>();
    auto editItem = std::make_shared<std::function<void(qint64)>>();
    QPointer<ui::FormDialog> guard(dialog);

    auto tick = [=](qint64 itemId, bool value) {
        if (ws->busyItems.contains(itemId)) return;
        // Marked before the redraw, so the row comes back with its box disabled while the request
        // runs.
        ws->busyItems.insert(itemId);
        (*rebuild)();
        // This coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine's frame, while captures would live in the temporary lambda
        // object, which is gone once this statement ends, long before the reply arrives.
        [](QPointer<FixedAssetsPage> self, QPointer<ui::FormDialog> guard,
           std::shared_ptr<Workspace> ws, std::shared_ptr<std::function<void()>> rebuild,
           qint64 itemId, bool value) -> QCoro::Task<> {
            try {
                QCoro::Task<QJsonObject> call = self->m_api.updateCountItem(
                    itemId, QJsonObject{{QStringLiteral("observed"), value}});
                co_await std::move(call);
                // The new value enters the list after the server has accepted it. If the call
                // throws, the item keeps its old value and the redraw below puts the box back.
                for (QJsonObject &item : ws->items)
                    if (fa::asInt(item.value(QStringLiteral("id"))) == itemId)
                        item.insert(QStringLiteral("observed"), value);
            } catch (...) {
                if (self)
                    self->message(failureText(QStringLiteral("Unable to update count: "),
                                              std::current_exception()),
                                  TilloraMessageType::error);
            }
            // Reached after success and failure alike, and before the redraw, so the row becomes
            // usable again.
            ws->busyItems.remove(itemId);
            if (self && guard) (*rebuild)();
        }(self, guard, ws, rebuild, itemId, value);
    };

    *rebuild = [=] {
        // Everything shown is derived from the Workspace, so a changed status alters the title,
        // the rows' editability and the buttons in one redraw.
        const QString status = ws->status();
        if (title)
            title->setText(str(ws->count, "branch_name") + QStringLiteral(" Asset Count • ") +
                           fa::titleCase(status));
        // takeAt() hands the layout item to the caller, which must delete it; it returns null when
        // the layout is empty, and that ends the loop.
        while (QLayoutItem *item = listColumn->takeAt(0)) {
            // Deferred, because a redraw can be started from a click on a box or button inside the
            // very row being removed. Deleting it at once would destroy the sender while its
            // signal is still being handled.
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        // Rows can be changed in COUNTING alone, and by users with the right to count. In DRAFT or
        // REVIEW the boxes are disabled and the edit buttons are left out.
        const bool editable = status == QStringLiteral("COUNTING") && canCount;
        for (qsizetype i = 0; i < ws->items.size(); ++i) {
            const QJsonObject item = ws->items.at(i);
            const qint64 itemId = fa::asInt(item.value(QStringLiteral("id")));
            if (i > 0) {
                QWidget *line = module_kit::divider();
                listColumn->addWidget(line);
            }
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("countItemRow"));
            row->setProperty("itemId", itemId);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(8, 6, 8, 6);
            h->setSpacing(10);
            auto *box = new QCheckBox(row);
            box->setObjectName(QStringLiteral("countItemBox"));
            box->setChecked(observed(item));
            const bool busy = ws->busyItems.contains(itemId);
            box->setEnabled(editable && !busy);
            // clicked reports the user's action and is not emitted by setChecked(), so drawing a
            // row sends nothing to the server. With row as context, the connection ends when the
            // row is destroyed.
            connect(box, &QCheckBox::clicked, row, [tick, itemId](bool v) { tick(itemId, v); });
            h->addWidget(box, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            // A long name wraps in a narrow window instead of widening the row past it.
            QLabel *name = ui::label(str(item, "asset_number") + QStringLiteral(" • ") +
                                         str(item, "asset_name"),
                                     14, 600, {}, row);
            name->setWordWrap(true);
            texts->addWidget(name);
            QString sub = fa::textOr(item, "expected_location", QStringLiteral("No location"));
            sub +=
                observed(item) ? QStringLiteral(" • Observed") : QStringLiteral(" • Not observed");
            const QString condition = str(item, "condition");
            // The condition is appended when there is one, so an item without it gets no trailing
            // separator.
            if (!condition.isEmpty()) sub += QStringLiteral(" • ") + fa::titleCase(condition);
            auto *subtitle = ui::label(sub, 12, 400, ui::muted, row);
            subtitle->setObjectName(QStringLiteral("countItemSubtitle"));
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
            h->addLayout(texts, 1);
            if (editable) {
                auto *edit = new TilloraIconButton(QStringLiteral("edit_note"),
                                                   QStringLiteral("Count details"), row);
                edit->setObjectName(QStringLiteral("countItemEdit"));
                // A busy row keeps its button, so the layout does not shift, but a press does
                // nothing until the next redraw.
                if (!busy) edit->setOnPressed([editItem, itemId] { (*editItem)(itemId); });
                h->addWidget(edit);
            }
            listColumn->addWidget(row);
        }
    };

    // Submit and approve: one at a time; a reply that is no count keeps the count held.
    auto step = [=](TilloraButton *button, bool approve) {
        // The flag, not the button, is what blocks a second step: a redraw caused by a tick
        // replaces the buttons, and a new one would not know of the running request.
        if (ws->stepping) return;
        ws->stepping = true;
        if (button) button->setLoading(true);
        [](QPointer<FixedAssetsPage> self, QPointer<ui::FormDialog> guard,
           std::shared_ptr<Workspace> ws, std::shared_ptr<std::function<void()>> rebuild,
           QPointer<TilloraButton> button, qint64 countId, bool approve) -> QCoro::Task<> {
            QJsonObject reply;
            std::exception_ptr error;
            try {
                QCoro::Task<QJsonObject> call =
                    approve ? self->m_api.approveCount(countId) : self->m_api.submitCount(countId);
                reply = co_await std::move(call);
            } catch (...) {
                error = std::current_exception();
            }
            // Tested before the flag and the button are reset. The dialog is tested later, so an
            // error is still reported on the page when only the dialog has been closed.
            if (!self) co_return;
            ws->stepping = false;
            if (button) button->setLoading(false);
            if (error) {
                self->message(failureText(QStringLiteral("Unable to update count: "), error),
                              TilloraMessageType::error);
                co_return;
            }
            // An empty object carries no status or items, and taking it would blank the workspace.
            // The list of counts is read instead, to find out where this count now stands.
            if (reply.isEmpty()) {
                self->message(QStringLiteral("Unable to update count: the server's reply could not "
                                             "be read. The count is shown as last loaded."),
                              TilloraMessageType::error);
                try {
                    QCoro::Task<QList<QJsonObject>> reading = self->m_api.counts();
                    const QList<QJsonObject> counts = co_await std::move(reading);
                    if (!self || !guard) co_return;
                    // If the id is not in the list, the Workspace keeps what it had. A failed read
                    // ends the same way, since the catch below is empty and the redraw still
                    // follows.
                    for (const QJsonObject &c : counts)
                        if (fa::asInt(c.value(QStringLiteral("id"))) == countId) ws->take(c);
                } catch (...) {
                }
                if (self && guard) (*rebuild)();
                co_return;
            }
            if (!guard) co_return;
            // The reply brings the new status, so the redraw also swaps the action: once a
            // submitted count comes back as REVIEW, a user who may count sees Approve in place of
            // Submit.
            ws->take(reply);
            (*rebuild)();
            // Approval also refreshes the page's data. The task is not awaited, so the dialog does
            // not wait for the reload.
            if (approve) self->loadAll();
        }(self, guard, ws, rebuild, button, countId, approve);
    };

    // The actions follow the count's status.
    auto actions = std::make_shared<std::function<void()>>();
    *actions = [=] {
        // Buttons are built anew on each redraw, since the set depends on the status: COUNTING
        // offers Submit, REVIEW offers Approve, and other statuses or users without the right to
        // count get Close alone.
        dialog->clearActions();
        dialog->addAction(QStringLiteral("countClose"), QStringLiteral("Close"),
                          TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
        const QString status = ws->status();
        if (canCount && status == QStringLiteral("COUNTING")) {
            TilloraButton *submit = dialog->addAction(QStringLiteral("countSubmit"),
                                                      QStringLiteral("Submit for Review"),
                                                      TilloraButtonVariant::primary, {}, {});
            submit->setOnPressed([step, submit] { step(submit, false); });
        } else if (canCount && status == QStringLiteral("REVIEW")) {
            TilloraButton *approve =
                dialog->addAction(QStringLiteral("countApprove"), QStringLiteral("Approve Count"),
                                  TilloraButtonVariant::primary, QStringLiteral("verified"), {});
            approve->setOnPressed([step, approve] { step(approve, true); });
        }
    };
    // Takes a copy of the row-drawing function before the holder is overwritten with one that also
    // updates the actions. Calling *rebuild from inside the new function would make it call itself
    // without end.
    auto redraw = *rebuild;
    *rebuild = [redraw, actions] {
        redraw();
        (*actions)();
    };

    *editItem = [=](qint64 itemId) {
        if (ws->busyItems.contains(itemId)) return;
        QJsonObject item;
        for (const QJsonObject &i : ws->items)
            if (fa::asInt(i.value(QStringLiteral("id"))) == itemId) item = i;
        // The id stays busy for as long as the editor is open, not just during the save, so the
        // same item cannot be ticked behind it.
        ws->busyItems.insert(itemId);
        (*rebuild)();
        [](QPointer<FixedAssetsPage> self, QPointer<ui::FormDialog> guard,
           std::shared_ptr<Workspace> ws, std::shared_ptr<std::function<void()>> rebuild,
           QJsonObject item, qint64 itemId) -> QCoro::Task<> {
            auto *editor = new ui::FormDialog(
                guard, QStringLiteral("countItemDialog"),
                str(item, "asset_number") + QStringLiteral(" • ") + str(item, "asset_name"), 520);
            auto *observedRow = new QWidget;
            auto *oh = new QHBoxLayout(observedRow);
            oh->setContentsMargins(0, 0, 0, 0);
            oh->addWidget(ui::label(QStringLiteral("Asset observed"), 13, 600), 1);
            auto *observedSwitch = new TilloraSwitch(observed(item));
            observedSwitch->setObjectName(QStringLiteral("countObserved"));
            oh->addWidget(observedSwitch);
            editor->body()->addWidget(observedRow);
            auto *condition = new ui::ChoiceField(
                QStringLiteral("countCondition"), QStringLiteral("Observed condition"),
                {{QStringLiteral("Good"), QStringLiteral("GOOD")},
                 {QStringLiteral("Fair"), QStringLiteral("FAIR")},
                 {QStringLiteral("Damaged"), QStringLiteral("DAMAGED")},
                 {QStringLiteral("Missing"), QStringLiteral("MISSING")}},
                fa::textOr(item, "condition", QStringLiteral("GOOD")));
            auto *custodian =
                ui::lookup(QStringLiteral("countCustodian"), QStringLiteral("Observed custodian"),
                           fa::asNullableInt(item.value(QStringLiteral("observed_custodian"))),
                           self->m_custodians, true);
            editor->body()->addWidget(ui::twoFields(condition, custodian));
            // Proposes the expected location until an observed one is recorded, so an asset found
            // in its place needs no typing.
            QString location = str(item, "observed_location");
            if (location.isEmpty()) location = str(item, "expected_location");
            auto *locationField = ui::field(QStringLiteral("countLocation"),
                                            QStringLiteral("Observed location"), location);
            editor->body()->addWidget(locationField);
            auto *note = ui::field(QStringLiteral("countNote"), QStringLiteral("Count note"),
                                   str(item, "note"), 2);
            editor->body()->addWidget(note);
            editor->body()->addStretch(1);
            editor->addAction(QStringLiteral("countItemCancel"), QStringLiteral("Cancel"),
                              TilloraButtonVariant::ghost, {}, [editor] { editor->reject(); });
            TilloraButton *save =
                editor->addAction(QStringLiteral("countItemSave"), QStringLiteral("Save Count"),
                                  TilloraButtonVariant::primary, QStringLiteral("save"), {});
            // Holds the server's reply for the code after the dialog has closed. It stays empty
            // when the user cancels or no save succeeds.
            auto merged = std::make_shared<std::optional<QJsonObject>>();
            save->setOnPressed([=] {
                const std::optional<qint64> who = custodian->id();
                QJsonObject payload{
                    {QStringLiteral("observed"), observedSwitch->isChecked()},
                    {QStringLiteral("condition"), condition->value()},
                    {QStringLiteral("observed_location"), locationField->text().trimmed()},
                    {QStringLiteral("observed_custodian"),
                     who ? QJsonValue(double(*who)) : QJsonValue(QJsonValue::Null)},
                    {QStringLiteral("note"), note->text().trimmed()}};
                editor->submit(save, [=]() -> QCoro::Task<bool> {
                    try {
                        QCoro::Task<QJsonObject> call =
                            self->m_api.updateCountItem(itemId, payload);
                        *merged = co_await std::move(call);
                    } catch (...) {
                        if (self)
                            self->message(failureText(QStringLiteral("Unable to update count: "),
                                                      std::current_exception()),
                                          TilloraMessageType::error);
                        co_return false;
                    }
                    co_return true;
                });
            });
            QCoro::Task<int> closing = awaitDialog(editor);
            co_await std::move(closing);
            // Runs however the editor was closed. After a cancel the redraw at the end is still
            // needed, to make the row usable again.
            ws->busyItems.remove(itemId);
            if (!self || !guard) co_return;
            if (*merged) {
                for (QJsonObject &row : ws->items) {
                    if (fa::asInt(row.value(QStringLiteral("id"))) != itemId) continue;
                    const QJsonObject reply = **merged;
                    // Merges key by key: fields in the reply overwrite the row, and fields it
                    // lacks stay. A reply with just condition and note, for example, leaves
                    // asset_number and asset_name in place.
                    for (auto it = reply.begin(); it != reply.end(); ++it)
                        row.insert(it.key(), it.value());
                }
                self->message(QStringLiteral("Count details saved."), TilloraMessageType::success);
            }
            (*rebuild)();
        }(self, guard, ws, rebuild, item, itemId);
    };

    (*rebuild)();
    // Suspends this coroutine until the workspace closes; the work in between is done by the
    // callbacks set up above.
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
}

} // namespace mirvanto
