/*
 * Runs the actions a user can take on one fixed asset. A sheet offers the entries, and the chosen
 * key leads to the details, the edit form, the maintenance form or one of the action dialogs
 * below. Those dialogs share one path: build the fields, pass a request to runActionDialog, and
 * after a successful send show a message and reload through loadAll. The methods are coroutines,
 * so the page can be destroyed while one is suspended; each keeps a QPointer to it and checks that
 * after the dialog closes, before using the page again.
 */
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_field.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// Opens an action dialog whose confirm button sends `request` with the dialog held open: a
// failure shows "<prefix><text>" and keeps what was typed; success closes it. True when sent.
QCoro::Task<bool> runActionDialog(QPointer<FixedAssetsPage> page, ui::FormDialog *dialog,
                                  TilloraButton *confirm, std::function<QCoro::Task<>()> request,
                                  QString prefix)
{
    // Held by shared pointer because the submit coroutine writes the flag and this coroutine reads
    // it after the dialog has closed.
    auto done = std::make_shared<bool>(false);
    confirm->setOnPressed([=] {
        dialog->submit(confirm, [=]() -> QCoro::Task<bool> {
            try {
                // A lambda coroutine refers to the captures in its closure and does not copy them
                // into its own frame. The closure behind request must therefore live until the
                // send has finished, so do not replace it with a temporary.
                QCoro::Task<> sending = request();
                co_await std::move(sending);
            } catch (...) {
                // The page may have gone while the request was running. The exception is fetched
                // here because std::current_exception only yields it while the handler is active.
                if (page)
                    page->message(FixedAssetsPage::failureText(prefix, std::current_exception()),
                                  TilloraMessageType::error);
                co_return false;
            }
            *done = true;
            // The flag is set before this return, since true lets the dialog close and the wait
            // below then reads it.
            co_return true;
        });
    });
    // Cancelling ends this wait too, with the flag still false. That is why the dialog's result
    // code is ignored and the flag alone tells whether the request went through.
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    co_return *done;
}

// Binds the field to a date shared with the caller: the field starts from *value and writes each
// change back. A request can then read the current date from the pointer when confirm is pressed,
// without knowing the field.
TilloraDateField *dateField(const QString &objectName, const QString &label,
                            std::shared_ptr<QDate> value, QObject *context)
{
    auto *field = new TilloraDateField(label, QStringLiteral("Select date"), *value);
    field->setObjectName(objectName);
    // The connection ends when context is destroyed. Until then the lambda's copy of the pointer
    // keeps the date alive.
    QObject::connect(field, &TilloraDateField::dateChanged, context,
                     [value](const QDate &d) { *value = d; });
    return field;
}

// Holds a button laid out by a layout of its own at least as high as that layout asks at the
// button's width: a button's own size hint knows nothing of it, so a wrapped subtitle would be
// squeezed to the button's fixed least height.
class FollowsItsLayout : public QObject
{
public:
    // Being a child of the button, the filter is deleted along with it, so callers need not keep a
    // pointer and m_button stays valid for as long as the filter is in use.
    FollowsItsLayout(QPushButton *button, int least)
        : QObject(button)
        , m_button(button)
        , m_least(least)
    {
        button->setMinimumHeight(least);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A resize can change how the subtitle wraps, and a layout request reports that the
        // contents need a different size. Other events cannot alter the wanted height and pass by.
        if (event->type() != QEvent::Resize && event->type() != QEvent::LayoutRequest) return false;
        QLayout *layout = m_button->layout();
        // With a least height of 56, a layout that asks for 71 at the current width gives 71, and
        // one that asks for 48 gives 56. Without a layout, or with one whose height does not
        // depend on width, the least height applies.
        const int wanted = layout && layout->hasHeightForWidth()
                               ? std::max(m_least, layout->totalHeightForWidth(m_button->width()))
                               : m_least;
        // A new minimum height can itself cause a resize or layout request, which comes back here.
        // Setting it only when it differs ends that cycle.
        if (m_button->minimumHeight() != wanted) m_button->setMinimumHeight(wanted);
        // False passes the event on, so the button still handles it as usual.
        return false;
    }

private:
    QPushButton *m_button;
    int m_least;
};

