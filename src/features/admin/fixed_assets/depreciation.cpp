/*
 * Builds the depreciation and journal views of the fixed-assets page, along with the dialogs that
 * open from them. The lists draw on rows the page already holds in m_runs and m_journals, and a
 * tapped row is handed to its dialog as JSON, so no dialog fetches its row again. Creating,
 * posting or reversing a run goes through m_api; after a success the page shows a message and
 * calls loadAll(). Coroutines and callbacks hold the page through a QPointer, so that code resumed
 * after a wait can tell whether the page still exists.
 */
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/widgets/tillora_date_field.h"

#include <QBoxLayout>
#include <QJsonArray>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// A missing key reads as an undefined value, which is not an array, so an absent list and one of
// the wrong type both give an empty list. The dialogs then show their empty text.
QList<QJsonObject> rowsOf(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isArray() ? lenient::objectsOf(v.toArray()) : QList<QJsonObject>();
}

// Counts the raw elements of the array without converting them to objects. A run whose "entries"
// holds three elements gives 3; a missing or non-array member gives 0.
qsizetype countOf(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isArray() ? v.toArray().size() : 0;
}

QString str(const QJsonObject &row, const char *key)
{
    return lenient::toString(row.value(QLatin1String(key)));
}

// Shared through a shared_ptr by the date handler, the Preview coroutine and the Create button.
// The rule they keep is that `preview`, when set, belongs to the current `date`: a date change
// clears it, and a late reply is dropped.
struct PreviewState
{
    QDate date = QDate::currentDate();
    std::optional<QJsonObject> preview; // the preview of `date`, once it came
    // Goes up on each Preview press and each date change. A request remembers the value it started
    // with and accepts its reply only while the two still match.
    int serial = 0;
};

} // namespace