// Builds one entry of the action sheet as a flat button with an icon, a title and an optional
// subtitle. It only shows the entry; openAssetActions connects the click.
QPushButton *sheetRow(const fa::SheetEntry &entry, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("sheet_") + entry.key);
    row->setProperty("entryTitle", entry.title);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    module_kit::themedSheet(row, [] {
        // HexArgb writes the colour with its alpha; the default name() format would drop it and
        // the 0.06 tint would become a solid fill.
        return QStringLiteral("QPushButton { text-align: left; border: none; border-radius: "
                              "8px; background: transparent; } QPushButton:hover { "
                              "background: %1; }")
            .arg(ui::withAlpha(ui::primary(), 0.06).name(QColor::HexArgb));
    });
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(10, 6, 10, 6);
    h->setSpacing(12);
    // Red marks a deletion that can be chosen. A disabled delete entry is muted like other
    // disabled entries.
    const bool danger = entry.key == QStringLiteral("delete") && entry.enabled;
    const module_kit::KitColor iconColor = !entry.enabled ? module_kit::KitColor(ui::muted)
                                           : danger       ? module_kit::KitColor(fa::kRed)
                                                          : module_kit::KitColor(ui::text);
    h->addWidget(ui::glyph(entry.icon, iconColor, 22, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ui::label(
        entry.title, 14, 500,
        entry.enabled ? module_kit::KitColor(ui::text) : module_kit::KitColor(ui::muted), row));
    if (!entry.subtitle.isEmpty()) {
        auto *sub = ui::label(entry.subtitle, 12, 400, ui::muted, row);
        sub->setObjectName(QStringLiteral("sheetSubtitle"));
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    // The row owns this object. Its least height is 44 for a title alone and 56 with a subtitle,
    // growing when the subtitle wraps.
    new FollowsItsLayout(row, entry.subtitle.isEmpty() ? 44 : 56);
    // A disabled button emits no clicked signal, so the entry stays visible but its key cannot
    // become the choice.
    row->setEnabled(entry.enabled);
    return row;
}

} // namespace

// Takes the asset by value, so the coroutine frame holds its own copy across the waits; a
// reference could point to a row that a reload has since replaced. The other actions do the same.
QCoro::Task<> FixedAssetsPage::openAssetActions(QJsonObject asset)
{
    QPointer<FixedAssetsPage> self(this);
    const QList<fa::SheetEntry> entries = fa::sheetEntries(asset, m_access);
    auto *sheet =
        new ui::FormDialog(this, QStringLiteral("assetActionSheet"),
                           fa::textOr(asset, "asset_number", QStringLiteral("Asset")), 520);
    sheet->setSubtitle(fa::text(asset, "name"));
    sheet->body()->setSpacing(2);
    for (const fa::SheetEntry &entry : entries) {
        if (entry.dividerBefore) {
            QWidget *line = module_kit::divider();
            sheet->body()->addWidget(line);
        }
        QPushButton *row = sheetRow(entry, sheet->bodyWidget());
        const QString key = entry.key;
        // Closing with the key records the choice in the sheet, where the callback below picks it
        // up.
        connect(row, &QPushButton::clicked, sheet, [sheet, key] { sheet->closeWith(key); });
        sheet->body()->addWidget(row);
    }
    QString choice;
    // The callback reads the choice from the dialog it is handed, so sheet is not touched after
    // the wait. Capturing choice by reference works because this frame stays suspended until the
    // dialog has closed.
    QCoro::Task<int> closing = awaitDialog(
        sheet, [&choice](QDialog *d, int) { choice = static_cast<ui::FormDialog *>(d)->choice(); });
    co_await std::move(closing);
    // An empty choice means that the sheet was dismissed without picking an entry.
    if (!self || choice.isEmpty()) co_return;
    // This lambda is no coroutine itself: it is called at once and returns the task of the chosen
    // method, so its reference captures are no longer needed when that task is awaited.
    QCoro::Task<> next = [&]() -> QCoro::Task<> {
        if (choice == QStringLiteral("view")) return openAssetDetails(asset);
        if (choice == QStringLiteral("edit")) return openAssetForm(asset);
        if (choice == QStringLiteral("activate")) return activateAsset(asset);
        if (choice == QStringLiteral("maintenance")) return openMaintenanceForm(asset);
        if (choice == QStringLiteral("transfer")) return transferAsset(asset);
        if (choice == QStringLiteral("impair")) return impairAsset(asset);
        if (choice == QStringLiteral("dispose")) return disposeAsset(asset, false);
        if (choice == QStringLiteral("write_off")) return disposeAsset(asset, true);
        // A key not named above ends in the deletion dialog, so a new sheet entry needs its own
        // line before this one.
        return deleteAsset(asset);
    }();
    co_await std::move(next);
}

QCoro::Task<> FixedAssetsPage::activateAsset(QJsonObject asset)
{
    QPointer<FixedAssetsPage> self(this);
    const qint64 id = fa::asInt(asset.value(QStringLiteral("id")));
    auto *dialog = new ui::FormDialog(this, QStringLiteral("activateAssetDialog"),
                                      QStringLiteral("Activate Asset"), 460);
    dialog->body()->addWidget(ui::formInfo(
        QStringLiteral("play_arrow"),
        QStringLiteral("Depreciation begins from the available-for-use date after the asset is "
                       "activated.")));
    // Today is the starting value; the field overwrites it through the shared pointer.
    auto when = std::make_shared<QDate>(QDate::currentDate());
    dialog->body()->addWidget(dateField(QStringLiteral("activateDate"),
                                        QStringLiteral("Available for use"), when, dialog));
    auto *note =
        ui::field(QStringLiteral("activateNote"), QStringLiteral("Activation note"), {}, 2);
    dialog->body()->addWidget(note);
    dialog->addAction(QStringLiteral("actionCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    // The button is created without a handler, because runActionDialog attaches the one that
    // sends.
    TilloraButton *confirm =
        dialog->addAction(QStringLiteral("actionConfirm"), QStringLiteral("Activate"),
                          TilloraButtonVariant::primary, QStringLiteral("play_arrow"), {});
    // A QCoro task starts at once and runs to its first suspension, so the dialog is already
    // waiting for input when this call returns. The request reads the date and note only when
    // confirm is pressed. It may use the raw note pointer because the dialog is held open during
    // the send.
    QCoro::Task<bool> running = runActionDialog(
        self, dialog, confirm,
        [self, id, when, note]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> call =
                self->m_api.activate(id, fa::dateText(*when), note->text().trimmed());
            co_await std::move(call);
        },
        QStringLiteral("Unable to activate asset: "));
    const bool sent = co_await std::move(running);
    // Cancelling leaves sent false, so no message appears and nothing is reloaded.
    if (!self || !sent) co_return;
    message(QStringLiteral("Asset activated."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

// Opens with the asset's present branch, location and custodian filled in. All of them are sent,
// so a field the user leaves alone goes out with its old value.
QCoro::Task<> FixedAssetsPage::transferAsset(QJsonObject asset)
{
    QPointer<FixedAssetsPage> self(this);
    const qint64 id = fa::asInt(asset.value(QStringLiteral("id")));
    auto *dialog = new ui::FormDialog(this, QStringLiteral("transferAssetDialog"),
                                      QStringLiteral("Transfer Asset"), 520);
    auto *branch = ui::lookup(QStringLiteral("transferBranch"), QStringLiteral("Branch"),
                              fa::asNullableInt(asset.value(QStringLiteral("branch"))), m_branches);
    dialog->body()->addWidget(branch);
    auto *location = ui::field(QStringLiteral("transferLocation"), QStringLiteral("Location"),
                               lenient::toString(asset.value(QStringLiteral("location"))));
    dialog->body()->addWidget(location);
    auto *custodian =
        ui::lookup(QStringLiteral("transferCustodian"), QStringLiteral("Custodian"),
                   fa::asNullableInt(asset.value(QStringLiteral("custodian"))), m_custodians, true);
    dialog->body()->addWidget(custodian);
    auto when = std::make_shared<QDate>(QDate::currentDate());
    dialog->body()->addWidget(
        dateField(QStringLiteral("transferDate"), QStringLiteral("Effective date"), when, dialog));
    auto *note = ui::field(QStringLiteral("transferNote"), QStringLiteral("Transfer note"), {}, 2);
    dialog->body()->addWidget(note);
    dialog->addAction(QStringLiteral("actionCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    TilloraButton *confirm =
        dialog->addAction(QStringLiteral("actionConfirm"), QStringLiteral("Transfer"),
                          TilloraButtonVariant::primary, {}, {});
    QCoro::Task<bool> running = runActionDialog(
        self, dialog, confirm,
        [self, id, branch, custodian, when, location, note]() -> QCoro::Task<> {
            // The branch is passed as a plain number, while the custodian goes as an optional id
            // and may be empty.
            QCoro::Task<QJsonObject> call = self->m_api.transfer(
                id, fa::asInt(branch->value()), custodian->id(), fa::dateText(*when),
                location->text().trimmed(), note->text().trimmed());
            co_await std::move(call);
        },
        QStringLiteral("Unable to transfer asset: "));
    const bool sent = co_await std::move(running);
    if (!self || !sent) co_return;
    message(QStringLiteral("Asset transferred."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

QCoro::Task<> FixedAssetsPage::impairAsset(QJsonObject asset)
{
    QPointer<FixedAssetsPage> self(this);
    const qint64 id = fa::asInt(asset.value(QStringLiteral("id")));
    auto *dialog = new ui::FormDialog(this, QStringLiteral("impairAssetDialog"),
                                      QStringLiteral("Record Impairment"), 440);
    auto *amount = ui::field(QStringLiteral("impairAmount"), QStringLiteral("Amount"), {});
    // The hint only steers on-screen keyboards and does not restrict what can be typed; the text
    // is parsed when the request is built.
    amount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    dialog->body()->addWidget(amount);
    auto when = std::make_shared<QDate>(QDate::currentDate());
    dialog->body()->addWidget(
        dateField(QStringLiteral("impairDate"), QStringLiteral("Effective date"), when, dialog));
    auto *note = ui::field(QStringLiteral("impairNote"), QStringLiteral("Note"), {}, 2);
    dialog->body()->addWidget(note);
    dialog->addAction(QStringLiteral("actionCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    TilloraButton *confirm =
        dialog->addAction(QStringLiteral("actionConfirm"), QStringLiteral("Post Impairment"),
                          TilloraButtonVariant::primary, {}, {});
    QCoro::Task<bool> running = runActionDialog(
        self, dialog, confirm,
        [self, id, amount, when, note]() -> QCoro::Task<> {
            // Called inside the request, so an exception from it reaches the handler in
            // runActionDialog: the user sees it after the prefix, the dialog stays open and
            // nothing has been sent.
            self->throwWithoutBase();
            QCoro::Task<QJsonObject> call =
                self->m_api.impair(id, fa::dateText(*when), note->text().trimmed(),
                                   fa::numberOfText(amount->text()), self->baseDecimals());
            co_await std::move(call);
        },
        QStringLiteral("Unable to post impairment: "));
    const bool sent = co_await std::move(running);
    if (!self || !sent) co_return;
    message(QStringLiteral("Impairment posted."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

// Serves both ways of retiring an asset. A disposal asks for proceeds and a receiving account; a
// write-off has neither and differs in its titles, object names and messages. Both end in the same
// dispose call, which is told by writeOff which one it is.
QCoro::Task<> FixedAssetsPage::disposeAsset(QJsonObject asset, bool writeOff)
{
    QPointer<FixedAssetsPage> self(this);
    const qint64 id = fa::asInt(asset.value(QStringLiteral("id")));
    auto *dialog = new ui::FormDialog(
        this,
        writeOff ? QStringLiteral("writeOffAssetDialog") : QStringLiteral("disposeAssetDialog"),
        writeOff ? QStringLiteral("Write Off Asset") : QStringLiteral("Dispose Asset"), 480);
    // Both stay null for a write-off, so each later use has to be guarded by writeOff.
    TilloraTextField *proceeds = nullptr;
    ui::ChoiceField *account = nullptr;
    if (!writeOff) {
        proceeds = ui::field(QStringLiteral("disposeProceeds"), QStringLiteral("Disposal proceeds"),
                             QStringLiteral("0"));
        proceeds->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        dialog->body()->addWidget(proceeds);
        // Preselects the first money account. The empty check comes first because first() needs at
        // least one element.
        const std::optional<qint64> first =
            m_moneyAccounts.isEmpty()
                ? std::nullopt
                : fa::asNullableInt(m_moneyAccounts.first().value(QStringLiteral("id")));
        account = ui::lookup(QStringLiteral("disposeAccount"), QStringLiteral("Receiving account"),
                             first, m_moneyAccounts, true);
        dialog->body()->addWidget(account);
    }
    auto when = std::make_shared<QDate>(QDate::currentDate());
    dialog->body()->addWidget(
        dateField(QStringLiteral("disposeDate"), QStringLiteral("Effective date"), when, dialog));
    auto *note = ui::field(
        QStringLiteral("disposeNote"),
        writeOff ? QStringLiteral("Write-off reason") : QStringLiteral("Disposal note"), {}, 2);
    dialog->body()->addWidget(note);
    dialog->addAction(QStringLiteral("actionCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    TilloraButton *confirm =
        dialog->addAction(QStringLiteral("actionConfirm"),
                          writeOff ? QStringLiteral("Write Off") : QStringLiteral("Dispose"),
                          TilloraButtonVariant::danger, {}, {});
    QCoro::Task<bool> running = runActionDialog(
        self, dialog, confirm,
        [self, id, writeOff, proceeds, account, when, note]() -> QCoro::Task<> {
            // A write-off carries no typed amount, so this check applies to disposals only.
            if (!writeOff) self->throwWithoutBase();
            // The two conditionals also keep the null field pointers from being used: a write-off
            // sends a default Decimal and no account id.
            const Decimal amount = writeOff ? Decimal() : fa::numberOfText(proceeds->text());
            const std::optional<qint64> accountId = writeOff ? std::nullopt : account->id();
            QCoro::Task<QJsonObject> call =
                self->m_api.dispose(id, fa::dateText(*when), accountId, note->text().trimmed(),
                                    writeOff, amount, self->baseDecimals());
            co_await std::move(call);
        },
        QStringLiteral("Unable to complete disposal: "));
    const bool sent = co_await std::move(running);
    if (!self || !sent) co_return;
    message(writeOff ? QStringLiteral("Asset written off.") : QStringLiteral("Asset disposed."),
            TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

QCoro::Task<> FixedAssetsPage::deleteAsset(QJsonObject asset)
{
    QPointer<FixedAssetsPage> self(this);
    // Checked before any dialog is built, so a blocked asset yields only a warning with the
    // reason, whichever way this method was reached.
    if (const std::optional<QString> reason = fa::deleteBlockReason(asset, m_access)) {
        message(*reason, TilloraMessageType::warning);
        co_return;
    }
    const qint64 id = fa::asInt(asset.value(QStringLiteral("id")));
    // The same number is shown in the prompt, compared with the typed text and sent with the
    // request, so the three cannot differ.
    const QString number = fa::text(asset, "asset_number");
    const QString name = fa::text(asset, "name");
    auto *dialog = new ui::FormDialog(this, QStringLiteral("deleteAssetDialog"),
                                      QStringLiteral("Delete Asset Record"), 500);
    dialog->body()->addWidget(ui::formInfo(
        QStringLiteral("warning_amber"),
        QStringLiteral("This permanently removes the asset record and its acquisition journal. Use "
                       "disposal or write-off for assets with lifecycle activity.")));
    dialog->body()->addWidget(
        ui::label(name.isEmpty() ? number : number + QStringLiteral(" - ") + name, 14, 700));
    dialog->body()->addWidget(ui::label(
        QStringLiteral("Type ") + number + QStringLiteral(" to confirm."), 12, 400, ui::muted));
    auto *typed =
        ui::field(QStringLiteral("deleteConfirmField"), QStringLiteral("Asset number"), {});
    dialog->body()->addWidget(typed);
    dialog->addAction(QStringLiteral("actionCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    TilloraButton *confirm =
        dialog->addAction(QStringLiteral("actionConfirm"), QStringLiteral("Delete Asset"),
                          TilloraButtonVariant::danger, QStringLiteral("delete"), {});
    // The task runs up to its first wait right away, so the confirm handler is attached and the
    // dialog is open before the matching rule below is set up. The task is awaited only after
    // that.
    QCoro::Task<bool> sending = runActionDialog(
        self, dialog, confirm,
        [self, id, number]() -> QCoro::Task<> {
            QCoro::Task<> call = self->m_api.deleteAsset(id, number);
            co_await std::move(call);
        },
        QStringLiteral("Unable to delete asset: "));
    // The button works only while the typed number matches.
    auto sync = [typed, confirm, number] {
        // Spaces at either end are ignored, but case counts: "fa-001" does not match "FA-001".
        confirm->setEnabled(typed->text().trimmed() == number);
    };
    // With the dialog as context, the connection ends together with the widgets that sync uses.
    connect(typed, &TilloraTextField::changed, dialog, [sync](const QString &) { sync(); });
    // No change signal has come yet, so this first call is what disables the button while the
    // field is still empty.
    sync();
    const bool sent = co_await std::move(sending);
    if (!self || !sent) co_return;
    message(QStringLiteral("Asset deleted."), TilloraMessageType::success);
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
}

} // namespace mirvanto