// The widget is returned without a parent, so the caller has to place it in a layout or otherwise
// take ownership of it.
QWidget *FixedAssetsPage::depreciationView()
{
    QPointer<FixedAssetsPage> self(this);
    const bool accounting = m_access.canAccount();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("depreciationView"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Users without accounting rights get no action bar. The empty text below follows the same
    // flag, since it would otherwise point them to a button that is not there.
    if (accounting)
        column->addWidget(ui::sectionActionBar(
            QStringLiteral("Run Depreciation"),
            QStringLiteral("Preview and create a draft depreciation run for active fixed assets."),
            QStringLiteral("calculate"), QStringLiteral("Run Depreciation"), [self] {
                // The returned task is dropped on purpose of flow: a QCoro task starts running at
                // once and goes on without its handle.
                if (self) self->openDepreciationDialog();
            }));
    ui::SimpleListSpec spec;
    spec.objectName = QStringLiteral("runList");
    spec.rows = m_runs;
    spec.emptyText = accounting
                         ? QStringLiteral("No depreciation runs yet. Use Run Depreciation above to "
                                          "create one.")
                         : QStringLiteral("No depreciation runs have been created.");
    spec.title = [](const QJsonObject &run) {
        return QStringLiteral("Through ") + str(run, "through_date") + QStringLiteral(" • ") +
               fa::titleCase(str(run, "status"));
    };
    // A run with 12 entries and the note "Year end" reads "12 assets • Year end".
    spec.subtitle = [](const QJsonObject &run) {
        return QString::number(countOf(run, "entries")) + QStringLiteral(" assets • ") +
               str(run, "note");
    };
    // Formatting goes through the page's money(), so a callback that outlives the page gives an
    // empty string instead.
    spec.trailing = [self](const QJsonObject &run) {
        return self ? self->money(run.value(QStringLiteral("total_amount"))) : QString();
    };
    spec.onTap = [self](const QJsonObject &run) {
        if (self) self->openRunActions(run);
    };
    // The stretch factor of 1 lets the list take the height left over by the action bar.
    column->addWidget(ui::panel(QStringLiteral("Depreciation Runs"), ui::scrollingList(spec), true),
                      1);
    return w;
}

// Runs the whole dialog: pick a date, preview, create a draft, then wait for the dialog to close.
// The Create button has no handler until a preview for the chosen date is held, so the figures are
// on screen before a run can be created from them.
QCoro::Task<> FixedAssetsPage::openDepreciationDialog()
{
    QPointer<FixedAssetsPage> self(this);
    auto state = std::make_shared<PreviewState>();
    auto *dialog = new ui::FormDialog(this, QStringLiteral("depreciationDialog"),
                                      QStringLiteral("Run Depreciation"), 580);
    auto *date = new TilloraDateField(QStringLiteral("Depreciate through"),
                                      QStringLiteral("Select date"), state->date);
    date->setObjectName(QStringLiteral("depreciationDate"));
    dialog->body()->addWidget(date);
    auto *previewButton = new TilloraButton(
        QStringLiteral("Preview"), {}, TilloraButtonVariant::outline, QStringLiteral("visibility"));
    previewButton->setObjectName(QStringLiteral("depreciationPreview"));
    dialog->body()->addWidget(previewButton, 0, Qt::AlignLeft);
    // A fixed place in the body whose contents refresh replaces, so the summary can come and go
    // without disturbing the widgets around it.
    auto *summaryHolder = new QWidget;
    auto *summaryColumn = new QVBoxLayout(summaryHolder);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    dialog->body()->addWidget(summaryHolder);
    dialog->body()->addStretch(1);

    dialog->addAction(QStringLiteral("depreciationCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    // Added without a handler, because refresh decides whether one is installed.
    TilloraButton *create =
        dialog->addAction(QStringLiteral("depreciationCreate"), QStringLiteral("Create Draft Run"),
                          TilloraButtonVariant::primary, QStringLiteral("add"), {});
    // Written by the submit coroutine and read here after the dialog has closed. It is held on the
    // heap so that it lives as long as whichever of the two needs it last.
    auto created = std::make_shared<bool>(false);
    // Brings the summary and the Create button in line with state->preview. Callers must update
    // the state first, as nothing is passed in.
    auto refresh = [=, this] {
        // takeAt() hands over only the layout item, so its widget has to be deleted separately,
        // and before the item that leads to it is gone. deleteLater() leaves the widget's
        // destruction to the event loop.
        while (QLayoutItem *item = summaryColumn->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        // Both figures come from the reply: the number of elements in "rows" and the ready-made
        // "total_amount". Nothing is added up here.
        if (state->preview) {
            auto *box =
                ui::box(QStringLiteral("depreciationSummary"), 8, ui::tableHeader, ui::border);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(12, 10, 12, 10);
            auto *texts = new QVBoxLayout;
            auto *label = ui::label(QString::number(countOf(*state->preview, "rows")) +
                                        QStringLiteral(" assets"),
                                    16, 500, {}, box);
            label->setObjectName(QStringLiteral("depreciationSummaryLabel"));
            texts->addWidget(label);
            texts->addWidget(
                ui::label(QStringLiteral("Depreciation to be posted"), 12, 400, ui::muted, box));
            row->addLayout(texts, 1);
            auto *amount = ui::label(money(state->preview->value(QStringLiteral("total_amount"))),
                                     16, 700, ui::primary(), box);
            amount->setObjectName(QStringLiteral("depreciationSummaryAmount"));
            row->addWidget(amount);
            summaryColumn->addWidget(box);
        }
        if (state->preview) {
            create->setOnPressed([=] {
                // Read at the moment of the press, so the request keeps this date even if the
                // field changes while it is being sent.
                const QDate through = state->date;
                dialog->submit(create, [=]() -> QCoro::Task<bool> {
                    try {
                        QCoro::Task<QJsonObject> call =
                            self->m_api.createDepreciationRun(fa::dateText(through));
                        co_await std::move(call);
                    } catch (...) {
                        // The page may have been destroyed during the wait, so the error is shown
                        // only if it is still there.
                        if (self)
                            self->message(failureText(QStringLiteral("Unable to create "
                                                                     "depreciation run: "),
                                                      std::current_exception()),
                                          TilloraMessageType::error);
                        // *created stays false, so closing the dialog afterwards brings neither
                        // the success message nor a reload.
                        co_return false;
                    }
                    *created = true;
                    // The flag is already set when submit learns of the success, so the code
                    // waiting for the dialog to close finds it true.
                    co_return true;
                });
            });
        } else {
            // Removes the handler left by an earlier preview. Without this, a run could be created
            // for a date whose figures have not been shown.
            create->setOnPressed({});
        }
    };
    // A std::function gives the lambda a type that can be named as a coroutine parameter, and the
    // shared_ptr lets the date handler and the Preview coroutine use the same one.
    auto refreshHolder = std::make_shared<std::function<void()>>(refresh);
    // With the dialog as context object, the connection ends when the dialog is destroyed, so
    // refresh is not called on deleted widgets by a date change.
    connect(date, &TilloraDateField::dateChanged, dialog, [=](const QDate &d) {
        state->date = d;
        // The old figures belong to the old date. Clearing them before refresh runs makes it empty
        // the summary and disarm Create.
        state->preview.reset();
        ++state->serial; // a preview still on its way was for the old date
        (*refreshHolder)();
    });
    QPointer<ui::FormDialog> d(dialog);
    previewButton->setOnPressed([=] {
        // The coroutine captures nothing and takes all it needs as parameters, because parameters
        // are copied into the coroutine frame. Captures would stay in the temporary lambda object,
        // which is gone once the press handler returns, while the coroutine is still waiting.
        [](QPointer<FixedAssetsPage> self, QPointer<ui::FormDialog> d,
           std::shared_ptr<PreviewState> state, std::shared_ptr<std::function<void()>> refresh,
           QPointer<TilloraButton> button) -> QCoro::Task<> {
            const int serial = ++state->serial;
            const QDate asked = state->date;
            if (button) button->setLoading(true);
            try {
                QCoro::Task<QJsonObject> call =
                    self->m_api.depreciationPreview(fa::dateText(asked));
                QJsonObject preview = co_await std::move(call);
                // If the page or the dialog has gone, refresh must not run, since it works on the
                // dialog's layout.
                if (!self || !d) co_return;
                // Loading ends before the check for a stale reply; otherwise a reply dropped after
                // a date change would leave the button loading.
                if (button) button->setLoading(false);
                // For example, a first Preview press for 31 March raises serial from 0 to 1, and
                // changing the date to 30 April raises it to 2. The March reply still carries 1
                // and is dropped.
                if (serial != state->serial || asked != state->date) co_return;
                state->preview = preview;
                (*refresh)();
            } catch (...) {
                if (!self || !d) co_return;
                if (button) button->setLoading(false);
                // The failure of a superseded request is not reported, as it says nothing about
                // the date now shown.
                if (serial != state->serial) co_return;
                self->message(failureText(QStringLiteral("Unable to preview depreciation: "),
                                          std::current_exception()),
                              TilloraMessageType::error);
            }
        }(self, d, state, refreshHolder, previewButton);
    });
    // The first call finds no preview, so the dialog opens with an empty summary and an idle
    // Create button.
    refresh();
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // Cancelling leaves *created false, so nothing is reloaded. The page is tested first because
    // message() and loadAll() are its members.
    if (!self || !*created) co_return;
    message(QStringLiteral("Draft depreciation run created."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

// The run is taken by value so that it lives in the coroutine frame across the wait for the
// dialog. Its status decides what is offered besides Close: Post for DRAFT, Reverse for POSTED,
// nothing for other values.
QCoro::Task<> FixedAssetsPage::openRunActions(QJsonObject run)
{
    QPointer<FixedAssetsPage> self(this);
    // Kept as the raw code for the comparisons below; titleCase is applied only to the text on
    // show.
    const QString status = str(run, "status");
    auto *dialog =
        new ui::FormDialog(this, QStringLiteral("runDialog"),
                           QStringLiteral("Depreciation through ") + str(run, "through_date"), 760);
    dialog->bodyWidget()->setMinimumHeight(420);
    auto *tiles = new QWidget;
    auto *flow = new TilloraFlowLayout(tiles, 8);
    flow->addWidget(ui::miniValue(QStringLiteral("Status"), fa::titleCase(status)));
    flow->addWidget(
        ui::miniValue(QStringLiteral("Assets"), QString::number(countOf(run, "entries"))));
    flow->addWidget(ui::miniValue(QStringLiteral("Total Depreciation"),
                                  money(run.value(QStringLiteral("total_amount"))), true));
    dialog->body()->addWidget(tiles);
    ui::SimpleListSpec spec;
    spec.objectName = QStringLiteral("runEntries");
    spec.rows = rowsOf(run, "entries");
    spec.emptyText = QStringLiteral("This run has no depreciation entries.");
    spec.title = [](const QJsonObject &e) {
        return str(e, "asset_number") + QStringLiteral(" • ") + str(e, "asset_name");
    };
    spec.subtitle = [](const QJsonObject &e) {
        return str(e, "period_start") + QStringLiteral(" to ") + str(e, "period_end") +
               QStringLiteral(" • ") + str(e, "category_name");
    };
    spec.trailing = [self](const QJsonObject &e) {
        return self ? self->money(e.value(QStringLiteral("amount"))) : QString();
    };
    dialog->body()->addWidget(ui::simpleList(spec), 1);
    dialog->addAction(QStringLiteral("runClose"), QStringLiteral("Close"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    // Serves as both flag and text: empty means no action succeeded, otherwise it holds the
    // message to show after closing.
    auto done = std::make_shared<QString>();
    const qint64 id = fa::asInt(run.value(QStringLiteral("id")));
    // Common path of both buttons: `post` chooses the request, the error text and the success text
    // together, so they cannot disagree.
    auto act = [=](TilloraButton *button, bool post) {
        dialog->submit(button, [=]() -> QCoro::Task<bool> {
            try {
                QCoro::Task<QJsonObject> call = post ? self->m_api.postDepreciationRun(id)
                                                     : self->m_api.reverseDepreciationRun(id);
                co_await std::move(call);
            } catch (...) {
                if (self)
                    self->message(failureText(post ? QStringLiteral("Unable to post depreciation: ")
                                                   : QStringLiteral("Unable to reverse "
                                                                    "depreciation: "),
                                              std::current_exception()),
                                  TilloraMessageType::error);
                // `done` stays empty, so a failed attempt followed by Close ends without a success
                // message.
                co_return false;
            }
            *done = post ? QStringLiteral("Depreciation posted.")
                         : QStringLiteral("Depreciation run reversed.");
            co_return true;
        });
    };
    // The match is exact and case-sensitive. A run has one status, so at most one of the two
    // action buttons is added.
    if (m_access.canAccount() && status == QStringLiteral("DRAFT")) {
        TilloraButton *post =
            dialog->addAction(QStringLiteral("runPost"), QStringLiteral("Post Run"),
                              TilloraButtonVariant::primary, QStringLiteral("verified"), {});
        // Set after addAction() because the handler needs the pointer to its own button, which
        // exists only once that call has returned.
        post->setOnPressed([act, post] { act(post, true); });
    }
    if (m_access.canAccount() && status == QStringLiteral("POSTED")) {
        TilloraButton *reverse =
            dialog->addAction(QStringLiteral("runReverse"), QStringLiteral("Reverse Run"),
                              TilloraButtonVariant::danger, QStringLiteral("undo"), {});
        reverse->setOnPressed([act, reverse] { act(reverse, false); });
    }
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // Covers a plain Close as well as an action that failed.
    if (!self || done->isEmpty()) co_return;
    message(*done, TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

// Posts a run directly from its row, with no dialog: errors go straight to the page and end the
// coroutine before the reload.
QCoro::Task<> FixedAssetsPage::postRun(QJsonObject run)
{
    QPointer<FixedAssetsPage> self(this);
    try {
        QCoro::Task<QJsonObject> call =
            m_api.postDepreciationRun(fa::asInt(run.value(QStringLiteral("id"))));
        co_await std::move(call);
    } catch (...) {
        if (self)
            message(failureText(QStringLiteral("Unable to post depreciation: "),
                                std::current_exception()),
                    TilloraMessageType::error);
        co_return;
    }
    // Checked again on the success path, since the wait is over here too and the calls below need
    // a living page.
    if (!self) co_return;
    message(QStringLiteral("Depreciation posted."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

// Follows the same steps as postRun(), with the reversing request and its own texts.
QCoro::Task<> FixedAssetsPage::reverseRun(QJsonObject run)
{
    QPointer<FixedAssetsPage> self(this);
    try {
        QCoro::Task<QJsonObject> call =
            m_api.reverseDepreciationRun(fa::asInt(run.value(QStringLiteral("id"))));
        co_await std::move(call);
    } catch (...) {
        if (self)
            message(failureText(QStringLiteral("Unable to reverse depreciation: "),
                                std::current_exception()),
                    TilloraMessageType::error);
        co_return;
    }
    if (!self) co_return;
    message(QStringLiteral("Depreciation run reversed."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

// Shows either the list or a load failure under the same panel title, so that a failed load is not
// mistaken for a journal without entries.
QWidget *FixedAssetsPage::journalView()
{
    QPointer<FixedAssetsPage> self(this);
    if (m_journalsError) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load asset journal entries"));
        failed->setObjectName(QStringLiteral("journalLoadFailure"));
        failed->setMessage(*m_journalsError);
        // Retry goes through loadAll(), the same reload that follows a change to a run.
        failed->setOnRetry([self] {
            if (self) self->loadAll();
        });
        return ui::panel(QStringLiteral("Balanced Asset Journal Entries"), failed, true);
    }
    ui::SimpleListSpec spec;
    spec.objectName = QStringLiteral("journalList");
    spec.rows = m_journals;
    spec.emptyText = QStringLiteral("No asset journal entries have been posted.");
    spec.title = [](const QJsonObject &e) {
        return str(e, "entry_date") + QStringLiteral(" • ") + fa::titleCase(str(e, "event_type"));
    };
    spec.subtitle = [](const QJsonObject &e) {
        return str(e, "asset_number") + QStringLiteral(" • ") + str(e, "description");
    };
    // Debit and credit totals are shown side by side as received; their equality is not checked
    // here.
    spec.trailing = [self](const QJsonObject &e) {
        if (!self) return QString();
        return QStringLiteral("Dr ") + self->money(e.value(QStringLiteral("total_debit"))) +
               QStringLiteral(" / Cr ") + self->money(e.value(QStringLiteral("total_credit")));
    };
    spec.onTap = [self](const QJsonObject &e) {
        if (self) self->showJournal(e);
    };
    return ui::panel(QStringLiteral("Balanced Asset Journal Entries"), ui::scrollingList(spec),
                     true);
}

// Read-only view of one entry. The lines are already inside the row, so there is no request and no
// need for a coroutine.
void FixedAssetsPage::showJournal(const QJsonObject &entry)
{
    QPointer<FixedAssetsPage> self(this);
    auto *dialog = new ui::FormDialog(
        this, QStringLiteral("journalDialog"),
        fa::textOr(entry, "description", QStringLiteral("Asset Journal Entry")), 620);
    ui::SimpleListSpec spec;
    spec.objectName = QStringLiteral("journalLines");
    // The lines are taken out here because `entry` is a reference; the callbacks below do not hold
    // on to it.
    spec.rows = rowsOf(entry, "lines");
    spec.emptyText = QStringLiteral("No journal lines.");
    spec.title = [](const QJsonObject &l) {
        return str(l, "account_code") + QStringLiteral(" • ") + str(l, "account_name");
    };
    spec.subtitle = [](const QJsonObject &l) { return str(l, "memo"); };
    spec.trailing = [self](const QJsonObject &l) {
        if (!self) return QString();
        return QStringLiteral("Dr ") + self->money(l.value(QStringLiteral("debit"))) +
               QStringLiteral(" / Cr ") + self->money(l.value(QStringLiteral("credit")));
    };
    dialog->body()->addWidget(ui::simpleList(spec));
    dialog->body()->addStretch(1);
    dialog->addAction(QStringLiteral("journalClose"), QStringLiteral("Close"),
                      TilloraButtonVariant::primary, {}, [dialog] { dialog->reject(); });
    // The task is dropped because nothing has to follow the closing of this dialog.
    awaitDialog(dialog);
}

} // namespace mirvanto
